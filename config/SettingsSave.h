// The settings write as the window's "ذخیره در دستگاه " and `qvx settings
// --set` both run it: checks, command text, send, the device's answer, then
// (only after the checks passed and the device accepted) the limits rewrite
// of this year's report headers, and a record in SettingsLog.txt.
#pragma once

#include "config/DeviceExchange.h"
#include "config/SettingsDocument.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

struct SettingsSaveOptions
{
    QString rootDir; // report folders and SettingsLog.txt
    bool dryRun = false; // build the command only: nothing sent, rewritten or logged
    bool rewriteLimits = true;
    QLocale locale = QLocale::system();
    // Called with the command just before it is sent (the window logs it).
    std::function<void(const QString &)> beforeSend;
};

struct SettingsSaveResult
{
    bool checksPassed = false;
    QStringList messages; // the failed checks' messages, in check order
    QString command; // "ASetFullPara(\"Main\":{" ... "})", as sent
    bool sent = false;
    ExchangeResult reply;
    bool accepted = false; // the reply holds "SetResp"
    QList<SettingChange> changes;
    bool limitsOk = true;
    QString limitsError;
    bool logged = false;
    QString logError;
};

// Runs the write of the edited controls against the document they were read
// from (settingsDoc) to `device`, over `connection`.
[[nodiscard]] SettingsSaveResult SaveSettingsToDevice(DeviceConnection &connection,
    SettingsControls &controls, const QString &settingsDoc, const Device_Rec &device,
    const SettingsSaveOptions &options);
