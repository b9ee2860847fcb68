// qvx settings / qvx clock / qvx settings-log: the configuration pages'
// functions without windows. The settings are read into the same controls
// model the window binds, edited as if typed, checked and written with the
// same command text the window sends.
#include "cli/CliOutput.h"
#include "cli/Verbs.h"
#include "config/ConfigTexts.h"
#include "config/DeviceExchange.h"
#include "config/SettingsLog.h"
#include "config/SettingsSave.h"
#include "core/Dialogs.h"
#include "core/TextFile.h"
#include "link/Unit_Comm.h"
#include "monitor/Monitor.h"
#include "startup/Startup.h"

#include <QFileInfo>

#include <cstdio>

namespace {

// Common options: --address, --id; the rest are left for the verb.
struct DeviceArgs
{
    // Only IP and ID are filled from the arguments.
    Device_Rec dev;
    QStringList rest;
};

// An --address or --id without a value lands in rest, where the verbs using this refuse it as an
// unknown argument. If an option is repeated, the last value stands.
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

// A command-line exchange's own connection, on the link's own settings; the
// configuration functions exchange through it.
class LinkSession
{
public:
    LinkSession()
    {
        program_rec ProgSet; // only the network tries and time-outs
        // The same values verbSend starts from, but no option changes them here.
        ProgSet.tryCnt = 3;
        ProgSet.TimeOut2 = 500;
        ProgSet.TimeOut3 = 500;
        connection.followProgSet(ProgSet);
        setDialogs(&m_dialogs);
    }
    // Runs on every return path of a verb. The links are reset while the dialogs are still
    // installed, and the global pointer is cleared before m_dialogs is destroyed.
    ~LinkSession()
    {
        ResetLinks(connection);
        setDialogs(nullptr);
    }
    // A copy's destructor would clear the global dialogs pointer while the first session still
    // relied on it.
    LinkSession(const LinkSession &) = delete;
    LinkSession &operator=(const LinkSession &) = delete;

    DeviceConnection connection;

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
    // Collected first and applied after the device has answered, so a malformed argument costs no
    // exchange.
    QList<std::pair<QString, QString>> edits; // control name, value
    for (qsizetype i = 0; i < d.rest.size(); ++i) {
        const QString &a = d.rest[i];
        if (a == QLatin1String("--set") && i + 1 < d.rest.size()) {
            const QString e = d.rest[++i];
            // Both are first occurrences. "Main.Key=5" gives dot 4 and eq 8: section "Main", key
            // "Key", value "5". "Main.=5" gives eq 5, below dot + 2, so the empty key is refused.
            // The value is everything after the first equals sign; it may be empty or hold further
            // equals signs.
            const qsizetype dot = e.indexOf(u'.'), eq = e.indexOf(u'=');
            if (dot <= 0 || eq < dot + 2) {
                std::fprintf(stderr, "qvx settings: --set wants SECTION.KEY=VALUE, not %s\n",
                    e.toUtf8().constData());
                return 2;
            }
            const QString name = SettingDef::ControlName(e.left(dot), e.mid(dot + 1, eq - dot - 1));
            if (!FindSettingDef(name)) {
                CliErr(ConfigTexts::NotDefined + name);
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
    const ExchangeResult reply = ConfigExchange(session.connection, ConfigCmd::GetFullPara, d.dev);
    const QString doc = TrimReply(reply.reply);
    // Stays as the reason when nothing was answered; otherwise the parser or the section check can
    // replace it.
    QString why = QStringLiteral("no reply");
    std::optional<nlohmann::ordered_json> parsed;
    if (reply.answered()) parsed = ParseReplyObject(doc, &why);
    // Only a settings document is printed or edited: sections of plain values.
    if (!parsed || !IsSectionDocument(*parsed, "Main", &why)) {
        CliErr(QStringLiteral("qvx settings: no usable settings reply from device %1 at %2 (%3)")
                   .arg(d.dev.ID, d.dev.IP, why));
        return 1;
    }
    // Without --set the verb only reads: it prints the document and ends, and --root and --dry-run
    // have no effect.
    if (edits.isEmpty()) {
        CliOut(QString::fromStdString(parsed->dump(4)));
        return 0;
    }

    SettingsModel controls;
    // The model is filled from the same document text that is later handed to
    // SaveSettingsToDevice. Memo lines go to the error output, apart from the command on standard
    // output.
    const WalkResult filled = ParseJson(doc, QString(), controls);
    for (const QString &line : filled.memoLines)
        CliErr(line);
    if (!filled.ok) {
        CliErr(QStringLiteral("qvx settings: %1").arg(filled.error));
        return 1;
    }
    // Edits apply in command-line order. A name can be known to the program and still be absent
    // from this device's reply, hence the second name check. Any failure returns before the save
    // call, so a partly edited model is never sent.
    for (const auto &[name, value] : edits) {
        if (!filled.paramNames.contains(name)) {
            CliErr(QStringLiteral("qvx settings: the device does not report %1").arg(name));
            return 2;
        }
        QString error;
        if (!controls.edit(name, value, &error)) {
            CliErr(QStringLiteral("qvx settings: ") + error);
            return 2;
        }
    }

    SettingsSaveOptions options;
    options.dryRun = dryRun;
    // Without --root the program's own folder is used, but the report limits are rewritten only
    // when a folder was named explicitly.
    options.rootDir = root.isEmpty() ? ProgramRootDir() : WithTrailingSeparator(root);
    options.rewriteLimits = !root.isEmpty();
    options.beforeSend = [](const QString &command) { CliOut(command); };
    const SettingsSaveResult r
        = SaveSettingsToDevice(session.connection, controls, doc, d.dev, options);
    // Failed checks end the verb with their messages, before any reply, limits or log result is
    // looked at.
    if (!r.checksPassed) {
        for (const QString &m : r.messages)
            CliErr(m);
        return 1;
    }
    // A dry run ends here with the command on standard output, so the results of a real write
    // below are not reported for it.
    if (dryRun) {
        CliOut(r.command);
        return 0;
    }
    // The outcomes are reported separately. A log failure gives a message but leaves the exit code
    // alone. Failed report limits give 1 even when the device accepted the settings.
    if (!r.reply.reply.isEmpty()) CliErr(r.reply.reply);
    if (!r.limitsOk) CliErr(QStringLiteral("qvx settings: report limits: ") + r.limitsError);
    if (!r.logged) CliErr(QStringLiteral("qvx settings: SettingsLog.txt: ") + r.logError);
    if (!r.accepted) {
        CliErr(ConfigTexts::SaveNotConfirmed);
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
    // True from the start, because without --set there is nothing to confirm.
    bool confirmed = true;
    if (set) {
        const ExchangeResult r
            = ConfigExchange(session.connection, ClockSetCommand(ShamsiNow()), d.dev);
        // Any answer is not enough: the reply must contain "TimeDate" to count as confirmation.
        confirmed = r.answered() && r.reply.contains(QLatin1String("TimeDate"));
        if (!confirmed)
            CliErr(QStringLiteral("qvx clock: device %1 at %2 did not confirm the clock")
                       .arg(d.dev.ID, d.dev.IP));
    }
    // Read even after an unconfirmed set, so the user still sees the device's time; the exit code
    // is then 1.
    const ExchangeResult r = ConfigExchange(session.connection, ConfigCmd::ClockGet, d.dev);
    SYSTEMTIME device;
    QString why = QStringLiteral("no reply");
    if (!r.answered() || !ReadClockReply(r.reply, device, &why)) {
        CliErr(QStringLiteral("qvx clock: no readable clock reply from device %1 at %2 (%3)")
                   .arg(d.dev.ID, d.dev.IP, why));
        return 1;
    }
    // Taken after the reply, since an exchange with retries would make an earlier reading stale.
    // The same value is printed and compared, so the verdict matches the lines shown.
    const SYSTEMTIME pc = ShamsiNow();
    CliOut(QStringLiteral("device ") + ClockLine(device));
    CliOut(QStringLiteral("pc ") + ClockLine(pc));
    CliOut(ClocksAgree(pc, device) ? QStringLiteral("agree") : QStringLiteral("differ"));
    // Clocks that differ do not make the verb fail; only an unconfirmed set does at this point.
    return confirmed ? 0 : 1;
}

// qvx settings-log --root DIR [--device ID] [--from YYYY/MM/DD] [--to YYYY/MM/DD]
int verbSettingsLog(const QStringList &args)
{
    QString root, device, from, to;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--root") && hasValue) {
            root = args[++i];
        } else if (args[i] == QLatin1String("--device") && hasValue) {
            device = args[++i];
        } else if (args[i] == QLatin1String("--from") && hasValue) {
            from = args[++i];
        } else if (args[i] == QLatin1String("--to") && hasValue) {
            to = args[++i];
        } else {
            // Clearing the root sends a bad argument down the same path as a missing --root.
            root.clear();
            break;
        }
    }
    QString error;
    // Parsed before the log is touched, so a bad date is reported together with the usage text.
    const std::optional<ShamsiSpan> span = ShamsiSpan::parse(from, to, &error);
    if (root.isEmpty() || !span) {
        if (!error.isEmpty()) CliErr(QStringLiteral("qvx settings-log: ") + error);
        std::fputs("usage: qvx settings-log --root DIR [--device ID] [--from YYYY/MM/DD] "
                   "[--to YYYY/MM/DD]\n",
            stderr);
        return 2;
    }
    const QString rootDir = WithTrailingSeparator(root);
    int skipped = 0;
    // A missing log is not an error: the result is an empty table and exit code 0.
    if (!QFileInfo::exists(findFileNoCase(rootDir, SettingsLogName))) {
        // No write yet: the header alone.
        std::fputs(SettingsLogTable({}, device).toUtf8().constData(), stdout);
        return 0;
    }
    // The table arrives in blocks that are printed as they come, so some may already be on
    // standard output when a failure is reported.
    if (!WriteSettingsLogTable(
            rootDir, device, *span, [](QByteArrayView block) { CliOutLines(block, false); },
            &skipped, &error)) {
        CliErr(QStringLiteral("qvx settings-log: cannot read %1: %2")
                   .arg(findFileNoCase(rootDir, SettingsLogName), error));
        return 1;
    }
    // Skipped lines are counted on the error output and do not change the exit code.
    if (skipped > 0)
        CliErr(QStringLiteral("qvx settings-log: %1 unreadable line(s) skipped").arg(skipped));
    return 0;
}
