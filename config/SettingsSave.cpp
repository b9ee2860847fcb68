/*
 * One pass fills a single result stage by stage: a failed check leaves only the messages set, a
 * dry run stops with the command and changes filled, and a full run adds the reply, the limits
 * outcome and the log outcome.
 */
#include "config/SettingsSave.h"

#include "config/SettingsLog.h"

SettingsSaveResult SaveSettingsToDevice(DeviceConnection &connection, SettingsControls &controls,
    const QString &settingsDoc, const Device_Rec &device, const SettingsSaveOptions &options)
{
    SettingsSaveResult r;
    r.checksPassed = CheckValidity(controls, &r.messages, options.locale);
    if (!r.checksPassed) return r;

    // The building walk turns every control white: take the limit marks first.
    const std::array<LimitEdit, 4> limits = LimitEditsFrom(controls);
    // The limits rewrite goes by the ID in the control, while the log record below takes its ID
    // from `device`.
    const QString deviceId = controls.text(QStringLiteral("LE_BaseParam_ID"));
    QString deviceName;
    // Taken from the document read earlier, so the log holds the name from before this edit; it
    // stays empty when Main.BaseParam.Name is not a string.
    if (const auto doc = ParseReplyObject(settingsDoc)) {
        const auto main = doc->find("Main");
        if (main != doc->end() && main->contains("BaseParam") && (*main)["BaseParam"].is_object()
            && (*main)["BaseParam"].contains("Name") && (*main)["BaseParam"]["Name"].is_string())
            deviceName = QString::fromStdString((*main)["BaseParam"]["Name"].get<std::string>());
    }
    const WalkResult built = ParseJson(settingsDoc, QStringLiteral("edir"), controls);
    r.command = SettingsCommand(built.body);
    r.changes = built.changes;
    if (options.dryRun) return r;

    if (options.beforeSend) options.beforeSend(r.command);
    r.reply = ConfigExchange(connection, r.command, device);
    r.sent = true;
    r.accepted = r.reply.answered() && r.reply.reply.contains(QLatin1String("SetResp"));

    // If this is skipped, limitsOk keeps its default true and no limits error is reported.
    if (r.accepted && options.rewriteLimits)
        r.limitsOk = CheakAndEditFileMinMax(
            options.rootDir, ShamsiNow().wYear, deviceId, limits, &r.limitsError);

    // Refused and unanswered writes are logged too, with accepted = false.
    SettingsLogRecord record = NewSettingsLogRecord();
    record.deviceId = device.ID;
    record.deviceName = deviceName;
    record.address = device.IP;
    record.changes = r.changes;
    record.accepted = r.accepted;
    r.logged = AppendSettingsLog(options.rootDir, record, &r.logError);
    return r;
}
