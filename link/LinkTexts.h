// Texts of the device link: the messages it shows and the command catalogue
// (the manual-send box's presets are the configuration's). Frames are plain ASCII; the Persian
// messages are shown exactly as written here, spaces included.
#pragma once

#include <QString>

namespace LinkTexts {

// Write2Dev with a device that has no ID or no address (two spaces on purpose).
inline const QString SelectDeviceFirst = QStringLiteral(u"لطفا ابتدا  دستگاه را انتخاب کنید");

inline const QString StatusSending = QStringLiteral("Sending...");
inline const QString StatusReady = QStringLiteral("Ready");
inline const QString TimeOut = QStringLiteral("Time Out");

// FindComPortAndOpen could not open the port.
inline const QString CannotOpenPort
    = QStringLiteral(u"!نمی توانم پورت را باز کنم \r           :موارد زیر را بررسی نمایید \r   "
                     u"برنامه دیگری از پورت استفاده میکند؟ -\r           برنامه دو بار اجرا شده "
                     u"است؟ -\r تنظیمات پورت به درستی انجام نشده است؟ -");
// OpenPort2 could not open the port.
inline const QString PortNotAvailable = QStringLiteral(u"امکان باز شدن این پورت وجود ندارد");
// FindComPort0 found no serial port at all.
inline const QString NoControlPanel = QStringLiteral(u"نمی توانم به کنترل پنل دسترسی پیدا کنم");

// BtnShowComClick.
inline const QString ShowComCaption = QStringLiteral(u"پورت های سریال را نشان بده");
inline const QString NoSerialPort = QStringLiteral(u"\rپورت سریالی شناسایی نشد\r")
    + QStringLiteral(u"اگر از مبدل سریال استفاده میکنید ممکن است درست نصب نشده باشد")
    + QStringLiteral("\r") + QStringLiteral(u"یا ممکن است سطح دسترسی شما محدود شده باشد");
inline const QString PortsOfThisPc = QStringLiteral(u"پورت های موجود در این کامپیوتر:\r");

// Connect2Lan failed: CannotConnectA + address + "\r" + CannotConnectB.
inline const QString CannotConnectA = QStringLiteral(u"نمی توانم به این دستگاه وصل شوم : ");
inline const QString CannotConnectB = QStringLiteral(u"لطفا تنظیمات شبکه را بررسی نمایید");
inline const QString CaptionConnected = QStringLiteral("Status :Connected");
inline const QString CaptionDisconnected = QStringLiteral("Status :Disconnected");
inline const QString LabelConnected = QStringLiteral("Status:Connected");
inline const QString LabelDisconnected = QStringLiteral("Status:Disconnected");
inline const QString LabelIpPrefix = QStringLiteral("IP:");

// Device search.
inline const QString SearchCaption = QStringLiteral(u"جستجوی دستگاه ها");
inline const QString AnswersPage = QStringLiteral(u"پاسخ ها");

} // namespace LinkTexts

// The command catalogue: every command text the program sends. "%1".."%4" are
// filled with QString::arg by the issuer.
namespace Cmd {
inline const QString SenPara = QStringLiteral("ASenPara(0,%1)"); // channel 0..3
// two-digit Solar Hijri year, channel, month, day
inline const QString GetLogDay
    = QStringLiteral("ASetFullPara(\"GetLog\":{\"Day\":\"%1,%2,%3,%4\"})");
inline const QString GetTemp = QStringLiteral("ASetFullPara(\"GetTemp\":{\"Online\":\"\"})");
inline const QString TimeDateGet = QStringLiteral("ASetFullPara(\"TimeDate\":{\"Get\":\"\"})");
inline const QString GetFullPara = QStringLiteral("AGetFullPara()");
inline const QString GetFullStat = QStringLiteral("ASetFullPara(\"GetFullStat\":{\"\":\"\"})");
inline const QString MainPrefix = QStringLiteral("ASetFullPara(\"Main\":{"); // + members + "})"
inline const QString TimeDateSet = QStringLiteral("ASetFullPara(\"TimeDate\":{\"Set\":\"%1\"})");
inline const QString AlarmOff
    = QStringLiteral("ASetFullPara(\"ChangeStat\":{\"Alarm\":\"Disable\"})");
inline const QString EraseLog = QStringLiteral("ASetFullPara(\"Erase\":{\"Log\":\"\"})");
inline const QString UssdCode = QStringLiteral("ASetFullPara(\"USSDResp\":{\"Code\":\"%1\"})");
inline const QString UssdCharge = QStringLiteral("ASetFullPara(\"USSDResp\":{\"Charge\":\"%1\"})");
// The answer poll: the device expects it without the closing parenthesis.
inline const QString UssdRead = QStringLiteral("ASetFullPara(\"USSDResp\":{\"Read\":\"\"}");
inline const QString UssdReset = QStringLiteral("ASetFullPara(\"USSDResp\":{\"Reset\":\"\"})");
// A complete frame, broadcast unchanged over UDP (not through Write2Dev).
inline const QString BroadcastSearch
    = QStringLiteral("A{SetFullPara(\"BroadCast\":{\"Get\":\"\"}):153,a}#");

} // namespace Cmd
