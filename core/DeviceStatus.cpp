/*
 * Reads the two text files that hold the settings, the device list and each channel's last
 * download time, and writes them back. LoadDeviceStatus sets defaults, passes lines of the first
 * file to ParseDeviceLine or ParseSettingsLine, then hands the second file to
 * ParseLastRefreshLine. That order matters, because a refresh line takes effect only for a device
 * already in the list. The savers go the other way and rebuild the second file from the records,
 * while SetStatusValue changes one line of the first.
 */
#include "core/DeviceStatus.h"

#include "core/CoreTexts.h"
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "core/WriteRecord.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// A colon splits device lines but not settings, so picfile=C:\a.bmp keeps C:\a.bmp whole as field
// 1.
const QString DeviceSeparators = QStringLiteral("=:,()");
const QString SettingsSeparators = QStringLiteral("=,()");
const QString LastRefreshSeparators = QStringLiteral(":,()");
constexpr int MaxFields = 21; // fields 0..20; the rest of a longer line is dropped

// SplitPara1 that stops after field 20: a line of a million separators costs
// no more than its length and keeps no more than 21 fields.
QStringList splitFields(const QString &line, const QString &separators)
{
    // The loop cuts at most 20 fields and the code after it adds the last. Neighbouring separators
    // give an empty field, so a,,b yields a, an empty text and b, and later fields keep their
    // numbers. An empty line still yields one empty field.
    QStringList fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size() && fields.size() < MaxFields - 1; ++i) {
        if (separators.contains(line.at(i))) {
            fields.append(line.mid(start, i - start));
            start = i + 1;
        }
    }
    const qsizetype end = [&] {
        for (qsizetype i = start; i < line.size(); ++i) {
            if (separators.contains(line.at(i))) return i;
        }
        return line.size();
    }();
    fields.append(line.mid(start, end - start));
    return fields;
}

// A field the line doesn't have reads as empty, as in a fixed table of 21.
QString field(const QStringList &fields, int i)
{
    return i < fields.size() ? fields.at(i) : QString();
}

qsizetype countSeparators(const QString &line, const QString &separators)
{
    return std::count_if(
        line.cbegin(), line.cend(), [&](QChar c) { return separators.contains(c); });
}

QString deviceStatusPath(const QString &rootDir)
{
    return findFileNoCase(rootDir, CoreTexts::DeviceStatusName);
}

QString lastRefreshPath(const QString &rootDir)
{
    return findFileNoCase(rootDir, CoreTexts::LastRefreshName);
}

void report(LoadReport &r, const QString &text)
{
    r.errors.append(text);
    dialogs().showMessage(text);
}

// Converts fields one at a time into the targets, in order; the first that
// fails stops the assignment and is returned in *bad.
bool assignNumber(const QString &text, qint32 &target, QString *bad)
{
    // The target is written only after a full conversion, so a bad field leaves its earlier or
    // default value in place.
    const auto n = ToWholeNumber(text);
    if (!n) {
        if (bad) *bad = text.trimmed();
        return false;
    }
    target = *n;
    return true;
}

bool writeLastRefresh(const QString &rootDir, const QStringList &lines)
{
    const QString path = lastRefreshPath(rootDir);
    QString error;
    // Always a new file: UTF-8 without a mark.
    if (!writeTextFile(path, lines, TextEncoding::Utf8, &error)) {
        dialogs().showMessage(CoreTexts::CannotWrite.arg(path, error));
        return false;
    }
    return true;
}

// Channel 2 of device 3, type T, at 1403/5/7 1:1 becomes "3,T,2,0,1403,5,7,1,1,".
// ParseLastRefreshLine picks its columns by number, so this order and its column table must change
// together.
QString lastRefreshLine(
    const Device_Rec &d, const Sensor_Rec &s, int y, int m, int day, int h, int min)
{
    return QStringLiteral("%1,%2,%3,0,%4,%5,%6,%7,%8,")
        .arg(d.ID, d.SenType)
        .arg(s.SenNumber)
        .arg(y)
        .arg(m)
        .arg(day)
        .arg(h)
        .arg(min);
}

} // namespace

std::optional<qint32> ToWholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    // An empty text or a lone sign is a failure, not zero.
    if (i == t.size()) return std::nullopt;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        // Tested at every digit, so value is at most 2147483648 before the next multiplication and
        // can't overflow 64 bits. The limit is one above the largest qint32 because -2147483648 is
        // valid; the range test below turns down the same digits without the minus.
        if (value > qint64(1) << 31) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

bool ParseDeviceLine(const QString &line, int &counter, Device_Rec &device)
{
    // Nine separators guarantee fields 0 to 9, the last one used here. Testing before the first
    // assignment is what leaves the record untouched on false.
    if (countSeparators(line, DeviceSeparators) < 9) return false;
    const QStringList f = splitFields(line, DeviceSeparators);
    device.Name = field(f, 1);
    device.IP = field(f, 2);
    for (int k = 0; k < MaxSensors; ++k)
        device.Sensor[k].Name = field(f, 3 + k);
    // The numbering runs on across devices and counts named channels only. With counter at 5 and
    // names in channels 0 and 2, those get 5 and 6, and the next named channel of a later line
    // gets 7. Names aren't trimmed, so a cell holding one blank counts as a name.
    for (int k = 0; k < MaxSensors; ++k) {
        if (!device.Sensor[k].Name.isEmpty()) device.Sensor[k].ChartIndex = counter++;
    }
    // Only the first character; an empty cell gives an empty ID or type.
    device.ID = field(f, 7).left(1);
    device.SenType = field(f, 8).left(1);
    for (int k = 0; k < MaxSensors; ++k) {
        device.Sensor[k].LastRef = false;
        device.Sensor[k].SenNumber = k;
    }
    device.Connection = field(f, 9).toLower();
    return true;
}

bool ParseSettingsLine(program_rec &ProgSet, const QString &line, QString *badText)
{
    const QStringList f = splitFields(line, SettingsSeparators);
    const QString key = field(f, 0).toLower();
    // The word may stand anywhere before the first separator, in any letter case. The last two
    // keys below are compared whole instead.
    const auto has = [&](const char16_t *word) { return key.contains(QStringView(word)); };
    // Every key word is tested on its own, so one line may set several fields.
    if (has(u"picfile")) ProgSet.picFileName = field(f, 1).trimmed();
    if (has(u"refresh") && !assignNumber(field(f, 1), ProgSet.refresh, badText)) return false;
    if (has(u"online") && !assignNumber(field(f, 1), ProgSet.Online, badText)) return false;
    if (has(u"textfile")) ProgSet.textfilename = field(f, 1);
    if (has(u"ver")) ProgSet.ver = field(f, 1).trimmed();
    // Comment lines add up, one entry for each line with text. An entry ends at the next
    // separator, so comment=a,b keeps only a.
    if (has(u"comment")) {
        const QString text = field(f, 1).trimmed();
        if (!text.isEmpty()) ProgSet.Comment.append(text);
    }
    // The three values are assigned from left to right, so timeout=700,x,900 sets TimeOut1 to 700,
    // leaves the other two alone and returns false with x as the bad text.
    if (has(u"timeout")) {
        if (!assignNumber(field(f, 1), ProgSet.TimeOut1, badText)
            || !assignNumber(field(f, 2), ProgSet.TimeOut2, badText)
            || !assignNumber(field(f, 3), ProgSet.TimeOut3, badText))
            return false;
    }
    if (has(u"trycnt") && !assignNumber(field(f, 1), ProgSet.tryCnt, badText)) return false;
    if (has(u"timecheak") && !assignNumber(field(f, 1), ProgSet.TIMECHEAK, badText)) return false;
    if (has(u"header")) ProgSet.Header = field(f, 1).trimmed();
    if (has(u"showyear") && !assignNumber(field(f, 1), ProgSet.ShowYear, badText)) return false;
    if (key.trimmed() == u"parallel") {
        // "parallel = N": links at once, kept within 1..51.
        qint32 n = 1;
        // n is a local, so a bad number leaves Parallel as it was. 0 becomes 1 and 80 becomes 51.
        if (!assignNumber(field(f, 1), n, badText)) return false;
        ProgSet.Parallel = std::clamp(n, 1, MaxDevices);
    }
    if (key.trimmed() == u"mktdhr") {
        // "MktDHR=10000": a positive number of kelvin, "." as its decimal point.
        bool ok = false;
        const double v = field(f, 1).trimmed().toDouble(&ok);
        if (!ok || !(v > 0)) {
            if (badText) *badText = field(f, 1);
            return false;
        }
        ProgSet.MktDeltaHR = v;
    }
    return true;
}

bool ParseLastRefreshLine(ProgramState &state, const QString &line, Sensor_Rec &scratch,
    QString *badText, const SYSTEMTIME *now)
{
    // A line with six or seven separators gets past this test, but its missing columns read as
    // empty and fail to convert below.
    if (countSeparators(line, LastRefreshSeparators) <= 5) return true;
    const QStringList f = splitFields(line, LastRefreshSeparators);
    if (field(f, 0).isEmpty() || field(f, 1).isEmpty()) return true;
    scratch.ID = field(f, 0).left(1);
    scratch.SenType = field(f, 1).left(1);
    qint32 values[6] = {};
    // Channel, year, month, day, hour and minute, in that order. Column 3, where lastRefreshLine
    // writes a fixed 0, is passed over.
    const int columns[6] = { 2, 4, 5, 6, 7, 8 };
    // All six numbers convert before any channel is touched, so a bad one leaves Devices as they
    // were.
    for (int i = 0; i < 6; ++i) {
        if (!assignNumber(field(f, columns[i]), values[i], badText)) return false;
    }
    scratch.SenNumber = values[0];
    // Whole numbers land in 16-bit words, as the record stores them.
    scratch.Last_ref.wYear = quint16(values[1]);
    scratch.Last_ref.wMonth = quint16(values[2]);
    scratch.Last_ref.wDay = quint16(values[3]);
    scratch.Last_ref.wHour = quint16(values[4]);
    scratch.Last_ref.wMinute = quint16(values[5]);
    scratch.LastRef = true;

    const int d = FindDeviceByID(state, scratch.ID);
    const int s = scratch.SenNumber;
    if (d < 0 || s < 0 || s >= MaxSensors) return true;
    SYSTEMTIME today;
    if (now)
        today = *now;
    else
        DateToShamsi(today, Clock::now().date());
    // The channel's Name and ChartIndex stay as the device line set them. When two lines give the
    // same device and channel, the later one wins.
    Sensor_Rec &channel = state.Devices[d].Sensor[s];
    channel.ID = scratch.ID;
    channel.SenNumber = s;
    channel.Last_ref = scratch.Last_ref;
    channel.Now_ref = today;
    channel.LastRef = true;
    return true;
}

LoadReport LoadDeviceStatus(ProgramState &state, DeviceTiles *tiles)
{
    program_rec &ProgSet = state.ProgSet;
    auto &Devices = state.Devices;
    qint32 &LastDevIndex = state.LastDevIndex;
    LoadReport result;
    // ParseSettingsLine appends to this list, so without the reset a second load would repeat the
    // comments.
    ProgSet.Comment = QStringList();
    LastDevIndex = 0;
    int counter = 0;
    // These defaults are set again on each load, so a setting whose line was removed falls back to
    // them. Settings not listed here keep the value ProgSet already had.
    ProgSet.TimeOut1 = ProgSet.TimeOut2 = ProgSet.TimeOut3 = 500;
    ProgSet.tryCnt = 3;
    ProgSet.MktDeltaHR = 10000;
    ProgSet.Parallel = 1;

    const QString statusPath = deviceStatusPath(ProgSet.RootDir);
    if (QFileInfo::exists(statusPath)) {
        QString error;
        const auto file = readTextFile(statusPath, &error, SettingsFileLimit);
        if (!file) report(result, CoreTexts::CannotRead.arg(statusPath, error));
        // The starting point of a channel that Last_refresh.txt doesn't mention: today at hour 1.
        // The second half of the load replaces it where a line exists.
        SYSTEMTIME t1;
        DateToShamsi(t1, Clock::now().date());
        t1.wHour = 1;
        SYSTEMTIME t2;
        DateToShamsi(t2, Clock::now().date());

        // The working record carries over from one device line to the next, so a
        // channel without a name keeps the ChartIndex of the previous line's.
        Device_Rec work;
        const QStringList lines = file ? file->lines : QStringList();
        for (qsizetype n = 0; n < lines.size(); ++n) {
            const QString &line = lines.at(n);
            // The word may stand anywhere in the line, so a settings line that contains it is
            // never read as a setting.
            if (line.toLower().contains(u"device")) {
                if (LastDevIndex >= MaxDevices) continue; // no 52nd slot: the line is dropped
                if (!ParseDeviceLine(line, counter, work))
                    continue; // too few separators: no slot taken
                Device_Rec &slot = Devices[LastDevIndex];
                slot = work;
                for (Sensor_Rec &s : slot.Sensor) {
                    s.Last_ref = t1;
                    s.Now_ref = t2;
                    s.LastRef = true;
                }
                ++LastDevIndex;
            } else {
                QString bad;
                if (!ParseSettingsLine(ProgSet, line, &bad)) {
                    report(result,
                        CoreTexts::BadNumber.arg(QFileInfo(statusPath).fileName())
                            .arg(n + 1)
                            .arg(bad));
                    // Leaves only the line loop: devices read so far are kept, and the decrement
                    // below and the refresh file still follow.
                    break;
                }
            }
        }
        // LastDevIndex served as a count while reading and becomes the last index here. Three
        // devices turn 3 into 2; none gives -1, and the loops up to LastDevIndex then do nothing.
        --LastDevIndex;
    }

    const QString refreshPath = lastRefreshPath(ProgSet.RootDir);
    if (QFileInfo::exists(refreshPath)) {
        QString error;
        const auto file = readTextFile(refreshPath, &error, SettingsFileLimit);
        if (!file) report(result, CoreTexts::CannotRead.arg(refreshPath, error));
        const QStringList lines = file ? file->lines : QStringList();
        Sensor_Rec scratch;
        // One reading of the clock for the whole file: each reading asks the
        // system for the time zone, which cost more than the rest of a line.
        SYSTEMTIME now;
        DateToShamsi(now, Clock::now().date());
        // Index 0 is the header line, which is skipped. The message adds 1 so that it shows the
        // line number an editor would.
        for (qsizetype n = 1; n < lines.size(); ++n) {
            QString bad;
            if (!ParseLastRefreshLine(state, lines.at(n), scratch, &bad, &now)) {
                report(result,
                    CoreTexts::BadNumber.arg(QFileInfo(refreshPath).fileName())
                        .arg(n + 1)
                        .arg(bad));
                break;
            }
        }
    }

    for (int i = 0; i <= LastDevIndex; ++i) {
        for (Sensor_Rec &s : Devices[i].Sensor)
            s.Visit = false;
    }
    // Holds the last index, not a count: 2 for three devices.
    ProgSet.TotalDev = LastDevIndex;
    ProgSet.CurDev = 0;
    ProgSet.TimeCnt = 0;
    // Done last, so the tiles get records that already include the refresh times.
    if (tiles) {
        for (int i = 0; i <= LastDevIndex; ++i)
            tiles->fillTile(i, Devices[i]);
    }
    return result;
}

bool SetStatusValue(const QString &rootDir, const QString &key, const QString &value)
{
    const QString path = deviceStatusPath(rootDir);
    if (!QFileInfo::exists(path)) return true;
    QString error;
    auto file = readTextFile(path, &error, SettingsFileLimit);
    if (!file) {
        dialogs().showMessage(CoreTexts::CannotRead.arg(path, error));
        return false;
    }
    const QString newLine = key + QStringLiteral(" = ") + value;
    // The whole line is replaced, so anything that followed the old value on it goes too.
    const auto it = std::find_if(
        file->lines.begin(), file->lines.end(), [&](const QString &l) { return l.contains(key); });
    if (it != file->lines.end())
        *it = newLine;
    else
        file->lines.append(newLine);
    const WriteAction action(QStringLiteral("program setting")); // the ledger's name
    if (!writeTextFile(path, file->lines, file->encoding, &error)) {
        dialogs().showMessage(CoreTexts::CannotWrite.arg(path, error));
        return false;
    }
    return true;
}

bool SaveLastRefresh(const ProgramState &state)
{
    const auto &Devices = state.Devices;
    const qint32 LastDevIndex = state.LastDevIndex;
    QStringList lines { CoreTexts::LastRefreshHeader };
    // The message doesn't stop the save; the file is still written with the times the records
    // hold.
    if (state.YearChanged) dialogs().showMessage(CoreTexts::YearChangedMessage);
    for (int i = 0; i <= LastDevIndex && i < MaxDevices; ++i) {
        const Device_Rec &d = Devices[i];
        for (const Sensor_Rec &s : d.Sensor) {
            // A channel without a name gets no line, so the next load gives it the default start
            // time.
            if (s.Name.isEmpty()) continue;
            const SYSTEMTIME &t = s.Last_ref;
            lines.append(lastRefreshLine(d, s, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute));
        }
    }
    // A run killed between writing the new file and renaming it left its
    // temporary file beside it. The run that saves here holds the folder lock,
    // so no other save of the file is under way.
    removeSaveLeftovers(lastRefreshPath(state.ProgSet.RootDir));
    return writeLastRefresh(state.ProgSet.RootDir, lines);
}

bool ResetLastRefresh(const ProgramState &state, int year, int month, int day)
{
    const auto &Devices = state.Devices;
    const qint32 LastDevIndex = state.LastDevIndex;
    QStringList lines { CoreTexts::LastRefreshHeader };
    for (int i = 0; i <= LastDevIndex && i < MaxDevices; ++i) {
        const Device_Rec &d = Devices[i];
        for (const Sensor_Rec &s : d.Sensor) {
            // The given date goes only into the file, so it reaches the records at the next load.
            // A SaveLastRefresh before that would write the old times back.
            if (!s.Name.isEmpty()) lines.append(lastRefreshLine(d, s, year, month, day, 1, 1));
        }
    }
    return writeLastRefresh(state.ProgSet.RootDir, lines);
}
