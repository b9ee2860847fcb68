// Texts of the month compliance report, the completeness dialog and their
// menu item, kept apart from the viewer's original texts.
#pragma once

#include <QString>

namespace ComplianceTexts {

// Menu item and dialogs
inline const QString MenuSaveReport = QStringLiteral("ذخیره گزارش انطباق ماه (PDF)");
inline const QString MenuCompleteness = QStringLiteral("کامل بودن داده های سال ...");
// Qt's file dialogs read the name pattern from inside the parentheses, so "*.pdf" and its brackets
// must stay intact when the words around them change.
inline const QString PdfFilter = QStringLiteral("PDF (*.pdf)");
inline const QString MsgNoReport = QStringLiteral("ابتدا یک فایل گزارش را باز کنید");
inline const QString MsgSaveFailed = QStringLiteral("نتوانستم گزارش را ذخیره کنم");
inline const QString DialogCaption = QStringLiteral("کامل بودن داده ها");
inline const QString DialogYear = QStringLiteral("سال");
inline const QString ColumnReport = QStringLiteral("فایل");
inline const QString ColumnMonth = QStringLiteral("ماه");
inline const QString ColumnPercent = QStringLiteral("درصد کامل بودن");
inline const QString ColumnGaps = QStringLiteral("ساعت های بدون داده");
inline const QString BtnRefetch = QStringLiteral("دریافت دوباره روزهای ناقص از دستگاه ها");
inline const QString BtnClose = QStringLiteral("بستن");
inline const QString MsgNothingToRefetch = QStringLiteral("همه فایل های این سال کامل هستند");
// The marker %1 is replaced through QString::arg. A reworded text has to keep it: arg on a text
// without a marker only logs a warning and the number is lost.
inline const QString MsgRefetchDone = QStringLiteral("دریافت دوباره تمام شد. ساعت های پر شده : %1");
inline const QString MsgRefetchCancelled
    = QStringLiteral("دریافت دوباره متوقف شد. ساعت های پر شده : %1");

// The printed report
inline const QString Title = QStringLiteral("گزارش انطباق ماهانه");
// The labels from here to Month end in " : " so that a value can be appended directly. Without the
// trailing space the value would touch the colon.
inline const QString Device = QStringLiteral("دستگاه : ");
inline const QString Channel = QStringLiteral("سنسور : ");
inline const QString LowLimit = QStringLiteral("حد پایین : ");
inline const QString HighLimit = QStringLiteral("حد بالا : ");
inline const QString Month = QStringLiteral("ماه : ");
// Carries its own space on each side, so it can be joined between a month name and a year without
// further separators.
inline const QString YearWord = QStringLiteral(" سال ");
inline const QString Summary = QStringLiteral("خلاصه");
inline const QString Completeness = QStringLiteral("کامل بودن داده ها");
inline const QString ExpectedHours = QStringLiteral("ساعت های مورد انتظار");
inline const QString PresentHours = QStringLiteral("ساعت های ثبت شده");
inline const QString Gaps = QStringLiteral("بازه های بدون داده");
inline const QString NoGap = QStringLiteral("ندارد");
// %1 is a count of further gaps, so the number is meant to be what is left over and not the total.
inline const QString MoreGaps = QStringLiteral("و %1 بازه دیگر");
inline const QString HoursAbove = QStringLiteral("ساعت های بالاتر از حد بالا");
inline const QString HoursBelow = QStringLiteral("ساعت های پایین تر از حد پایین");
inline const QString Excursions = QStringLiteral("تعداد خروج از محدوده");
inline const QString LongestExcursion = QStringLiteral("طولانی ترین خروج از محدوده");
inline const QString Mkt = QStringLiteral("دمای جنبشی میانگین (MKT)");
inline const QString Minimum = QStringLiteral("حداقل");
inline const QString Maximum = QStringLiteral("حداکثر");
inline const QString Mean = QStringLiteral("میانگین");
inline const QString Sd = QStringLiteral("انحراف معیار");
// Several figures of ComplianceFigures are optional: a month with a single reading has a mean but
// no sd, and a channel that isn't a temperature has no mktC. A dash keeps such a place visibly
// empty where a 0 would read as a measurement.
inline const QString NoValue = QStringLiteral("-");
inline const QString Hours = QStringLiteral("%1 ساعت");
// "روز 5 ساعت 14": a moment of the month
inline const QString AtDayHour = QStringLiteral("روز %1 ساعت %2");
// Each marker takes a whole moment, for which AtDayHour gives the wording. Chained arg calls fill
// the lowest marker left, so the start goes in first, and its own markers must be filled by then.
inline const QString FromTo = QStringLiteral("از %1 تا %2");
inline const QString DailyTable = QStringLiteral("جدول روزانه");
inline const QString ColumnDay = QStringLiteral("روز");
inline const QString ColumnHoursPresent = QStringLiteral("ساعت ثبت شده");
inline const QString Comments = QStringLiteral("توضیحات");
// The dots are room for handwriting. Both fields share one string, so the run of spaces in the
// middle is all that keeps the name apart from the date.
inline const QString Signature = QStringLiteral(
    "نام و امضاء مسئول : ..............................          تاریخ : ....................");
inline const QString Page = QStringLiteral("صفحه %1");
// Under the signature line: what ties the page to the file and its ledger.
inline const QString FileHashLine = QStringLiteral("SHA-256 فایل گزارش: %1");
inline const QString LedgerRecordLine = QStringLiteral("آخرین رکورد دفتر ثبت (Ledger.txt): %1");
inline const QString StationKeyLine = QStringLiteral("اثر انگشت کلید ایستگاه: %1");
// A complete sentence without a marker, unlike the two lines above, so it is used as it stands and
// not passed through arg.
inline const QString NotInLedger = QStringLiteral("این فایل در دفتر ثبت نیامده است");

} // namespace ComplianceTexts
