// qvx alarms --root DIR [--open] [--json]: the alarm list rebuilt from AlarmLog.txt.
// qvx ack --root DIR ID --reason TEXT: acknowledges one alarm as the login user.
// qvx watchdog --root DIR: raises "monitor stopped" when the running monitor's
// heartbeat is stale and sends what is owed while the monitor can't.
#include "cli/CliOutput.h"
#include "cli/CliProgress.h"
#include "cli/Verbs.h"
#include "monitor/Alarms.h"
#include "startup/Startup.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

// --root DIR and the rest, or nullopt on an option it doesn't know.
struct Options
{
    QString root = ProgramRootDir();
    bool open = false;
    bool json = false;
    QString reason;
    bool hasReason = false;
    QStringList positional;
};

std::optional<Options> parse(const QStringList &args, bool allowFlags, bool allowReason)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--root" && i + 1 < args.size())
            o.root = args[++i];
        else if (allowFlags && args[i] == u"--open")
            o.open = true;
        else if (allowFlags && args[i] == u"--json")
            o.json = true;
        else if (allowReason && args[i] == u"--reason" && i + 1 < args.size()) {
            o.reason = args[++i];
            o.hasReason = true;
        } else if (!args[i].startsWith(u"--"))
            o.positional.append(args[i]);
        else
            return std::nullopt;
    }
    return o;
}

QString rootWithSeparator(QString root)
{
    if (!root.endsWith(u'/')) root += u'/';
    return root;
}

void loadSettings(AlarmEngine &engine, const QString &root)
{
    const AlarmSettingsLoad load = LoadAlarmSettings(root);
    for (const QString &e : load.errors)
        CliErr(e);
    engine.settings = load.settings;
}

} // namespace

int verbAlarms(const QStringList &args)
{
    const auto o = parse(args, true, false);
    if (!o || !o->positional.isEmpty()) {
        CliErr(QStringLiteral("usage: qvx alarms --root DIR [--open] [--json]"));
        return ExitUsage;
    }
    const ProgramState state {}; // no device table: the alarm log names its devices
    AlarmEngine engine(state, rootWithSeparator(o->root));
    engine.load();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Alarm &a : engine.book().alarms()) {
        if (o->open && !a.open()) continue;
        if (o->json) {
            nlohmann::ordered_json j;
            j["id"] = a.id.toStdString();
            j["kind"] = AlarmKindName(a.kind).toStdString();
            j["device"] = a.device.toStdString();
            j["sensor"] = a.sensor;
            j["name"] = a.name.toStdString();
            j["since"] = a.since.toString(Qt::ISODate).toStdString();
            j["value"] = a.value.toStdString();
            j["limit"] = a.limit.toStdString();
            j["state"] = a.state().toStdString();
            j["acknowledged"] = a.acknowledged;
            j["cleared"] = a.cleared;
            j["user"] = a.user.toStdString();
            j["reason"] = a.reason.toStdString();
            nlohmann::ordered_json d = nlohmann::ordered_json::object();
            for (const auto &[channel, del] : a.delivery) {
                d[channel.toStdString()] = { { "ok", del.ok }, { "failures", del.failures },
                    { "result", del.result.toStdString() } };
            }
            j["delivery"] = d;
            list.push_back(j);
        } else {
            QString what = AlarmKindName(a.kind);
            if (!a.device.isEmpty()) what += u' ' + a.device;
            if (a.sensor > 0) what += QString::number(a.sensor) + u'_' + a.name;
            QString line = QStringLiteral("%1  %2  %3  since %4")
                               .arg(a.id, a.state(), what, ShamsiTimeText(a.since));
            if (!a.value.isEmpty()) line += QStringLiteral("  value %1").arg(a.value);
            if (!a.limit.isEmpty()) line += QStringLiteral("  limit %1").arg(a.limit);
            if (!a.delivery.empty()) line += QStringLiteral("  [%1]").arg(a.deliveryText());
            if (a.acknowledged) line += QStringLiteral("  by %1: %2").arg(a.user, a.reason);
            CliOut(line);
        }
    }
    if (o->json)
        CliOut(QString::fromStdString(
            list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
    return ExitOk;
}

int verbAck(const QStringList &args)
{
    const auto o = parse(args, false, true);
    if (!o || o->positional.size() != 1 || !o->hasReason || o->reason.trimmed().isEmpty()) {
        CliErr(QStringLiteral("usage: qvx ack --root DIR ID --reason TEXT"));
        return ExitUsage;
    }
    const ProgramState state {}; // no device table: the alarm log names its devices
    AlarmEngine engine(state, rootWithSeparator(o->root));
    engine.load();
    QString error;
    if (!engine.acknowledge(
            o->positional.first(), CurrentLoginName(), o->reason.trimmed(), &error)) {
        CliErr(error);
        return 1;
    }
    CliOut(QStringLiteral("alarm %1 acknowledged by %2")
               .arg(o->positional.first(), CurrentLoginName()));
    return ExitOk;
}

int verbWatchdog(const QStringList &args)
{
    const auto o = parse(args, false, false);
    if (!o || !o->positional.isEmpty()) {
        CliErr(QStringLiteral("usage: qvx watchdog --root DIR"));
        return ExitUsage;
    }
    // The alarm list names the devices and takes the poll period from this state.
    ProgramState state;
    CliSession session(state, o->root);
    const QString &folder = state.ProgSet.RootDir;
    AlarmEngine engine(state, folder, QStringLiteral("w"));
    loadSettings(engine, folder);
    // No desktop here: a timer unit has no one's desktop to show it on.
    AddNoticeChannels(engine, {}, false);
    engine.load();
    const bool stale = engine.checkHeartbeat();
    if (!stale) {
        CliOut(QStringLiteral("monitor running"));
        return ExitOk;
    }
    CliOut(QStringLiteral("monitor stopped"));
    // Nobody else sends now: everything owed goes out from here, each channel
    // answering within its own time limit.
    engine.deliver();
    if (engine.inFlight() > 0) {
        ExitWhen([&engine] { return engine.inFlight() == 0; }, 90000, 0);
        (void)QCoreApplication::exec();
    }
    for (const Alarm &a : engine.book().alarms()) {
        if (a.kind == AlarmKind::Stopped && !a.cleared && !a.delivery.empty())
            CliOut(QStringLiteral("%1  %2").arg(a.id, a.deliveryText()));
    }
    return 1;
}
