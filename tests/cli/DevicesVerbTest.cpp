// qvx devices, end to end: the real command on a prepared program folder.
#include "tests/BuildTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Runs the real qvx program as a child process on a temporary folder and checks its exit status,
// standard output and standard error. A test first copies fixture files into the folder under the
// names the command looks for, then launches the command and gets a QvxRun back. Successful runs
// are parsed as JSON and compared value by value; failing runs are checked by status and message
// text.
struct QvxRun
{
    // Stays -1 when the program fails to start, times out or crashes, so it can't pass for the 0,
    // 1 or 2 the tests expect.
    int status = -1;
    QByteArray out, err;
};

QvxRun qvx(const QStringList &args, const QString &home = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Drop any value inherited from the caller's shell, so the folder comes only from home or from
    // --root in args.
    env.remove(QStringLiteral("QVX202_HOME"));
    if (!home.isEmpty()) env.insert(QStringLiteral("QVX202_HOME"), home);
    p.setProcessEnvironment(env);
    p.start(QvxProgram(), args);
    QvxRun r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        // kill() doesn't wait for the process to end, so give it up to 5 seconds before p is
        // destroyed.
        p.waitForFinished(5000);
        return r;
    }
    // exitCode() means something only after a normal exit.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

class QvxDevices : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void install(const char *fixture, const char *as)
    {
        // QFile::copy never overwrites, so a second install under the same name in one test fails.
        ASSERT_TRUE(QFile::copy(QStringLiteral(QVX_CORE_DATA "/") + QString::fromLatin1(fixture),
            dir.filePath(QString::fromLatin1(as))));
    }
    QTemporaryDir dir;
};

TEST_F(QvxDevices, JsonHasTheLoadedTableAndSettings)
{
    install("example.txt", "DeviceStatus.txt");
    install("last_refresh_quirks.txt", "Last_refresh.txt");
    const QvxRun r = qvx({ QStringLiteral("devices"), QStringLiteral("--root"), dir.path(),
        QStringLiteral("--json") });
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // ordered_json keeps the keys as printed; plain json would sort them and hide a change of
    // order from the check below.
    const auto j = nlohmann::ordered_json::parse(r.out.toStdString());
    std::vector<std::string> keys;
    for (const auto &item : j.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string> { "LastDevIndex", "Devices", "ProgSet" }));
    EXPECT_EQ(j["LastDevIndex"], 1);
    ASSERT_EQ(j["Devices"].size(), 2u);
    const auto &a = j["Devices"][0];
    EXPECT_EQ(a["Name"], "Store");
    EXPECT_EQ(a["IP"], "COM3");
    EXPECT_EQ(a["ID"], "a");
    EXPECT_EQ(a["SenType"], "T");
    EXPECT_EQ(a["Connection"], "wireless");
    ASSERT_EQ(a["Sensor"].size(), 4u);
    EXPECT_EQ(a["Sensor"][0]["Last_ref"],
        (nlohmann::ordered_json {
            { "wYear", 3 }, { "wMonth", 7 }, { "wDay", 2 }, { "wHour", 11 }, { "wMinute", 30 } }));
    // An unnamed sensor still keeps its place: index 2 has SenNumber 2.
    EXPECT_EQ(a["Sensor"][2]["Name"], "");
    EXPECT_EQ(a["Sensor"][2]["SenNumber"], 2);
    EXPECT_EQ(a["Sensor"][2]["LastRef"], true);
    EXPECT_EQ(j["Devices"][1]["Sensor"][1]["ChartIndex"], 3);
    EXPECT_EQ(j["Devices"][1]["Sensor"][1]["Last_ref"]["wMinute"], 59);

    const auto &p = j["ProgSet"];
    EXPECT_EQ(p["refresh"], 20);
    EXPECT_EQ(p["Online"], 0);
    EXPECT_EQ(p["TimeOut1"], 500);
    EXPECT_EQ(p["TimeOut2"], 300);
    EXPECT_EQ(p["TimeOut3"], 1000);
    EXPECT_EQ(p["tryCnt"], 3);
    EXPECT_EQ(p["Comment"], nlohmann::ordered_json::array({ "Cold store 2" }));
    for (const char *key :
        { "picFileName", "textfilename", "ver", "TIMECHEAK", "Header", "ShowYear" })
        EXPECT_TRUE(p.contains(key)) << key;
}

TEST_F(QvxDevices, PersianNamesFromACp1256FileComeOutAsUtf8)
{
    // The lower-case name means that, on a case-sensitive file system, this passes only if the
    // lookup ignores case.
    install("cp1256_no_bom.txt", "devicestatus.txt");
    // No --root: QVX202_HOME names the folder.
    const QvxRun r = qvx({ QStringLiteral("devices"), QStringLiteral("--json") }, dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const auto j = nlohmann::ordered_json::parse(r.out.toStdString());
    EXPECT_EQ(j["Devices"][0]["Name"], "انبار");
    EXPECT_EQ(j["ProgSet"]["Comment"][0], "سردخانه");
}

TEST_F(QvxDevices, LoadErrorsAndUsage)
{
    install("bad_number.txt", "DeviceStatus.txt");
    QvxRun r = qvx({ QStringLiteral("devices"), QStringLiteral("--root"), dir.path() });
    // Status 1 is a load failure; status 2, below, is a bad command line.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains("DeviceStatus.txt, line 3: 'twenty'")) << r.err.toStdString();

    r = qvx({ QStringLiteral("devices"), QStringLiteral("--bogus") });
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("usage: qvx devices")) << r.err.toStdString();
    r = qvx({ QStringLiteral("devices"), QStringLiteral("--root") });
    EXPECT_EQ(r.status, 2);

    // A folder without a device list: no made-up empty row, a message instead.
    QTemporaryDir empty;
    // A second folder is needed because dir already holds the bad DeviceStatus.txt.
    r = qvx({ QStringLiteral("devices"), QStringLiteral("--root"), empty.path() });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("has no DeviceStatus.txt")) << r.err.toStdString();
}

} // namespace
