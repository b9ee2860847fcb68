// qvx settings / qvx clock / qvx settings-log: the configuration pages'
// functions without windows. The settings are read into the same controls
// model the window binds, edited as if typed, checked and written with the
// same command text the window sends.
#include "cli/Verbs.h"
#include "config/ConfigTexts.h"
#include "config/DeviceExchange.h"
#include "config/SettingsLog.h"
#include "config/SettingsSave.h"
#include "core/Dialogs.h"
#include "link/Unit_Comm.h"
#include "monitor/Monitor.h"
#include "startup/Startup.h"

#include <cstdio>

namespace {

void err(const QString &text)
{
    QString t = text;
    t.replace(u'\r', u'\n');
    std::fprintf(stderr, "%s\n", t.toUtf8().constData());
}

void out(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// The link's messages go to stderr; nothing waits for a person.
class StderrDialogs final : public ScriptedDialogs
{
public:
    void showMessage(const QString &text) override { err(text); }
};

// Common options: --address, --id; the rest are left for the verb.
struct DeviceArgs
{
    Device_Rec dev;
    QStringList rest;
};

DeviceArgs parseDevice(const QStringList &args)
{
    DeviceArgs d;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--address") && i + 1 < args.size())
            d.dev.IP = args[++i];
        else if (a == QLatin1String("--id") && i + 1 < args.size())
            d.dev.ID = args[++i];
        else
            d.rest << a;
    }
    return d;
}

// The link's own settings for a command-line exchange.
class LinkSession
{
public:
    LinkSession()
    {
        ProgSet.tryCnt = 3;
        ProgSet.TimeOut2 = 500;
        ProgSet.TimeOut3 = 500;
        setDialogs(&m_dialogs);
    }
    ~LinkSession()
    {
        ResetLinks();
        setDialogs(nullptr);
    }
    LinkSession(const LinkSession &) = delete;
    LinkSession &operator=(const LinkSession &) = delete;

private:
    StderrDialogs m_dialogs;
};

const char *const SettingsUsage = "usage: qvx settings --address ADDR --id ID "
                                  "[--set SECTION.KEY=VALUE ...] [--root DIR] [--dry-run]\n";

} // namespace

// qvx settings --address ADDR --id ID [--set SECTION.KEY=VALUE ...] [--root DIR] [--dry-run]
int verbSettings(const QStringList &args)
{
    const DeviceArgs d = parseDevice(args);
    QString root;
    bool dryRun = false;
    QList<std::pair<QString, QString>> edits; // control name, value
    for (qsizetype i = 0; i < d.rest.size(); ++i) {
        const QString &a = d.rest[i];
        if (a == QLatin1String("--set") && i + 1 < d.rest.size()) {
            const QString e = d.rest[++i];
            const qsizetype dot = e.indexOf(u'.'), eq = e.indexOf(u'=');
            if (dot <= 0 || eq < dot + 2) {
                std::fprintf(stderr, "qvx settings: --set wants SECTION.KEY=VALUE, not %s\n",
                    e.toUtf8().constData());
                return 2;
            }
            const QString name = SettingDef::ControlName(e.left(dot), e.mid(dot + 1, eq - dot - 1));
            if (!FindSettingDef(name)) {
                err(ConfigTexts::NotDefined + name);
                return 2;
            }
            edits.append({ name, e.mid(eq + 1) });
        } else if (a == QLatin1String("--root") && i + 1 < d.rest.size()) {
            root = d.rest[++i];
        } else if (a == QLatin1String("--dry-run")) {
            dryRun = true;
        } else {
            std::fputs(SettingsUsage, stderr);
            return 2;
        }
    }
    if (d.dev.IP.isEmpty() || d.dev.ID.isEmpty()) {
        std::fputs(SettingsUsage, stderr);
        return 2;
    }

    LinkSession session;
    const DeviceReply reply = ConfigExchange(ConfigCmd::GetFullPara, d.dev);
    const QString doc = TrimReply(reply.text);
    QString why;
    const auto parsed = reply.answered ? ParseReplyObject(doc, &why) : std::nullopt;
    if (!parsed || !parsed->contains("Main")) {
        err(QStringLiteral("qvx settings: no usable settings reply from %1 (%2)")
                .arg(d.dev.IP,
                    reply.answered ? (why.isEmpty() ? QStringLiteral("no \"Main\"") : why)
                                   : QStringLiteral("no reply")));
        return 1;
    }
    if (edits.isEmpty()) {
        out(QString::fromStdString(parsed->dump(4)));
        return 0;
    }

    SettingsModel controls;
    const WalkResult filled = ParseJson(doc, QString(), controls);
    for (const QString &line : filled.memoLines)
        err(line);
    if (!filled.ok) {
        err(QStringLiteral("qvx settings: %1").arg(filled.error));
        return 1;
    }
    for (const auto &[name, value] : edits) {
        if (!filled.paramNames.contains(name)) {
            err(QStringLiteral("qvx settings: the device does not report %1").arg(name));
            return 2;
        }
        QString error;
        if (!controls.edit(name, value, &error)) {
            err(QStringLiteral("qvx settings: ") + error);
            return 2;
        }
    }

    SettingsSaveOptions options;
    options.dryRun = dryRun;
    options.rootDir = root.isEmpty() ? ProgramRootDir() : WithTrailingSeparator(root);
    options.rewriteLimits = !root.isEmpty();
    options.beforeSend = [](const QString &command) { out(command); };
    const SettingsSaveResult r = SaveSettingsToDevice(controls, doc, d.dev, options);
    if (!r.checksPassed) {
        for (const QString &m : r.messages)
            err(m);
        return 1;
    }
    if (dryRun) {
        out(r.command);
        return 0;
    }
    if (!r.reply.text.isEmpty()) err(r.reply.text);
    if (!r.limitsOk) err(QStringLiteral("qvx settings: report limits: ") + r.limitsError);
    if (!r.logged) err(QStringLiteral("qvx settings: SettingsLog.txt: ") + r.logError);
    if (!r.accepted) {
        err(ConfigTexts::SaveNotConfirmed);
        return 1;
    }
    return r.limitsOk ? 0 : 1;
}

// qvx clock --address ADDR --id ID [--set]
int verbClock(const QStringList &args)
{
    const DeviceArgs d = parseDevice(args);
    bool set = false;
    for (const QString &a : d.rest) {
        if (a == QLatin1String("--set")) {
            set = true;
        } else {
            std::fputs("usage: qvx clock --address ADDR --id ID [--set]\n", stderr);
            return 2;
        }
    }
    if (d.dev.IP.isEmpty() || d.dev.ID.isEmpty()) {
        std::fputs("usage: qvx clock --address ADDR --id ID [--set]\n", stderr);
        return 2;
    }
    LinkSession session;
    if (set) {
        const DeviceReply r = ConfigExchange(ClockSetCommand(ShamsiNow()), d.dev);
        if (!r.text.contains(QLatin1String("TimeDate")))
            err(QStringLiteral("qvx clock: the device did not confirm the clock"));
    }
    const DeviceReply r = ConfigExchange(ConfigCmd::ClockGet, d.dev);
    SYSTEMTIME device;
    if (!r.answered || !ReadClockReply(r.text, device)) {
        err(QStringLiteral("qvx clock: no readable clock reply from %1").arg(d.dev.IP));
        return 1;
    }
    const SYSTEMTIME pc = ShamsiNow();
    out(QStringLiteral("device ") + ClockLine(device));
    out(QStringLiteral("pc ") + ClockLine(pc));
    out(ClocksAgree(pc, device) ? QStringLiteral("agree") : QStringLiteral("differ"));
    return 0;
}

// qvx settings-log --root DIR [--device ID]
int verbSettingsLog(const QStringList &args)
{
    QString root, device;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--root") && i + 1 < args.size()) {
            root = args[++i];
        } else if (args[i] == QLatin1String("--device") && i + 1 < args.size()) {
            device = args[++i];
        } else {
            root.clear();
            break;
        }
    }
    if (root.isEmpty()) {
        std::fputs("usage: qvx settings-log --root DIR [--device ID]\n", stderr);
        return 2;
    }
    int skipped = 0;
    const QList<SettingsLogRecord> records = ReadSettingsLog(WithTrailingSeparator(root), &skipped);
    std::fputs(SettingsLogTable(records, device).toUtf8().constData(), stdout);
    if (skipped > 0)
        err(QStringLiteral("qvx settings-log: %1 unreadable line(s) skipped").arg(skipped));
    return 0;
}
