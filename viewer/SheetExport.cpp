/*
 * Turns one report into a spreadsheet in two stages. BuildSheetExport reads the report, settles
 * which months to take and has buildMonth render each of them into text cells and compliance
 * figures. The writers see only the resulting SheetExport, so CSV and XLSX show the same day rows.
 * WriteSheet picks the writer by extension; the XLSX one works on a temporary file and then
 * renames it. Failures come back as false or nullopt with a text in *error, which is written
 * without a test and so must point to a string.
 */
#include "viewer/SheetExport.h"

#include "core/CoreTexts.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "viewer/MonthView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int HourColumns = 24;

// Two-digit years split at 50: 3 becomes 1403 and 98 becomes 1398.
int fourDigitYear(int year2)
{
    return year2 < 50 ? 1400 + year2 : 1300 + year2;
}

// Month must be 1..12, since it indexes the names directly; headerRow tests for month 0 before it
// calls this.
QString monthName(int month)
{
    return CoreTexts::MonthNames[month - 1].trimmed();
}

QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// A single month is named with its year; several months share just the year.
QString monthTitle(const SheetExport &sheet)
{
    if (sheet.months.size() == 1)
        return monthName(sheet.months.front().month) + u' ' + QString::number(sheet.year);
    return QString::number(sheet.year);
}

QString number(double v)
{
    return QString::number(v, 'g', 10);
}

// A field holding a comma, a quote or a line feed goes in quotes, with its own quotes doubled: a"b
// becomes "a""b". Other text stays bare.
QString csvField(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n')) return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// 29 columns: two dates, hours 0 to 23, then minimum, maximum and mean. dayRow lists its cells in
// the same order, so a change to one needs the same change in the other.
QStringList columnHeaders()
{
    QStringList header { SheetTexts::ShamsiDate, SheetTexts::IsoDate };
    for (int h = 0; h < HourColumns; ++h)
        header << QString::number(h);
    header << SheetTexts::Min << SheetTexts::Max << SheetTexts::Mean;
    return header;
}

QStringList dayRow(const SheetDay &day)
{
    return QStringList { day.shamsi, day.iso } + day.hours
        + QStringList { day.min, day.max, day.mean };
}

// The month tables BuildMonthView reads, filled from one report's hours.
struct HourTables
{
    // Both tables are indexed [month][day][hour], with month and day counted from 1 and the hour
    // from 0.
    HourValueTable value {};
    HourValidTable valid {};
};

// Hour, minimum and maximum cells come from the month view; the daily mean and the year come from
// the compliance figures of the same report.
SheetMonth buildMonth(const ReportHours &report, const HourTables &tables, int month)
{
    SheetMonth out;
    out.month = month;
    out.figures = ComputeCompliance(report, month);
    // One-hour steps give the view 24 hour columns, which the column numbers below rely on.
    const ViewOptions oneHour { 1, true, false };
    const MonthView view = BuildMonthView(
        month, report.info, oneHour, tables.value, tables.valid, report.comments, QLocale::c());
    const int year2 = out.figures.year;
    for (int d = 1; d <= view.days; ++d) {
        SheetDay day;
        day.shamsi = QStringLiteral("%1/%2/%3").arg(fourDigitYear(year2)).arg(two(month), two(d));
        const QDate date = ShamsiToDate(year2, month, d);
        // A day without a Gregorian date keeps its row, with the ISO cell empty.
        if (date.isValid()) day.iso = date.toString(Qt::ISODate);
        // Hour h stands in column h + 1 and day d in row d: hour 0 is column 1, hour 23 column 24.
        // Minimum and maximum follow in columns 25 and 26.
        for (int h = 0; h < HourColumns; ++h)
            day.hours << view.table.cell(h + 1, d).trimmed();
        day.min = view.table.cell(HourColumns + 1, d).trimmed();
        day.max = view.table.cell(HourColumns + 2, d).trimmed();
        // The figures count days from 0, so day 1 is entry 0. A day beyond their end, or one
        // without a mean, keeps an empty cell.
        const std::size_t index = std::size_t(d - 1);
        if (index < out.figures.days.size() && out.figures.days[index].mean)
            day.mean = FormatFixed(*out.figures.days[index].mean, 1, QLocale::c());
        out.days.push_back(day);
    }
    return out;
}

// ---- XLSX ------------------------------------------------------------------

std::string utf8(const QString &s)
{
    // Callers take c_str() of this temporary, which lives just to the end of the statement; the
    // pointer must not be kept.
    return s.toStdString();
}

// A cell: a number when the text is one, a string otherwise, nothing when empty.
void writeCell(lxw_worksheet *ws, int row, int column, const QString &text, lxw_format *format)
{
    if (text.isEmpty()) return;
    bool isNumber = false;
    const double v = text.toDouble(&isNumber);
    if (isNumber)
        worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(column), v, format);
    else
        worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(column), utf8(text).c_str(), format);
}

// The list index is the column, so an empty cell still holds its place and later cells don't move
// left.
void writeRow(lxw_worksheet *ws, int row, const QStringList &cells, lxw_format *format = nullptr)
{
    for (int c = 0; c < cells.size(); ++c)
        writeCell(ws, row, c, cells[c], format);
}

// Five label and value pairs. The title must stay last, because SheetCsv replaces the last item.
QStringList headerRow(const SheetExport &sheet, int month)
{
    const QString title = month > 0 ? monthName(month) + u' ' + QString::number(sheet.year)
                                    : QString::number(sheet.year);
    return { SheetTexts::Device, sheet.device, SheetTexts::Channel, sheet.channel,
        SheetTexts::LowLimit, number(sheet.low), SheetTexts::HighLimit, number(sheet.high),
        SheetTexts::Month, title };
}

QString optionalText(const std::optional<double> &v, int decimals)
{
    return v ? FormatFixed(*v, decimals, QLocale::c()) : QString();
}

// Labels run down column 0 and each month fills one column to their right. Label r and value r
// both land in row r + 1, so the two lists must keep the same length and order.
void writeFigures(lxw_worksheet *ws, const SheetExport &sheet, lxw_format *bold)
{
    QStringList names { SheetTexts::Figure };
    for (const SheetMonth &m : sheet.months)
        names << monthName(m.month);
    writeRow(ws, 0, names, bold);
    const QStringList labels { SheetTexts::ExpectedHours, SheetTexts::PresentHours,
        SheetTexts::Completeness, SheetTexts::HoursAbove, SheetTexts::HoursBelow,
        SheetTexts::Excursions, SheetTexts::LongestExcursion, SheetTexts::Mkt, SheetTexts::Min,
        SheetTexts::Max, SheetTexts::Mean, SheetTexts::Sd };
    for (int r = 0; r < labels.size(); ++r)
        writeCell(ws, r + 1, 0, labels[r], bold);
    for (std::size_t c = 0; c < sheet.months.size(); ++c) {
        const ComplianceFigures &f = sheet.months[c].figures;
        // A figure without a value becomes an empty text, which writeCell leaves as a blank cell
        // instead of a misleading zero.
        const QStringList values { QString::number(f.expectedHours),
            QString::number(f.presentHours), FormatFixed(f.completenessPercent, 1, QLocale::c()),
            QString::number(f.hoursAbove), QString::number(f.hoursBelow),
            QString::number(f.excursions),
            f.longestExcursion ? QString::number(f.longestExcursion->hours) : QString(),
            optionalText(f.mktC, 2), f.min ? FormatFixed(f.min->value, 1, QLocale::c()) : QString(),
            f.max ? FormatFixed(f.max->value, 1, QLocale::c()) : QString(), optionalText(f.mean, 2),
            optionalText(f.sd, 2) };
        for (int r = 0; r < values.size(); ++r)
            writeCell(ws, r + 1, int(c) + 1, values[r], nullptr);
    }
    worksheet_set_column(ws, 0, 0, 28, nullptr);
}

bool writeXlsxTo(const QString &file, const SheetExport &sheet, QString *error)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    if (!wb) {
        *error = QStringLiteral("cannot start the workbook");
        return false;
    }
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    for (const SheetMonth &m : sheet.months) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, utf8(monthName(m.month)).c_str());
        worksheet_right_to_left(ws);
        // Row 0 holds the header, row 1 stays blank, row 2 has the column captions and the days
        // start in row 3.
        writeRow(ws, 0, headerRow(sheet, m.month), bold);
        writeRow(ws, 2, columnHeaders(), bold);
        int row = 3;
        for (const SheetDay &day : m.days)
            writeRow(ws, row++, dayRow(day));
        worksheet_set_column(ws, 0, 1, 12, nullptr);
        // Keeps the three top rows and both date columns in view while scrolling.
        worksheet_freeze_panes(ws, 3, 2);
    }
    lxw_worksheet *figures = workbook_add_worksheet(wb, utf8(SheetTexts::ComplianceSheet).c_str());
    worksheet_right_to_left(figures);
    writeFigures(figures, sheet, bold);
    // libxlsxwriter assembles the file in this call, so write errors show up here. It also frees
    // the workbook with its sheets and formats, on failure too; none of them may be used
    // afterwards.
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        *error = QString::fromUtf8(lxw_strerror(rc));
        return false;
    }
    return true;
}

} // namespace

// Works backwards through DateToShamsi, so both directions agree. MonthDays gets no year, so
// whether a leap day exists in this year can be settled only by the search. For 1403/07/01 the
// estimate is 20 March 2024 plus 186 days, 22 September 2024.
QDate ShamsiToDate(int year2, int month, int day)
{
    if (month < 1 || month > 12 || day < 1 || day > MonthDays(month)) return {};
    // Farvardin 1 falls on 20 or 21 March; step from the estimate to the day
    // the program's own conversion names.
    const QDate guess
        = QDate(fourDigitYear(year2) + 621, 3, 20).addDays(ShamsiDayOfYear(month, day) - 1);
    // Nearest candidates first, up to two days either way; if none converts back to the wanted
    // day, the result is an invalid date.
    for (int offset : { 0, 1, -1, 2, -2 }) {
        const QDate candidate = guess.addDays(offset);
        SYSTEMTIME t;
        DateToShamsi(t, candidate);
        if (t.wYear == year2 % 100 && t.wMonth == month && t.wDay == day) return candidate;
    }
    return {};
}

std::optional<SheetExport> BuildSheetExport(const QString &reportPath, int month, QString *error)
{
    if (month < 0 || month > 12) {
        *error = QStringLiteral("the month must be 1..12");
        return std::nullopt;
    }
    const ReportHours report = ReadReportHoursFile(reportPath);
    if (!report.ok) {
        *error = report.error;
        return std::nullopt;
    }
    QList<int> months;
    // A named month is taken without a look at the span, so the empty test below concerns month 0
    // alone.
    if (month > 0) {
        months << month;
    } else {
        // The span is turned round to give the calendar order the sheets and CSV rows appear in.
        const QList<int> span = SpanMonths(report);
        months = QList<int>(span.rbegin(), span.rend());
    }
    if (months.isEmpty()) {
        *error = QStringLiteral("%1 holds no day").arg(reportPath);
        return std::nullopt;
    }
    // On the heap, as each table has at least 13 x 32 x 24 entries, too much to put on the stack
    // lightly.
    auto tables = std::make_unique<HourTables>();
    for (int m = 1; m <= 12; ++m) {
        for (int d = 1; d <= 31; ++d) {
            for (int h = 0; h < 24; ++h) {
                tables->value[m][d][h] = report.value[m][d][h];
                tables->valid[m][d][h] = report.valid[m][d][h] ? 1 : 0;
            }
        }
    }
    SheetExport sheet;
    // The name stored in the report wins; the path serves when that is empty.
    const QString name
        = ReportName(report.info.FileName.isEmpty() ? reportPath : report.info.FileName);
    sheet.device = QStringLiteral("%1 (%2)").arg(name.left(1), report.info.Dev_Type);
    sheet.channel = name;
    sheet.low = report.info.hys1L;
    sheet.high = report.info.hys1H;
    for (const int m : months)
        sheet.months.push_back(buildMonth(report, *tables, m));
    // At least one month is present here, since an empty list has returned above.
    sheet.year = fourDigitYear(sheet.months.front().figures.year);
    return sheet;
}

// All months follow one another under a single caption row; the dates tell them apart.
QByteArray SheetCsv(const SheetExport &sheet)
{
    QStringList lines;
    const auto line = [](const QStringList &cells) {
        QStringList quoted;
        for (const QString &c : cells)
            quoted << csvField(c);
        return quoted.join(u',');
    };
    QStringList header = headerRow(sheet, 0);
    // headerRow with month 0 gives just the year; this puts the month's name back when the sheet
    // holds one month.
    header.last() = monthTitle(sheet);
    lines << line(header) << line(columnHeaders());
    for (const SheetMonth &m : sheet.months) {
        for (const SheetDay &day : m.days)
            lines << line(dayRow(day));
    }
    // The byte-order mark lets Excel recognise UTF-8, without which the Persian texts may be
    // misread. The last row ends with CR LF too.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

bool WriteSheetCsv(const QString &path, const SheetExport &sheet, QString *error)
{
    return writeFileAtomic(path, SheetCsv(sheet), error);
}

bool WriteSheetXlsx(const QString &path, const SheetExport &sheet, QString *error)
{
    const QFileInfo target(path);
    // A directory or device under that name is refused before anything is created.
    if (target.exists() && !target.isFile()) {
        *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    // The workbook is written beside the target under a temporary name and
    // renamed over it: the old file stays whole until the new one is.
    QTemporaryFile temp(
        target.absoluteDir().filePath(target.fileName() + QStringLiteral(".XXXXXX")));
    // The file must outlive this object under its final name, so the failure path below removes it
    // by hand.
    temp.setAutoRemove(false);
    if (!temp.open()) {
        *error = temp.errorString();
        return false;
    }
    const QString tempPath = temp.fileName();
    // Just the reserved name is needed from here on: libxlsxwriter opens the file itself.
    temp.close();
    const bool written = writeXlsxTo(tempPath, sheet, error);
    if (written) {
        // QTemporaryFile creates files for the owner alone; without this the finished workbook
        // would keep those narrow rights.
        QFile::setPermissions(tempPath,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                | QFile::ReadGroup | QFile::ReadOther);
    }
    // std::rename is used because QFile::rename refuses a target that already exists.
    if (!written
        || std::rename(QFile::encodeName(tempPath).constData(),
               QFile::encodeName(target.absoluteFilePath()).constData())
            != 0) {
        // When writing failed, writeXlsxTo has already set the reason, which must not be
        // overwritten.
        if (written) *error = QStringLiteral("cannot replace %1").arg(path);
        QFile::remove(tempPath);
        return false;
    }
    return true;
}

// The extension's case doesn't matter: "a.XLSX" is a workbook, while "a.txt" or a bare "a" gets
// CSV content.
bool WriteSheet(const QString &path, const SheetExport &sheet, QString *error)
{
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return WriteSheetXlsx(path, sheet, error);
    return WriteSheetCsv(path, sheet, error);
}
