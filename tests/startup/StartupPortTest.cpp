// Which first device gets its serial port opened at start-up: the link's own
// rule for serial addresses decides.
#include "startup/StartupPort.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupPortFor, OpensOnlyANamedFirstDevicesSerialPort)
{
    struct Case
    {
        const char *sensor, *ip;
        bool open;
    };
    const Case cases[] = {
        { "Air", "COM3", true }, { "Air", "com12", true },
        { "Air", "COM0", true }, // the link chooses a port automatically
        { "Air", "COM", true }, // no digit: the open fails and is reported
        { "Air", "/dev/ttyUSB0", true },
        { "Air", "/dev/serial/by-id/usb-FTDI_1.2-if00", true }, // a dot, still a port
        { "Air", "127.0.0.5", false }, // network address
        { "Air", "", false },
        { "", "COM3", false }, // first channel unnamed (also: no DeviceStatus.txt)
    };
    for (const Case &c : cases) {
        Device_Rec d;
        d.Sensor[0].Name = QString::fromLatin1(c.sensor);
        d.IP = QString::fromLatin1(c.ip);
        const StartupPort p = StartupPortFor(d);
        EXPECT_EQ(p.open, c.open) << c.ip;
        EXPECT_EQ(p.address, d.IP.toUpper());
    }
    EXPECT_EQ(PortOpenFailedMessage(QStringLiteral("COM3")),
        QStringLiteral("امکان باز شدن این پورت وجود ندارد COM3\r\rنرم افزار دیگری از این پورت "
                       "استفاده میکند؟\rیا شماره پورت سریال تغییر پیدا کرده است؟"));
}

} // namespace
