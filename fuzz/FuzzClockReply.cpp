// The clock reply, as the monitor reads it (JSon2DateTime, then the field
// check of cheak_time) and as `qvx clock` reads it (ReadClockReply): the two
// agree, and nothing out of range passes as a clock.
#include "fuzz/FuzzCommon.h"

#include "config/SettingsDocument.h"
#include "link/DeviceJson.h"
#include "monitor/Monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = fuzzText(data, size);
    SYSTEMTIME monitor;
    monitor.wYear = monitor.wMonth = monitor.wDay = monitor.wHour = monitor.wMinute
        = UnsetClockField;
    monitor.wSecond = 7;
    QString why;
    const bool read = JSon2DateTime(reply, monitor, &why);
    FUZZ_REQUIRE(read || !why.isEmpty(), "an unread clock without a reason");
    FUZZ_REQUIRE(monitor.wSecond == 7, "the reader touched the seconds");
    const bool usable = read && DeviceClockProblem(monitor).isEmpty();

    // A reply ends at its "#": `qvx clock` cuts there, the monitor is handed
    // the text before it. Past a "#" the two see different texts.
    if (reply.contains(u'#')) return 0;
    SYSTEMTIME config;
    config.wSecond = 7;
    const bool configRead = ReadClockReply(reply, config);
    FUZZ_REQUIRE(configRead == usable, "the monitor and qvx clock disagree on a clock reply");
    if (!usable) return 0;
    FUZZ_REQUIRE(config == monitor, "the two readers read different clocks");
    FUZZ_REQUIRE(monitor.wMonth >= 1 && monitor.wMonth <= 12 && monitor.wDay >= 1
            && monitor.wDay <= 31 && monitor.wHour <= 23 && monitor.wMinute <= 59
            && monitor.wYear <= 99,
        "an out-of-range clock passed");
    return 0;
}
