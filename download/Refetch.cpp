/*
 * Asks devices for single days again and fills the gaps in stored report lines. RefetchGaps goes
 * through the targets, sends a request per day, checks that the reply is for the asked channel and
 * day, reads the report file, has MergeRefetchedDay change its lines, and writes the file back
 * when at least one hour was gained. MergeRefetchedDay works on the lines alone and relies on
 * dayFields to find a line's month, day and hour characters. Failed device IDs and the last
 * connected address are kept across targets, so a device's later targets can be skipped or share
 * its connect.
 */
#include "download/Refetch.h"

#include "core/TextFile.h"
#include "core/WriteRecord.h"
#include "download/DownloadTexts.h"
#include "link/Frame.h"
#include "report/ReportFile.h"

#include <QSet>

namespace {

constexpr int MinDayLineLength = 55;

// The first three fields of a day line. The position of the hour field is kept so that a merge can
// replace those characters and leave the rest of the line as it is.
struct DayFields
{
    int month = 0;
    int day = 0;
    QString hours;
    qsizetype hoursAt = -1; // where field 2 starts in the line
    qsizetype hoursEnd = -1;
};

// A day line as the reader takes it; nullopt for comments and other lines.
std::optional<DayFields> dayFields(const QString &line)
{
    if (line.contains(u"Comment") || line.size() < MinDayLineLength) return std::nullopt;
    DayFields f;
    int field = 0;
    qsizetype start = 0;
    QString texts[2];
    // Goes one step past the last character, so the end of the line closes a field just as a
    // separator does. In "3,14,..." the month is 3, the day 14, and the hours start at index 5.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool end = i == line.size();
        const QChar c = end ? QChar() : line[i];
        if (!end && c != u',' && c != u'(' && c != u')') continue;
        if (field < 2) texts[field] = line.mid(start, i - start);
        if (field == 2) {
            f.hoursAt = start;
            f.hoursEnd = i;
            f.hours = line.mid(start, i - start);
        }
        ++field;
        start = i + 1;
        if (field > 2) break;
    }
    if (field < 3) return std::nullopt;
    bool okM = false;
    bool okD = false;
    f.month = texts[0].trimmed().toInt(&okM);
    f.day = texts[1].trimmed().toInt(&okD);
    if (!okM || !okD || f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31) return std::nullopt;
    return f;
}

bool hourValid(const QString &hours, int h, const QString &sensorType)
{
    // Two characters per hour: hour 23 needs a field of 48, and hours past the end of a shorter
    // field count as missing.
    if (2 * h + 2 > hours.size()) return false;
    return IsValidHourValue(DecodeHourValue(QStringView(hours).mid(2 * h, 2), sensorType));
}

} // namespace

int MergeRefetchedDay(QStringList &lines, const QString &dayLine, const QString &sensorType)
{
    const std::optional<DayFields> fresh = dayFields(dayLine);
    if (!fresh || lines.isEmpty()) return 0;
    qsizetype stored = -1; // the day's last line: the one the reader shows
    qsizetype lastDayLine = -1;
    qsizetype insertAfter = 0; // the header
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const std::optional<DayFields> f = dayFields(lines[i]);
        if (!f) continue;
        lastDayLine = i;
        if (f->month == fresh->month && f->day == fresh->day) stored = i;
        // Pairs compare the month first, so day 31 of month 2 comes before day 1 of month 3.
        if (std::pair(f->month, f->day) < std::pair(fresh->month, fresh->day)) insertAfter = i;
    }

    if (stored < 0) {
        int filled = 0;
        for (int h = 0; h < 24; ++h)
            filled += hourValid(fresh->hours, h, sensorType) ? 1 : 0;
        if (filled == 0) return 0;
        // With the header at 0 and days 1 and 3 of a month at 1 and 2, day 2 goes in at 2. Day 4
        // would go in at 3, behind the last line, and is moved back to 2.
        qsizetype at = insertAfter + 1;
        // The file's last day line is the day the last download ended on; the
        // next download removes the last line, so a day put after it would go.
        if (lastDayLine >= 0 && lastDayLine == lines.size() - 1 && at > lastDayLine)
            at = lastDayLine;
        lines.insert(at, dayLine);
        return filled;
    }

    // stored is set only for a line that dayFields accepted, so there is a value to take.
    const DayFields old = *dayFields(lines[stored]);
    QString merged;
    merged.reserve(48);
    int filled = 0;
    for (int h = 0; h < 24; ++h) {
        const bool oldValid = hourValid(old.hours, h, sensorType);
        const bool newValid = hourValid(fresh->hours, h, sensorType);
        if (!oldValid && newValid) {
            merged += QStringView(fresh->hours).mid(2 * h, 2);
            ++filled;
        } else if (2 * h + 2 <= old.hours.size()) {
            merged += QStringView(old.hours).mid(2 * h, 2);
        } else {
            merged += QStringLiteral("??");
        }
    }
    if (filled == 0) return 0;
    QString line = lines[stored];
    // The offsets come from parsing this same line, so the year and what follows the hours stay as
    // they were.
    line.replace(old.hoursAt, old.hoursEnd - old.hoursAt, merged);
    lines[stored] = line;
    return filled;
}

RefetchResult RefetchGaps(DownloadContext &ctx, const QList<RefetchTarget> &targets)
{
    DownloadProgress &ui = ctx.ui();
    RefetchResult result;
    const RunScope run(ctx);
    if (!run.acquired()) {
        result.refused = true;
        ui.addMessage(DownloadTexts::RunRefused);
        return result;
    }
    const WriteAction action(QStringLiteral("re-fetch")); // the ledger's name for these writes
    int total = 0;
    for (const RefetchTarget &t : targets)
        total += int(t.days.size());
    ui.setRunMaximum(total);
    ui.setRunPosition(0);
    ui.showProgress();
    int position = 0;
    QSet<QString> failed; // device IDs that did not answer
    QString connected; // the network device connected last
    for (const RefetchTarget &t : targets) {
        if (ctx.stop.stopped()) break;
        const Device_Rec &dev = t.device;
        // Skipped days still advance the position, because they were counted into the run's
        // maximum.
        if (failed.contains(dev.ID) || t.days.isEmpty()) {
            position += int(t.days.size());
            continue;
        }
        // Targets in a row at the same address share one connect.
        if (IsNetworkDevice(dev) && connected != dev.IP) {
            Reconnect(ctx, dev.IP);
            connected = dev.IP;
        }
        ui.addStep(QStringLiteral("reading %1 %2%3 data ...")
                       .arg(dev.Sensor[t.senNum].Name, dev.ID)
                       .arg(t.senNum + 1));
        ui.setDayRange(0, int(t.days.size()));
        for (qsizetype i = 0; i < t.days.size(); ++i) {
            if (ctx.stop.stopped()) break;
            const RefetchDay &day = t.days[i];
            ui.setDayPosition(int(i) + 1);
            ui.setRunPosition(++position);
            ++result.daysAsked;
            const ExchangeResult reply
                = Exchange(ctx, DayRequest(t.year, t.senNum, day.month, day.day), dev);
            if (reply.refused())
                break; // another run holds the link: nothing counted against the device
            ReplyTokens tokens;
            // The raw reply is shown in any case, but only an answered one is split into tokens
            // that could reach the file.
            SplitToTokens(reply.answered() ? reply.reply : QString(), tokens);
            ui.addReceived(reply.reply);
            // The answer must be this channel's and this day's.
            const std::optional<QString> dayLine = DayLineFromTokens(tokens, t.senNum);
            // Comparing month and day keeps a late answer to an earlier request from being merged
            // into the wrong day.
            if (!dayLine || tokens[10].trimmed().toInt() != day.month
                || tokens[11].trimmed().toInt() != day.day) {
                failed.insert(dev.ID);
                ++result.failedDevices;
                ui.addMessage(DownloadTexts::DeviceUnreachable + dev.ID);
                ui.addStep(DownloadTexts::StepReadError + dev.ID);
                // The current day is already counted: failing at i = 2 of 10 days leaves 7 to
                // skip.
                position += int(t.days.size() - i - 1);
                break;
            }
            QString error;
            // Read again for each day, so a merge builds on the days written just before it.
            std::optional<TextFile> file = readTextFile(t.path, &error);
            if (!file || file->lines.isEmpty()) {
                // A file that cannot be read ends this target only; the device is not marked as
                // failed, so its other channels are still asked.
                ui.addStep(
                    file ? QStringLiteral("%1: the report file is empty").arg(t.path) : error);
                break;
            }
            // Only Sensor_Type is used, to decode the hour codes. A header that fails partway
            // keeps the fields read before the failure, so the result is not tested.
            Chart_rec header;
            (void)ParseReportHeader(file->lines.first(), header);
            const int filled = MergeRefetchedDay(file->lines, *dayLine, header.Sensor_Type);
            if (filled == 0) continue;
            // As beside every report the run writes: a killed save's leftover goes.
            removeSaveLeftovers(t.path);
            if (!writeTextFile(t.path, file->lines, file->encoding, &error)) {
                ui.deviceError(DownloadTexts::CannotConnectPrefix + dev.Name
                    + DownloadTexts::CannotConnectIn + dev.IP);
                ui.addStep(error);
                // Unlike a failed read, a failed write marks the device, so its later targets are
                // skipped too.
                failed.insert(dev.ID);
                ++result.failedDevices;
                break;
            }
            ++result.daysMerged;
            result.hoursFilled += filled;
        }
        if (!failed.contains(dev.ID) && !ctx.stop.stopped()) ui.addStep(DownloadTexts::StepOk);
    }
    result.cancelled = ctx.stop.stopped();
    ui.setCommCaption(DownloadTexts::RunComplete);
    ui.closeProgress();
    return result;
}
