// The fixed texts of the configuration pages of the communication window:
// captions, messages and the commands of the service buttons. Tests compare
// against these same constants.
#pragma once

#include <QString>
#include <QStringList>

namespace ConfigTexts {

// ---- Pages and groups ------------------------------------------------------
inline const QString DeviceListPage = QStringLiteral(u"نام  دستگاهها ");
// Being inline, each constant is one object for the whole program, not a copy for each file that
// includes this header. Doubled, leading and trailing spaces in the captions are part of the text,
// so tidying them changes what a comparison with a literal finds.
inline const QString DevicePage = QStringLiteral(u"تنظیمات دستگاه");
inline const QString SensorPage = QStringLiteral(u"تنظیمات سنسور ها");
inline const QString NetworkPage = QStringLiteral(u"تنظیمات شبکه ");
inline const QString PhonePage = QStringLiteral(u"تنظیمات  تلفنی");
inline const QString StatusPage = QStringLiteral(u"وضعیت ها ");
// The Latin word is stored first and the Persian one after it. Laid out left to right, this puts
// the Persian word on the right, where a Persian reader starts; in a right-to-left paragraph the
// two change places.
inline const QString SettingsTab = QStringLiteral(u" QVX80X تنظیمات");
inline const QString PhoneNumbersGroup = QStringLiteral(u"شماره تلفن ها برای اعلام هشدار ");
inline const QString PeriodStartGroup = QStringLiteral(u"تنظیم اول دوره ");
inline const QString WindowCaption = QStringLiteral("Communication");

// ---- Device choice ----------------------------------------------------------
inline const QString OtherDevice = QStringLiteral(u"موارد دیگر");
inline const QString NewAddressCaption = QStringLiteral(u"پورت یا آی پی جدید را وارد کنید");
// Shows the two accepted kinds of address named in the caption: an IP address or a serial port.
inline const QString NewAddressPrompt = QStringLiteral("For Example[ 192.168.1.10 or Com1]");
inline const QString NewIdCaption = QStringLiteral(u"آی دی دستگاه را وارد کنید");
inline const QString NewIdPrompt = QStringLiteral("For Example a");

// ---- Settings read and save -------------------------------------------------
inline const QString LinkProblem = QStringLiteral(u"اشکال در ارتباط");
// Says that the device did not answer and asks the user to make sure the ID is right.
inline const QString NoReply
    = QStringLiteral(u"پاسخی از دستگاه دریافت نشد از درست بودن آی دی اطمینان حاصل کنید");
// Ends in the colon without a space, so a name appended to it follows directly.
inline const QString NotDefined = QStringLiteral("This ctrl not defined:");
inline const QString StatusError = QStringLiteral("Error");
// Differs from StatusReady only in the case of the first letter. QString's == is case-sensitive,
// so the two are not interchangeable in a comparison.
inline const QString StatusReadyLower = QStringLiteral("ready");
inline const QString StatusReady = QStringLiteral("Ready");
inline const QString ErrPrefix = QStringLiteral("ERR>");
// This saves to the device; SaveSoftButton further down saves in the program. The captions must
// keep the two targets apart.
inline const QString SaveToDevice = QStringLiteral(u"ذخیره در دستگاه ");
// Claims no success: it asks the user to read the settings again to make sure that the changes
// were saved.
inline const QString SaveNotConfirmed
    = QStringLiteral(u"لطفا با خواندن مجدد تنظیمات از ذخیره تغییرات اطمینان حاصل کنید ");
// Longer than ReplySeparator, so a search for one separator line as a whole does not match the
// other.
inline const QString SaveSeparator = QStringLiteral("-----------------------------");
inline const QString SpaceInNumber = QStringLiteral(u"در شماره شما نباید فاصله وجود داشته باشد");
inline const QString ExpertCaption = QStringLiteral(u"فعال سازی پیکر بندی سیستم");
// The two literals join into one string, parted by a lone carriage return rather than a line feed.
// Code that splits this text on '\n' would see a single line.
inline const QString ExpertWarning
    = QStringLiteral(u"لطفا در صورت تردید از تغییر دادن پارامتر ها پرهیز کنید \r"
                     u"این تنظیمات میبایست توسط افراد خبره انجام شود");
inline const QString GetStatusCaption = QStringLiteral("get setting");
inline const QString PcTimeCaption = QStringLiteral(u"تاریخ و ساعت کامپیوتر");

// ---- Value checks, in the order they run -------------------------------------
inline const QString DeviceNameTooLong = QStringLiteral(u"نام حداکثر می تواند ۱۹ تا باشد ");
// The limit is written into the text, as in the other length messages here. It does not follow the
// check, so a changed limit needs its message changed too.
inline const QString SensorNameTooLong = QStringLiteral(u"نام حداکثر میتواند 16 کارکتر باشد");
// The number reads 14, written with a Persian one and a Latin four. A search for "14" does not
// find it.
inline const QString IdsTooLong = QStringLiteral(u"تعداد ای دی ها حداکثر می تواند ۱4 تا باشد");
inline const QString PassTooLong = QStringLiteral(u"رمز حداکثر 9 کاراکتر می تواند باشد ");
// One message for both the network's name and its password; the text gives the same limit of 29
// characters for each.
inline const QString WifiTooLong = QStringLiteral(u"نام و رمز حداکثر میتواند ۲۹ کارکتر باشد");
// Covers two cases: names in Persian letters, and other characters that are not allowed.
inline const QString BadNameChars
    = QStringLiteral(u"نام ها نمی توانند فارسی باشند و کاراکترها باید مجاز باشند");
// The wording asks for a minimum strictly below the maximum, so equal values do not meet it
// either.
inline const QString MinNotBelowMax = QStringLiteral(u"حداقل می بایست کمتر از حد اکثر باشد");
inline const QString NotANumber = QStringLiteral(u"مقادیر عددی را درست تنظیم نمایید");

// ---- Service commands -------------------------------------------------------
inline const QString ClockButton = QStringLiteral(u"ارسال ساعت و تاریخ");
// States that the clock was set in the device, unlike EraseSent, which speaks only of a command
// sent. It therefore fits only after the device has confirmed.
inline const QString ClockSet = QStringLiteral(u"ساعت و تاریخ در دستگاه ثبت گردید");
// The button speaks of earlier logs, while the question in EraseCaption speaks of all data. The
// question is the wider warning and is the one to keep exact.
inline const QString EraseButton = QStringLiteral(u"پاک کردن  لاگ های قبلی ");
inline const QString AlarmOffButton = QStringLiteral(u"قطع هشدار");
inline const QString UssdDefault = QStringLiteral("*555*1*2#");
inline const QString UssdHint = QStringLiteral(u"ارسال فرمان به اپراتور ");
// Stored with the Latin word first, like SettingsTab, so it reads properly in a left-to-right
// layout.
inline const QString UssdButton = QStringLiteral(u"USSD ارسال");
inline const QString CreditHint = QStringLiteral(u"کد شارز را وارد کنید");
inline const QString CreditButton = QStringLiteral(u"افزایش اعتبار");
inline const QString ReadAgainButton = QStringLiteral(u"خواندن مجدد");
inline const QString ClearButton = QStringLiteral(u"پاک کن");
inline const QString ManualSendButton = QStringLiteral(u"ارسال فرمان");
inline const QString EraseCaption = QStringLiteral(u"آیا میخواهید تمام داده ها را پاک کنید؟");
// Asks for the word yes to be typed. The sentence is stored in three pieces, its end first, and
// reads in the right order only when laid out left to right: the opening words then stand at the
// right edge. Changing the layout direction means reordering the pieces.
inline const QString ErasePrompt = QStringLiteral(u"را وارد کنید yes در صورت اطمینان کلمه");
// Says only that the erase command was sent, not that the device has finished erasing.
inline const QString EraseSent = QStringLiteral(u"دستور پاک شدن ارسال شد ");
inline const QString ReplySeparator = QStringLiteral("-------------------------");

// ---- Device list editor -----------------------------------------------------
inline const QString AddDeviceButton = QStringLiteral(u"افزودن دستگاه جدید");
inline const QString DeleteDeviceButton = QStringLiteral(u"حذف  دستگاه انتخاب شده");
inline const QString SaveSoftButton = QStringLiteral(u"ذخیره در نرم افزار");
inline const QString SelectIdFirst
    = QStringLiteral(u"ابتدا آی دی دستگاه را برای حذف شدن انتخاب کنید ");
// Tells the user that two devices cannot have the same ID, so the ID has to be unique within the
// list.
inline const QString DuplicateId = QStringLiteral(u"دو دستگاه نمی توانند یک آی دی داشته باشند ");
inline const QString ListSaved = QStringLiteral(u"تغییرات ذخیره شد ");
// %1: the report files, one a line.
inline const QString RenameOrphansReports = QStringLiteral(
    u"با این ذخیره نام کانال تغییر می کند و این فایل های گزارش دیگر به کانال نمی خورند:\n%1\n"
    u"ذخیره شود؟");
// The order is the column order, counted from 0: name 0, connection 1, the four sensors 2 to 5, ID
// 6, type 7 and media 8. Code that addresses cells by number has to move along with any change
// here.
inline const QStringList GridHeaders
    = { QStringLiteral("Device Name"), QStringLiteral("Connection"), QStringLiteral("Sensor1"),
          QStringLiteral("Sensor2"), QStringLiteral("Sensor3"), QStringLiteral("Sensor4"),
          QStringLiteral("ID"), QStringLiteral("Type"), QStringLiteral("Media") };
// A device choice box item: the name, the ID and the address (read left to right).
inline const QString DeviceChoiceFormat = QStringLiteral(u"%1   |   ID: %2   |   %3");
// Stands in for an empty name; the brackets set it apart from a device's real name.
inline const QString UnnamedDevice = QStringLiteral(u"(بدون نام)");

// ---- Period start -----------------------------------------------------------
inline const QString DayPlaceholder = QStringLiteral(u"روز");
inline const QString MonthPlaceholder = QStringLiteral(u"ماه");
inline const QString YearPlaceholder = QStringLiteral(u"سال");
inline const QString PeriodButton = QStringLiteral(u"ثبت");
inline const QString PeriodBadInput
    = QStringLiteral(u"لطفا اطلاعات را درست وارد کنید و در صورت تردید از اصلاح خودداری فرمایید");
// Asks the user to rename the current year's folder beside the program, if there is one. The text
// itself renames nothing.
inline const QString RenameYearFolder
    = QStringLiteral(u"لطفا در صورت وجود پوشه سال جاری در کنار برنامه آن را تغییر نام دهید ");
// Tells the user to close and reopen the program after the change, so the running window should
// not be taken to show the new period.
inline const QString PeriodSaved
    = QStringLiteral(u"تغییرات ذخیره شد لطفا برنامه را بسته و دوباره باز کنید.");

// Saving the device list or setting the period start while a download run
// holds the device connection: both rewrite what the run reads and writes at
// its end (DeviceStatus.txt, Last_refresh.txt), so they wait for it.
inline const QString DownloadUnderWay = QStringLiteral(
    "دریافت اطلاعات از دستگاه‌ها در حال انجام است؛ "
    "پس از پایان آن دوباره امتحان کنید");
} // namespace ConfigTexts

// The commands of the configuration pages, as handed to Write2Dev (the first
// character "A" is the placeholder the frame replaces).
namespace ConfigCmd {
// Takes no argument, unlike the ASetFullPara commands below, which carry a quoted group name and a
// braced body.
inline const QString GetFullPara = QStringLiteral("AGetFullPara()");
inline const QString GetFullStat = QStringLiteral("ASetFullPara(\"GetFullStat\":{\"\":\"\"})");
// Left open on purpose: the caller adds the members and then Close. With one member "K":"1" the
// whole command is ASetFullPara("Main":{"K":"1"}).
inline const QString MainPrefix = QStringLiteral("ASetFullPara(\"Main\":{");
// Ends the brace and then the parenthesis that MainPrefix opened, so it must come last and once.
// No comma belongs between the last member and it.
inline const QString Close = QStringLiteral("})");
inline const QString UssdRead = QStringLiteral("ASetFullPara(\"USSDResp\":{\"Read\":\"\"}");
inline const QString UssdReset = QStringLiteral("ASetFullPara(\"USSDResp\":{\"Reset\":\"\"})");
// Carries no confirmation of its own. The question to the user is in EraseCaption and ErasePrompt
// and has to be answered before this is sent.
inline const QString Erase = QStringLiteral("ASetFullPara(\"Erase\":{\"Log\":\"\"})");
inline const QString AlarmOff
    = QStringLiteral("ASetFullPara(\"ChangeStat\":{\"Alarm\":\"Disable\"})");
// The same text also stands in ManualPresets as its third item, written out again, so a change to
// the command has to be made in both places.
inline const QString ClockGet = QStringLiteral("ASetFullPara(\"TimeDate\":{\"Get\":\"\"})");
// The ready texts of the hand-typed command box, followed by two empty items.
inline const QStringList ManualPresets = {
    QStringLiteral("ASetFullPara(\"GetTemp\":{\"Online\":\"\"})"),
    QStringLiteral("ASetFullPara(\"GetLog\":{\"Month\":\"5,0,1,1\"})"),
    QStringLiteral("ASetFullPara(\"TimeDate\":{\"Get\":\"\"})"),
    QStringLiteral("ASetFullPara(\"GetLog\":{\"Day\":\"5,0,1,1\"})"),
    QStringLiteral("ASetFullPara(\"Test\":{\"AlarmPhone\":\"Enable\"})"),
    QStringLiteral("AGetFullPara(\"Test\":{\"AlarmPhone\":\"Disable\"})"),
    QStringLiteral("AGetFullPara(\"ChangeStat\":{\"Alarm\":\"Enable\"})"),
    QStringLiteral("AGetFullPara(\"ChangeStat\":{\"Alarm\":\"Disable\"})"),
    QStringLiteral("ASetFullPara(\"SystemReset\":{})"),
    QStringLiteral("ASetFullPara(\"USSDResp\":{\"Charge\":\"Reset\"})"),
    QStringLiteral("ASetFullPara(\"USSDResp\":{\"Charge\":\"Read\"})"),
    QStringLiteral("ASetFullPara(\"USSDResp\":{\"USSD\":\"Reset\"})"),
    QStringLiteral("ASetFullPara(\"USSDResp\":{\"USSD\":\"Read\"})"),
    QString(),
    QString(),
};
} // namespace ConfigCmd
