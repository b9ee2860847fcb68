/*
 * Turns the lines of a report into month tables of hourly values and header fields, and writes
 * reports back when a download is merged or the limits change. LoadReportFile takes the header
 * first, because the sensor type stored from it decides how the hour codes after it are decoded.
 * The writers read the whole file, change its list of lines and write it back in the encoding it
 * was read in; a new file is UTF-8. Nothing is kept between calls: results go into the caller's
 * structures or the file.
 */
#include "report/ReportFile.h"

#include "core/TextFile.h"
#include "core/WriteRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <cstring>

namespace {

const QString HeaderSeparators = QStringLiteral(",()");
const QString CommaOnly = QStringLiteral(",");
// The 24 hour codes alone take 48 characters. A shorter line than this is skipped without an
// error.
constexpr int MinDayLineLength = 55;
// Lies below the valid range, so IsValidHourValue rejects it and a missing hour needs no flag of
// its own.
constexpr double NoReading = -300;

// Whole numbers as the Windows-era reader took them: surrounding blanks allowed,
// nothing else.
std::optional<int> toInt(const QString &text)
{
    // Gives nullopt instead of 0 for text that is not a number, so LoadReportFile can tell a
    // broken month from an out-of-range one.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Limits use the regional number format (its decimal separator).
std::optional<double> toLimit(const QString &text)
{
    bool ok = false;
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// A device reply is read up to its "#", not up to a line end, so a line break
// inside it (line noise) reaches the lines of a download. Written as it is, it
// would split one line of the report into two; it is stored as U+FFFD.
QStringList asFileLines(QStringList lines)
{
    for (QString &line : lines) {
        // Replaced one for one, so the line keeps its length and the hour codes after the break
        // keep their positions.
        line.replace(u'\r', QChar::ReplacementCharacter);
        line.replace(u'\n', QChar::ReplacementCharacter);
    }
    return lines;
}

} // namespace

// The two characters are base-60 digits, each stored as its character code less 60. "Ml" is 77 and
// 108, so 17 * 60 + 48 = 1068: type T gives (1068 - 1000) / 10 = 6.8, type K gives 968, type p
// gives 96.68.
double DecodeHourValue(QStringView code, const QString &sensorType)
{
    // A single "?" is the digit 3 (63 - 60), so only the pair means a missing hour.
    if (code.size() < 2 || (code[0] == u'?' && code[1] == u'?')) return NoReading;
    const int raw = (code[0].unicode() - 60) * 60 + (code[1].unicode() - 60);
    if (sensorType == u"P") return (raw - 2000) / 10.0;
    static const QString tenths = QStringLiteral("TDtHiMh");
    // The case of the letter matters: P and p scale differently. The length test keeps an empty
    // type from being indexed.
    if (sensorType.size() == 1 && tenths.contains(sensorType[0])) return (raw - 1000) / 10.0;
    if (sensorType == u"K" || sensorType == u"V" || sensorType == u"S") return raw - 100;
    if (sensorType == u"p") return (raw + 8600) / 100.0;
    return raw;
}

bool IsValidHourValue(double value)
{
    // 159.94 passes as 159.9, while 159.96 becomes 160.0 and fails. The range is the same for
    // every sensor type.
    const double r = std::round(value * 10) / 10;
    return r >= -199.9 && r <= 159.9;
}

bool ParseReportHeader(const QString &line, Chart_rec &info)
{
    const QStringList f = SplitPara1(line, HeaderSeparators);
    if (f.size() <= 12) return true;
    const auto senNumber = toInt(f[5]);
    if (!senNumber) return false;
    info.SenNumber = *senNumber;
    info.Dev_Type = f[3];
    // Stored before the limits are converted, so a header with unreadable limits still leaves the
    // right type for decoding the day lines.
    info.Sensor_Type = f[6];
    const auto low = toLimit(f[7]);
    if (!low) return false;
    info.hys1L = *low;
    const auto high = toLimit(f[8]);
    if (!high) return false;
    info.hys1H = *high;
    const auto year = toInt(f[11]);
    if (!year) return false;
    info.LogTime.wYear = static_cast<quint16>(*year);
    const auto month = toInt(f[12]);
    if (!month) return false;
    info.LogTime.wMonth = static_cast<quint16>(*month);
    return true;
}

ReportLoadResult LoadReportFile(
    const QStringList &lines, Chart_rec &info, MonthComments &comments, LoadedReport &report)
{
    ReportLoadResult result;
    // Both start outside 1..12, so the first day line sets them through min and max. Without day
    // lines StMon stays above EndMon.
    info.StMon = 13;
    info.EndMon = 0;
    std::memset(report.HourValue, 0, sizeof report.HourValue);
    std::memset(report.HourValid, 0, sizeof report.HourValid);
    for (QStringList &c : comments)
        c.clear();
    if (lines.isEmpty()) {
        result.ok = false;
        result.error = QStringLiteral("the report file is empty");
        return result;
    }
    // A failure here is only noted: the day lines are still read, with whatever Sensor_Type info
    // then holds.
    result.headerConversionFailed = !ParseReportHeader(lines.first(), info);

    const auto stop = [&result](qsizetype index, const QString &what) {
        result.ok = false;
        result.error = QStringLiteral("line %1: %2 is not a whole number").arg(index + 1).arg(what);
    };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        // Tested before the length check, which would drop short comment lines, and before the
        // first field is taken as a month.
        if (line.contains(u"Comment")) {
            const QStringList f = SplitPara1(line, CommaOnly);
            if (f.size() < 3) continue;
            const auto month = toInt(f[1]);
            if (!month) {
                stop(i, f[1]);
                return result;
            }
            if (*month >= 1 && *month <= 12) comments[*month].append(f[2]);
            continue;
        }
        if (line.size() < MinDayLineLength) continue;
        const QStringList f = SplitPara1(line, HeaderSeparators);
        if (f.size() < 3) continue;
        const auto month = toInt(f[0]);
        if (!month) {
            stop(i, f[0]);
            return result;
        }
        const auto day = toInt(f[1]);
        if (!day) {
            stop(i, f[1]);
            return result;
        }
        const int m = *month;
        const int d = *day;
        if (m < 1 || m > 12 || d < 1 || d > 31) continue; // would land outside the month tables
        // Curr_Mon and Curr_Year follow each accepted day line, so they end on the last one in the
        // file, not on the latest date.
        info.Curr_Mon = m;
        if (f.size() > 3) info.Curr_Year = f[3];
        info.StMon = std::min(info.StMon, m);
        info.EndMon = std::max(info.EndMon, m);
        const QString &hours = f[2];
        for (int h = 0; h < 24; ++h) {
            const qsizetype at = 2 * h;
            double v = NoReading;
            // A short hours field leaves the rest of the day without readings: 20 characters cover
            // hours 0 to 9.
            if (at + 2 <= hours.size())
                v = DecodeHourValue(QStringView(hours).mid(at, 2), info.Sensor_Type);
            const bool valid = IsValidHourValue(v);
            // Missing hours are written too, so when a day occurs twice its later line replaces
            // the earlier one completely.
            report.HourValid[m][d][h] = valid ? 1 : 0;
            report.HourValue[m][d][h] = valid ? v : 0;
        }
    }
    return result;
}

QString ReportYearFolder(const QString &rootDir, int year)
{
    return rootDir + QString::number(year);
}

QString ReportFileName(const QString &deviceId, int senIndex, const QString &sensorName)
{
    // The channel number follows the ID directly: ID "12", index 0 and name "Room" give
    // "121_Room.rep".
    return QStringLiteral("%1%2_%3.rep").arg(deviceId).arg(senIndex + 1).arg(sensorName);
}

bool AppendSensorReport(
    const Sensor_Rec &sensor, const QStringList &download, const QString &rootDir, QString *error)
{
    const QStringList lines = asFileLines(download);
    const auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    // The year folder beside the program; its failure to appear shows up as the
    // failure to write the file itself when the file lives in it.
    const QString yearFolder = ReportYearFolder(rootDir, sensor.Last_ref.wYear);
    if (!QFileInfo(yearFolder).isDir()) QDir().mkdir(yearFolder);

    const QString &path = sensor.parent;
    // A save killed before its commit left its temporary file beside the report.
    removeSaveLeftovers(path);
    if (!QFileInfo::exists(path)) {
        QString why;
        if (!writeTextFile(path, lines, TextEncoding::Utf8, &why)) return fail(why);
        return true;
    }
    QString why;
    auto file = readTextFile(path, &why);
    if (!file) return fail(QStringLiteral("%1: %2").arg(path, why));
    if (file->lines.isEmpty())
        return fail(QStringLiteral("%1: the report file is empty").arg(path));
    QStringList merged = std::move(file->lines);
    // The size test protects the header when it is the only line. Header, day 1, day 2 merged with
    // a download of day 2 and day 3 gives header, day 1, day 2, day 3, with day 2 taken from the
    // download.
    if (merged.size() > 1 && !merged.last().contains(u"Comment")) merged.removeLast();
    // Skips the download's header, so limits set in the file's own header survive.
    merged.append(lines.mid(1));
    if (!writeTextFile(path, merged, file->encoding, &why)) return fail(why);
    return true;
}

std::optional<QString> EditHeader1(
    const QString &header, const QString &lowText, const QString &highText)
{
    QStringList f = SplitPara2(header, CommaOnly);
    if (f.size() < 16) return std::nullopt;
    f[7] = lowText;
    f[8] = highText;
    QString out;
    for (int i = 0; i < 16; ++i)
        out += f[i] + u',';
    return out;
}

bool RewriteReportLimits(
    const QString &path, const QString &lowText, const QString &highText, QString *error)
{
    QString why;
    auto file = readTextFile(path, &why);
    if (!file) {
        if (error) *error = why;
        return false;
    }
    // An empty file has no first line to edit, so it ends in the same error as a short header.
    const auto header = file->lines.isEmpty() ? std::nullopt
                                              : EditHeader1(file->lines.first(), lowText, highText);
    if (!header) {
        if (error) *error = QStringLiteral("%1: the header has fewer than 16 fields").arg(path);
        return false;
    }
    file->lines[0] = *header;
    const WriteAction action(QStringLiteral("limits rewrite")); // the ledger's name for this write
    if (!writeTextFile(path, file->lines, file->encoding, &why)) {
        if (error) *error = why;
        return false;
    }
    return true;
}

QString SensorReportPath(const QString &rootDir, int year, const Device_Rec &device, int sensor)
{
    // The range test must come first, because the same index then looks up the name.
    if (sensor < 0 || sensor >= MaxSensors || device.Sensor[sensor].Name.isEmpty()) return {};
    // The naming of the download, so a tile finds what the download wrote.
    const QString folder = ReportYearFolder(rootDir, year);
    const QString name = ReportFileName(device.ID, sensor, device.Sensor[sensor].Name);
    return findFileNoCase(folder, name);
}
