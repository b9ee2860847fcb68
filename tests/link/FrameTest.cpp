/*
 * Fixes the link's text format with tables of input and expected output, from command frames and
 * reply checks through token splitting and byte decoding to the choice of a port. The helpers
 * share one convention: CleanStr drops the leading "$", yet FrameCheckSum still counts it. The
 * cases share no state, but the token table and the pending bytes belong to the caller and last
 * between calls, so the order of calls inside those cases matters.
 */
#include "link/Frame.h"
#include "link/Unit_Comm.h"

#include <gtest/gtest.h>

namespace {

// The number before ",a}#" is what FrameCheckSum gives for the body. "A{SenPara(0,0)" stands at
// 224 after "{" and 307 after "S", which folds to 52, and it ends at 107. A body with colons of
// its own gets 1, the answer for a failed check; the plain sum of the GetTemp body would be 211.
TEST(Frame, WorkedExamples)
{
    const struct
    {
        const char *command;
        const char *frame;
    } cases[] = {
        { "AGetFullPara()", "A{GetFullPara():109,a}#" },
        { "ASenPara(0,0)", "A{SenPara(0,0):107,a}#" },
        { "ASenPara(0,3)", "A{SenPara(0,3):110,a}#" },
        { "ASetFullPara(\"GetTemp\":{\"Online\":\"\"})",
            "A{SetFullPara(\"GetTemp\":{\"Online\":\"\"}):1,a}#" },
        { "ASetFullPara(\"Erase\":{\"Log\":\"\"})",
            "A{SetFullPara(\"Erase\":{\"Log\":\"\"}):1,a}#" },
        { "A", "A{:-1,a}#" }, // a body of two characters checks as -1
    };
    for (const auto &c : cases)
        EXPECT_EQ(BuildFrame(QString::fromLatin1(c.command), QStringLiteral("a")),
            QString::fromLatin1(c.frame))
            << c.command;
}

TEST(FrameCheckSum, RepliesAndFolding)
{
    const struct
    {
        const char *text;
        int result;
    } cases[] = {
        { "OK:190,a}", 0 }, // 36 + 79 + 75, the "$" already cleaned away
        { "$OK:190,a}", 0 }, // the same with its "$"
        { "OK:191,a}", 1 }, { "Time Out", 14 }, { "ab", -1 }, { "", -1 },
        { "OK:190", 0 }, // no comma after the digits
        { "OK:0190,a", 1 }, // the digits must be exactly the decimal text
        { "A{GetFullPara()", 109 }, // an outgoing body: the sum itself, from 36
    };
    for (const auto &c : cases)
        EXPECT_EQ(FrameCheckSum(QString::fromLatin1(c.text)), c.result) << c.text;
    // Folding subtracts 255 (not 256) whenever the sum reaches 256.
    EXPECT_EQ(FrameCheckSum(QStringLiteral("$") + QChar(219) + QChar(0)), 255); // 36 + 219: no fold
    // QChar(0) adds nothing to the sum but brings the text to three characters; two would give -1,
    // like "ab" above.
    EXPECT_EQ(FrameCheckSum(QStringLiteral("$") + QChar(220) + QChar(0)), 1); // 256 - 255
    EXPECT_EQ(FrameCheckSum(QStringLiteral("$") + QChar(255) + QChar(32)), 68); // 291 - 255 + 32
}

TEST(FrameCheckSum, LongNonAsciiRunDoesNotOverflow)
{
    // Each U+06CC adds 1740 and folds once (-255): two million of them pass 2^31.
    const QString payload = QStringLiteral("$") + QString(2000000, QChar(0x06CC));
    // Each character leaves 1740 - 255 = 1485, so two million add 2970000000 to the 36 of the "$",
    // a sum that needs 64 bits.
    EXPECT_EQ(FrameCheckSum(payload), Q_INT64_C(2970000036));
    EXPECT_EQ(FrameCheckSum(payload + QStringLiteral(":2970000036,a}")), 0);
    EXPECT_EQ(FrameCheckSum(payload + QStringLiteral(":-1324967260,a}")), 1); // the 32-bit wrap
}

// The first "#" bounds the search for the last "$": the noise row loses "#tail" first, then
// everything up to its second "$".
TEST(CleanStr, TextAfterLastDollarBeforeFirstHash)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        { "$OK:190,a}#", "OK:190,a}" },
        { "noise$junk$OK:190,a}#tail", "OK:190,a}" },
        { "OK#$later", "OK" }, // a "$" after the first "#" does not count
        { "no markers", "no markers" },
        { "", "" },
        { "$", "" },
        { "#", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CleanStr(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

// A quote, colon or comma ends a token, so a quote followed by a colon leaves an empty one; braces
// stay in the text.
TEST(SplitToPar, TokensOfTheLogReply)
{
    std::array<QString, MaxTokens> Par;
    Par.fill(QStringLiteral("old"));
    SplitToTokens(QStringLiteral("{\"GetLog\":{\"Day\":\"5,0,1,1\"}}"), Par);
    const char *expected[] = { "{", "GetLog", "", "{", "Day", "", "", "5", "0", "1", "1", "}}" };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Par[i], QString::fromLatin1(expected[i])) << i;
    // The 12 tokens fill slots 0 to 11; the call empties the rest up to 20, so readers of those
    // slots see nothing from an earlier reply.
    for (int i = 12; i <= 20; ++i)
        EXPECT_TRUE(Par[i].isEmpty()) << i;
    for (int i = 21; i <= 50; ++i)
        EXPECT_EQ(Par[i], QStringLiteral("old")) << i; // 21..50 keep their contents

    SplitToTokens(QString(), Par);
    for (int i = 0; i <= 20; ++i)
        EXPECT_TRUE(Par[i].isEmpty()) << i;
}

TEST(SplitToPar, NeverPastTheLastToken)
{
    std::array<QString, MaxTokens> Par;
    Par.fill(QString());
    QString many;
    for (int i = 0; i < 200; ++i)
        many += QString::number(i) + u',';
    // Each number equals its index, so "50" in slot 50 shows that the surplus neither overwrote
    // nor shifted anything.
    SplitToTokens(many, Par);
    EXPECT_EQ(Par[0], QStringLiteral("0"));
    EXPECT_EQ(Par[50], QStringLiteral("50")); // surplus tokens are dropped
    // Binary noise and lone separators stay inside the table too.
    QString binary;
    for (int i = 0; i < 3000; ++i)
        binary += QChar(i % 256);
    SplitToTokens(binary, Par);
    SUCCEED();
}

TEST(DecodeBytes, SplitSequencesWaitInvalidBytesKeepTheMarker)
{
    QByteArray pending;
    const QByteArray word = QStringLiteral(u"ریال").toUtf8();
    // Each letter takes two bytes, so three bytes hold one letter and half of the next. The half
    // waits in pending until the other five bytes complete three letters.
    EXPECT_EQ(DecodeBytes(pending, word.left(3)), QStringLiteral(u"ر"));
    EXPECT_EQ(pending.size(), 1);
    EXPECT_EQ(DecodeBytes(pending, word.mid(3)), QStringLiteral(u"یال"));
    EXPECT_TRUE(pending.isEmpty());
    // A stray lead byte at the end of one chunk, then the reply.
    EXPECT_EQ(DecodeBytes(pending, QByteArray("junk\xE2")), QStringLiteral("junk"));
    // 0xE2 opens a three-byte sequence that "$" cannot continue: it turns into U+FFFD, and the "$"
    // stays for CleanStr to find.
    EXPECT_EQ(
        DecodeBytes(pending, QByteArray("$OK:190,a}#")), QStringLiteral(u"\uFFFD$OK:190,a}#"));
}

TEST(Ports, NumbersPredicateAndNames)
{
    EXPECT_EQ(FindNumber(QStringLiteral("COM12")), 12);
    EXPECT_EQ(FindNumber(QStringLiteral("Com3")), 3);
    EXPECT_EQ(FindNumber(QStringLiteral("C1O2M")), 12);
    EXPECT_EQ(FindNumber(QStringLiteral("COM")), -1);
    EXPECT_EQ(FindNumber(QStringLiteral("99999999999999999999")), std::numeric_limits<int>::max());

    // COM counts from 1 and ttyS from 0, so COM3 maps to ttyS2; device paths pass unchanged.
    const struct
    {
        const char *address;
        bool serial;
        const char *path;
    } cases[] = {
        { "COM3", true, "/dev/ttyS2" },
        { "com7", true, "/dev/ttyS6" },
        { "COM1", true, "/dev/ttyS0" },
        { "COM0", true, "" }, // no port number: the automatic choice decides
        { "COM", true, "" },
        { "/dev/ttyUSB0", true, "/dev/ttyUSB0" },
        { "/dev/serial/by-id/usb-FTDI_1.2-if00", true, "/dev/serial/by-id/usb-FTDI_1.2-if00" },
        { "127.0.0.5", false, "" }, // 9 characters: network
        { "1.2.3.4", false, "" },
        { "127.0.0.2:6000", false, "" },
    };
    for (const auto &c : cases) {
        const QString a = QString::fromLatin1(c.address);
        EXPECT_EQ(IsSerialAddress(a), c.serial) << c.address;
        if (c.serial) {
            EXPECT_EQ(SerialPortPath(a), QString::fromLatin1(c.path)) << c.address;
        }
    }

    EXPECT_EQ(ParseNetAddress(QStringLiteral("127.0.0.2")).port, DevicePort);
    EXPECT_EQ(ParseNetAddress(QStringLiteral("127.0.0.2:6000")).port, 6000);
    EXPECT_EQ(ParseNetAddress(QStringLiteral("127.0.0.2:6000")).host, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(ParseNetAddress(QStringLiteral("127.0.0.2:x")).host, QStringLiteral("127.0.0.2:x"));
}

TEST(Ports, AutomaticChoicePrefersTheLastUsbAdapter)
{
    EXPECT_EQ(ChooseComPort({}), QString());
    EXPECT_EQ(ChooseComPort({ { QStringLiteral("/dev/ttyS0"), false },
                  { QStringLiteral("/dev/ttyS1"), false } }),
        QStringLiteral("/dev/ttyS0"));
    // The flag marks a USB adapter. With none set the first entry wins; here the last flagged one
    // does, although ttyS1 follows it.
    EXPECT_EQ(
        ChooseComPort({ { QStringLiteral("/dev/ttyS0"), false },
            { QStringLiteral("/dev/ttyUSB0"), true }, { QStringLiteral("/dev/ttyACM0"), true },
            { QStringLiteral("/dev/ttyS1"), false } }),
        QStringLiteral("/dev/ttyACM0"));
}

TEST(Ports, ShowComText)
{
    EXPECT_EQ(ShowComText({}), LinkTexts::NoSerialPort);
    EXPECT_EQ(ShowComText({ QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0") }),
        LinkTexts::PortsOfThisPc + QStringLiteral("/dev/ttyS0\r/dev/ttyUSB0\r"));
}

} // namespace
