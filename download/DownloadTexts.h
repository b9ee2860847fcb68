// The fixed texts of the report files, the download runs, the progress window
// and the month-range dialog, kept in one place so tests compare against the
// same constants the windows show.
#pragma once

#include "core/CoreTexts.h"

#include <QString>

namespace DownloadTexts {

// Report reader: a header field that does not convert.
inline const QString HeaderUnreadable = QStringLiteral("نتوانستم تنظیمات را از فایل بخوانم");

// Per-device failure, added to the message list window.
inline const QString DeviceUnreachable
    = QStringLiteral("نتوانستم با این دستگاه ارتباط بر قرار کنم Device ID =");
inline const QString StepReadError = QStringLiteral("Error in read device with this ID:");
inline const QString StepOk = QStringLiteral("OK");
inline const QString CannotConnectPrefix = QStringLiteral("Software can not connect to ");
inline const QString CannotConnectIn = QStringLiteral(" in :");
// A download or month-range run asked for while another run (or an exchange)
// holds the device connection: it does nothing and says so in the message list.
inline const QString RunRefused
    = QStringLiteral("Another download is using the device connection: this run was not started");
inline const QString RunComplete = QStringLiteral("Complete");
inline const QString StatusWireless = QStringLiteral("Wireless");

// A second download run on a program folder whose lock another run holds: the
// window shows the Persian text, qvx prints the English one.
inline const QString AnotherDownloadRunning
    = QStringLiteral("another download is running in this folder");
inline const QString AnotherDownloadRunningFa
    = QStringLiteral("داده برداری دیگری در این پوشه در حال انجام است");
// The folder lock's file could not be made: its path, the reason.
inline const QString CannotLockFolder = QStringLiteral("Cannot create the lock file %1: %2");

// Progress window TForm_wait2.
inline const QString WaitCaption = QStringLiteral("Reading ");
inline const QString WaitCancel = QStringLiteral("Cancel");
inline const QString WaitActivity = QStringLiteral("Activity");
inline const QString WaitPackets = QStringLiteral("Packets : Sent , Received");
inline const QString WaitCnt = QStringLiteral("0,0");
inline const QString WaitStatusLabel = QStringLiteral("Status :");
inline const QString WaitStatus = QStringLiteral("Status");
inline const QString WaitPortLabel = QStringLiteral("Port :");
inline const QString WaitPort = QStringLiteral("Port");
inline const QString WaitHeaderPrefix = QStringLiteral("Header:");
inline constexpr int StepListLimit = 1000;
// A run with devices side by side: the whole run, and a row per device under way.
inline const QString OverviewDevices = QStringLiteral("Devices : %1 / %2");
inline const QString OverviewChannels = QStringLiteral("Channels : %1 / %2");
inline const QString OverviewRow = QStringLiteral("%1 : channel %2/%3, day %4/%5");

// Month-range dialog TForm_read.
inline const QString ReadCaption = QStringLiteral(" داده برداری از دستگاه  ");
inline const QString ReadChooseDevice = QStringLiteral("لطفا دستگاه مورد نظر خود را انتخاب کنید");
inline const QString ReadChooseYear = QStringLiteral("انتخاب سال");
inline const QString ReadYearText = QStringLiteral("سال");
inline const QString ReadMonthsGroup = QStringLiteral("انتخاب ماهها برای  داده برداری ");
inline const QString ReadFromMonth = QStringLiteral("از ماه");
inline const QString ReadToMonth = QStringLiteral("تا ماه");
inline const QString ReadMonthText = QStringLiteral("انتخاب ماه ");
inline const QString ReadSave = QStringLiteral("ذخیره");
inline const QString ReadNoDevice = QStringLiteral("لطفا دستگاه را انتخاب کنید");
inline const QString ReadNoMonth = QStringLiteral("لطفا ماه را انتخاب کنید ");
inline const QString ReadFailed = QStringLiteral("نتوانستم با این دستگاه ارتباط برقرار کنم");

// The twelve Solar Hijri month items of the month boxes (shared with the viewer's date line).
using CoreTexts::MonthNames;

} // namespace DownloadTexts
