// From the poll that sees a reading past its delay to the notice held by the
// server: a webhook server on loopback (a QTcpServer in this process) and an
// SMTP server with STARTTLS and login (Debian's aiosmtpd, started here).
// Goal: under a second each.
#include "core/ShamsiCalendar.h"
#include "monitor/Alarms.h"
#include "tests/monitor/HttpServer.h"
#include "tests/monitor/SmtpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Runs this thread's event loop until done() holds, and returns false once `ms` have passed. The
// webhook server lives in this thread, so it can only answer while events are processed here.
// processEvents() returns as soon as nothing is pending, so the loop polls without sleeping and
// sees the condition soon after it becomes true.
bool serveUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// One program state with a single device "a" and one named sensor, in a temporary folder that
// lasts as long as the fixture. Engines are made after the fixture in each benchmark and so are
// destroyed before it.
struct Fixture
{
    QTemporaryDir dir;
    int next = 0;
    ProgramState program;
    Fixture()
    {
        // The slash is part of the value: file names are appended to RootDir directly, as
        // BM_PollToSmtp does with cert.pem.
        program.ProgSet.RootDir = dir.path() + u'/';
        Device_Rec &d = program.Devices[0];
        d.Name = QStringLiteral("Cold");
        d.ID = QStringLiteral("a");
        d.Sensor[0].Name = QStringLiteral("Store");
    }
    std::unique_ptr<AlarmEngine> engine()
    {
        auto e = std::make_unique<AlarmEngine>(program, program.ProgSet.RootDir);
        // Both values in poll() are chosen against these limits: 5 lies within 2..8, and 9.5 lies
        // above 8.
        e->limitsOf = [](const Device_Rec &, int) { return ChannelLimits { 2, 8 }; };
        e->freeBytes = [] { return qint64(-1); };
        e->settings.alarmdelay = 0;
        return e;
    }
    // One reading past the limit after one back inside: a new alarm each time.
    void poll(AlarmEngine &e)
    {
        LiveReading inside;
        inside.id = QStringLiteral("a");
        inside.values[0] = QStringLiteral("5");
        e.polled(program.Devices[0], inside);
        // The copy keeps the device id, so both readings belong to the same device and only the
        // value moves.
        LiveReading out = inside;
        out.values[0] = QStringLiteral("9.5");
        e.polled(program.Devices[0], out);
    }
};

void BM_PollToWebhook(benchmark::State &state)
{
    Fixture f;
    HttpServer http({});
    // Port 0 lets the system pick a free port; the channel's URL below asks the server which one
    // it got.
    if (!http.server.listen(QHostAddress(QStringLiteral("127.22.2.1")), 0)) {
        state.SkipWithError("cannot listen");
        return;
    }
    auto e = f.engine();
    e->channels.push_back(std::make_unique<WebhookChannel>(
        QStringLiteral("http://127.22.2.1:%1/alarm").arg(http.server.serverPort())));
    for (auto _ : state) {
        // The bodies pile up over the rounds, so a new notice shows as growth over the count taken
        // before the poll.
        const qsizetype before = http.bodies.size();
        f.poll(*e);
        if (!serveUntil([&] { return http.bodies.size() > before; }, 10000)) {
            state.SkipWithError("no notice");
            return;
        }
        state.PauseTiming();
        // Lets the delivery finish off the clock, so that no work left from this round is timed in
        // the next.
        serveUntil([&] { return e->inFlight() == 0; }, 10000);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PollToWebhook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PollToSmtp(benchmark::State &state)
{
    Fixture f;
    const QString root = f.program.ProgSet.RootDir;
    QString error;
    if (!MakeSmtpServerFolder(f.dir.path(), QStringLiteral("127.22.2.2"), &error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    QProcess server;
    if (!StartSmtpServer(server, f.dir.path(), QStringLiteral("127.22.2.2"), 2525,
            QStringLiteral("alarm"), QStringLiteral("pw"))) {
        state.SkipWithError("no SMTP server");
        return;
    }
    auto e = f.engine();
    e->settings.smtp = QStringLiteral("smtp://127.22.2.2:2525");
    // The CA file comes from the folder MakeSmtpServerFolder prepared, so that call has to come
    // first.
    e->settings.smtpca = root + QStringLiteral("cert.pem");
    e->settings.smtpuser = QStringLiteral("alarm");
    e->settings.smtppass = QStringLiteral("pw");
    e->settings.mailfrom = QStringLiteral("qvx@store.test");
    e->settings.mailto1 = QStringList { QStringLiteral("first@store.test") };
    e->channels.push_back(std::make_unique<MailChannel>(e->settings));
    // A mail counts as delivered when one more file appears in this folder.
    const QDir mail(root + QStringLiteral("mail"));
    for (auto _ : state) {
        const qsizetype before = mail.entryList(QDir::Files).size();
        f.poll(*e);
        if (!serveUntil([&] { return mail.entryList(QDir::Files).size() > before; }, 30000)) {
            state.SkipWithError("no mail");
            // Leaves the loop instead of returning, so the engine and the server below are still
            // shut down.
            break;
        }
        state.PauseTiming();
        serveUntil([&] { return e->inFlight() == 0; }, 30000);
        state.ResumeTiming();
    }
    // The engine and its mail channel go while the server is still running.
    e.reset();
    // End of input on its stdin asks the server to end; it is killed if it has not done so within
    // 3 seconds.
    server.closeWriteChannel();
    if (!server.waitForFinished(3000)) server.kill();
}
BENCHMARK(BM_PollToSmtp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
