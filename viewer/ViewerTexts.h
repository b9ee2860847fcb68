// The report viewer's own texts: captions, menu items, messages and chart
// labels, exactly as the user sees them (trailing spaces included).
#pragma once

#include "core/CoreTexts.h"

#include <QString>

#include <array>

namespace ViewerTexts {

// Window and pages
inline const QString FormCaption = QStringLiteral("سیستم  مانیتورینگ دماو رطوبت ");
inline const QString TabChartCaption = QStringLiteral("منحنی");
inline const QString TabTableCaption = QStringLiteral("جدول");
inline const QString TabDevicesCaption = QStringLiteral("دستگاه ها");
// The blanks at both ends belong to the prefix; they keep the colon apart from whatever is
// appended.
inline const QString TabChartPrefix = QStringLiteral(" منحنی : ");
inline const QString TabTablePrefix = QStringLiteral(" جدول : ");
// The chart page's "previous month" ends in a blank and the table page's does not, so the two
// pairs are not interchangeable letter for letter.
inline const QString BtnBackCaption = QStringLiteral("ماه قبل ");
inline const QString BtnNextCaption = QStringLiteral("ماه بعد");
inline const QString BtnBackTableCaption = QStringLiteral("ماه قبل");
inline const QString BtnNextTableCaption = QStringLiteral("ماه بعد");

// Menus
inline const QString MenuFile = QStringLiteral("فایل");
// This and the two save items end in a blank. Code that compares or looks up captions has to use
// these constants, not retyped text.
inline const QString MenuOpen = QStringLiteral("باز کردن فایل ");
inline const QString MenuSavePicture = QStringLiteral("ذخیره به صورت عکس ");
inline const QString MenuSaveText = QStringLiteral("ذخیره به صورت متن ");
inline const QString MenuSaveTextHint
    = QStringLiteral("برای استفاده در نرم افزار های آماری مانند اکسل و ...");
inline const QString MenuPrint = QStringLiteral("چاپ");
inline const QString MenuExit = QStringLiteral("خروج");
inline const QString MenuOptions = QStringLiteral("تنظیمات نمایش ");
// "Last" means the previous month here, not the final month of the report; the text is the same as
// on the table page's back button.
inline const QString MenuLastMonth = QStringLiteral("ماه قبل");
inline const QString MenuNextMonth = QStringLiteral("ماه بعد");
// Heads the five averaging steps that follow: 1, 3, 6 and 12 hours and one day.
inline const QString MenuPeriod = QStringLiteral("دوره نمونه برداری");
inline const QString MenuAvg1Hour = QStringLiteral("یک ساعت ");
inline const QString MenuAvg3Hour = QStringLiteral("سه ساعت");
inline const QString MenuAvg6Hour = QStringLiteral("شش ساعت");
inline const QString MenuAvg12Hour = QStringLiteral("دوازده ساعت");
inline const QString MenuAvg1Day = QStringLiteral("یک روز");
inline const QString MenuShowMinMax = QStringLiteral("نمایش حد اقل و حد اکثر روزانه ");
inline const QString MenuShowMeanSD = QStringLiteral("نمایش  میانگین و انحراف معیار ");
// "Back" is the previous sensor, the counterpart of MenuNextSen.
inline const QString MenuBackSen = QStringLiteral("سنسور قبلی");
inline const QString MenuNextSen = QStringLiteral("سنسور بعدی");
// Despite the name, the text says "connection with the device"; reading the data is the next item.
inline const QString MenuRead = QStringLiteral("ارتباط با دستگاه ");
inline const QString MenuAllData = QStringLiteral("خواندن اطلاعات از دستگاه ");
inline const QString MenuExtendedConfig = QStringLiteral("تنظیمات");
inline const QString MenuShowReadingReport = QStringLiteral("نمایش جزییات  ارتباط ");
inline const QString MenuShowMessages = QStringLiteral("نمایش پیامها");
inline const QString MenuInsert = QStringLiteral("افزودن");
// The text offers to add a heading, not to edit a comment. Notes on the chart are MenuAddComment,
// two items down, and the two are easy to swap.
inline const QString MenuEditComment = QStringLiteral("افزودن سربرگ");
inline const QString MenuBackImage = QStringLiteral("افزودن پس زمینه ");
inline const QString MenuAddComment = QStringLiteral("افزودن توضیحات");
inline const QString MenuHelp = QStringLiteral("راهنما");
inline const QString MenuAbout = QStringLiteral("درباره ما");
inline const QString MenuSite = QStringLiteral("وب سایت Halvard");
inline const QString MenuPdfHelp = QStringLiteral("مشاهده فایل راهنما");
inline const QString MenuOpenFolder = QStringLiteral("مشاهده محل نصب برنامه");
inline const QString MenuMailTo = QStringLiteral("ارسال اطلاعات به شرکت برای عیب یابی");

// Online button on the chart page
inline const QString BtnShowOnlineCaption = QStringLiteral("داده برداری و نمایش آنلاین");

// Device tiles
inline const QString TileSensorLabel = QStringLiteral("Sensor%1");
// Qt takes a single ampersand in a button or label caption as the mark of a shortcut letter, so it
// is doubled to be shown.
inline const QString TileIdIpLabel = QStringLiteral("ID&&IP"); // shows "ID&IP"
inline const QString TileSensorPlaceholder = QStringLiteral("برای نمایش منحنی کلیک کنید");
inline const QString TileSettingsButton = QStringLiteral("تنظیمات");
inline const QString TilesBack = QStringLiteral("دستگاه های قبلی");
inline const QString TilesNext = QStringLiteral("دستگاه های بعدی");
// First device, last device and total, in that order. Chained arg calls fill the lowest number
// first, so arg(9).arg(16).arg(40) reads "device 9 to 16 of 40".
inline const QString TilesPage = QStringLiteral("دستگاه %1 تا %2 از %3");

// Messages
inline const QString MsgHeaderUnreadable = QStringLiteral("نتوانستم تنظیمات را از فایل بخوانم");
// The leading blank is part of the text.
inline const QString MsgOneFileOnly = QStringLiteral(" please select just 1 file");
// This and the next text tell the user that the graph shown belongs to the first or the last
// sensor.
inline const QString MsgFirstSensor = QStringLiteral("این گراف مربوط به اولین سنسور است");
inline const QString MsgLastSensor = QStringLiteral("این گراف مربوط به آخرین سنسور است");
// The design's text, then where a report comes from.
inline const QString MsgReportNotFound = QStringLiteral("اطلاعات گراف یافت نشد ")
    + QStringLiteral("\nابتدا اطلاعات دستگاه را با «داده برداری و نمایش آنلاین» یا «دریافت "
                     "اطلاعات» از دستگاه دریافت کنید.");
inline const QString MsgSetPeriodFirst = QStringLiteral("لطفا ابتدی دوره را مشخص نمایید");
inline const QString MsgNoChartForComment
    = QStringLiteral("نموداری برای افزودن توضیحات انتخاب نشده است");
// A lower-case English phrase without a full stop, unlike its Persian neighbours.
inline const QString MsgPictureUnreadable = QStringLiteral("the picture cannot be loaded");
inline const QString MsgNoMailProgram = QStringLiteral("برنامه ارسال ایمیل را پیدا نمی کنم");

// Annotations
inline const QString AddCommentCaption = QStringLiteral("افزودن توضیحات به نمودار");
// Promises the user that the note appears below the chart with the date and hour of the chosen
// point; a change to where notes are drawn has to change this text too.
inline const QString AddCommentPrompt
    = QStringLiteral("متن توضیح را بنویسید (با تاریخ و ساعت نقطه انتخاب شده زیر نمودار می آید):");
// Belongs to the heading above the curve, as MenuEditComment does, and not to the notes of
// AddCommentCaption.
inline const QString CommentFormCaption = QStringLiteral("افزودن سربرگ به بالای منحنی ");
inline const QString OkCaption = QStringLiteral("OK");
// Qt's filter form: ";;" parts the choices, and the patterns stand in parentheses with blanks
// between them. A picture type missing from the first list can still be picked through the second.
inline const QString BackgroundFilter
    = QStringLiteral("Pictures (*.bmp *.jpg *.jpeg *.png *.gif);;All files (*)");

// Help: files looked up in the current folder
inline const QString HelpFileName = QStringLiteral("Software Help.pdf");
inline const QString MailProgramName = QStringLiteral("Postbox.exe");
// A path or file name inside a Persian sentence, kept left to right (an
// isolate, so its slashes and dots stay where they are written).
inline QString LeftToRight(const QString &text)
{
    // U+2066 opens a left-to-right isolate and U+2069 closes it; without the closing mark the rest
    // of the sentence would be drawn left to right as well. The result is for display only: the
    // invisible marks make "a.pdf" seven characters long, and no file would be found under that
    // name.
    return QChar(0x2066) + text + QChar(0x2069);
}
// %1 takes the searched folders, starting on a line of their own. The file name is typed out here
// again, so a change to HelpFileName has to be repeated in this text.
inline const QString MsgNoHelpDocument
    = QStringLiteral("فایل راهنما (Software Help.pdf) پیدا نشد. این پوشه ها جستجو شدند:\n%1");
// %1 takes the path of the help file, so that the user can open it by hand.
inline const QString MsgNoPdfViewer = QStringLiteral(
    "برنامه ای برای نمایش فایل PDF پیدا نشد. فایل راهنما را با یک برنامه PDF خوان باز کنید:\n%1");
// %1 takes the program's folder, on a line of its own like the path above.
inline const QString MsgNoFileManager
    = QStringLiteral("برنامه ای برای نمایش پوشه ها (مدیر فایل) پیدا نشد. پوشه برنامه:\n%1");

// About box
inline const QString AboutCaption = QStringLiteral("About");
inline const QString AboutProductName = QStringLiteral("نام محصول :");
inline const QString AboutProduct = QStringLiteral("سیستم مانیتورینگ دما ورطوبت ");
// Fixed text, date included: it changes only when edited here.
inline const QString AboutEditDate = QStringLiteral("تاریخ ویرایش:98/11/5  ");
// Ends right after the colon, while AboutMailPrefix has a blank there; text appended to this one
// directly would touch the colon.
inline const QString AboutWebPrefix = QStringLiteral("Website:");
inline const QString AboutMailPrefix = QStringLiteral("Email: ");
inline const QString AboutHistoryHeading = QStringLiteral("تاریخچه ویرایش ها");

// Message window
inline const QString MessageCaption = QStringLiteral("پیامها");
inline const QString MessageClear = QStringLiteral("پاک کردن لیست");

// Open dialog filter ("QVX report file (*.rep)|*.rep" in Qt's form)
inline const QString ReportFilter = QStringLiteral("QVX report file (*.rep)");
// Three separate choices, with PNG offered first. The wording of a choice is free, but the pattern
// in its parentheses is what Qt filters by.
inline const QString PictureFilter = QStringLiteral("PNG (*.png);;SVG (*.svg);;PDF (*.pdf)");
inline const QString TextFilter = QStringLiteral("Text (*.txt)");

// Chart series titles, by position 0..4
inline const QString SeriesLowLimit = QStringLiteral("حدپایین");
// The positions are low limit 0, daily maximum 1, sensor 2, daily minimum 3 and high limit 4. The
// limits enclose the rest, and the maximum comes before the minimum.
inline const QString SeriesDailyMax = QStringLiteral("حداکثر روزانه");
inline const QString SeriesSensor = QStringLiteral("گراف سنسور");
inline const QString SeriesDailyMin = QStringLiteral("حداقل روزانه");
inline const QString SeriesHighLimit = QStringLiteral("حد بالا");

// Left-axis captions
inline const QString AxisTemperature = QStringLiteral("دما برحسب سانتیگراد");
// The caption carries its unit, as do those for temperature and pressure; the voltage caption
// names the quantity alone.
inline const QString AxisHumidity = QStringLiteral("رطوبت بر حسب درصد غلظت");
inline const QString AxisPressure = QStringLiteral("فشار بر حسب پاسکال");
inline const QString AxisVoltage = QStringLiteral("ولتاژ");
inline const QString AxisPpm = QStringLiteral("PPM");
// The bare word for humidity, the same one that opens AxisHumidity but without the unit. As a hint
// to be found in a name, it has to keep its exact spelling.
inline const QString NameHintHumidity = QStringLiteral("رطوبت");

// A design credit, not a quantity or unit like the left-axis captions.
inline const QString BottomAxisCredit = QStringLiteral("طراحی ،توسط شرکت  Halvard");

// Title and foot
inline const QString SensorNameLine = QStringLiteral("Sensor Name : %1 ");
// The date line is pieced together from this prefix, the middle words for month and year, and the
// signature label. Their blanks separate the words from what is put between them.
inline const QString DateLinePrefix = QStringLiteral("تاریخ : ");
inline const QString DateLineMiddle = QStringLiteral(" ماه سال  ");
// The long run of blanks sets the signature label apart from the date; trimming it would pull the
// two together.
inline const QString DateLineSignature = QStringLiteral("                 امضاء");

// Month names of the date line, month 1..12 at index 0..11: the items of the
// month-range dialog's month boxes.
using CoreTexts::MonthNames;

// Table
inline const QString TableCorner = QStringLiteral("Day\\Hour");
// The blank before this and the next caption is part of the text. The exported sheet has its own
// Persian captions in SheetTexts, so a change here does not reach it.
inline const QString TableMin = QStringLiteral(" Min");
inline const QString TableMax = QStringLiteral(" Max");

// The shown report against the program folder's Ledger.txt (chart page foot).
inline const QString ReportVerified = QStringLiteral("تأیید شده");
// "Changed outside the program since %1": the place takes the moment from which the change counts.
inline const QString ReportChangedSince = QStringLiteral("تغییر بیرون از برنامه از %1");
// The ledger's file name is typed into the text and must be changed along with the file.
inline const QString ReportNotInLedger = QStringLiteral("در دفتر ثبت (Ledger.txt) نیامده است");
// The File menu's check of the whole folder.
inline const QString MenuCheckLedger = QStringLiteral("بررسی دست نخوردگی فایل ها ...");
inline const QString LedgerAllGood = QStringLiteral("همه فایل ها تأیید شدند.");
// %1 is the number of findings; the colon at the end leads over to their list. LedgerAllGood is
// the text for none.
inline const QString LedgerFindings = QStringLiteral("%1 مورد یافت شد:");
// A reviewer's signature on the compliance PDF saved last.
inline const QString MenuSignReport = QStringLiteral("امضای گزارش انطباق ذخیره شده ...");
// Signing applies to the compliance PDF saved last, so without one the user is told to save the
// month's report first.
inline const QString MsgSaveReportFirst = QStringLiteral("ابتدا گزارش انطباق ماه را ذخیره کنید");
inline const QString AskSignerName = QStringLiteral("نام کاربر امضاکننده:");
// The English words are examples of a meaning; the dots show that others may be typed.
inline const QString AskMeaning = QStringLiteral("معنای امضاء (reviewed، approved، ...):");
inline const QString AskPassphrase = QStringLiteral("عبارت عبور کلید:");
inline const QString MsgSigned = QStringLiteral("امضاء شد: %1");
// Also states that nothing was written, so it fits only where signing stops before any output.
inline const QString MsgWrongPassphrase = QStringLiteral("عبارت عبور نادرست است؛ چیزی نوشته نشد");
// %1 is the user name without a key. The command in parentheses tells how to add one and must
// follow any change to that command.
inline const QString MsgNoSuchSigner
    = QStringLiteral("کلیدی برای کاربر %1 نیست (qvx keys add-user)");
// %1 takes the reason of the failure; in MsgSigned the same place follows the words "was signed".
inline const QString MsgSignFailed = QStringLiteral("امضاء نشد: %1");

} // namespace ViewerTexts
