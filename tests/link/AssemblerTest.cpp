// The frame assembler on its own: byte streams cut at every position give the
// same replies as the stream in one piece, by both completion rules.
#include "link/Frame.h"

#include <gtest/gtest.h>

namespace {

using Rule = FrameAssembler::Rule;

struct StreamCase
{
    const char *name;
    Rule rule;
    QString stream;
    QStringList replies; // what the assembler yields, in order
};

// Checks a well-made reply text the way a device builds it.
QString deviceReply(const QString &payload, const QString &tail = QStringLiteral("}#"))
{
    return u'$' + payload + u':' + QString::number(FrameCheckSum(u'$' + payload))
        + QStringLiteral(",a") + tail;
}

QStringList texts(const QList<FrameAssembler::Reply> &replies)
{
    QStringList out;
    for (const FrameAssembler::Reply &r : replies)
        out << r.text;
    return out;
}

TEST(FrameAssembler, StreamsCutAtEveryPosition)
{
    const QString header = QStringLiteral("SenPara(0,1,QVX202,a,1,T,-40,80)");
    const QString persian = QStringLiteral(u"{\"Name\":\"انبار سرد\"}");
    const StreamCase cases[] = {
        { "a whole reply", Rule::Serial, deviceReply(header), { CleanStr(deviceReply(header)) } },
        { "noise before the $", Rule::Serial, QStringLiteral("~~noise ") + deviceReply(header),
            { CleanStr(deviceReply(header)) } },
        { "UTF-8 payload cut inside its characters", Rule::Serial, deviceReply(persian),
            { CleanStr(deviceReply(persian)) } },
        // (A noise character first: a piece that is a lone "$" would restart the text.)
        { "# alone with a correct checksum stays uncleaned", Rule::Serial,
            u'~' + deviceReply(QStringLiteral("OK"), QStringLiteral("#")),
            { u'~' + deviceReply(QStringLiteral("OK"), QStringLiteral("#")) } },
        { "a device message at #", Rule::Serial, QStringLiteral("~$Message(full)#"),
            { QStringLiteral("~$Message(full)#") } },
        { "# alone with a wrong checksum never completes", Rule::Serial,
            QStringLiteral("$OK:191,a#"), {} },
        { "no end marker", Rule::Serial, QStringLiteral("$OK:190,a}"), {} },
        { "network: one line", Rule::Network, deviceReply(header),
            { deviceReply(header).chopped(1) } },
        { "network: two lines and a rest", Rule::Network, QStringLiteral("noise$A:1,a}#$B:2,a}#$C"),
            { QStringLiteral("noise$A:1,a}"), QStringLiteral("$B:2,a}") } },
        { "network: UTF-8 line", Rule::Network, deviceReply(persian),
            { deviceReply(persian).chopped(1) } },
    };
    for (const StreamCase &c : cases) {
        const QByteArray bytes = c.stream.toUtf8();
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            FrameAssembler rx(c.rule);
            QList<FrameAssembler::Reply> got = rx.feed(bytes.first(cut));
            got += rx.feed(bytes.sliced(cut));
            EXPECT_EQ(texts(got), c.replies) << c.name << ", cut at byte " << cut;
        }
    }
}

TEST(FrameAssembler, SerialChunkRules)
{
    // A chunk that is exactly "$" empties the text: noise with a "#" before it
    // would otherwise make CleanStr cut the reply at that "#".
    const QString reply = deviceReply(QStringLiteral("OK"));
    FrameAssembler rx(Rule::Serial);
    EXPECT_TRUE(rx.feed("line noise#").isEmpty());
    EXPECT_TRUE(rx.feed("$").isEmpty());
    QList<FrameAssembler::Reply> got = rx.feed(reply.mid(1).toUtf8());
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].text, CleanStr(reply));
    EXPECT_TRUE(got[0].byMarker);

    // The same noise in one piece with the reply: the reply is lost to it, as
    // the receive event always did.
    FrameAssembler once(Rule::Serial);
    got = once.feed((QStringLiteral("line noise#") + reply).toUtf8());
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].text, QStringLiteral("line noise"));

    // After a reply the next one starts afresh; clear() drops a half reply
    // and a half UTF-8 character.
    EXPECT_TRUE(rx.feed("$garbage").isEmpty());
    rx.clear();
    EXPECT_TRUE(rx.feed(QByteArray("\xD8", 1)).isEmpty());
    rx.clear();
    got = rx.feed(reply.toUtf8());
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].text, CleanStr(reply));
}

TEST(FrameAssembler, FloodStaysBoundedAndTheNextReplyComes)
{
    for (const Rule rule : { Rule::Serial, Rule::Network }) {
        FrameAssembler rx(rule);
        const QByteArray junk(4096, 'x');
        for (int i = 0; i < 1000; ++i) { // 4 MB without an end marker
            EXPECT_TRUE(rx.feed(junk).isEmpty());
            ASSERT_LE(rx.pending().size(), FrameAssembler::Limit);
        }
        const QString reply = deviceReply(QStringLiteral("OK"));
        const QList<FrameAssembler::Reply> got = rx.feed(reply.toUtf8());
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(CleanStr(got[0].text), CleanStr(reply));
    }
}

} // namespace
