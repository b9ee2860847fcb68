/*
 * Decides when an alarm condition starts and ends, and turns the alarm settings into text and
 * back. RangeStep and CountStep keep their memory in a state object the caller owns: use one for
 * each watched thing, pass it again at the next reading, and act on the returned edge, which comes
 * once per change. The disk, heartbeat, test and retry rules keep no state and work from their
 * arguments alone, so the caller supplies the current time.
 */
#include "monitor/AlarmRules.h"

#include "core/CoreTexts.h"
#include "core/DeviceStatus.h"
#include "core/TextFile.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

struct KindName
{
    AlarmKind kind;
    const char16_t *name;
};
// These names go into the log and are read back by ParseAlarmEventLine, so renaming one makes
// raised lines already logged unreadable. A new kind needs a row here.
constexpr KindName KindNames[] = {
    { AlarmKind::Range, u"range" },
    { AlarmKind::Silent, u"silent" },
    { AlarmKind::Clock, u"clock" },
    { AlarmKind::Disk, u"disk" },
    { AlarmKind::Stopped, u"stopped" },
    { AlarmKind::Test, u"test" },
    { AlarmKind::Channel, u"channel" },
};

QStringList addressList(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[,; ]+")))) {
        if (!part.trimmed().isEmpty()) out.append(part.trimmed());
    }
    return out;
}

} // namespace

QString AlarmKindName(AlarmKind kind)
{
    for (const KindName &k : KindNames) {
        if (k.kind == kind) return QString::fromUtf16(k.name);
    }
    return {};
}

std::optional<AlarmKind> AlarmKindFromName(const QString &name)
{
    for (const KindName &k : KindNames) {
        if (name == QStringView(k.name)) return k.kind;
    }
    return std::nullopt;
}

// Lines without "=" and unknown keys are passed over without an error. A bad number or time adds
// an error with its line number, counted from 1, and leaves the setting as it was; when a key
// appears twice, the last good value stays.
AlarmSettingsLoad ParseAlarmSettings(const QStringList &lines, const QString &fileName)
{
    AlarmSettingsLoad r;
    AlarmSettings &s = r.settings;
    for (int n = 0; n < lines.size(); ++n) {
        const QString &line = lines[n];
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        const auto bad
            = [&] { r.errors.append(CoreTexts::BadNumber.arg(fileName).arg(n + 1).arg(value)); };
        const auto whole = [&](int &target) {
            const auto v = ToWholeNumber(value);
            if (v && *v >= 0)
                target = *v;
            else
                bad();
        };
        if (key == u"alarmdelay")
            whole(s.alarmdelay);
        else if (key == u"silentafter")
            whole(s.silentafter);
        else if (key == u"diskmin")
            whole(s.diskmin);
        else if (key == u"alarmrepeat")
            whole(s.alarmrepeat);
        else if (key == u"escalate")
            whole(s.escalate);
        else if (key == u"alarmdeadband") {
            bool ok = false;
            const double v = value.toDouble(&ok);
            if (ok && v >= 0)
                s.alarmdeadband = v;
            else
                bad();
        } else if (key == u"testalarm") {
            // Empty or "off" keeps it off.
            if (value.isEmpty() || value.compare(u"off", Qt::CaseInsensitive) == 0) {
                s.testalarm.reset();
            } else {
                const QTime t = QTime::fromString(value, QStringLiteral("H:mm"));
                if (t.isValid())
                    s.testalarm = t;
                else
                    bad();
            }
        } else if (key == u"smtp")
            s.smtp = value;
        else if (key == u"smtpca")
            s.smtpca = value;
        else if (key == u"smtpuser")
            s.smtpuser = value;
        else if (key == u"smtppass")
            s.smtppass = value;
        else if (key == u"mailfrom")
            s.mailfrom = value;
        else if (key == u"mailto1")
            s.mailto1 = addressList(value);
        else if (key == u"mailto2")
            s.mailto2 = addressList(value);
        else if (key == u"webhook")
            s.webhook = value;
    }
    return r;
}

AlarmSettingsLoad LoadAlarmSettings(const QString &rootDir)
{
    const QString path = findFileNoCase(rootDir, CoreTexts::DeviceStatusName);
    QString error;
    const std::optional<TextFile> file = readTextFile(path, &error, SettingsFileLimit);
    if (!file) return {};
    return ParseAlarmSettings(file->lines, CoreTexts::DeviceStatusName);
}

QString MaskSecret(const QString &secret)
{
    return secret.isEmpty() ? QString() : QStringLiteral("***");
}

// Uses the keys ParseAlarmSettings reads, but masks the password: feeding these lines back in
// would set a password to "***".
QStringList AlarmSettingsLines(const AlarmSettings &s)
{
    const auto n = [](int v) { return QString::number(v); };
    return {
        QStringLiteral("alarmdelay = ") + n(s.alarmdelay),
        QStringLiteral("alarmdeadband = ") + QString::number(s.alarmdeadband),
        QStringLiteral("silentafter = ") + n(s.silentafter),
        QStringLiteral("diskmin = ") + n(s.diskmin),
        QStringLiteral("alarmrepeat = ") + n(s.alarmrepeat),
        QStringLiteral("escalate = ") + n(s.escalate),
        QStringLiteral("testalarm = ")
            + (s.testalarm ? s.testalarm->toString(QStringLiteral("HH:mm"))
                           : QStringLiteral("off")),
        QStringLiteral("smtp = ") + s.smtp,
        QStringLiteral("smtpca = ") + s.smtpca,
        QStringLiteral("smtpuser = ") + s.smtpuser,
        QStringLiteral("smtppass = ") + MaskSecret(s.smtppass),
        QStringLiteral("mailfrom = ") + s.mailfrom,
        QStringLiteral("mailto1 = ") + s.mailto1.join(QStringLiteral(", ")),
        QStringLiteral("mailto2 = ") + s.mailto2.join(QStringLiteral(", ")),
        QStringLiteral("webhook = ") + s.webhook,
    };
}

QString RedactSecret(QString text, const QString &secret)
{
    if (!secret.isEmpty()) text.replace(secret, QStringLiteral("***"));
    return text;
}

AlarmEdge RangeStep(RangeState &state, std::optional<double> value, bool flag, double low,
    double high, const QDateTime &now, const AlarmSettings &settings)
{
    // No reading at all leaves the state alone, so a delay that has begun goes on across the gap.
    if (!value && !flag) return AlarmEdge::None;
    if (!value) value = low; // only the flag speaks for a reading that isn't a number
    const bool out = flag || *value > high || *value < low;
    if (out) {
        if (!state.outSince.isValid()) state.outSince = now;
        // With a delay of 5 minutes, a value first out at 10:00 and still out at 10:05 gives
        // Raise; a delay of 0 raises at the first reading outside.
        if (!state.raised && state.outSince.secsTo(now) >= qint64(settings.alarmdelay) * 60) {
            state.raised = true;
            return AlarmEdge::Raise;
        }
        return AlarmEdge::None;
    }
    // Inside the limits but maybe not by the deadband: a raised alarm stays,
    // a pending one starts its delay again.
    const double band = settings.alarmdeadband;
    // With limits 2 and 8 and a deadband of 0.5, an alarm raised at 8.2 stays at 7.8 and clears at
    // 7.5. Without the band, a value hovering at a limit could raise and clear by turns.
    const bool wellInside = *value >= low + band && *value <= high - band;
    if (!state.raised) {
        state.outSince = {};
        return AlarmEdge::None;
    }
    if (!wellInside) return AlarmEdge::None;
    state = {};
    return AlarmEdge::Clear;
}

AlarmEdge CountStep(CountState &state, bool bad, int threshold)
{
    if (!bad) {
        state.count = 0;
        if (!state.raised) return AlarmEdge::None;
        state.raised = false;
        return AlarmEdge::Clear;
    }
    if (state.count < threshold) ++state.count;
    // With threshold 3, the third bad check in a row raises. A threshold of 0 turns raising off:
    // the count stays 0 while max() asks for at least 1.
    if (!state.raised && state.count >= std::max(threshold, 1)) {
        state.raised = true;
        return AlarmEdge::Raise;
    }
    return AlarmEdge::None;
}

bool DiskLow(qint64 freeBytes, int diskminMb)
{
    if (freeBytes < 0) return false;
    // Widened before multiplying, as 2048 MB is already 2^31 bytes, too many for a 32-bit int.
    return freeBytes < qint64(diskminMb) * 1024 * 1024;
}

bool HeartbeatStale(const QDateTime &beat, const QDateTime &now, int periodSeconds)
{
    if (!beat.isValid()) return true;
    // With a period of 60 seconds, a beat 180 seconds old is still fresh and one of 181 is stale.
    // Periods below 1 count as 1.
    return beat.secsTo(now) > qint64(3) * std::max(periodSeconds, 1);
}

bool TestAlarmDue(const QDateTime &now, const std::optional<QTime> &at, const QDate &lastDay)
{
    if (!at) return false;
    // A last day after today, as when the clock was set back, also holds the test.
    if (lastDay.isValid() && lastDay >= now.date()) return false;
    // Due from the set time until midnight, so a program started at 9:00 still gets its 8:00 test.
    return now.time() >= *at;
}

int RetryDelayMinutes(int failures)
{
    if (failures <= 0) return 0;
    if (failures > 5) return 30;
    // Doubles with each failure: 1, 2, 4, 8 and 16 minutes for 1 to 5 failures, then 30 from the
    // check above, which also keeps the shift small.
    return std::min(1 << (failures - 1), 30);
}

// Takes the number at the start and ignores a unit after it: "12.5 C" gives 12.5. Text that
// doesn't start with a number gives nullopt, which RangeStep accepts as a missing value.
std::optional<double> LiveNumber(const QString &shown)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?[0-9]+(\\.[0-9]+)?)"));
    const QRegularExpressionMatch m = number.match(shown);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}
