// SettingsLog.txt: one record per write, secrets masked, only appended.
#include "tests/config/ConfigFixture.h"

#include "config/SettingsLog.h"
#include "config/SettingsSave.h"
#include "link/DeviceJson.h"
#include "monitor/Monitor.h"
#include "tests/BuildTree.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <nlohmann/json.hpp>

#include <tuple>

namespace {

// Checks the settings log from both ends. Real saves through the simulator and a writer process
// killed in mid-work show what reaches the file; after that the readers are fed odd lines and
// compared with a plain JSON parse that serves as the reference. The streamed tables of the
// settings log and the clock log are then held to the versions built in memory from the same
// lines, for several devices and date spans. A change in how one reader treats a line therefore
// has to be matched in its counterpart.
class SettingsLogTest : public ConfigFixture
{
};

TEST_F(SettingsLogTest, RecordsAreAppendedAcrossSavesWithSecretsMasked)
{
    SettingsSaveOptions o;
    o.rootDir = root;
    o.locale = QLocale(QLocale::English);
    // The limit starts at 50 in the simulator, so the saves change it from 50 to 45 and from 45 to
    // 40. The document is read again in each round; with the first text the second record would
    // show the wrong value before the change.
    for (const char *max : { "45", "40" }) {
        SettingsModel m;
        const QString doc = readDocument();
        ASSERT_TRUE(ParseJson(doc, QString(), m).ok);
        ASSERT_TRUE(m.edit(QStringLiteral("LE_S0_Max1"), QString::fromLatin1(max)));
        // The second round sets the password the first one already saved. It still counts as a
        // change, which is why the table below has two rows for each record.
        ASSERT_TRUE(m.edit(QStringLiteral("LE_Station_Password"), QStringLiteral("newpass99")));
        const SettingsSaveResult r = SaveSettingsToDevice(connection, m, doc, device, o);
        ASSERT_TRUE(r.accepted);
        ASSERT_TRUE(r.logged) << r.logError.toStdString();
    }
    // A dry run is not a write.
    SettingsModel m;
    const QString doc = readDocument();
    ASSERT_TRUE(ParseJson(doc, QString(), m).ok);
    ASSERT_TRUE(m.edit(QStringLiteral("LE_S0_Max1"), QStringLiteral("30")));
    // The other options stay as they were, so the dry run alone explains why nothing is logged.
    o.dryRun = true;
    EXPECT_FALSE(SaveSettingsToDevice(connection, m, doc, device, o).logged);

    // The raw bytes are searched, since a reader could hide a leak. There is one line end per
    // record and none from the dry run. Both the new password and the one the device held before
    // must be absent, because a record stores the value before as well as after.
    const QByteArray bytes = fileBytes(root + SettingsLogName);
    EXPECT_EQ(bytes.count("\r\n"), 2);
    EXPECT_FALSE(bytes.contains("newpass99"));
    EXPECT_FALSE(bytes.contains("secret12"));
    const auto records = ReadSettingsLog(root);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].deviceId, QStringLiteral("a"));
    EXPECT_EQ(records[0].deviceName, QStringLiteral("QVX Sim"));
    EXPECT_EQ(records[0].address, device.IP);
    EXPECT_FALSE(records[0].user.isEmpty());
    EXPECT_TRUE(records[0].when.isValid());
    EXPECT_FALSE(records[0].shamsi.isEmpty());
    EXPECT_TRUE(records[1].accepted);
    // Changes are listed in document order, so the S0 limit comes before the Station password.
    ASSERT_EQ(records[0].changes.size(), 2);
    EXPECT_EQ(records[0].changes[0].key, QStringLiteral("Max1"));
    EXPECT_EQ(records[0].changes[0].before, QStringLiteral("50"));
    EXPECT_EQ(records[0].changes[0].after, QStringLiteral("45"));
    // The value before in the second record is the value after in the first, which ties the
    // records into one history.
    EXPECT_EQ(records[1].changes[0].before, QStringLiteral("45"));
    EXPECT_EQ(records[0].changes[1].before, MaskedSecret);
    EXPECT_EQ(records[0].changes[1].after, MaskedSecret);

    const QString table = SettingsLogTable(records, QStringLiteral("a"));
    EXPECT_EQ(table.count(u'\n'), 1 + 4); // header + two changes per record
    EXPECT_TRUE(table.contains(QLatin1String("S0.Max1")));
    // A device without records still gets the header line, so the count is 1 and not 0.
    EXPECT_EQ(SettingsLogTable(records, QStringLiteral("b")).count(u'\n'), 1);
}

TEST(SettingsLogKill, AKilledWriterNeverTearsAnEarlierRecord)
{
    QTemporaryDir dir;
    QProcess writer;
    // The writer has to be a process of its own, so that it can be killed without ending the test.
    // It appends without pause until then.
    writer.start(BuildFile(u"tests/config/settings_log_writer"), { dir.path() });
    ASSERT_TRUE(writer.waitForStarted(5000));
    const QString path = dir.path() + QStringLiteral("/SettingsLog.txt");
    QElapsedTimer t;
    t.start();
    // The loop ends at 200 lines or after 20 seconds, whichever comes first. A slow machine is
    // caught by the assertion on the line count below, not here.
    while (fileBytes(path).count('\n') < 200 && t.elapsed() < 20000)
        QThread::msleep(5);
    // The writer gets no chance to flush or close anything, so whatever is in the file was put
    // there by completed writes.
    writer.kill(); // SIGKILL, somewhere in the middle of the writing
    ASSERT_TRUE(writer.waitForFinished(5000));
    // The file is read again only after the process has ended; the count from the loop is out of
    // date by now.
    const QByteArray bytes = fileBytes(path);
    ASSERT_GE(bytes.count('\n'), 200);
    EXPECT_TRUE(bytes.endsWith("\r\n")) << "a record is written whole or not at all";
    // Starting from -1 shows that the reader really sets the count, since 0 could otherwise be a
    // leftover. Together with the record count below it means that each line end closes one
    // readable record.
    int skipped = -1;
    const auto records = ReadSettingsLog(dir.path() + u'/', &skipped);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(records.size(), bytes.count('\n'));
}

} // namespace

TEST(MaskSecretsInText, PasswordValuesAreMaskedAndNothingElse)
{
    // The key decides, not the value: Password, password and ChangePass are masked, while "bypass
    // road" and the value "pass" stay. In "a\"b" the escaped quote does not end the value;
    // stopping there would leave part of the password visible. An empty password is masked too, so
    // the log does not tell that none was set. Spaces around the colon are kept.
    const std::pair<const char *, const char *> cases[] = {
        { R"(A{"Station":{"Name":"lab","Password":"secret12"}}:42#)",
            R"(A{"Station":{"Name":"lab","Password":"***"}}:42#)" },
        { R"({"AP":{"password" : "a\"b"},"GSM":{"ChangePass":"0000","Number":"0912"}})",
            R"({"AP":{"password" : "***"},"GSM":{"ChangePass":"***","Number":"0912"}})" },
        { R"({"Name":"bypass road","Note":"pass"})", R"({"Name":"bypass road","Note":"pass"})" },
        { "SenPara(0,1,QVX202,a,1,T,)", "SenPara(0,1,QVX202,a,1,T,)" },
        { R"({"Password":""})", R"({"Password":"***"})" },
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(MaskSecretsInText(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

namespace {

// The record nlohmann's document parse gives for a line: what the log's
// readers (the plain reader, the SAX events and the byte table) are held to.
std::optional<SettingsLogRecord> documentRecord(const QString &line)
{
    const std::string bytes = line.trimmed().toStdString();
    const JsonExtent e = FindJsonObject(bytes);
    // The object has to reach the last byte of the trimmed line. This turns down a good record
    // followed by " xyz" or by a second record, which a search for the first object alone would
    // accept.
    if (e.problem != JsonExtent::Problem::None || e.end != bytes.size()) return std::nullopt;
    // The false argument makes the parser return a discarded value instead of throwing on bad
    // input, and the next line tests for it.
    const auto j = nlohmann::ordered_json::parse(bytes, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    // A missing member and one of another type both read as an empty string. When a key is
    // repeated the parser keeps the last value, so "id":"a","id":"b" gives b, and "id":"b","id":5
    // gives an empty id.
    const auto text = [](const nlohmann::ordered_json &o, const char *key) {
        const auto it = o.find(key);
        return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                : QString();
    };
    SettingsLogRecord r;
    r.when = ParseLogTime(text(j, "time"));
    r.shamsi = text(j, "shamsi");
    r.user = text(j, "user");
    r.deviceId = text(j, "id");
    r.deviceName = text(j, "name");
    r.address = text(j, "address");
    r.accepted = text(j, "answer") == QLatin1String("accepted");
    // A line whose changes are missing or not an array is still a record, only without changes.
    // Inside the array, numbers, strings and nested arrays are passed over in the same way.
    if (const auto it = j.find("changes"); it != j.end() && it->is_array()) {
        for (const auto &c : *it) {
            if (!c.is_object()) continue;
            const QString key = text(c, "key");
            // The key is split at its first dot: "S0.Min1" gives S0 and Min1. For "nodot" the
            // position is -1, and left(-1) returns the whole text as the section. The key needs
            // its own test, because mid(-1 + 1) would return the whole text once more.
            const qsizetype dot = key.indexOf(u'.');
            r.changes.append({ key.left(dot), dot < 0 ? QString() : key.mid(dot + 1),
                text(c, "before"), text(c, "after") });
        }
    }
    return r;
}

QString describe(const std::optional<SettingsLogRecord> &r)
{
    // A rejected line gets a text of its own, so two readers that both refuse a line compare as
    // equal and a failure can be read in the output.
    if (!r) return QStringLiteral("(no record)");
    QStringList parts { r->when.toString(Qt::ISODateWithMs), r->shamsi, r->user, r->deviceId,
        r->deviceName, r->address, r->accepted ? QStringLiteral("yes") : QStringLiteral("no") };
    for (const SettingChange &c : r->changes)
        parts << c.section << c.key << c.before << c.after;
    return parts.join(u'|');
}

// Lines the program writes and lines it never would: escapes, non-ASCII
// text, duplicated and missing members, odd numbers and nesting, invalid
// UTF-8, white space inside and around, times of every form.
QList<QByteArray> oddSettingsLines()
{
    const QByteArray g = R"({"time":"2024-03-02T10:20:30.000","shamsi":"1402/12/12 10:20:30",)"
                         R"("user":"ali","id":"b","name":"Hall","address":"127.0.0.5","changes":)"
                         R"([{"key":"S0.Min1","before":"1","after":"2"}],"answer":"accepted"})";
    // Works on a copy of the good line and swaps one piece of it. The piece has to be spelled
    // exactly as in g, since replace() changes nothing when it finds no match and the case would
    // then silently test the plain line.
    const auto with
        = [&g](const char *from, const QByteArray &to) { return QByteArray(g).replace(from, to); };
    const QByteArray changes = R"([{"key":"S0.Min1","before":"1","after":"2"}])";
    // The lines are bytes and not QString because several are invalid UTF-8. Where {"id":"z"} sits
    // inside nested arrays, the record's id must remain b: only members of the outermost object
    // count. The differing depths try the readers on shallow and deep nesting.
    QList<QByteArray> lines { g, "", " \t", "\v" + g + "\f", "\xC2\xA0" + g, "\xE3\x80\x80",
        with("Hall",
            "H\xFF"
            "all"),
        with("ali", R"(\u0041\n\t\"\\ \/ \b\f\r q)"), with("Hall", R"(\"\\\/\b\f\n\r\t)"),
        with("ali", R"(a\u0000b)"), with("Hall", R"(\ud83d\ude00 e)"), with("Hall", R"(\ud800)"),
        with("Hall", "\xD8\xB3\xD8\xA7\xD9\x84\xD9\x86 \xF0\x9F\x98\x80"),
        with("Hall", "\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBE\xEF\xBB\xBF\x7F"),
        with("Hall", "\xED\xA0\x80"), with("Hall", "\xC0\xAF"), with("Hall", "a\tb"), "{}",
        R"({"time":"x"})", with(changes, "5"), with(changes, "[]"),
        with(changes,
            R"([1,"x",{"key":"nodot","before":3},{"key":"S1.","after":"y"},{"key":".K"},[],{"key":"A.B","key":"C.D","after":null}])"),
        with(changes, R"([{"key":"A.B"}],"changes":[{"key":"C.D"}])"),
        with(changes, R"([{"key":"A.B"}],"changes":{"key":"C.D"})"),
        with(R"("id":"b")", R"("id":"a","id":"b")"), with(R"("id":"b")", R"("id":"b","id":5)"),
        with(R"("id":"b")", R"("\u0069d":"b")"), with(R"("id":"b")", R"("id":"\u0062")"),
        "{\"a\":" + QByteArray(70, '[') + QByteArray(70, ']') + "," + g.mid(1),
        "{\"a\":" + QByteArray(9, '[') + "{\"id\":\"z\"}" + QByteArray(9, ']') + "," + g.mid(1),
        "{\"a\":" + QByteArray(7, '[') + "{\"id\":\"z\"}" + QByteArray(7, ']') + "," + g.mid(1),
        g + " xyz", g + g, "[" + g + "]", g.chopped(1), g.chopped(1) + ",}",
        with(R"("answer":"accepted")",
            R"("n":[-0,0.5,-12.25,123456789012345678,1e5,-1E-2,1.5e400,01,1.,-,tru,nulll])"),
        with(R"("answer":"accepted")",
            R"("n":[-0,0.5,-12.25,12345678901234567,true,false,null,{}],"answer":"accepted")"),
        with(R"("answer":"accepted")", R"("n":123456789012345678901234567890)"),
        with(R"("answer":"accepted")", R"("n":1)" + QByteArray(400, '0')),
        with(R"("answer":"accepted")", R"("answer" : "accepted" , "x" : [ 1 , { } ] )"),
        with(R"("id":"b",)", "\"id\":\"b\",\r\n\t "), with(R"("id":"b")", R"("id":"b",)"),
        with(".000", "+03:30"), with(".000", "Z"), with("-03-02", "-13-02"), with("T10", " 10"),
        with("T10:20:30.000", "T24:00:00"), with("2024-03-02", "0999-01-01"), with(".000", ""),
        with(".000", ".25"), with("2024", "+024"),
        with("2024-03-02T10:20:30.000", "2024-03-31T02:30:00"),
        with(R"("ali")", "5").replace(R"("accepted")", "true"),
        with(R"("user":"ali")", R"("user":"  \u00a0x")"),
        with(R"("after":"2")", R"("after":"x\u3000")"),
        with(R"("after":"2")", R"("after":"x \u000b")"), with("Hall", QByteArray(100, 'N')),
        "\x1C" + g, g + QByteArray(1, '\0'), with("ali", "a\xC2\x85"),
        with("2024-03-02", "2024-03-03"), with("2024-03-02", "2024-03-01"),
        with(R"("id":"b")", "\"id\":\"\xFF\""), with(R"("id":"b")", R"("id":"\uFFFD")"),
        with("ali", "%1 %2") };
    // The same members with no time or shamsi: the row then starts with a value's own spaces.
    lines << R"({"user":"\u00a0 lead","id":"b","answer":"x"})";
    // The good line has to stay first in the list, because the table test cuts its torn last line
    // from front().
    return lines;
}

TEST(SettingsLogReaders, EveryLineReadAsTheDocumentParseReadsIt)
{
    for (const QByteArray &line : oddSettingsLines()) {
        // Decoding turns invalid bytes into U+FFFD before either parser sees them, so both work on
        // the same text.
        const QString text = QString::fromUtf8(line);
        EXPECT_EQ(describe(ParseSettingsLogLine(text)), describe(documentRecord(text)))
            << line.toStdString();
    }

    // Through the file: the byte reader of the log's lines, blank lines passed over.
    QTemporaryDir dir;
    QFile f(dir.filePath(SettingsLogName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file opens with a UTF-8 byte order mark, so that the reader also meets one in front of a
    // record.
    f.write("\xEF\xBB\xBF");
    for (const QByteArray &line : oddSettingsLines())
        f.write(line + "\r\n");
    f.close();
    // The file's lines as text (one of the lines above holds a line end).
    QStringList expected;
    int bad = 0;
    // The expected records come from the file's physical lines and not from the list: the entry
    // with a line break between two members is cut into two lines here, and neither half is a
    // record.
    LogLineReader lines(f.fileName());
    ASSERT_TRUE(lines.open());
    QString text;
    while (lines.next(text)) {
        // Blank lines count neither as records nor as skipped, so they have to be left out before
        // the tally.
        if (text.trimmed().isEmpty()) continue;
        const auto r = documentRecord(text);
        // The void casts give both branches the same type, which the conditional operator needs.
        r ? void(expected << describe(r)) : void(++bad);
    }
    int skipped = -1;
    QStringList read;
    for (const SettingsLogRecord &r : ReadSettingsLog(dir.path() + u'/', &skipped))
        read << describe(r);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(skipped, bad);
}

TEST(SettingsLogReaders, StreamedTableAsTheTableOfRecords)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(SettingsLogName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const QByteArray &line : oddSettingsLines())
        f.write(line + "\r\n");
    // One byte over the reader's limit, to see that both ways of reading treat an overlong line
    // alike. The line after it loses its last five bytes and has no line end, like a write that
    // was cut short.
    f.write(QByteArray(LogLineReader::MaxLine + 1, 'x') + "\r\n");
    f.write(oddSettingsLines().front().chopped(5)); // torn last line
    f.close();
    const QString root = dir.path() + u'/';
    int skipped = -1;
    const QList<SettingsLogRecord> records = ReadSettingsLog(root, &skipped);
    const QString day = QStringLiteral("1402/12/12");
    // The day 1402/12/12 is 2024-03-02, the date of the good line, and some lines are dated one
    // day earlier or later. The device U+FFFD matches ids that came from an invalid byte, and z
    // occurs only in nested objects, so it should select no row.
    for (const auto &[device, from, to] : { std::tuple { QString(), QString(), QString() },
             { QStringLiteral("b"), QString(), QString() }, { QStringLiteral("b"), day, day },
             { QString(), day, QStringLiteral("1402/12/13") },
             { QStringLiteral("\uFFFD"), QString(), QString() },
             { QStringLiteral("z"), QString(), QString() } }) {
        const auto span = ShamsiSpan::parse(from, to);
        ASSERT_TRUE(span);
        // The records are filtered by date here and by device inside SettingsLogTable, while the
        // streaming function does both itself. Its output has to be the same.
        QList<SettingsLogRecord> inSpan;
        for (const SettingsLogRecord &r : records)
            if (span->contains(r.when.date())) inSpan << r;
        QByteArray streamed;
        int streamedSkipped = -1;
        // The table arrives in blocks that are joined here, so the place where a block ends must
        // not show in the result.
        ASSERT_TRUE(WriteSettingsLogTable(
            root, device, *span, [&](QByteArrayView block) { streamed.append(block); },
            &streamedSkipped));
        EXPECT_EQ(QString::fromUtf8(streamed), SettingsLogTable(inSpan, device))
            << device.toStdString() << " " << from.toStdString();
        // The count covers the whole file whatever the device and the span, so it is equal to the
        // plain reader's count in each case.
        EXPECT_EQ(streamedSkipped, skipped);
    }
}

// The clock log's report streamed from its bytes, as the report of its
// lines read as text; 70 devices, so that a second batch is spooled.
TEST(ClockLogReaders, StreamedReportAsTheReportOfLines)
{
    // A line holds the PC time, the device id, the device's clock text and a number. The entries
    // vary the spaces, the signs, the number of fields, the time forms and the encoding.
    // 2147483648 is one more than a 32-bit int can hold, and -2147483648 is the lowest value that
    // fits.
    QList<QByteArray> lines { "2024-03-05T00:00:00,a,3/1/1 0:0,5", "",
        " 2024-03-05T00:05:00,a,3/1/1 0:5,7\t", "2024-03-05T00:05:00,a,3/1/1 0:5",
        "2024-03-05T00:05:00,a,3/1/1,0:5,7", "2024-03-05T00:05:00,,x,7",
        "2024-03-05T00:06:00, a ,3/1/1 0:5,7", "2024-03-05T00:07:00,a,x,+5",
        "2024-03-05T00:07:00,a,x, 5", "2024-03-05T00:07:00,a,x,-3", "2024-03-05T00:07:00,a,x,007",
        "2024-03-05T00:07:00,a,x,99999999999", "2024-03-05T00:07:00,a,x,5x",
        "2024-03-05T00:07:00,a,x,", "2024-03-05T00:07:00,a,x,2147483648",
        "2024-03-05T00:07:00,a,x,-2147483648", "2024-03-05T00:08:00+03:30,a,x,1",
        "2024-03-05T00:08:00Z,a,x,1", "2024-03-05T00:08:00.123,a,x,1", "2024-03-05 00:08:00,a,x,1",
        "2024-13-05T00:08:00,a,x,1", "2024-03-05T24:00:00,a,x,1", "0999-03-05T00:08:00,a,x,1",
        "2024-03-05T00:09:00,\xD8\xA7\xD9\x84\xD9\x81,\xDB\xB3/1/1,1",
        "2024-03-05T00:09:00,\xFF,x,1", "2024-03-05T00:09:00,a,12345678901234567890,1",
        "2024-03-05T00:09:00,a,x,90", "\v2024-03-05T00:09:00,a,x,1\f",
        "\xC2\xA0"
        "2024-03-05T00:09:00,a,x,1\xC2\xA0",
        "2024-03-05T00:09:00,a,x\ry,1", "2024-03-05T00:09:00,%1,x,1",
        "2024-03-05T00:09:00,a,x,\xD9\xA1",
        "\x1C"
        "2024-03-05T00:09:00,a,x,1",
        "2024-03-06T00:09:00,a,x,1", "2024-03-04T23:59:59,a,x,1",
        "2024-03-05T00:09:00,a,x,\t-4\t" };
    // Adds 140 lines, two days for each device. For i = 61 and day 6 the minute is 61 % 60,
    // written as 01, and the number is 366 % 130 = 106, so the values differ between devices and
    // days.
    for (int i = 0; i < 70; ++i)
        for (int day = 5; day <= 6; ++day)
            lines << QStringLiteral("2024-03-0%1T01:%2:00,d%3,3/1/1 1:0,%4")
                         .arg(day)
                         .arg(i % 60, 2, 10, QChar(u'0'))
                         .arg(i)
                         .arg(i * day % 130)
                         .toUtf8();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ClockLog.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const QByteArray &line : lines)
        f.write(line + "\r\n");
    f.close();
    // This is 2024-03-05 in the Shamsi calendar, so the one-day span leaves out the lines of the
    // 4th and the 6th.
    const QString day = QStringLiteral("1402/12/15");
    for (const auto &[device, from, to] :
        { std::tuple { QString(), QString(), QString() },
            { QStringLiteral("a"), QString(), QString() }, { QStringLiteral("a"), day, day },
            { QString(), day, day }, { QStringLiteral("\u0627\u0644\u0641"), QString(), QString() },
            { QStringLiteral("\uFFFD"), QString(), QString() } }) {
        const auto span = ShamsiSpan::parse(from, to);
        ASSERT_TRUE(span);
        QStringList inSpan;
        for (const QByteArray &line : lines) {
            // Lines that do not parse have no date to test and are dropped here, so the report of
            // lines is built from valid lines inside the span.
            const auto r = ParseClockLogLine(QString::fromUtf8(line));
            if (r && span->contains(r->pcTime.date())) inSpan << QString::fromUtf8(line);
        }
        const QStringList expected = ClockDriftReport(inSpan, device);
        QByteArray streamed;
        ClockDriftCounts counts;
        ASSERT_TRUE(WriteClockDriftReport(
            path, device, *span, [&](QByteArrayView block) { streamed.append(block); }, &counts));
        // Each report line ends with a line feed, the last one too. An empty report has to stream
        // nothing at all; joining without the test for empty would expect a single line feed.
        EXPECT_EQ(QString::fromUtf8(streamed),
            expected.isEmpty() ? QString() : expected.join(u'\n') + u'\n')
            << device.toStdString() << " " << from.toStdString();
    }
}

} // namespace
