// The reply assembly (FrameAssembler) as the links feed it: the fuzz input
// becomes a reply, or plain line noise, cut into chunks of random sizes and
// fed one chunk at a time, as a slow wire delivers them. Both completion
// rules: the serial port's ("}#", or a correct checksum at "#") and the TCP
// client's (a line up to "#").
#include "fuzz/FuzzCommon.h"

#include "link/Frame.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

bool isMarker(QChar c)
{
    return c == u'$' || c == u'#' || c == u':';
}

QString checksummed(const QString &payload, const QString &id)
{
    return u'$' + payload + u':' + QString::number(FrameCheckSum(u'$' + payload)) + u',' + id
        + QStringLiteral("}#");
}

// Feeds `wire` in the given cuts; returns every completed reply.
QList<FrameAssembler::Reply> feedAll(
    FrameAssembler &rx, const QByteArray &wire, const std::vector<int> &cuts)
{
    QList<FrameAssembler::Reply> out;
    qsizetype at = 0;
    for (size_t i = 0; at < wire.size(); ++i) {
        const int n = cuts.empty() ? int(wire.size()) : cuts[i % cuts.size()];
        out += rx.feed(wire.mid(at, n));
        FUZZ_REQUIRE(
            rx.pending().size() <= FrameAssembler::Limit, "the receive buffer grew past its cap");
        at += n;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool wellMade = in.ConsumeBool();
    std::vector<int> cuts;
    for (int i = 0; i < 12 && in.remaining_bytes() > 0; ++i)
        cuts.push_back(in.ConsumeIntegralInRange(1, 64));
    const QString noise = QString::fromUtf8(in.ConsumeRandomLengthString(40).c_str());
    QString body = QString::fromUtf8(in.ConsumeRemainingBytesAsString().c_str());

    QByteArray wire;
    QString expected;
    if (wellMade) {
        // Noise on the line before the reply, then a reply built as a device
        // builds it: the assembly must hand back exactly the cleaned reply.
        QString quiet = noise;
        quiet.removeIf([](QChar c) { return c == u'#'; });
        body.removeIf(isMarker);
        if (body.size() < 2) body += QStringLiteral("OK");
        const QString reply = checksummed(body, QStringLiteral("a"));
        wire = (quiet + reply).toUtf8();
        expected = CleanStr(quiet + reply);
    } else {
        wire = (noise + body).toUtf8();
    }

    FrameAssembler serial(FrameAssembler::Rule::Serial);
    const QList<FrameAssembler::Reply> got = feedAll(serial, wire, cuts);
    FrameAssembler net(FrameAssembler::Rule::Network);
    const QList<FrameAssembler::Reply> lines = feedAll(net, wire, cuts);
    if (wellMade) {
        if (got.size() != 1 || got.front().text != expected) {
            fuzzPrintText("sent    ", QString::fromUtf8(wire));
            fuzzPrintText("expected", expected);
            fuzzPrintText("got     ", got.isEmpty() ? QString() : got.front().text);
        }
        FUZZ_REQUIRE(got.size() == 1, "a whole reply did not complete the receive");
        FUZZ_REQUIRE(got.front().text == expected, "the assembled reply differs from the one sent");
        FUZZ_REQUIRE(lines.size() == 1 && CleanStr(lines.front().text) == expected,
            "the network line differs from the reply sent");
    }
    // Whatever came, the network lines are the text between the "#"s.
    for (const FrameAssembler::Reply &r : lines)
        FUZZ_REQUIRE(!r.text.contains(u'#'), "a network line holds its end marker");
    return 0;
}
