// The settings and status documents against the simulated logger: filling the
// controls, the command text after edits, the value checks, the limits
// rewrite, the clock and the USSD answer poll.
#include "tests/config/ConfigFixture.h"

#include "config/ConfigTexts.h"
#include "config/SettingsLog.h"
#include "config/SettingsSave.h"
#include "monitor/Monitor.h"
#include "report/ReportFile.h"

#include <QDir>

namespace {

using nlohmann::ordered_json;

// Follows a settings document from the simulated logger through the whole path: one walk fills a
// SettingsModel, edits go into the model, and a second walk of the same text turns the edited
// controls into a command whose effect is read back from the simulator. Model and document text
// belong together, so fill() returns the text it used for the caller to pass on to the build or
// the save. The later tests use the same connection for the clock and the USSD exchange, while the
// plain TEST cases check parsing and rules on fixed strings.
class SettingsDocument : public ConfigFixture
{
protected:
    // A model filled from the simulator's document.
    QString fill(SettingsModel &m)
    {
        const QString doc = readDocument();
        // This walk loads values into the controls; the one given "edir" collects edits instead.
        // The result is checked with EXPECT because ASSERT macros return without a value and would
        // not compile in a function that returns QString.
        const WalkResult w = ParseJson(doc, QString(), m);
        EXPECT_TRUE(w.ok) << w.error.toStdString();
        return doc;
    }
    // Gives the simulator's own state by reference, so an assertion made after a save sees what
    // the device holds, not what the model believes.
    const ordered_json &settings() { return sim->device().settings(); }
};

TEST_F(SettingsDocument, ReadingFillsTheControlsInDocumentOrder)
{
    SettingsModel m;
    const QString doc = readDocument();
    // The text is therefore not pure JSON: the walk has to stop at the end of the object and
    // ignore the rest, and callers can pass the reply on untrimmed.
    EXPECT_TRUE(doc.endsWith(QStringLiteral(",a}"))) << "the reply keeps the frame's tail";
    const WalkResult w = ParseJson(doc, QString(), m);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    EXPECT_TRUE(w.memoLines.isEmpty()) << w.memoLines.join(u'\n').toStdString();
    // Every key of every section, in the device's order.
    ASSERT_GE(w.paramNames.size(), 80);
    // The size assertion above also protects first() and last(), which must not be called on an
    // empty list. The last name lies in GSM, which makes GSM the last walked section, and the
    // command built for that section ends differently from the others.
    EXPECT_EQ(w.paramNames.first(), QStringLiteral("LE_BaseParam_Name"));
    EXPECT_EQ(w.paramNames.last(), QStringLiteral("LE_GSM_Volt"));
    EXPECT_LT(w.paramNames.indexOf(QStringLiteral("LE_S3_Com_Mode")),
        w.paramNames.indexOf(QStringLiteral("LE_LAN_MAC")));

    // A control name is LE_, the section and the key joined by underscores, so key Name of section
    // BaseParam becomes LE_BaseParam_Name. The tests that edit controls depend on this naming.
    EXPECT_EQ(m.text(QStringLiteral("LE_BaseParam_Name")), QStringLiteral("QVX Sim"));
    EXPECT_EQ(m.kind(QStringLiteral("LE_BaseParam_Name")), ControlKind::Text);
    EXPECT_EQ(m.text(QStringLiteral("LE_S0_Min1")), QStringLiteral("-10"));
    EXPECT_EQ(m.kind(QStringLiteral("LE_S0_Min1")), ControlKind::Number);
    // The hint joins section and key with a dot, the same form in which the settings log table
    // names a changed key.
    EXPECT_EQ(m.hint(QStringLiteral("LE_S0_Min1")), QStringLiteral("S0.Min1"));
    // List controls are compared by their selected index, while text and number controls are
    // compared by their text.
    EXPECT_EQ(m.index(QStringLiteral("LE_BaseParam_AlarmPeriod")), 2);
    EXPECT_EQ(m.index(QStringLiteral("LE_GSM_Wait4Con")), 0);
    EXPECT_EQ(m.index(QStringLiteral("LE_GSM_AlarmType")), 1);
    EXPECT_EQ(m.kind(QStringLiteral("LE_GSM_AlarmType")), ControlKind::List);
    // Filling must leave no edit mark behind: marked controls are what the build walk puts in the
    // command, so a stray mark would send a value the user never touched.
    for (const QString &name : w.paramNames)
        EXPECT_FALSE(m.isEdited(name)) << name.toStdString(); // all white
    EXPECT_FALSE(m.isEnabled(QStringLiteral("LE_BaseParam_ID"))); // fixed

    // The expert mode enables every control walked.
    SettingsModel expert;
    ASSERT_TRUE(ParseJson(doc, QString(), expert, true).ok);
    EXPECT_TRUE(expert.isEnabled(QStringLiteral("LE_BaseParam_ID")));

    // The status document fills the status controls the same way.
    SettingsModel status;
    // The status reply is trimmed and walked by its own function into a separate model. Both
    // documents use the LE_BaseParam_ prefix, so the empty Name below shows that only status keys
    // were filled here.
    const ExchangeResult r = ConfigExchange(connection, ConfigCmd::GetFullStat, device);
    const WalkResult s = ParseJsonFullStat(TrimReply(r.reply), QString(), status);
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(status.text(QStringLiteral("LE_BaseParam_Version")), QStringLiteral("2.0.4-sim"));
    EXPECT_EQ(status.text(QStringLiteral("LE_GSM_IMEI")), QStringLiteral("356000000000001"));
    EXPECT_TRUE(status.text(QStringLiteral("LE_BaseParam_Name")).isEmpty());
}

TEST(ReplyObject, FirstJsonValueOfTheReply)
{
    // Three things are tried at once: the "$" before the object is skipped, the brace inside the
    // string "}" does not close anything, and everything after the matching outer brace is
    // ignored, even another "}" and "#tail".
    const auto j = ParseReplyObject(QStringLiteral("${\"A\":{\"k\":\"}\"}}:123,a}#tail"));
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["A"]["k"], "}");
    // Outside ASCII becomes "?".
    EXPECT_EQ((*ParseReplyObject(QStringLiteral(u"{\"n\":\"دما\"}:1,a}")))["n"], "???");
    // No object comes back for empty text, for plain text, for an object that never closes, for an
    // array at the root, or for "{"a":}", whose braces match although its content does not parse.
    for (const char *bad : { "", "Time Out", "{\"a\":1", "[1,2]:3,a}", "{\"a\":}:1,a}" })
        EXPECT_FALSE(ParseReplyObject(QString::fromLatin1(bad))) << bad;
}

TEST(WalkDocument, KeysWithoutControlBooleansAndBadListValues)
{
    SettingsModel m;
    // Foo has no control: the walk still succeeds, adds a memo line and keeps the name in
    // paramNames. The boolean Enable is passed over without a trace, neither in the memo nor among
    // the names.
    const WalkResult w = ParseJson(QStringLiteral("{\"Main\":{\"LAN\":{\"SIP\":\"127.0.0.5\","
                                                  "\"Foo\":1,\"Enable\":true}}}:1,a}"),
        QString(), m);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.memoLines, QStringList { QStringLiteral("This ctrl not defined:LE_LAN_Foo") });
    EXPECT_EQ(
        w.paramNames, (QStringList { QStringLiteral("LE_LAN_SIP"), QStringLiteral("LE_LAN_Foo") }));
    EXPECT_EQ(m.text(QStringLiteral("LE_LAN_SIP")), QStringLiteral("127.0.0.5"));

    // A list control needs a number, so "two" makes the whole walk fail rather than leaving one
    // control unset. The line after next shows that a document without "Main" fails as well.
    const WalkResult bad
        = ParseJson(QStringLiteral("{\"Main\":{\"GSM\":{\"AlarmType\":\"two\"}}}"), QString(), m);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(ParseJson(QStringLiteral("{\"FullStat\":{}}"), QString(), m).ok);
}

TEST_F(SettingsDocument, CommandTextAfterEdits)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<const char *, const char *>> edits;
        const char *command;
    };
    // The texts are compared character by character, trailing commas and braces included, so a
    // JSON library could not produce them. Number controls go out bare (45) and text controls
    // quoted ("Cold"). Sections follow the document's order; each one before the last walked
    // section ends in "},", while GSM closes only itself.
    const Case cases[] = {
        { "one key", { { "LE_BaseParam_Name", "Cold" } },
            "ASetFullPara(\"Main\":{\"BaseParam\":{\"Name\":\"Cold\",},})" },
        { "two sections", { { "LE_S0_Max1", "45" }, { "LE_LAN_SIP", "127.0.0.9" } },
            "ASetFullPara(\"Main\":{\"S0\":{\"Max1\":45,},\"LAN\":{\"SIP\":\"127.0.0.9\",},})" },
        { "last walked section: the outer object stays open", { { "LE_GSM_AlarmType", "3" } },
            "ASetFullPara(\"Main\":{\"GSM\":{\"AlarmType\":3,})" },
        { "nothing edited", {}, "ASetFullPara(\"Main\":{})" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a freshly filled model, because edits stay in a model until a
        // build walk. The command is only compared here, not sent, so the device's document stays
        // the same from case to case.
        SettingsModel m;
        const QString doc = fill(m);
        for (const auto &[name, value] : c.edits)
            ASSERT_TRUE(m.edit(QString::fromLatin1(name), QString::fromLatin1(value)));
        // Building has a side effect: it clears the edit marks of the controls it collects. A
        // second build from the same model would find nothing to send, so the body and the change
        // list have to be kept from this one result.
        const WalkResult built = ParseJson(doc, QStringLiteral("edir"), m);
        EXPECT_EQ(SettingsCommand(built.body), QString::fromLatin1(c.command));
        EXPECT_EQ(built.changes.size(), static_cast<qsizetype>(c.edits.size()));
        for (const auto &[name, value] : c.edits)
            EXPECT_FALSE(m.isEdited(QString::fromLatin1(name))); // white again
    }

    // A real save of two sections and of the last section changes the device.
    SettingsModel m;
    const QString doc = fill(m);
    ASSERT_TRUE(m.edit(QStringLiteral("LE_S0_Max1"), QStringLiteral("45")));
    ASSERT_TRUE(m.edit(QStringLiteral("LE_LAN_SIP"), QStringLiteral("127.0.0.9")));
    ASSERT_TRUE(m.edit(QStringLiteral("LE_GSM_AlarmType"), QStringLiteral("3")));
    SettingsSaveOptions o;
    // The save also writes the settings log and rewrites report headers under this folder. The
    // fixed English locale makes the decimal separator a point, whatever the machine's own setting
    // is.
    o.rootDir = root;
    o.locale = QLocale(QLocale::English);
    const SettingsSaveResult r = SaveSettingsToDevice(connection, m, doc, device, o);
    ASSERT_TRUE(r.checksPassed) << r.messages.join(u'\n').toStdString();
    EXPECT_TRUE(r.accepted) << r.reply.reply.toStdString();
    // The comparison is with numbers, so a value stored as the string "45" would fail. Min1 at the
    // end checks that an unedited key of an edited section keeps its value.
    EXPECT_EQ(settings()["S0"]["Max1"], 45);
    EXPECT_EQ(settings()["LAN"]["SIP"], "127.0.0.9");
    EXPECT_EQ(settings()["GSM"]["AlarmType"], 3);
    EXPECT_EQ(settings()["S0"]["Min1"], -10);
}

TEST_F(SettingsDocument, ValidityMessagesInCheckOrder)
{
    namespace T = ConfigTexts;
    // Each string has the greatest length its field accepts, so one more character crosses the
    // limit: 19 for the device name, 16 for a sensor name, 9 for the password and 29 for Wi-Fi
    // names and passwords.
    const QString x19(19, u'n'), x16(16, u's'), x9(9, u'p'), x29(29, u'w');
    struct Case
    {
        const char *what;
        std::vector<std::pair<const char *, QString>> edits;
        QStringList messages;
    };
    // Limits are compared as numbers: 9.5 is below 10, although as text "9.5" sorts after "10".
    // Equal limits are refused, and an empty limit counts as not a number. A calibration of 100
    // shares the MinNotBelowMax message. The 22-letter Persian name in the last case breaks two
    // rules and so gives two messages, one for its length and one for its letters.
    const std::vector<Case> cases = {
        { "as read", {}, {} },
        { "name of 19", { { "LE_BaseParam_Name", x19 } }, {} },
        { "name of 20", { { "LE_BaseParam_Name", x19 + u'n' } }, { T::DeviceNameTooLong } },
        { "sensor name of 16", { { "LE_S1_Name", x16 } }, {} },
        { "sensor name of 17", { { "LE_S1_Name", x16 + u's' } }, { T::SensorNameTooLong } },
        { "password of 9", { { "LE_GSM_ChangePass", x9 } }, {} },
        { "password of 10", { { "LE_GSM_ChangePass", x9 + u'p' } }, { T::PassTooLong } },
        { "Wi-Fi name of 29", { { "LE_AP_Name", x29 } }, {} },
        { "Wi-Fi name of 30", { { "LE_AP_Name", x29 + u'w' } }, { T::WifiTooLong } },
        { "Wi-Fi password of 30", { { "LE_Station_Password", x29 + u'w' } }, { T::WifiTooLong } },
        { "IDs of 15", { { "LE_GSM_IDS", QString(15, u'a') } }, { T::IdsTooLong } },
        { "a Persian letter", { { "LE_S0_Name", QStringLiteral(u"دما") } }, { T::BadNameChars } },
        { "a comma", { { "LE_S2_Name", QStringLiteral("a,b") } }, { T::BadNameChars } },
        { "a parenthesis", { { "LE_Station_Name", QStringLiteral("a(b") } }, { T::BadNameChars } },
        { "Min = Max",
            { { "LE_S0_Min1", QStringLiteral("10") }, { "LE_S0_Max1", QStringLiteral("10") } },
            { T::MinNotBelowMax } },
        { "9.5 < 10",
            { { "LE_S0_Min1", QStringLiteral("9.5") }, { "LE_S0_Max1", QStringLiteral("10") } },
            {} },
        { "not a number", { { "LE_S3_MaxP", QStringLiteral("abc") } }, { T::NotANumber } },
        { "empty limit", { { "LE_S3_Min1", QString() } }, { T::NotANumber } },
        { "calibration 99.9", { { "LE_S2_Calibrate", QStringLiteral("99.9") } }, {} },
        { "calibration 100", { { "LE_S2_Calibrate", QStringLiteral("100") } },
            { T::MinNotBelowMax } },
        { "all kinds at once, in check order",
            { { "LE_S3_Calibrate", QStringLiteral("100") }, { "LE_S1_MinP", QStringLiteral("x") },
                { "LE_S0_Name", QStringLiteral(u"دمای سالن سرد شماره یک") },
                { "LE_BaseParam_Name", x19 + u'n' } },
            { T::DeviceNameTooLong, T::SensorNameTooLong, T::BadNameChars, T::NotANumber,
                T::MinNotBelowMax } },
    };
    SettingsModel base;
    fill(base);
    const QLocale point(QLocale::English);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits its own copy of the filled model, so one reading of the device serves
        // them all and no edit leaks into the next case.
        SettingsModel m = base;
        for (const auto &[name, value] : c.edits)
            ASSERT_TRUE(m.edit(QString::fromLatin1(name), value));
        QStringList messages;
        // The result is true exactly when no message was added. The last case lists its edits in
        // another order than its messages, which shows that the order comes from the checks and
        // not from the edits.
        EXPECT_EQ(CheckValidity(m, &messages, point), c.messages.isEmpty());
        EXPECT_EQ(messages, c.messages);
    }
    // The locale decides what the comma means: in German "9,5" is nine and a half, which is below
    // 10.
    EXPECT_EQ(
        CheckMinMaxArea(QStringLiteral("9,5"), QStringLiteral("10"), QLocale(QLocale::German)),
        MinMaxResult::Ok);
}

// Report files of this year for channels 0 and 1 of device "a".
class LimitsRewrite : public SettingsDocument
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the paths below are built from the root and the
        // save needs the running simulator.
        SettingsDocument::SetUp();
        year = ShamsiNow().wYear;
        ASSERT_TRUE(QDir().mkpath(ReportYearFolder(root, year)));
        // A report name is the device id, the channel number counted from one, an underscore and
        // the sensor name, so channel 0 is a1_Temp1. The names have to match those in the
        // simulator's document, or the save would not find the files.
        f1 = ReportYearFolder(root, year) + QStringLiteral("/a1_Temp1.rep");
        f2 = ReportYearFolder(root, year) + QStringLiteral("/a2_Humidity.rep");
        for (const QString &f : { f1, f2 })
            ASSERT_TRUE(writeTextFile(f, { Header, QStringLiteral("5,1,<<<<,3") }));
        // The raw bytes are kept rather than the lines, so that a rewrite with the same text but
        // other line ends would still be noticed.
        before1 = fileBytes(f1);
        before2 = fileBytes(f2);
    }
    SettingsSaveResult save(SettingsModel &m, const QString &doc)
    {
        SettingsSaveOptions o;
        o.rootDir = root;
        o.locale = QLocale(QLocale::English);
        return SaveSettingsToDevice(connection, m, doc, device, o);
    }
    // The header has 17 fields. Counted from 0, field 7 is the lower limit and field 8 the upper
    // one; -10 and 50 are the values the simulator holds for S0 at the start.
    const QString Header = QStringLiteral("h,1,2,3,4,5,6,-10,50,9,10,11,12,13,14,15,16");
    int year = 0;
    QString f1, f2;
    QByteArray before1, before2;
};

TEST_F(LimitsRewrite, ARefusedSaveLeavesTheReportHeadersByteForByte)
{
    SettingsModel m;
    const QString doc = fill(m);
    ASSERT_TRUE(m.edit(QStringLiteral("LE_S0_Min1"), QStringLiteral("abc")));
    // Filling the model has already exchanged frames, so the counter is cleared here; the zero
    // below then speaks for the save alone.
    sim->resetFrames();
    const SettingsSaveResult r = save(m, doc);
    EXPECT_FALSE(r.checksPassed);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(sim->framesReceived(), 0);
    EXPECT_EQ(fileBytes(f1), before1);
    EXPECT_FALSE(QFile::exists(root + SettingsLogName)); // not a write: no record

    // Checks pass but the device refuses: still no rewrite; the attempt is logged.
    SettingsModel m2;
    // The returned text is dropped and the earlier one is used for the save. That works because
    // the first save sent nothing, so the device's document has not changed in between.
    fill(m2);
    ASSERT_TRUE(m2.edit(QStringLiteral("LE_S0_Min1"), QStringLiteral("-5")));
    // The simulator now answers a set command without applying it. This separates sent from
    // accepted, and the header may follow only an accepted save; otherwise the reports would show
    // limits the device does not have.
    sim->config().refuseSet = true;
    const SettingsSaveResult refused = save(m2, doc);
    EXPECT_TRUE(refused.sent);
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(fileBytes(f1), before1);
    EXPECT_EQ(sim->device().settings()["S0"]["Min1"], -10);
    // One record and not two: the save stopped by the checks left none, and the refused one is
    // kept with accepted false.
    const auto records = ReadSettingsLog(root);
    ASSERT_EQ(records.size(), 1);
    EXPECT_FALSE(records[0].accepted);
}

TEST_F(LimitsRewrite, AGoodSaveRewritesThisYearsHeadersOfTheEditedChannels)
{
    SettingsModel m;
    const QString doc = fill(m);
    ASSERT_TRUE(m.edit(QStringLiteral("LE_S0_Min1"), QStringLiteral("-5")));
    ASSERT_TRUE(m.edit(QStringLiteral("LE_S0_Max1"), QStringLiteral("45.5")));
    // Channel 1 has an edit but no changed limit, so its report file has to stay the same to the
    // byte.
    ASSERT_TRUE(m.edit(QStringLiteral("LE_S1_Calibrate"), QStringLiteral("1"))); // not a limit
    const SettingsSaveResult r = save(m, doc);
    ASSERT_TRUE(r.accepted);
    EXPECT_TRUE(r.limitsOk) << r.limitsError.toStdString();
    // Field 7 goes from -10 to -5 and field 8 from 50 to 45.5. The rewrite also empties the last
    // field, so the line ends in "15," without the 16. The data line below the header is carried
    // over unchanged.
    EXPECT_EQ(readTextFile(f1)->lines,
        (QStringList { QStringLiteral("h,1,2,3,4,5,6,-5,45.5,9,10,11,12,13,14,15,"),
            QStringLiteral("5,1,<<<<,3") }));
    EXPECT_EQ(fileBytes(f2), before2);
}

TEST(ReportLimits, RewritesOnlyEditedChannelsWhoseFileExists)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    ASSERT_TRUE(QDir().mkdir(root + QStringLiteral("3")));
    const QString header = QStringLiteral("h,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    const QString f1 = root + QStringLiteral("3/a1_In.rep");
    const QString f2 = root + QStringLiteral("3/a2_Out.rep");
    ASSERT_TRUE(writeTextFile(f1, { header, QStringLiteral("day") }));
    ASSERT_TRUE(writeTextFile(f2, { header }));
    std::array<LimitEdit, 4> edits;
    // The members are the edited flag, the sensor name, the lower and the upper limit, and the
    // array position is the channel. Entry 1 has new values but no flag and must be ignored; entry
    // 2 is flagged but has no file, which is neither an error nor a reason to create one.
    edits[0] = { true, QStringLiteral("In"), QStringLiteral("-3"), QStringLiteral("9") };
    edits[1] = { false, QStringLiteral("Out"), QStringLiteral("-3"), QStringLiteral("9") };
    edits[2] = { true, QStringLiteral("Missing"), QStringLiteral("1"), QStringLiteral("2") };
    QString error;
    ASSERT_TRUE(CheakAndEditFileMinMax(root, 3, QStringLiteral("a"), edits, &error))
        << error.toStdString();
    EXPECT_EQ(readTextFile(f1)->lines,
        (QStringList {
            QStringLiteral("h,1,2,3,4,5,6,-3,9,9,10,11,12,13,14,15,"), QStringLiteral("day") }));
    EXPECT_EQ(readTextFile(f2)->lines, QStringList { header });
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("3/a3_Missing.rep")));

    // A header with too few fields to hold the limits makes the call fail and leaves the file as
    // it was. The flag of entry 1 has to be set first, because unflagged channels are not touched.
    ASSERT_TRUE(writeTextFile(f2, { QStringLiteral("short,header") }));
    edits[1].edited = true;
    EXPECT_FALSE(CheakAndEditFileMinMax(root, 3, QStringLiteral("a"), edits, &error));
    EXPECT_EQ(readTextFile(f2)->lines, QStringList { QStringLiteral("short,header") });
}

// The Gregorian day that is 1399/5/12.
QDate day1399_5_12()
{
    // The conversion under test exists in one direction only here, so the day is found by trying
    // each date of July and August 2020. The year is compared with 99 because wYear holds two
    // digits. A null date comes back if nothing matches, and the caller asserts against that.
    for (QDate d(2020, 7, 1); d < QDate(2020, 9, 1); d = d.addDays(1)) {
        SYSTEMTIME t;
        DateToShamsi(t, d);
        if (t.wYear == 99 && t.wMonth == 5 && t.wDay == 12) return d;
    }
    return {};
}

TEST_F(SettingsDocument, ClockSetReachesTheDevice)
{
    const QDate day = day1399_5_12();
    ASSERT_TRUE(day.isValid());
    // With the clock fixed, ShamsiNow gives the same value on every run and the command can be
    // compared as a whole. The numbers go out without leading zeros, so 14:05:09 becomes 14,5,9.
    Clock::setFixed(QDateTime(day, QTime(14, 5, 9)));
    const SYSTEMTIME now = ShamsiNow();
    EXPECT_EQ(ClockSetCommand(now),
        QStringLiteral("ASetFullPara(\"TimeDate\":{\"Set\":\"99,5,12,0,14,5,9\"})"));
    EXPECT_EQ(ClockText(now), QStringLiteral("99/5/12_0_14:5:9"));
    const ExchangeResult r = ConfigExchange(connection, ClockSetCommand(now), device);
    EXPECT_TRUE(r.reply.contains(QLatin1String("TimeDate")));
    // The simulator keeps a Gregorian time, so getting the same day back proves that the two-digit
    // Shamsi date sent above was turned back correctly.
    const QDateTime simNow = sim->device().now();
    EXPECT_EQ(simNow.date(), day);
    EXPECT_EQ(simNow.time().hour(), 14);
    EXPECT_EQ(simNow.time().minute(), 5);

    SYSTEMTIME dev;
    // The way back is checked too: the device's reply is read into dev, and ClockLine shows it
    // without seconds.
    ASSERT_TRUE(ReadClockReply(ConfigExchange(connection, ConfigCmd::ClockGet, device).reply, dev));
    EXPECT_EQ(ClockLine(dev), QStringLiteral("99/5/12 14:5"));
    EXPECT_TRUE(ClocksAgree(now, dev));
}

TEST(DeviceClock, AgreementRule)
{
    SYSTEMTIME pc;
    pc.wYear = 3;
    pc.wMonth = 7;
    pc.wDay = 1;
    pc.wHour = 14;
    pc.wMinute = 30;
    struct Case
    {
        int day, hour, minute;
        bool agree;
    };
    // The clocks agree when they differ by less than 90 minutes on the same day. Against 14:30,
    // both 13:01 and 15:59 are 89 minutes away and pass, while 13:00 and 16:00 are exactly 90 and
    // fail. The same time on the next day fails too.
    const Case cases[] = { { 1, 14, 30, true }, { 1, 13, 1, true }, { 1, 13, 0, false },
        { 1, 15, 59, true }, { 1, 16, 0, false }, { 2, 14, 30, false } };
    for (const Case &c : cases) {
        SYSTEMTIME d = pc;
        d.wDay = static_cast<quint16>(c.day);
        d.wHour = static_cast<quint16>(c.hour);
        d.wMinute = static_cast<quint16>(c.minute);
        EXPECT_EQ(ClocksAgree(pc, d), c.agree) << c.day << ' ' << c.hour << ':' << c.minute;
    }
    pc.wHour = 23;
    pc.wMinute = 50;
    SYSTEMTIME d = pc;
    // 23:50 is minute 1430 and 0:10 is minute 10, so the difference is 1420 and not the 20 minutes
    // it would be across midnight.
    d.wHour = 0;
    d.wMinute = 10;
    EXPECT_FALSE(ClocksAgree(pc, d)); // within the day only: 1420 minutes
    SYSTEMTIME untouched;
    EXPECT_FALSE(ReadClockReply(QStringLiteral("Time Out"), untouched));
    EXPECT_FALSE(
        ReadClockReply(QStringLiteral("{\"GetTimeDate\":{\"Year\":\"x\"}}:1,a}"), untouched));
}

TEST_F(SettingsDocument, UssdAnswerIsCollectedByThePoll)
{
    // The closing "#" of a USSD code is sent as "$", while the stars stay. The charge command
    // keeps its "#", so the two builders cannot be swapped.
    EXPECT_EQ(UssdCommand(QStringLiteral("*555*1*2#")),
        QStringLiteral("ASetFullPara(\"USSDResp\":{\"Code\":\"*555*1*2$\"})"));
    EXPECT_EQ(CreditCommand(QStringLiteral("1234#")),
        QStringLiteral("ASetFullPara(\"USSDResp\":{\"Charge\":\"1234#\"})"));
    // The first two reads find no answer and the third does, which sets the number of ticks
    // expected below.
    sim->config().ussdPolls = 2;
    ASSERT_TRUE(
        ConfigExchange(connection, UssdCommand(QStringLiteral("*555*1*2#")), device).answered());

    QStringList sent;
    // The poll gets its exchange as a function and knows nothing of the connection. Recording each
    // command here makes the order of the reads and the reset visible.
    const auto exchange = [&](const QString &command) {
        sent << command;
        return ConfigExchange(connection, command, device).reply;
    };
    AnswerPoll poll;
    poll.restart();
    // A tick while an exchange waits neither sends nor counts.
    const AnswerPoll::Step skipped = poll.tick(true, exchange);
    EXPECT_FALSE(skipped.polled);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(poll.ticks(), 0);

    EXPECT_FALSE(poll.tick(false, exchange).answer);
    EXPECT_FALSE(poll.tick(false, exchange).answer);
    // The tick that finds the answer also sends the reset, so three ticks give four commands, and
    // it tells the caller to stop the timer well before the limit.
    const AnswerPoll::Step got = poll.tick(false, exchange);
    ASSERT_TRUE(got.answer);
    EXPECT_EQ(*got.answer, QStringLiteral(u"اعتبار شما 12500 ریال است"));
    EXPECT_TRUE(got.stopTimer);
    EXPECT_EQ(sent,
        (QStringList {
            ConfigCmd::UssdRead, ConfigCmd::UssdRead, ConfigCmd::UssdRead, ConfigCmd::UssdReset }));

    // Without an answer the tenth tick stops the timer (and still polls).
    AnswerPoll idle;
    // The answer was reset above, so these reads find nothing. stopTimer has to stay false up to
    // the ninth tick; the caller owns the timer and depends on this flag to end the polling.
    for (int i = 1; i <= AnswerPoll::MaxTicks; ++i) {
        const AnswerPoll::Step s = idle.tick(false, exchange);
        EXPECT_TRUE(s.polled);
        EXPECT_EQ(s.stopTimer, i == AnswerPoll::MaxTicks);
    }
}

TEST(UssdAnswer, PositionsOfTheResp)
{
    // The value "X" is the same in this reply and the next; only the tail ":1234,a}" differs. The
    // length rule thus counts the raw reply and not the answer. The waiting reply has a tail but
    // no Resp key, and the "Resp" inside USSDResp must not pass for one.
    EXPECT_EQ(
        UssdAnswer(QStringLiteral("{\"USSDResp\":{\"Resp\":\"X\"}}:1234,a}")), QStringLiteral("X"));
    // 15 characters or fewer after "Resp": not yet an answer.
    EXPECT_FALSE(UssdAnswer(QStringLiteral("{\"USSDResp\":{\"Resp\":\"X\"}}")));
    EXPECT_FALSE(UssdAnswer(QStringLiteral("{\"USSDResp\":{\"Status\":\"Wait\"}}:1234,a}")));
    // The confirmation has to be exactly "yes": no other case, no spaces and no short form is let
    // through.
    for (const char *no : { "Yes", " yes", "yes ", "y", "YES", "" })
        EXPECT_FALSE(EraseConfirmed(QString::fromLatin1(no))) << no;
    EXPECT_TRUE(EraseConfirmed(QStringLiteral("yes")));
}

TEST(ExpertUnlock, PrefixFromDeviceStatusWithADefault)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    EXPECT_EQ(ExpertPrefix(root), DefaultExpertPrefix);
    // The code is the prefix followed by the number without padding: 9 adds one digit, and prefix
    // 12 with 14 gives 1214.
    EXPECT_EQ(ExpertUnlockCode(DefaultExpertPrefix, 9), DefaultExpertPrefix + u'9');
    ASSERT_TRUE(writeTextFile(root + QStringLiteral("devicestatus.txt"),
        { QStringLiteral("expertprefix = 12"), QStringLiteral("device  =A,COM1,S,,,,a,T,w,") }));
    // The file appeared after the first call and its value is already used, so the prefix is read
    // anew and not remembered.
    EXPECT_EQ(ExpertPrefix(root), QStringLiteral("12"));
    EXPECT_EQ(ExpertUnlockCode(ExpertPrefix(root), 14), QStringLiteral("1214"));
    ASSERT_TRUE(writeTextFile(
        root + QStringLiteral("devicestatus.txt"), { QStringLiteral("expertprefix = 1x2") }));
    EXPECT_EQ(ExpertPrefix(root), DefaultExpertPrefix); // not two digits: the default
}

} // namespace
