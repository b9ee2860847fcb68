// SettingsLog.txt: one record per write, secrets masked, only appended.
#include "tests/config/ConfigFixture.h"

#include "config/SettingsLog.h"
#include "config/SettingsSave.h"
#include "tests/BuildTree.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace {

class SettingsLogTest : public ConfigFixture
{
};

TEST_F(SettingsLogTest, RecordsAreAppendedAcrossSavesWithSecretsMasked)
{
    SettingsSaveOptions o;
    o.rootDir = root;
    o.locale = QLocale(QLocale::English);
    for (const char *max : { "45", "40" }) {
        SettingsModel m;
        const QString doc = readDocument();
        ASSERT_TRUE(ParseJson(doc, QString(), m).ok);
        ASSERT_TRUE(m.edit(QStringLiteral("LE_S0_Max1"), QString::fromLatin1(max)));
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
    o.dryRun = true;
    EXPECT_FALSE(SaveSettingsToDevice(connection, m, doc, device, o).logged);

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
    ASSERT_EQ(records[0].changes.size(), 2);
    EXPECT_EQ(records[0].changes[0].key, QStringLiteral("Max1"));
    EXPECT_EQ(records[0].changes[0].before, QStringLiteral("50"));
    EXPECT_EQ(records[0].changes[0].after, QStringLiteral("45"));
    EXPECT_EQ(records[1].changes[0].before, QStringLiteral("45"));
    EXPECT_EQ(records[0].changes[1].before, MaskedSecret);
    EXPECT_EQ(records[0].changes[1].after, MaskedSecret);

    const QString table = SettingsLogTable(records, QStringLiteral("a"));
    EXPECT_EQ(table.count(u'\n'), 1 + 4); // header + two changes per record
    EXPECT_TRUE(table.contains(QLatin1String("S0.Max1")));
    EXPECT_EQ(SettingsLogTable(records, QStringLiteral("b")).count(u'\n'), 1);
}

TEST(SettingsLogKill, AKilledWriterNeverTearsAnEarlierRecord)
{
    QTemporaryDir dir;
    QProcess writer;
    writer.start(BuildFile(u"tests/config/settings_log_writer"), { dir.path() });
    ASSERT_TRUE(writer.waitForStarted(5000));
    const QString path = dir.path() + QStringLiteral("/SettingsLog.txt");
    QElapsedTimer t;
    t.start();
    while (fileBytes(path).count('\n') < 200 && t.elapsed() < 20000)
        QThread::msleep(5);
    writer.kill(); // SIGKILL, somewhere in the middle of the writing
    ASSERT_TRUE(writer.waitForFinished(5000));
    const QByteArray bytes = fileBytes(path);
    ASSERT_GE(bytes.count('\n'), 200);
    EXPECT_TRUE(bytes.endsWith("\r\n")) << "a record is written whole or not at all";
    int skipped = -1;
    const auto records = ReadSettingsLog(dir.path() + u'/', &skipped);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(records.size(), bytes.count('\n'));
}

} // namespace

TEST(MaskSecretsInText, PasswordValuesAreMaskedAndNothingElse)
{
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
