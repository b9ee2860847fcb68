#include "monitor/Monitor.h"
#include "core/TextFile.h"
#include "monitor/MonitorTexts.h"
#include "report/ReportFile.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

using Json = nlohmann::ordered_json;
using namespace MonitorTexts;

namespace {

// The reply as 7-bit ASCII bytes; anything else becomes "?".
std::string asciiBytes(const QString &text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    for (const QChar c : text)
        out.push_back(c.unicode() < 128 ? char(c.unicode()) : '?');
    return out;
}

// The first JSON value of a reply, which must be an object. A device reply
// carries the frame's tail (":" checksum "," ID "}") after it: the object's
// end is found first (braces outside strings), then only the object is parsed.
std::optional<Json> firstJsonObject(const QString &text)
{
    const std::string bytes = asciiBytes(text);
    size_t start = 0;
    while (start < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[start])))
        ++start;
    if (start >= bytes.size() || bytes[start] != '{') return std::nullopt;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    size_t end = std::string::npos;
    for (size_t i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) {
                end = i + 1;
                break;
            }
        }
    }
    if (end == std::string::npos) return std::nullopt;
    Json j = Json::parse(
        bytes.begin() + std::ptrdiff_t(start), bytes.begin() + std::ptrdiff_t(end), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// A member's value as text: a string's characters, anything else as written.
QString valueText(const Json &v)
{
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

// The inner object `name` of a reply, or nullopt.
std::optional<Json> innerObject(const QString &reply, const char *name)
{
    std::optional<Json> j = firstJsonObject(reply);
    if (!j) return std::nullopt;
    const auto it = j->find(name);
    if (it == j->end() || !it->is_object()) return std::nullopt;
    return *it;
}

} // namespace

// ---- Replies -------------------------------------------------------------------

bool JSon2Online(const QString &sOnline, QString &st1, QString &st2, QString &st3, QString &st4,
    QString &Alarm2, QString &Memerr, QString &ID2)
{
    const std::optional<Json> g = innerObject(sOnline, "GetTemp");
    if (!g) return false;
    for (const auto &[key, value] : g->items()) {
        const QString text = valueText(value);
        if (key == "Sensor0")
            st1 = text;
        else if (key == "Sensor1")
            st2 = text;
        else if (key == "Sensor2")
            st3 = text;
        else if (key == "Sensor3")
            st4 = text;
        else if (key == "Alarm")
            Alarm2 = text;
        else if (key == "MemErr")
            Memerr = text;
        else if (key == "ID")
            ID2 = text;
    }
    return true;
}

bool JSon2DateTime(const QString &s1, SYSTEMTIME &t1)
{
    const std::optional<Json> g = innerObject(s1, "GetTimeDate");
    if (!g) return false;
    SYSTEMTIME t = t1;
    for (const auto &[key, value] : g->items()) {
        quint16 *field = nullptr;
        if (key == "Day")
            field = &t.wDay;
        else if (key == "Month")
            field = &t.wMonth;
        else if (key == "Year")
            field = &t.wYear;
        else if (key == "Hour")
            field = &t.wHour;
        else if (key == "Minute")
            field = &t.wMinute;
        if (!field) continue;
        bool ok = false;
        const int n = valueText(value).toInt(&ok);
        if (!ok) return false;
        *field = quint16(n); // a word, as the record holds it
    }
    t1 = t;
    return true;
}

std::optional<LiveReading> ReadLiveReply(const QString &str1)
{
    if (str1.indexOf(QLatin1String("GetTemp")) < 1) return std::nullopt;
    QString text = str1;
    if (text.startsWith(u'$')) text[0] = u' ';
    LiveReading r;
    QString alarm, memErr;
    if (!JSon2Online(text, r.values[0], r.values[1], r.values[2], r.values[3], alarm, memErr, r.id))
        return std::nullopt;
    for (QString &v : r.values) {
        if (v.contains(QLatin1String("150"))) v = Disconnected;
    }
    bool ok = false;
    const int mask = alarm.toInt(&ok);
    if (!ok) return std::nullopt;
    for (int k = 0; k < 4; ++k) {
        if (mask & (1 << k)) r.values[size_t(k)] += AlarmMark;
    }
    return r;
}

// ---- Clocks ----------------------------------------------------------------------

int ClockMinutesApart(const SYSTEMTIME &pc, const SYSTEMTIME &device)
{
    return std::abs((pc.wHour * 60 + pc.wMinute) - (device.wHour * 60 + device.wMinute));
}

bool ClocksAgree(const SYSTEMTIME &pc, const SYSTEMTIME &device)
{
    return pc.wYear == device.wYear && pc.wMonth == device.wMonth && pc.wDay == device.wDay
        && ClockMinutesApart(pc, device) < 90;
}

QStringList ClockMismatchLines(const QString &id, const SYSTEMTIME &pc, const SYSTEMTIME &device)
{
    return { ClockMismatch + ClockDeviceId.arg(id),
        ClockPcDate.arg(pc.wYear).arg(pc.wMonth).arg(pc.wDay).arg(pc.wHour).arg(pc.wMinute),
        ClockDeviceDate.arg(device.wYear)
            .arg(device.wMonth)
            .arg(device.wDay)
            .arg(device.wHour)
            .arg(device.wMinute),
        QString() };
}

QString DeviceTimeText(const SYSTEMTIME &device)
{
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(device.wYear)
        .arg(device.wMonth)
        .arg(device.wDay)
        .arg(device.wHour)
        .arg(device.wMinute);
}

QString ClockLogLine(const ClockLogRecord &record)
{
    return record.pcTime.toString(Qt::ISODate) + u',' + record.id + u',' + record.deviceTime + u','
        + QString::number(record.minutes);
}

std::optional<ClockLogRecord> ParseClockLogLine(const QString &line)
{
    const QStringList f = line.trimmed().split(u',');
    if (f.size() != 4 || f[1].isEmpty()) return std::nullopt;
    ClockLogRecord r;
    r.pcTime = QDateTime::fromString(f[0], Qt::ISODate);
    bool ok = false;
    r.minutes = f[3].toInt(&ok);
    if (!r.pcTime.isValid() || !ok) return std::nullopt;
    r.id = f[1];
    r.deviceTime = f[2];
    return r;
}

bool AppendClockLog(const QString &path, const ClockLogRecord &record, QString *error)
{
    // An appended log: one whole line per write, flushed, so a crash loses at
    // most the record being written (never a half line in the middle).
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QByteArray bytes = (ClockLogLine(record) + QStringLiteral("\r\n")).toUtf8();
    const bool ok = file.write(bytes) == bytes.size() && file.flush();
    if (!ok && error) *error = file.errorString();
    return ok;
}

QStringList ClockDriftReport(const QStringList &logLines, const QString &device)
{
    std::vector<QString> order;
    std::map<QString, std::vector<ClockLogRecord>> byDevice;
    for (const QString &line : logLines) {
        const std::optional<ClockLogRecord> r = ParseClockLogLine(line);
        if (!r || (!device.isEmpty() && r->id != device)) continue;
        if (!byDevice.count(r->id)) order.push_back(r->id);
        byDevice[r->id].push_back(*r);
    }
    QStringList out;
    for (const QString &id : order) {
        const std::vector<ClockLogRecord> &list = byDevice[id];
        out.append(QStringLiteral("Device %1").arg(id));
        for (const ClockLogRecord &r : list) {
            out.append(QStringLiteral("  %1  device %2  %3 min%4")
                           .arg(r.pcTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                               r.deviceTime.leftJustified(14), QString::number(r.minutes),
                               r.minutes >= 90 ? QStringLiteral("  (mismatch)") : QString()));
        }
        const ClockLogRecord &first = list.front();
        const ClockLogRecord &last = list.back();
        const double days = first.pcTime.secsTo(last.pcTime) / 86400.0;
        QString rate;
        if (days >= 1.0 / 24)
            rate = QStringLiteral(", %1 min a day")
                       .arg((last.minutes - first.minutes) / days, 0, 'f', 1);
        out.append(QStringLiteral("  %1 checks, %2 -> %3 min over %4 days%5")
                       .arg(list.size())
                       .arg(first.minutes)
                       .arg(last.minutes)
                       .arg(days, 0, 'f', 1)
                       .arg(rate));
    }
    return out;
}

// ---- The cycle's timing -------------------------------------------------------------

int PeriodicPollDevice(program_rec &set)
{
    if (set.refresh <= 0) return -1;
    ++set.TimeCnt;
    if (set.TimeCnt < set.refresh) return -1;
    set.TimeCnt = 0;
    const int count = std::clamp(set.TotalDev + 1, 1, MaxDevices);
    set.CurDev = ((set.CurDev + 1) % count + count) % count;
    return set.CurDev;
}

bool HourlyDownloadDue(const QDateTime &now, const QDateTime &lastRun)
{
    const QTime t = now.time();
    if (t.minute() != 1 || t.second() >= 2) return false;
    return !(
        lastRun.isValid() && lastRun.date() == now.date() && lastRun.time().hour() == t.hour());
}

// ---- The live chart's lines -------------------------------------------------------------

std::vector<ChartPoint> MonthLinePoints(int Mon, int avr)
{
    if (!IsValidAvrHour(avr)) avr = 3;
    std::vector<ChartPoint> points;
    points.push_back({ 1.0, std::numeric_limits<double>::quiet_NaN() }); // the line starts at day 1
    if (Mon < 1 || Mon > 12) return points;
    const int days = MonthDays(Mon);
    points.reserve(size_t(1 + days * (24 / avr)));
    for (int d = 1; d <= days; ++d) {
        for (int h = 0; h <= 23; h += avr) {
            double sum = 0;
            int missing = 0;
            for (int i = h; i < h + avr && i < 24; ++i) {
                sum += HourValue[Mon][d][i];
                if (HourValid[Mon][d][i] == 0) ++missing;
            }
            const double x = d + double(h + avr) / 24.0;
            if (missing >= avr)
                points.push_back({ x, std::numeric_limits<double>::quiet_NaN() });
            else
                points.push_back({ x, sum / (avr - missing) });
        }
    }
    return points;
}

void LiveChartModel::MarkSensors()
{
    for (int i = 0; i <= 30; ++i) {
        const Device_Rec &dev = Devices[size_t(i)];
        for (int k = 0; k < 4; ++k) {
            const Sensor_Rec &s = dev.Sensor[size_t(k)];
            if (s.Name.isEmpty()) continue;
            const int index = s.ChartIndex;
            if (index > 29) break;
            if (index < 0) continue;
            lines[size_t(index)].active = true;
            lines[size_t(index)].title = s.Name;
            SeriesSensorName[size_t(index)] = s.Name;
        }
    }
}

int LiveChartModel::DrawAll(const SYSTEMTIME &t1, const QString &rootDir, const DrawHooks &hooks)
{
    MarkSensors();
    int read = 0;
    for (int i = 0; i <= 30; ++i) {
        const Device_Rec &dev = Devices[size_t(i)];
        for (int k = 0; k < 4; ++k) {
            if (dev.Sensor[size_t(k)].Name.isEmpty()) continue;
            const QString path = SensorReportPath(rootDir, t1.wYear, dev, k);
            if (!QFileInfo(path).isFile()) continue; // the line keeps what it showed
            // Read again only when the file changed (ReportCache).
            if (!reports.load(path, ChartInfo)) continue;
            ChartInfo.Avr_Hour = 3;
            ++read;
            if (hooks.reportRead) hooks.reportRead();
            const int index = dev.Sensor[size_t(k)].ChartIndex;
            if (hooks.addSensorData)
                hooks.addSensorData(t1.wMonth, index);
            else
                AddSensorData(t1.wMonth, index);
        }
    }
    return read;
}

void LiveChartModel::AddSensorData(int Mon, int SenNum)
{
    if (SenNum >= 29 || SenNum < 0) return;
    lines[size_t(SenNum)].points = MonthLinePoints(Mon, ChartInfo.Avr_Hour);
}

int ShownDeviceIndex(const QString &id)
{
    for (int i = 0; i <= 30; ++i) {
        if (Devices[size_t(i)].ID == id) return i < 30 ? i : -1;
    }
    return -1;
}

std::optional<LiveChartModel::OnlineTitle> LiveChartModel::OnlineTitleFor(
    const QString &data, const QString &ID, int SenNum) const
{
    if (SenNum < 0 || SenNum > 3) return std::nullopt;
    const int found = ShownDeviceIndex(ID);
    if (found < 0) return std::nullopt;
    const Sensor_Rec &s = Devices[size_t(found)].Sensor[size_t(SenNum)];
    if (s.Name.isEmpty()) return std::nullopt;
    const int k = s.ChartIndex;
    if (k < 0 || k >= LiveLineCount) return std::nullopt;
    return OnlineTitle { k,
        ID + QString::number(SenNum + 1) + u'_' + SeriesSensorName[size_t(k)] + TitleSeparator
            + data };
}

std::optional<int> LiveChartModel::SetOnLineTemp(
    const QString &data, const QString &ID, int /*Index2*/, int SenNum)
{
    const std::optional<OnlineTitle> t = OnlineTitleFor(data, ID, SenNum);
    if (!t) return std::nullopt;
    lines[size_t(t->line)].title = t->title;
    return t->line;
}

// ---- Alarm notices ---------------------------------------------------------------

QString AlarmNotice::text() const
{
    return AlarmNoticePrefix + title;
}

bool AlarmWatch::rising(const QString &id, int sensor, const QString &value)
{
    State &s = m_state[{ id, sensor }];
    const State now { value.endsWith(AlarmMark), value.startsWith(Disconnected) };
    const bool rose = (now.alarm && !s.alarm) || (now.dc && !s.dc);
    s = now;
    return rose;
}
