// The status document (ParseJsonFullStat) over device replies as a noisy wire
// or a hostile answerer delivers them, and the reply guard itself: whatever
// the walk reads was within the caps, and FindJsonObject agrees with it.
#include "fuzz/FuzzCommon.h"

#include "config/SettingsDocument.h"
#include "link/DeviceJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = fuzzText(data, size);
    SettingsModel controls;
    const WalkResult r = ParseJsonFullStat(reply, QString(), controls, true);
    QString why;
    const auto doc = ParseDeviceJson(TrimReply(reply), DeviceJson::DocumentCap, &why);
    FUZZ_REQUIRE(doc.has_value() == why.isEmpty(), "a refusal without a reason, or the reverse");
    if (r.ok) {
        FUZZ_REQUIRE(doc.has_value(), "the walk read a reply the guard refuses");
        FUZZ_REQUIRE(r.paramNames.size() <= reply.size(), "more controls than characters");
    }
    // The scan alone: a depth it reports is never past the cap.
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const JsonExtent e = FindJsonObject(bytes);
    FUZZ_REQUIRE(e.depth <= DeviceJson::MaxDepth + 1, "the scan went past its depth cap");
    if (e.problem == JsonExtent::Problem::None)
        FUZZ_REQUIRE(e.begin < e.end && e.end <= bytes.size() && bytes[e.begin] == '{'
                && (bytes[e.end - 1] == '}' || bytes[e.end - 1] == ']'),
            "an object extent outside the bytes");
    return 0;
}
