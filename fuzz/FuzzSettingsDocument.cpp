// The settings document (ParseJson over the controls model) and the command
// text built from it after an edit, over device replies as a noisy wire or a
// hostile answerer delivers them. The reply is the input's start; its last
// bytes choose which walked controls are edited and to what number.
#include "fuzz/FuzzCommon.h"

#include "config/SettingsDocument.h"
#include "link/DeviceJson.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int edits = in.ConsumeIntegralInRange(0, 4);
    std::vector<std::pair<uint16_t, int>> chosen;
    for (int k = 0; k < edits; ++k)
        chosen.push_back({ in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegralInRange(-99, 999) });
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const QString reply = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));

    SettingsModel controls;
    const WalkResult filled = ParseJson(reply, QString(), controls);
    if (!filled.ok) return 0;
    // A document the walk read went through the guard: within its caps.
    FUZZ_REQUIRE(TrimReply(reply).size() <= DeviceJson::DocumentCap, "an oversized reply was read");
    FUZZ_REQUIRE(filled.paramNames.size() <= reply.size(), "more controls than characters");

    int edited = 0;
    for (const auto &[pick, value] : chosen) {
        if (filled.paramNames.isEmpty()) break;
        const QString &name = filled.paramNames.at(pick % filled.paramNames.size());
        if (controls.edit(name, QString::number(value))) ++edited;
    }
    const WalkResult built = ParseJson(reply, QStringLiteral("edir"), controls);
    FUZZ_REQUIRE(built.ok, "the second walk of the same document failed");
    FUZZ_REQUIRE(built.changes.size() <= edited, "more changes than edited controls");
    const QString command = SettingsCommand(built.body);
    // The command repeats at most each edited key's section, key and value:
    // never more than a small multiple of the reply.
    FUZZ_REQUIRE(command.size() <= 4 * reply.size() + 64, "the command outgrew the reply");
    if (edited == 0) FUZZ_REQUIRE(built.body.isEmpty(), "a command body without an edit");
    for (const QString &name : filled.paramNames)
        FUZZ_REQUIRE(!controls.isEdited(name), "a walked control stayed marked");
    return 0;
}
