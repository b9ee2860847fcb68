// The online monitor's texts, exactly as the user sees them (trailing and
// double spaces included), and the two commands it sends.
#pragma once

#include <QString>

namespace MonitorTexts {

// Window
inline const QString FormCaption = QStringLiteral("Halvard monitoring ");
inline const QString ChartTitle = QStringLiteral("سیستم یکپارچه مانیتورینگ  ");
inline const QString LeftAxisTitle = QStringLiteral("Temprature('C)& Humidity(%RH)");
inline const QString FootAtDesign = QStringLiteral("DATE");
inline const QString FootDate = QStringLiteral("Date: %1 / %2"); // year, month
inline const QString Button1Caption = QStringLiteral("Close");
inline const QString BtnPrintCaption = QStringLiteral("چاپ ");
inline const QString BtnBackCaption = QStringLiteral("ماه قبل");
inline const QString BtnNextCaption = QStringLiteral("ماه بعد");
inline const QString SensorNamePrefix = QStringLiteral("نام سنسور:\r");

// Values as the line titles show them
inline const QString Disconnected = QStringLiteral("D.C.");
inline const QString AlarmMark = QStringLiteral("(Alarm)");
inline const QString TitleSeparator = QStringLiteral(" : ");

// Clock mismatch block of the message window
inline const QString ClockMismatch
    = QStringLiteral(" ساعت وتاریخ کامپیوتر و دستگاه با هم مغایرت دارد ");
inline const QString ClockDeviceId = QStringLiteral("Device ID =%1");
inline const QString ClockPcDate = QStringLiteral("PC Date    :%1/%2/%3 %4:%5");
inline const QString ClockDeviceDate = QStringLiteral("Device Date:%1/%2/%3 %4:%5");

// Alarm notices: the tray message title and the message-window line prefix.
inline const QString AlarmNoticeTitle = QStringLiteral("هشدار سنسور");
inline const QString AlarmNoticePrefix = QStringLiteral("هشدار: ");
// The time an alarm was seen, in front of its message-window line: Solar
// Hijri date (two-digit year) and time, "3/07/01 14:35 ".
inline const QString AlarmTimeFormat = QStringLiteral("%1/%2/%3 %4:%5 ");

// Commands (framing, checksum and device ID are added by the link)
inline const QString CmdOnline = QStringLiteral("ASetFullPara(\"GetTemp\":{\"Online\":\"\"})");
inline const QString CmdTimeDate = QStringLiteral("ASetFullPara(\"TimeDate\":{\"Get\":\"\"})");

// The clock-drift history beside the program
inline const QString ClockLogName = QStringLiteral("ClockLog.txt");

} // namespace MonitorTexts
