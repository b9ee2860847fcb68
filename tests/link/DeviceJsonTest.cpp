// The guard in front of every JSON reply from a device.
#include "link/DeviceJson.h"

#include <gtest/gtest.h>

namespace {

// Feeds hand-made replies to the checks between a device's text and its use: the scan for the JSON
// object, the capped parse, the shape of a section document and the ranges of the clock. Tables
// pair each input with the exact reason expected, and an empty reason means it is accepted. The
// helper here counts just the levels it adds, so an enclosing object makes one more.
QString nested(const char *open, const char *close, int depth, const char *inner = "1")
{
    return QString::fromLatin1(
        QByteArray(open).repeated(depth) + inner + QByteArray(close).repeated(depth));
}

TEST(DeviceJson, RefusedBeforeParsingOrRead)
{
    // The outer object is a level too: 63 arrays inside it make 64 and are read, 64 make 65 and
    // are refused. The size case is 6 characters of opening, 200 x and 2 of closing, so 208.
    const struct
    {
        const char *what;
        QString reply;
        qsizetype cap;
        const char *why; // empty: read
    } cases[] = {
        { "the frame's tail is left alone", QStringLiteral("${\"A\":{\"b\":1}}:12,a}"), 100, "" },
        { "64 levels", QStringLiteral("{\"A\":") + nested("[", "]", 63) + u'}', 1000, "" },
        { "65 levels", QStringLiteral("{\"A\":") + nested("[", "]", 64) + u'}', 1000,
            "the reply nests deeper than 64 levels" },
        { "50 000 levels of objects",
            QStringLiteral("{\"GetTemp\":") + nested("{\"a\":", "}", 50000) + u'}', 1 << 20,
            "the reply nests deeper than 64 levels" },
        { "brackets inside strings don't count",
            QStringLiteral("{\"A\":\"") + QString(100, u'[') + QStringLiteral("\\\"{\"}"), 1000,
            "" },
        { "over the cap", QStringLiteral("{\"A\":\"") + QString(200, u'x') + QStringLiteral("\"}"),
            100, "the reply is 208 characters long, more than the 100 allowed" },
        { "does not close", QStringLiteral("{\"A\":{\"b\":1}"), 100,
            "the reply's JSON object does not close" },
        { "an array", QStringLiteral("[1,2,3]"), 100, "the reply holds no JSON object" },
        { "a number", QStringLiteral("5"), 100, "the reply holds no JSON object" },
        { "NUL inside a string", QStringLiteral("{\"A\":\"x") + QChar(0) + QStringLiteral("y\"}"),
            100, "the reply's JSON object is not valid JSON" },
        { "closed by the wrong bracket", QStringLiteral("{\"A\":[1}}"), 100,
            "the reply's JSON object is not valid JSON" },
        { "non-ASCII becomes ?", QStringLiteral("{\"A\":\"\u0627\uFFFD\"}"), 100, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        const auto j = ParseDeviceJson(c.reply, c.cap, &why);
        EXPECT_EQ(why, QString::fromLatin1(c.why));
        EXPECT_EQ(j.has_value(), *c.why == '\0');
    }
    // Each character becomes one question mark, not each byte: the two take two and three bytes in
    // UTF-8. The reason argument may be left out.
    const auto j = ParseDeviceJson(QStringLiteral("{\"A\":\"\u0627\uFFFD\"}"), 100);
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["A"], "??");
}

TEST(DeviceJson, TheScanStopsAtTheCapAndFindsTheObjectsEnd)
{
    const std::string deep = "{" + std::string(100000, '[');
    const JsonExtent e = FindJsonObject(deep);
    EXPECT_EQ(e.problem, JsonExtent::Problem::TooDeep);
    // One past the limit shows that the scan gave up at the first level too many and did not walk
    // the other brackets.
    EXPECT_EQ(e.depth, DeviceJson::MaxDepth + 1);
    // The braces and the escaped quote inside the string must not end the object, nor may the
    // frame's tail join it, though that ends in a brace too. Depth 3 is the object, the array and
    // the object in it.
    const std::string reply = "  {\"a\":\"}\\\"}\",\"b\":[{}]}:12,a}";
    const JsonExtent ok = FindJsonObject(reply);
    EXPECT_EQ(ok.problem, JsonExtent::Problem::None);
    EXPECT_EQ(reply.substr(ok.begin, ok.end - ok.begin), "{\"a\":\"}\\\"}\",\"b\":[{}]}");
    EXPECT_EQ(ok.depth, 3);
}

TEST(DeviceJson, SectionDocumentShape)
{
    // A null key inside a section passes as a plain value, while a null "Main" gets the same
    // reason as a missing one.
    const struct
    {
        const char *doc;
        const char *why;
    } cases[] = {
        { R"({"Main":{"S0":{"Min1":-10,"Name":"T","On":true,"X":null}}})", "" },
        { R"({"Main":null})", "the reply has no \"Main\" object" },
        { R"({"Other":{}})", "the reply has no \"Main\" object" },
        { R"({"Main":{"S0":5}})", "\"S0\" is not a section of keys" },
        { R"({"Main":{"S0":{"Min1":[1]}}})", "\"S0.Min1\" is not a plain value" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.doc);
        QString why;
        const auto doc = nlohmann::ordered_json::parse(c.doc);
        EXPECT_EQ(IsSectionDocument(doc, "Main", &why), *c.why == '\0');
        EXPECT_EQ(why, QString::fromLatin1(c.why));
    }
}

TEST(DeviceJson, ClockFields)
{
    SYSTEMTIME t;
    // Year 3 is accepted and 1403 refused below, so the field holds a short year.
    t.wYear = 3;
    t.wMonth = 6;
    t.wDay = 25;
    t.wHour = 23;
    t.wMinute = 59;
    EXPECT_EQ(DeviceClockProblem(t), QString());
    SYSTEMTIME unset = t;
    // A field never filled in is reported as missing, not as out of range.
    unset.wHour = UnsetClockField;
    EXPECT_EQ(DeviceClockProblem(unset), QStringLiteral("no \"Hour\""));
    SYSTEMTIME month = t;
    month.wMonth = 0;
    EXPECT_EQ(DeviceClockProblem(month), QStringLiteral("\"Month\" 0 is out of range"));
    SYSTEMTIME year = t;
    year.wYear = 1403;
    EXPECT_EQ(DeviceClockProblem(year), QStringLiteral("\"Year\" 1403 is out of range"));
}

} // namespace
