/*
 * Checks what happens to the program state and the device connection when the program starts.
 * InitProgramState reads the settings files installed in a temporary folder, fills the shared
 * state and passes the timeouts on to the connection. The tests run it again over a changed state
 * and call it while a download run holds the connection. dumpState turns the state into strings,
 * so two starts can be compared as a whole. The remaining tests cover how the program's root
 * folder is chosen and written.
 */
#include "startup/Startup.h"
#include "core/CoreTexts.h"
#include "link/DeviceConnection.h"
#include "startup/StartupTexts.h"
#include "tests/TestProgramState.h"
#include "tests/core/CoreFixture.h"

#include <QFileInfo>

namespace {

// Writes all eight SYSTEMTIME fields, milliseconds and weekday included, so that a leftover in a
// rarely shown field still makes two dumps differ.
QString dumpTime(const SYSTEMTIME &t)
{
    return QStringLiteral("%1/%2/%3 %4:%5:%6.%7 d%8")
        .arg(t.wYear)
        .arg(t.wMonth)
        .arg(t.wDay)
        .arg(t.wHour)
        .arg(t.wMinute)
        .arg(t.wSecond)
        .arg(t.wMilliseconds)
        .arg(t.wDayOfWeek);
}

// Every field of the program state that start-up writes.
QStringList dumpState(const ProgramState &state)
{
    // The order of the items is fixed, devices with their sensors first, so equal states give
    // equal lists. A field missing here is not compared; CntSent is one, and its test checks it
    // separately.
    QStringList out;
    for (const Device_Rec &d : state.Devices) {
        out << QStringList { d.Name, d.ID, d.IP, d.SenType, d.Connection }.join(u'|');
        for (const Sensor_Rec &s : d.Sensor) {
            out << QStringList { s.Name, s.ID, dumpTime(s.Last_ref), dumpTime(s.Now_ref),
                QString::number(s.Visit), QString::number(s.SenNumber), QString::number(s.LastRef),
                QString::number(s.ChartIndex) }
                       .join(u'|');
        }
    }
    const program_rec &p = state.ProgSet;
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
               .arg(state.LastDevIndex)
               .arg(p.refresh)
               .arg(p.Online)
               .arg(p.TotalDev)
               .arg(p.TimeOut1)
               .arg(p.TimeOut2)
               .arg(p.TimeOut3)
               .arg(p.tryCnt)
               .arg(p.TIMECHEAK);
    // Free text goes in as separate items: in the arg() chain above, a "%1" inside a text would be
    // taken for a placeholder.
    out << p.ver << p.picFileName << p.textfilename << p.Comment.join(u'\n') << p.RootDir
        << p.Header;
    // StopReading is not reached through the state parameter, so the dump shows its current value
    // whichever state is passed.
    out << QString::number(state.ChartInfo.Avr_Hour) << QString::number(state.YearChanged)
        << QString::number(StopReading);
    return out;
}

class StartupTest : public CoreFixture // the fixture owns a TestProgramState
{
protected:
    DeviceConnection connection;
};

TEST_F(StartupTest, FormCreateTwiceGivesTheStateOfAFreshStart)
{
    install(QStringLiteral("example.txt"));
    install(QStringLiteral("last_refresh_quirks.txt"), QStringLiteral("Last_refresh.txt"));
    // The first start on an untouched fixture gives the reference dump.
    ASSERT_TRUE(InitProgramState(state, connection, dir.path()).ok());
    EXPECT_EQ(ProgSet.RootDir, dir.path() + u'/');
    EXPECT_EQ(ChartInfo.Avr_Hour, 3);
    const QStringList fresh = dumpState(state);

    // Work in between: a download run and the viewer change flags and records.
    YearChanged = 1;
    // Each value set here differs from a fresh start, for example 24 against the 3 checked above,
    // so a field that the second start fails to reset shows up in the comparison.
    StopReading = 1;
    ProgSet.CntSent = 4;
    ProgSet.TIMECHEAK = 1;
    ChartInfo.Avr_Hour = 24;
    Devices[0].Sensor[0].Visit = true;
    Devices[1].Sensor[0].Last_ref.wDay = 9;
    // RootDir is part of the dump, so the extra "//" must shrink to the same single separator as
    // in the first start.
    ASSERT_TRUE(InitProgramState(state, connection, dir.path() + QStringLiteral("//")).ok());
    EXPECT_EQ(dumpState(state), fresh);
    EXPECT_EQ(ProgSet.CntSent, 0);
}

TEST_F(StartupTest, GivesTheConnectionTheLoadedSettingsAndWaitsForARunToEnd)
{
    install(QStringLiteral("example.txt")); // timeout = 500,300,1000; trycnt = 3
    {
        // The guard holds the connection until the end of this block; the successful start further
        // down depends on its release there.
        const RunGuard run(connection);
        ASSERT_TRUE(run.acquired());
        // The refusal must come before any loading, and it is reported twice: in the returned
        // errors and in one message box.
        const LoadReport refused = InitProgramState(state, connection, dir.path());
        EXPECT_EQ(refused.errors, QStringList { StartupTexts::DownloadUnderWay });
        EXPECT_EQ(box.messages, QStringList { StartupTexts::DownloadUnderWay });
        EXPECT_TRUE(Devices[0].Name.isEmpty()); // nothing loaded
    }
    ASSERT_TRUE(InitProgramState(state, connection, dir.path()).ok());
    // From timeout = 500,300,1000 the second number becomes the pause and the third the connect
    // timeout.
    EXPECT_EQ(connection.settings.tryCnt, 3);
    EXPECT_EQ(connection.settings.pauseMs, 300);
    EXPECT_EQ(connection.settings.connectTimeOutMs, 1000);
}

TEST_F(StartupTest, RootDirComesFromTheEnvironmentWithOneTrailingSeparator)
{
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("/a/b")), QStringLiteral("/a/b/"));
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("/a/b///")), QStringLiteral("/a/b/"));
    // The root itself must stay "/", neither stripped to nothing nor doubled.
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("/")), QStringLiteral("/"));
    // The environment is shared with the other tests in this process, so the value is kept and put
    // back at the end; an empty one ends up unset.
    const QByteArray old = qgetenv("QVX202_HOME");
    qputenv("QVX202_HOME", "/tmp/qvx-home/");
    EXPECT_EQ(ProgramRootDir(), QStringLiteral("/tmp/qvx-home/"));
    qunsetenv("QVX202_HOME");
    // Without the variable the folder depends on where the test runs, so only its ending can be
    // checked.
    EXPECT_TRUE(ProgramRootDir().endsWith(u'/'));
    if (!old.isEmpty()) qputenv("QVX202_HOME", old);
}

TEST(ProgramRootDirFor, AnInstalledCopyInAReadOnlyFolderUsesTheUsersDataFolder)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString home = QStringLiteral("/tmp/qvx-home");
    const QString own = QStringLiteral("/usr/bin");
    // QVX202_HOME wins over everything; a writable own folder (the installer's copy) stays.
    EXPECT_EQ(ProgramRootDirFor(home, own, false, data.path()), home + u'/');
    // The flag true marks the program's own folder as writable, and the data folder "/x" is then
    // left out of account.
    EXPECT_EQ(
        ProgramRootDirFor(QString(), data.path(), true, QStringLiteral("/x")), data.path() + u'/');
    // Read-only own folder, no QVX202_HOME: $XDG_DATA_HOME/qvx202, made on first start.
    const QString expected = data.path() + QStringLiteral("/qvx202/");
    // The folder must be absent first; otherwise the check after the call would not show that the
    // call made it.
    EXPECT_FALSE(QFileInfo::exists(expected));
    EXPECT_EQ(ProgramRootDirFor(QString(), own, false, data.path() + u'/'), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    // The folder exists by now and the data path has no trailing slash this time; neither may
    // change the result.
    EXPECT_EQ(ProgramRootDirFor(QString(), own, false, data.path()), expected); // second start
}

} // namespace
