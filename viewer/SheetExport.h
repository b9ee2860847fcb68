// The month table as a spreadsheet: the hour-by-day table of one month (or of
// every month of the report's year) with each day's minimum, maximum and mean
// and its Solar Hijri and ISO dates, written as CSV (UTF-8 with a byte-order
// mark) or XLSX (libxlsxwriter: a right-to-left sheet per month under a row
// naming device, channel, limits and month, and a sheet of compliance
// figures). Hour cells are the month view's one-hour table cells, so a missing
// ("??") hour is an empty cell. Both files replace the old one whole. No window.
#pragma once

#include "viewer/Compliance.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace SheetTexts {
inline const QString Device = QStringLiteral("دستگاه");
inline const QString Channel = QStringLiteral("کانال");
inline const QString LowLimit = QStringLiteral("حد پایین");
inline const QString HighLimit = QStringLiteral("حد بالا");
inline const QString Month = QStringLiteral("ماه");
inline const QString ShamsiDate = QStringLiteral("تاریخ شمسی");
inline const QString IsoDate = QStringLiteral("تاریخ میلادی");
inline const QString Min = QStringLiteral("کمینه");
inline const QString Max = QStringLiteral("بیشینه");
inline const QString Mean = QStringLiteral("میانگین");
inline const QString ComplianceSheet = QStringLiteral("انطباق");
inline const QString Figure = QStringLiteral("شاخص");
inline const QString ExpectedHours = QStringLiteral("ساعت‌های مورد انتظار");
inline const QString PresentHours = QStringLiteral("ساعت‌های موجود");
inline const QString Completeness = QStringLiteral("کامل بودن (٪)");
inline const QString HoursAbove = QStringLiteral("ساعت‌های بالای حد");
inline const QString HoursBelow = QStringLiteral("ساعت‌های زیر حد");
inline const QString Excursions = QStringLiteral("خروج از محدوده");
inline const QString LongestExcursion
    = QStringLiteral("طولانی‌ترین خروج (ساعت)");
inline const QString Mkt = QStringLiteral("دمای جنبشی میانگین");
inline const QString Sd = QStringLiteral("انحراف معیار");
inline const QString MenuExport = QStringLiteral("خروجی جدول ماه (CSV یا XLSX)...");
inline const QString ExportFilter = QStringLiteral("Excel (*.xlsx);;CSV (*.csv)");
inline const QString ExportFailed = QStringLiteral("خروجی نوشته نشد:\n%1");
} // namespace SheetTexts

struct SheetDay
{
    QString shamsi; // "1403/07/01"
    QString iso; // "2024-09-22"; empty when the calendar has no such day
    QStringList hours; // 24 cells, "" for a missing hour, "." as decimal point
    QString min, max, mean; // "" for a day without a reading
};

struct SheetMonth
{
    int month = 0; // 1..12
    std::vector<SheetDay> days;
    ComplianceFigures figures;
};

struct SheetExport
{
    QString device; // the report's ID and device type letter: "a (T)"
    QString channel; // the report's name: "a1_Air"
    double low = 0;
    double high = 0;
    int year = 0; // four digits
    std::vector<SheetMonth> months;
};

// The Gregorian day of a Solar Hijri day (year two-digit as stored); invalid
// when there is none.
[[nodiscard]] QDate ShamsiToDate(int year2, int month, int day);

// The report's month (1..12), or with month 0 every month its span touches in
// calendar order. nullopt with *error when it can't be read or the month is
// out of range.
[[nodiscard]] std::optional<SheetExport> BuildSheetExport(
    const QString &reportPath, int month, QString *error);

// The CSV bytes: a byte-order mark, a row naming device, channel, limits and
// month (or year), the column header row, then one row per day; CR LF.
[[nodiscard]] QByteArray SheetCsv(const SheetExport &sheet);

[[nodiscard]] bool WriteSheetCsv(const QString &path, const SheetExport &sheet, QString *error);
[[nodiscard]] bool WriteSheetXlsx(const QString &path, const SheetExport &sheet, QString *error);
// By the name's extension: .xlsx, else CSV.
[[nodiscard]] bool WriteSheet(const QString &path, const SheetExport &sheet, QString *error);
