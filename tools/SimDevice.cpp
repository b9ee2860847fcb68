/*
 * Works out the replies of one simulated logger: answer() tries the request body against the known
 * commands in a fixed order, and frameReply() wraps the result with checksum and ID. Readings are
 * not stored; value() derives them from device ID, channel and time, and dayCodes() decides which
 * hours count as logged. Settings live in a JSON tree that writeMain() edits and that senPara()
 * and getTemp() read limits from. Dates travel in the Solar Hijri calendar, and shamsiToDate()
 * turns them back. The free functions at the end alter a SimConfig from option text.
 */
#include "tools/SimDevice.h"

#include "core/ShamsiCalendar.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>

using nlohmann::ordered_json;

namespace {

// splitmix64: a repeatable pseudo-random number for (device, channel, hour), so
// every download of the same day brings the same values.
quint64 mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    // The products overflow on purpose; unsigned arithmetic wraps, so the result is the same on
    // every platform.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Minutes are dropped, so the noise stays constant within an hour. Only the first character of the
// ID counts.
quint64 hourKey(const QString &id, int channel, const QDateTime &at)
{
    const quint64 hours = static_cast<quint64>(at.date().toJulianDay()) * 24 + at.time().hour();
    // Times 8 leaves room for the channel: channel 3 of hour N gives 8N+3, and the next hour
    // starts at 8N+8. The ID character sits from bit 40 up, well above present-day hour numbers,
    // which need about 29 bits.
    return mix(hours * 8 + channel + (id.isEmpty() ? 0 : quint64(id.front().unicode()) << 40));
}

// A string comes out without its JSON quotes, while a number or other value comes out as JSON
// text.
QString jsonText(const ordered_json &v)
{
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

std::string s(const QString &q)
{
    return q.toStdString();
}

QString dump(const ordered_json &j)
{
    return QString::fromStdString(j.dump());
}

// Builds S0 to S3 whatever the number of configured types, and senPara(), getTemp() and statusOf()
// count on the entries made here. The ordered JSON type keeps them in the order written, which is
// also their order in a reply.
ordered_json defaultSettings(const SimConfig &c)
{
    ordered_json main;
    // A braced list of pairs that each begin with a string becomes a JSON object, not an array.
    main["BaseParam"] = {
        { "Name", s(c.name) },
        { "ID", s(c.id) },
        { "SMS_ID", "A1" },
        { "AlarmActiveX", 1 },
        { "AlarmPeriodx", 5 },
        { "BuzzerPeriod", 3 },
        { "Battery", 98 },
        { "AlarmPeriod", 2 },
        { "AlarmActive", 1 },
        { "Wireless_Mode", 1 },
        { "ChipID", 1234567 },
        { "HWVersion", 2 },
        { "ChipSize", 4096 },
        { "Model", 202 },
        { "Calender", "Shamsi" },
        { "DayLightEnable", 0 },
        { "Standby", 1 },
        { "Version", "2.0.4-sim" },
        { "Checksum", 0 },
        { "Tag", 0 },
    };
    static const char *const names[] = { "Temp1", "Humidity", "Temp2", "Pressure" };
    for (int k = 0; k < 4; ++k) {
        // Channels without a configured type are described as "T".
        const QChar type = k < c.types.size() ? c.types.at(k) : QChar(u'T');
        int lo = -10, hi = 50;
        if (type == u'H') {
            lo = 20;
            hi = 80;
        } else if (type == u'P') {
            lo = 95;
            hi = 105;
        }
        // The outer limits lie 5 beyond the inner ones: type H gets 20 to 80 inside and 15 to 85
        // outside.
        main["S" + std::to_string(k)] = {
            { "Min1", lo },
            { "Max1", hi },
            { "MinP", lo - 5 },
            { "MaxP", hi + 5 },
            { "Calibrate", 0 },
            { "Name", names[k] },
            { "Type", std::string(1, char(type.toLatin1())) },
            { "AlarmPeriod", 2 },
            { "AlarmActive1", 1 },
            { "Period", 60 },
            { "Com_Mode", "Wire" },
        };
    }
    main["LAN"] = { { "MAC", "02:00:00:00:00:01" }, { "Subnet", "255.255.255.0" }, { "DHCP", 0 },
        { "Gateway", "127.0.0.1" }, { "SIP", "127.0.0.2" }, { "Port", 54321 }, { "Enable", 1 },
        { "TRMS_IP", "127.0.0.1" } };
    main["AP"] = { { "Name", "QVX-AP" }, { "Subnet", "255.255.255.0" }, { "DHCP", 1 },
        { "Gateway", "127.0.0.1" }, { "IP", "127.0.0.3" }, { "Password", "12345678" },
        { "Status", 0 }, { "MAC", "02:00:00:00:00:02" } };
    main["Station"] = { { "Name", "Office" }, { "Subnet", "255.255.255.0" }, { "DHCP", 1 },
        { "Gateway", "127.0.0.1" }, { "IP", "127.0.0.4" }, { "Password", "secret12" },
        { "Status", 1 }, { "MAC", "02:00:00:00:00:03" }, { "Signal", "-61" } };
    main["GSM"] = { { "Number0", "09120000001" }, { "Number1", "" }, { "Number2", "" },
        { "Number3", "" }, { "Number4", "" }, { "Wait4ConX", 0 }, { "Delay2Con", 10 },
        { "AlarmTypeX", 1 }, { "IDS", "a" }, { "ChangePass", "1234" }, { "GSMEnable", 1 },
        { "Wait4Con", 0 }, { "AlarmType", 1 }, { "Etebar", "12500" }, { "MyNumber", "09120000000" },
        { "ChCode_Num", "*140*11*" }, { "ChCode_Stop", "Rial" }, { "ChCode_Start", "balance" },
        { "Anten", "21" }, { "IMEI", "356000000000001" }, { "Operator", "MCI" }, { "Level", "4" },
        { "Volt", "4.1" } };
    return main;
}

// Copies a subset of the settings. Indexing a const JSON object needs an existing key, so each
// name listed here must be in defaultSettings(); writeMain() changes values but removes no key.
ordered_json statusOf(const ordered_json &main)
{
    ordered_json st;
    for (const char *k : { "Battery", "ChipID", "HWVersion", "ChipSize", "Model", "Calender",
             "DayLightEnable", "Standby", "Version", "Checksum", "Tag" })
        st["BaseParam"][k] = main["BaseParam"][k];
    st["Station"]["Signal"] = main["Station"]["Signal"];
    for (const char *k : { "Anten", "IMEI", "Operator", "Level", "Volt", "Etebar", "MyNumber" })
        st["GSM"][k] = main["GSM"][k];
    return st;
}

// Reads the members of a "Main" write as sent by the settings page: sections of
// "key":value members, each ending with a comma, the last section possibly
// left open. Returns (section, key, value text, quoted) in order.
struct Member
{
    std::string section, key, value;
    // Tells writeMain() whether the value was text, since the quotes themselves are not kept.
    bool quoted = false;
};
// For "S0":{"Min1":5,"Name":"X"} the result is (S0, Min1, 5, unquoted) and (S0, Name, X, quoted).
// Without a "Main" object the list is empty.
std::vector<Member> scanMain(const QString &body)
{
    std::vector<Member> out;
    const qsizetype start = body.indexOf(QLatin1String("\"Main\":{"));
    if (start < 0) return out;
    // The 8 skipped characters are the marker "Main":{ with its quotes.
    const std::string t = body.mid(start + 8).toStdString();
    size_t i = 0;
    // Expects i on the opening quote and leaves it just after the closing one. If that is missing,
    // the rest of the text is taken and the scan ends.
    auto readString = [&](std::string &dst) {
        ++i; // opening quote
        const size_t end = t.find('"', i);
        dst = t.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? t.size() : end + 1;
    };
    std::string section;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '"') {
            std::string name;
            readString(name);
            if (i < t.size() && t[i] == ':') ++i;
            // What follows the colon decides: a brace opens a section, a quote starts text, and
            // anything else is a bare value.
            if (i < t.size() && t[i] == '{') {
                section = name;
                ++i;
            } else if (i < t.size() && t[i] == '"') {
                Member m { section, name, {}, true };
                readString(m.value);
                out.push_back(m);
            } else {
                Member m { section, name, {}, false };
                // The stop character is not consumed, so a closing brace still reaches the branch
                // that ends the section.
                while (i < t.size() && t[i] != ',' && t[i] != '}')
                    m.value += t[i++];
                out.push_back(m);
            }
        } else if (c == '}') {
            // Members after this have an empty section name, which writeMain() skips because no
            // such section exists.
            section.clear();
            ++i;
        } else {
            // Commas, spaces and closing text are stepped over. Each branch moves i forward, so
            // the loop ends.
            ++i;
        }
    }
    return out;
}

} // namespace

SimDevice::SimDevice(SimConfig config)
    : m_config(std::move(config))
{
    // Without a valid configured clock the device starts at the host's current time.
    setClock(m_config.clock.isValid() ? m_config.clock : QDateTime::currentDateTime());
    m_settings = defaultSettings(m_config);
}

// The simulated clock runs on in real time from the moment last set.
QDateTime SimDevice::now() const
{
    return m_clockBase.addMSecs(m_clockRun.elapsed());
}

void SimDevice::setClock(const QDateTime &moment)
{
    m_clockBase = moment;
    // Restarted together with the base, or the time run since the previous setting would be added
    // to the new one.
    m_clockRun.start();
}

// Types after the fourth are ignored.
int SimDevice::channels() const
{
    return std::min<int>(4, static_cast<int>(m_config.types.size()));
}

// Turns a reading into the integer stored in the log, with scale and offset chosen by type. T at
// 22.5 gives (22.5 + 100) * 10 = 1225, and P at 101.3 gives 3013.
int SimDevice::rawOf(QChar type, double v)
{
    double raw = v;
    switch (type.unicode()) {
    case u'P':
        raw = (v + 200) * 10;
        break;
    case u'T':
    case u'D':
    case u't':
    case u'H':
    case u'i':
    case u'M':
    case u'h':
        raw = (v + 100) * 10;
        break;
    case u'K':
    case u'V':
    case u'S':
        raw = v + 100;
        break;
    case u'p':
        raw = v * 100 - 8600;
        break;
    // Other types are stored as plain rounded values.
    default:
        break;
    }
    // dayCodes() writes two base-60 digits, whose largest value is 59 * 60 + 59 = 3599.
    int r = std::clamp(static_cast<int>(std::lround(raw)), 0, 3599);
    // 183 would be digits 3 and 3, and character 60 + 3 is "?". It becomes 184, a change of 0.1
    // for type T.
    if (r == 3 * 60 + 3) r += 1; // "??" means "no reading"; keep a real value off that code
    return r;
}

// Adds a daily wave and a small hourly noise to a base for the type. The same arguments and
// configuration give the same result, which keeps repeated downloads equal.
double SimDevice::value(int channel, const QDateTime &at) const
{
    const QChar type = channel < m_config.types.size() ? m_config.types.at(channel) : QChar(u'T');
    const double h = at.time().hour() + at.time().minute() / 60.0;
    // The sine peaks at 15:00 and is lowest at 03:00. Humidity subtracts it, so it falls to about
    // 38 when channel 0 of type T reaches about 27.
    const double cycle = std::sin(2 * std::numbers::pi * (h - 9) / 24); // warmest mid-afternoon
    // The remainder runs from 0 to 2000, which gives steps of 0.001.
    const double n = (mix(hourKey(m_config.id, channel, at)) % 2001) / 1000.0 - 1.0; // -1..1
    switch (type.unicode()) {
    case u'H':
        return 50 - 12 * cycle + 2 * n;
    case u'P':
        return 101.3 + 0.4 * cycle + 0.1 * n;
    case u'p':
        return 100.5 + 0.4 * cycle + 0.1 * n;
    case u'K':
    case u'V':
    case u'S':
        return 12 + 0.3 * cycle + 0.1 * n;
    case u'T':
    case u'D':
    case u't':
    case u'i':
    case u'M':
    case u'h':
        // The channel number is added so that several temperature channels don't lie on one curve.
        return 22 + 5 * cycle + 0.5 * n + channel;
    default:
        return 1000 + 100 * cycle + 10 * n;
    }
}

// Finds the Gregorian date for a Solar Hijri one by estimating it from today and checking nearby
// days. An invalid date is returned when none fits.
QDate SimDevice::shamsiToDate(int year2, int month, int day) const
{
    if (month < 1 || month > 12 || day < 1 || day > 31) return QDate();
    const QDate today = now().date();
    SYSTEMTIME t;
    DateToShamsi(t, today);
    // Picks the century nearest to the device's clock: year 2 seen from year 98 gives -96, which
    // becomes 4 years ahead.
    int dy = (year2 - t.wYear) % 100;
    if (dy > 50) dy -= 100;
    if (dy < -50) dy += 100;
    const int delta = dy * 365 + (ShamsiDayOfYear(month, day) - ShamsiDayOfYear(t.wMonth, t.wDay));
    // Counts 365 days a year plus one leap day in four years, which can be slightly off; the
    // search below makes up for up to 3 days either way.
    const QDate guess = today.addDays(delta + dy / 4);
    for (int off = -3; off <= 3; ++off) {
        const QDate d = guess.addDays(off);
        DateToShamsi(t, d);
        // Converting back and comparing also rejects days the calendar lacks, such as day 31 of a
        // 30-day month. The year is reduced to two digits, so 1403 matches 3.
        if (t.wYear == (year2 % 100 + 100) % 100 && t.wMonth == month && t.wDay == day) return d;
    }
    return QDate();
}

// Gives two characters for each of the 24 hours, so 48 in all, even when the date is invalid.
QString SimDevice::dayCodes(int year2, int channel, int month, int day) const
{
    const QDate date = shamsiToDate(year2, month, day);
    const QDateTime clock = now();
    const QChar type = channel < m_config.types.size() ? m_config.types.at(channel) : QChar(u'T');
    QString codes;
    codes.reserve(48);
    for (int h = 0; h < 24; ++h) {
        const QDateTime at(date, QTime(h, 0));
        // An hour is logged if it has begun, lies in today or the daysBack days before, and starts
        // no earlier than the last erase: an erase at 10:20 hides 10:00 but not 11:00. The last
        // test leaves out about missingPermille hours in a thousand; the XOR gives it a draw of
        // its own, and the same hours are missing each time.
        const bool logged = date.isValid() && channel < channels() && at <= clock
            && date > clock.date().addDays(-m_config.daysBack - 1)
            && (!m_erasedAt.isValid() || at >= m_erasedAt)
            && (mix(hourKey(m_config.id, channel, at) ^ 0x5a5a) % 1000) >= m_config.missingPermille;
        if (!logged) {
            codes += QStringLiteral("??");
            continue;
        }
        // 1225 splits into 20 and 25, giving characters 80 and 85, "PU". Digits 0 to 59 map to "<"
        // up to "w".
        const int raw = rawOf(type, value(channel, at));
        codes += QChar(60 + raw / 60);
        codes += QChar(60 + raw % 60);
    }
    return codes;
}

QString SimDevice::senPara(int channel) const
{
    // A channel without a sensor gets the short form, with 0 in place of the 1 below.
    if (channel < 0 || channel >= channels()) return QStringLiteral("SenPara(0,0,QVX202)");
    // Limits come from the live settings, so a write shows up here. A quoted write may have made
    // them text, which jsonText() prints without quotes.
    const ordered_json &sec = m_settings["S" + std::to_string(channel)];
    SYSTEMTIME t;
    DateToShamsi(t, now().date());
    // Fields split at , ( ): 3 device type, 5 sensor number, 6 type letter,
    // 7 and 8 limits, 11 and 12 Solar Hijri year and month.
    return QStringLiteral("SenPara(0,1,QVX202,%1,%2,%3,%4,%5,%6,60,%7,%8)")
        .arg(m_config.id)
        .arg(channel + 1)
        .arg(m_config.types.at(channel))
        .arg(jsonText(sec.value("Min1", ordered_json(0))),
            jsonText(sec.value("Max1", ordered_json(0))))
        .arg(channel)
        .arg(t.wYear)
        .arg(t.wMonth);
}

// The arguments are year, channel, month and day.
QString SimDevice::getLogDay(const QString &args) const
{
    const QStringList v = args.split(u',');
    if (v.size() != 4) return QStringLiteral("{\"GetLog\":{\"Day\":\"Error\"}}");
    const int year = v[0].toInt(), channel = v[1].toInt(), month = v[2].toInt(), day = v[3].toInt();
    // With otherChannel set only the label is wrong: asking for channel 3 names 0, while the hour
    // codes are still those of channel 3.
    const int named = m_config.otherChannel ? (channel + 1) % 4 : channel;
    // Six values: year, a spare field, channel, month, day, the 48 hour characters.
    return QStringLiteral("{\"GetLog\":{\"Day\":\"%1,0,%2,%3,%4,%5\"}}")
        .arg(year)
        .arg(named)
        .arg(month)
        .arg(day)
        .arg(dayCodes(year, channel, month, day));
}

// Reports four sensors in each reply and works out the alarm bits from the limits in the settings.
QString SimDevice::getTemp() const
{
    const QDateTime at = now();
    ordered_json g;
    int alarm = 0;
    for (int k = 0; k < 4; ++k) {
        QString text = QStringLiteral("150.0"); // no sensor on this channel
        if (k < channels()) {
            const double v = value(k, at);
            text = QString::number(v, 'f', 1);
            const ordered_json &sec = m_settings["S" + std::to_string(k)];
            // A limit that is missing or stored as text counts as no limit.
            const double lo = sec.value("Min1", ordered_json(-1e9)).is_number()
                ? sec["Min1"].get<double>()
                : -1e9;
            const double hi = sec.value("Max1", ordered_json(1e9)).is_number()
                ? sec["Max1"].get<double>()
                : 1e9;
            // One bit per channel: channels 0 and 2 out of range give 1 + 4 = 5.
            if (v < lo || v > hi) alarm |= 1 << k;
        }
        // Replaces only the text shown; the alarm bit above still follows the computed value.
        if (k < m_config.liveValues.size() && !m_config.liveValues[k].isEmpty())
            text = m_config.liveValues[k];
        g["Sensor" + std::to_string(k)] = s(text);
    }
    if (m_config.alarmMask >= 0) alarm = m_config.alarmMask;
    // Switching the alarm off wins over both the computed bits and a forced mask.
    g["Alarm"] = std::to_string(m_alarmOff ? 0 : alarm);
    g["MemErr"] = "0";
    g["ID"] = s(m_config.id);
    return dump(ordered_json { { "GetTemp", g } });
}

QString SimDevice::timeDate() const
{
    const QDateTime at = now();
    SYSTEMTIME t;
    DateToShamsi(t, at.date());
    // Values go out as strings without leading zeros, so month 7 is "7".
    ordered_json g = { { "Year", std::to_string(t.wYear) }, { "Month", std::to_string(t.wMonth) },
        { "Day", std::to_string(t.wDay) }, { "Hour", std::to_string(at.time().hour()) },
        { "Minute", std::to_string(at.time().minute()) },
        { "Second", std::to_string(at.time().second()) } };
    return dump(ordered_json { { "GetTimeDate", g } });
}

QString SimDevice::setTimeDate(const QString &args)
{
    const QStringList v = args.split(u',');
    // Seven fields are required; the fourth is not read.
    if (v.size() == 7) {
        const QDate d = shamsiToDate(v[0].toInt(), v[1].toInt(), v[2].toInt());
        const QTime tm(v[4].toInt(), v[5].toInt(), v[6].toInt());
        // The clock moves only when both parts are valid. Moving it back also hides later hours,
        // because dayCodes() compares with now().
        if (d.isValid() && tm.isValid()) {
            setClock(QDateTime(d, tm));
            return QStringLiteral("{\"TimeDate\":{\"Set\":\"OK\"}}");
        }
    }
    return QStringLiteral("{\"TimeDate\":{\"Set\":\"Error\"}}");
}

QString SimDevice::writeMain(const QString &body)
{
    int changed = 0;
    for (const Member &m : scanMain(body)) {
        // Unknown names are skipped and not counted. Checking first also keeps the indexing below
        // from creating new entries.
        if (!m_settings.contains(m.section) || !m_settings[m.section].contains(m.key)) continue;
        ordered_json &slot = m_settings[m.section][m.key];
        // A number stays a number only if the new value came without quotes; otherwise the slot
        // becomes text.
        if (slot.is_number() && !m.quoted) {
            bool ok = false;
            const double d = QString::fromStdString(m.value).trimmed().toDouble(&ok);
            if (!ok) continue;
            // Whole numbers are stored as integers so that 5 is sent back as 5 and not 5.0.
            if (d == std::floor(d) && std::abs(d) < 1e9)
                slot = static_cast<long long>(d);
            else
                slot = d;
        } else {
            slot = m.value;
        }
        ++changed;
    }
    if (m_settings["BaseParam"].contains("ID") && m_settings["BaseParam"]["ID"].is_string()) {
        const QString id = QString::fromStdString(m_settings["BaseParam"]["ID"].get<std::string>());
        // The device answers to the new ID from now on. A longer ID stays in the settings, but
        // requests are still matched against the old one.
        if (id.size() == 1) m_config.id = id;
    }
    return QStringLiteral("{\"SetResp\":{\"Main\":\"OK\",\"Changed\":\"%1\"}}").arg(changed);
}

// Plays a slow balance query. m_ussdWait is negative when nothing was asked, positive while polls
// must still be told to wait, and 0 once the answer is ready.
QString SimDevice::ussd(const QString &body)
{
    static const QRegularExpression re(
        QStringLiteral("\"(Code|Charge|USSD|Read|Reset)\":\"([^\"]*)\""));
    const QRegularExpressionMatch m = re.match(body);
    const QString key = m.hasMatch() ? m.captured(1) : QString();
    const QString arg = m.captured(2);
    // "Read" and "Reset" are accepted as key or as value, and are tested before "Code" and
    // "Charge".
    if (key == QLatin1String("Read") || arg == QLatin1String("Read")) {
        if (m_ussdWait < 0) return QStringLiteral("{\"USSDResp\":{\"Status\":\"Idle\"}}");
        // With ussdPolls 2, two reads return "Wait" and the third returns the answer, as do later
        // ones until a reset or a new code.
        if (m_ussdWait > 0) {
            --m_ussdWait;
            return QStringLiteral("{\"USSDResp\":{\"Status\":\"Wait\"}}");
        }
        return QStringLiteral("{\"USSDResp\":{\"Resp\":\"%1\"}}").arg(m_ussdAnswer);
    }
    if (key == QLatin1String("Reset") || arg == QLatin1String("Reset")) {
        m_ussdWait = -1;
        return QStringLiteral("{\"USSDResp\":{\"Reset\":\"OK\"}}");
    }
    if (key == QLatin1String("Code") || key == QLatin1String("Charge")) {
        m_ussdWait = std::max(0, m_config.ussdPolls);
        // The code is not echoed: it may hold the "$" that stands for "#".
        m_ussdAnswer = key == QLatin1String("Code") ? QStringLiteral(u"اعتبار شما 12500 ریال است")
                                                    : QStringLiteral(u"شارژ با موفقیت انجام شد");
        return QStringLiteral("{\"USSDResp\":{\"%1\":\"Sent\"}}").arg(key);
    }
    return QStringLiteral("{\"USSDResp\":{\"Status\":\"Error\"}}");
}

// The order of the tests matters, because many look only for a word somewhere in the body and the
// first match decides the reply.
QString SimDevice::answer(const QString &body)
{
    static const QRegularExpression senParaRe(QStringLiteral("^SenPara\\(0,(\\d+)\\)"));
    static const QRegularExpression logDay(QStringLiteral("\"GetLog\":\\{\"Day\":\"([^\"]*)\""));
    static const QRegularExpression timeSet(QStringLiteral("\"TimeDate\":\\{\"Set\":\"([^\"]*)\""));
    // Tested first because the settings text may itself contain words that later tests look for.
    if (body.startsWith(QLatin1String("SetFullPara(\"Main\":{"))) {
        // Configuration pages: a device that refuses the write.
        if (m_config.refuseSet) return QStringLiteral("{\"Main\":{\"Error\":\"Locked\"}}");
        return writeMain(body);
    }
    if (const auto m = senParaRe.match(body); m.hasMatch()) return senPara(m.captured(1).toInt());
    if (body == QLatin1String("GetFullPara()"))
        return dump(ordered_json { { "Main", m_settings } });
    // Must come before the general "GetLog" test, which turns down the other forms of log request.
    if (const auto m = logDay.match(body); m.hasMatch()) return getLogDay(m.captured(1));
    if (body.contains(QLatin1String("\"GetLog\"")))
        return QStringLiteral("{\"GetLog\":{\"Month\":\"Unsupported\"}}");
    if (body.contains(QLatin1String("\"GetTemp\""))) return getTemp();
    // Setting is tried before reading, as both bodies contain "TimeDate".
    if (const auto m = timeSet.match(body); m.hasMatch()) return setTimeDate(m.captured(1));
    if (body.contains(QLatin1String("\"TimeDate\""))) return timeDate();
    if (body.contains(QLatin1String("\"GetFullStat\"")))
        return dump(ordered_json { { "FullStat", statusOf(m_settings) } });
    if (body.contains(QLatin1String("\"ChangeStat\""))) {
        // Without the word "Disable" the request switches the alarm back on.
        m_alarmOff = body.contains(QLatin1String("Disable"));
        return QStringLiteral("{\"ChangeStat\":{\"Alarm\":\"%1\"}}")
            .arg(m_alarmOff ? QStringLiteral("Disable") : QStringLiteral("Enable"));
    }
    if (body.contains(QLatin1String("\"Erase\""))) {
        // Nothing is deleted, as readings are computed; dayCodes() hides the hours before this
        // moment.
        m_erasedAt = now();
        return QStringLiteral("{\"Erase\":{\"Log\":\"OK\"}}");
    }
    if (body.contains(QLatin1String("\"USSDResp\""))) return ussd(body);
    if (body.contains(QLatin1String("\"Test\"")))
        return QStringLiteral("{\"Test\":{\"AlarmPhone\":\"OK\"}}");
    if (body.contains(QLatin1String("\"SystemReset\"")))
        return QStringLiteral("{\"SystemReset\":\"OK\"}");
    return QStringLiteral("{\"Error\":\"Unknown command\"}");
}

// Noise that the caller puts in front takes no part in the checksum.
QString SimDevice::frameReply(const QString &payload) const
{
    const QString text = QStringLiteral("$") + payload;
    int sum = 0;
    for (const QChar c : text) {
        // Only the text from "$" up to the first colon is summed, or all of it when the payload
        // has none.
        if (c == u':') break;
        sum += c.unicode();
        // After ${" the sum is 36 + 123 + 34 = 193; adding "E", 69, makes 262, which folds to 7.
        if (sum >= 256) sum -= 255;
    }
    if (m_config.badChecksum) sum += 1;
    return text + u':' + QString::number(sum) + u',' + m_config.id
        + (m_config.hashOnly ? QStringLiteral("#") : QStringLiteral("}#"));
}

// Returns false for an unknown name or an unreadable mask, and then leaves the configuration as it
// was.
bool setLiveOption(SimConfig &config, const QString &name, const QString &value)
{
    if (name == QLatin1String("live")) {
        // "12.5,,30" fixes channels 0 and 2; the empty entry leaves channel 1 to its computed
        // value.
        config.liveValues = value.split(u',');
        return true;
    }
    if (name == QLatin1String("alarm-mask")) {
        if (value.isEmpty()) {
            // -1 means that getTemp() works out the alarm bits itself, and a negative mask is
            // stored as the same value.
            config.alarmMask = -1;
            return true;
        }
        bool ok = false;
        const int mask = value.toInt(&ok);
        if (!ok) return false;
        config.alarmMask = mask < 0 ? -1 : mask;
        return true;
    }
    return false;
}

bool setRawReply(SimConfig &config, const QString &keyEqualsFile, QString *error)
{
    // Splits at the first "=", so the path may contain more of them, while the key must not be
    // empty.
    const qsizetype eq = keyEqualsFile.indexOf(u'=');
    if (eq <= 0) {
        if (error) *error = QStringLiteral("want KEY=FILE");
        return false;
    }
    const QString key = keyEqualsFile.left(eq);
    const QString path = keyEqualsFile.mid(eq + 1);
    // The old entry goes before the file is opened, so a failed open leaves this key without a raw
    // reply. "KEY=" with no path just removes it.
    config.rawReplies.removeIf([&key](const auto &entry) { return entry.first == key; });
    if (path.isEmpty()) return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // The contents are read once, here. The entry goes to the end of the list, and handleFrame
    // uses the first key that matches, so the order of setting decides between overlapping keys.
    config.rawReplies.append({ key, file.readAll() });
    return true;
}
