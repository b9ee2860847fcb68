// `qvx download` killed with SIGKILL at random moments, again and again, while
// the ledger records its writes: after every kill `qvx verify` finds no file
// changed outside the program and a whole chain. The test's own rewrites of
// DeviceStatus.txt and Last_refresh.txt go through the ledger too, as the
// window's writes would.
#include "tests/faults/FaultFixture.h"

#include "ledger/LedgerRecorder.h"
#include "tests/BuildTree.h"

#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include <nlohmann/json.hpp>

namespace {

// One undisturbed run sets the time scale, then each round rewrites the program files, kills a
// download at a random point within that time and checks the folder as it was left. Nothing is
// repaired between rounds, so later rounds also start from whatever earlier kills left behind.
TEST_F(FaultFixture, KilledDownloadsLeaveNoFileChangedOutsideTheProgramAndAWholeChain)
{
    // Installed before the first writeProgramFiles, because a write of the test that bypassed the
    // ledger would count as a change from outside the program.
    InstallLedgerRecorder();
    // An ASSERT returns from the test at once, so the recorder is removed by a destructor.
    // Otherwise it would stay set for the tests that run after this one in the same process.
    struct Uninstall
    {
        ~Uninstall() { setFileWriteRecorder(nullptr); }
    } uninstall;
    const QString aAddr = deviceAddress(4, 11), bAddr = deviceAddress(4, 12);
    SimProcess &a = startSim(
        QStringLiteral("a"), { QStringLiteral("--tcp"), tcpArg(aAddr) }, QStringLiteral("THTP"));
    SimProcess &b = startSim(
        QStringLiteral("b"), { QStringLiteral("--tcp"), tcpArg(bAddr) }, QStringLiteral("THTP"));
    const QStringList four { QStringLiteral("Air"), QStringLiteral("Hum"), QStringLiteral("Door"),
        QStringLiteral("Gas") };
    writeProgramFiles(
        { { QStringLiteral("One"), aAddr, four, &a }, { QStringLiteral("Two"), bAddr, four, &b } },
        6);
    for (const Device &d : devices) {
        for (int k = 0; k < 4; ++k)
            writeOldReport(d, k, 600);
    }
    // Run to its end for two reasons: its duration bounds the random kill times below, and its
    // exit code shows that the setup works without a kill.
    const DownloadRun full = runDownload(120000);
    ASSERT_TRUE(full.finished) << full.output.toStdString();
    ASSERT_EQ(full.exitCode, 0) << full.output.toStdString();

    // The last argument of parse turns exceptions off: empty or broken output gives a discarded
    // value, which the is_object check in the loop reports together with the round.
    const auto verify = [&] {
        QProcess p;
        p.start(QvxProgram(),
            { QStringLiteral("verify"), QStringLiteral("--root"), root, QStringLiteral("--json") });
        p.waitForFinished(60000);
        return nlohmann::json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
    };

    constexpr int Rounds = 100;
    // The fixed seed repeats the sequence of random numbers, but the delays still depend on how
    // long the full run took on this machine.
    QRandomGenerator random(20261216);
    int unfinished = 0, maxRecords = 0;
    for (int round = 0; round < Rounds; ++round) {
        writeProgramFiles(devices, 6); // each round downloads the last six days again
        // The upper bound of bounded is exclusive, so the 1 makes the full duration itself
        // possible: a full run of 2000 ms gives delays from 0 to 2000.
        const int killAfter = int(random.bounded(qint64(full.ms) + 1));
        const DownloadRun run = runDownload(120000, {}, [&](QProcess &p) {
            QThread::msleep(ulong(killAfter));
            ::kill(pid_t(p.processId()), SIGKILL);
        });
        ASSERT_TRUE(run.finished);
        const nlohmann::json v = verify();
        ASSERT_TRUE(v.is_object()) << "round " << round;
        ASSERT_TRUE(v["chain_whole"].get<bool>())
            << "round " << round << " kill after " << killAfter << " ms: " << v.dump(1);
        // A kill may leave a write recorded but not yet renamed into place, which verify calls
        // unfinished. Every state other than that and ok fails the test.
        for (const auto &f : v["files"]) {
            const std::string state = f["state"].get<std::string>();
            ASSERT_TRUE(state == "ok" || state == "unfinished")
                << "round " << round << " kill after " << killAfter << " ms: " << f.dump();
            // Adds 1 for each sighting, so a file that is unfinished after several rounds is
            // counted several times.
            unfinished += state == "unfinished";
        }
        maxRecords = v["records"].get<int>();
    }
    // After the last kill, one run left alone must clear up what the kills left: even unfinished
    // files would no longer be accepted here.
    const DownloadRun last = runDownload(120000);
    ASSERT_TRUE(last.finished);
    EXPECT_EQ(verify()["findings"].get<int>(), 0);
    std::printf("%d kills: the chain whole and no file changed outside the program after each; "
                "%d files found between a write's record and its rename; %d records\n",
        Rounds, unfinished, maxRecords);
}

} // namespace
