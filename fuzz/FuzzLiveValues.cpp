// The live-value reply (ReadLiveReply, through JSon2Online) with its alarm
// mask, over replies as a noisy wire or a hostile answerer delivers them.
#include "fuzz/FuzzCommon.h"

#include "monitor/Monitor.h"
#include "monitor/MonitorTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = fuzzText(data, size);
    QString why;
    const std::optional<LiveReading> r = ReadLiveReply(reply, &why);
    if (!r) {
        FUZZ_REQUIRE(!why.isEmpty(), "an unusable reply without a reason");
        return 0;
    }
    FUZZ_REQUIRE(!r->id.isEmpty(), "a reading without a device ID");
    // The values come from one small reply: none is longer than it.
    for (const QString &v : r->values)
        FUZZ_REQUIRE(v.size() <= reply.size() + MonitorTexts::AlarmMark.size(),
            "a value longer than its reply");
    // The same reply read again through JSon2Online gives the mask whose bits
    // marked the values.
    QString st[4], alarm, mem, id;
    FUZZ_REQUIRE(JSon2Online(QString(reply).replace(0, reply.startsWith(u'$') ? 1 : 0, u' '), st[0],
                     st[1], st[2], st[3], alarm, mem, id),
        "ReadLiveReply read what JSon2Online refuses");
    bool ok = false;
    const int mask = alarm.toInt(&ok);
    FUZZ_REQUIRE(ok && mask >= 0, "a reading with an unreadable mask");
    for (int k = 0; k < 4; ++k) {
        const bool marked = r->values[size_t(k)].endsWith(MonitorTexts::AlarmMark);
        if (mask & (1 << k)) FUZZ_REQUIRE(marked, "an alarm bit without its mark");
    }
    return 0;
}
