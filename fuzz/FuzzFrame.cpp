// The frame layer: FrameCheckSum, CleanStr, BuildFrame, SplitToTokens and the
// small address helpers, over text as a noisy wire delivers it.
#include "fuzz/FuzzCommon.h"

#include "link/Frame.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

bool isSeparator(QChar c)
{
    // These five characters must match the set SplitToTokens splits on; a difference here would
    // make the separator count, and so the expected token count, wrong.
    return c == u':' || c == u',' || c == u'(' || c == u')' || c == u'"';
}

void checkTokens(const QString &reply)
{
    std::array<QString, MaxTokens> par;
    // Twenty separators give at most 21 tokens, indexes 0 to 20, so a sentinel from index 21 up
    // shows whether a shorter split writes past its tokens.
    for (int i = 21; i < MaxTokens; ++i)
        par[i] = QStringLiteral("kept");
    SplitToTokens(reply, par);

    qsizetype separators = 0;
    for (const QChar c : reply)
        separators += isSeparator(c) ? 1 : 0;
    if (separators <= 20) {
        // Few separators: the tokens and separators spell the reply again and
        // the upper tokens are left as they were.
        QString joined;
        qsizetype at = 0;
        // n separators give n + 1 tokens, empty ones included. For "a:b,,c" the walk takes "a",
        // ":", "b", ",", "", ",", "c", reading each separator from the reply at the offset the
        // token sizes add up to.
        for (qsizetype k = 0; k <= separators; ++k) {
            joined += par[k];
            at += par[k].size();
            if (k < separators) joined += reply.at(at++);
        }
        FUZZ_REQUIRE(joined == reply, "tokens do not spell the reply");
        for (int i = 21; i < MaxTokens; ++i)
            FUZZ_REQUIRE(par[i] == QLatin1String("kept"), "an unused upper token changed");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // The provider takes numbers from the end of the input and byte strings from its start, so the
    // text stays readable at the front of a corpus file.
    const int times = in.ConsumeBool() ? in.ConsumeIntegralInRange(2, 70000) : 1;
    const QString id = QString::fromUtf8(in.ConsumeBytesAsString(1).c_str());
    // Going through c_str() ends the text at the first zero byte.
    const QString text
        = fuzzRepeat(QString::fromUtf8(in.ConsumeRemainingBytesAsString().c_str()), times);

    const qint64 check = FrameCheckSum(text);
    if (text.size() < 3)
        FUZZ_REQUIRE(check == -1, "short text must give -1");
    else if (text.contains(u':'))
        FUZZ_REQUIRE(check == 0 || check == 1, "a reply check is 0 or 1");
    else
        FUZZ_REQUIRE(check >= 0, "a checksum is not negative");

    const QString clean = CleanStr(text);
    FUZZ_REQUIRE(!clean.contains(u'#') && !clean.contains(u'$'), "CleanStr left a marker");
    FUZZ_REQUIRE(text.contains(clean), "CleanStr made up text");

    // A reply built the way a device builds it passes the check.
    QString payload = text;
    payload.remove(u':').remove(u'#').remove(u'$');
    // Two characters plus the "$" reach the three that FrameCheckSum needs; below that it gives
    // -1. A marker in the ID would put a second "$" or "#" inside the reply.
    if (payload.size() >= 2 && !id.contains(u'#') && !id.contains(u'$')) {
        const QString reply = u'$' + payload + u':' + QString::number(FrameCheckSum(u'$' + payload))
            + u',' + id + QStringLiteral("}#");
        FUZZ_REQUIRE(FrameCheckSum(CleanStr(reply)) == 0, "a well-made reply fails its check");
    }

    const QString frame = BuildFrame(text, id);
    FUZZ_REQUIRE(frame.startsWith(QLatin1String("A{")) && frame.endsWith(QLatin1String("}#")),
        "a frame without its markers");
    // Only a colon after the first character skips this check: ":ab" is tested, "a:b" is not.
    if (!text.mid(1).contains(u':') && text.size() >= 2)
        FUZZ_REQUIRE(FrameCheckSum(frame) == 0, "our own frame fails its check");

    checkTokens(text);

    const int number = FindNumber(text);
    FUZZ_REQUIRE(number >= -1, "FindNumber below -1");
    // Only ASCII digits count, so text holding just Persian digits must give -1.
    FUZZ_REQUIRE((number == -1)
            == !std::any_of(
                text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }),
        "FindNumber -1 exactly when there is no digit");

    (void)IsSerialAddress(text);
    const QString path = SerialPortPath(text);
    FUZZ_REQUIRE(path.isEmpty() || path.startsWith(u'/'), "a port path that is not a path");
    // Text that names no port must still come back with a positive one.
    const NetAddress net = ParseNetAddress(text);
    FUZZ_REQUIRE(net.port > 0, "port 0");
    return 0;
}
