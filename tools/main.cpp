// qvx-sim: simulated QVX loggers on loopback TCP, a pseudo-terminal and the
// UDP search: one device, several device IDs on one transport, or --count
// devices on consecutive loopback addresses, all in this one process. Prints
// one line per transport ("tcp ADDR:PORT", "pty PATH", "udp ADDR:PORT") and
// then "ready"; reads control lines on stdin (see README).
#include "tools/QvxSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using Sims = std::vector<std::unique_ptr<QvxSim>>;

// Device IDs of a --count run follow this order from --id's letter.
constexpr QStringView IdSequence = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int MaxCount = 52;

bool inLoopbackNet(const QHostAddress &a)
{
    bool ok = false;
    const quint32 v = a.toIPv4Address(&ok);
    return ok && (v >> 24) == 127;
}

// The address of the k-th device: the last octet increased by k, never past 255.
std::optional<QHostAddress> nthAddress(const QHostAddress &base, int k)
{
    const quint32 v = base.toIPv4Address();
    if ((v & 0xffu) + static_cast<quint32>(k) > 255u) return std::nullopt;
    return QHostAddress(v + static_cast<quint32>(k));
}

int refuse(const QString &why)
{
    std::fprintf(stderr, "qvx-sim: %s\n", qPrintable(why));
    return 2;
}

bool splitAddress(const QString &text, QHostAddress &address, quint16 &port)
{
    const qsizetype colon = text.lastIndexOf(u':');
    address = QHostAddress(colon < 0 ? text : text.left(colon));
    if (colon >= 0) {
        bool ok = false;
        const uint p = text.mid(colon + 1).toUInt(&ok);
        if (!ok || p > 65535) return false;
        port = static_cast<quint16>(p);
    }
    return !address.isNull();
}

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// "set NAME VALUE" on stdin and the fault flags share these names.
bool setFault(SimConfig &c, const QString &name, const QString &value)
{
    const bool on = value.isEmpty() || value == QLatin1String("1") || value == QLatin1String("on");
    const int n = value.toInt();
    if (name == QLatin1String("silent"))
        c.silent = on;
    else if (name == QLatin1String("bad-checksum"))
        c.badChecksum = on;
    else if (name == QLatin1String("hash-only"))
        c.hashOnly = on;
    else if (name == QLatin1String("noise"))
        c.noise = value;
    else if (name == QLatin1String("chunks"))
        c.chunkSize = n;
    else if (name == QLatin1String("chunk-delay"))
        c.chunkDelayMs = n;
    else if (name == QLatin1String("message"))
        c.message = on;
    else if (name == QLatin1String("delay"))
        c.delayMs = n;
    else if (name == QLatin1String("latency-ms"))
        c.latencyMs = n;
    else if (name == QLatin1String("other-channel"))
        c.otherChannel = on;
    else if (name == QLatin1String("close-after"))
        c.closeAfter = value.isEmpty() ? -1 : n;
    else if (name == QLatin1String("refuse-set"))
        c.refuseSet = on;
    else if (name == QLatin1String("garbage"))
        c.garbageBytes = value.toLongLong();
    else if (name == QLatin1String("paced"))
        c.paced = on;
    else
        return false;
    return true;
}

// One line per transport, then the totals; the format is documented in README.md.
void printStats(const Sims &sims)
{
    int requests = 0;
    int overlaps = 0;
    for (const auto &sim : sims) {
        for (const QvxSim::LinkStats &s : sim->linkStats()) {
            say(QStringLiteral("stats %1 %2 requests=%3 overlaps=%4")
                    .arg(s.kind, s.where)
                    .arg(s.requests)
                    .arg(s.overlaps));
            requests += s.requests;
            overlaps += s.overlaps;
        }
    }
    say(QStringLiteral("stats total requests=%1 overlaps=%2").arg(requests).arg(overlaps));
}

// SIGTERM and SIGINT reach the event loop through this pipe.
int g_signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qvx-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QVX_VERSION));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("A simulated QVX logger on loopback."));
    p.addHelpOption();
    p.addVersionOption();
    const QList<QCommandLineOption> valued = {
        { QStringLiteral("tcp"),
            QStringLiteral("Listen for TCP on ADDR[:PORT] (127.x only, port 54321)."),
            QStringLiteral("addr") },
        { QStringLiteral("udp"),
            QStringLiteral("Answer searches on 127.255.255.255:PORT from ADDR."),
            QStringLiteral("addr") },
        { QStringLiteral("id"),
            QStringLiteral("Device ID; several letters: several devices on one transport, or the "
                           "IDs of the --count devices."),
            QStringLiteral("id"), QStringLiteral("a") },
        { QStringLiteral("count"),
            QStringLiteral("N devices (1..52) on --tcp's address and the next ones."),
            QStringLiteral("n") },
        { QStringLiteral("latency-ms"),
            QStringLiteral("Every reply waits N ms, each device on its own timer."),
            QStringLiteral("ms") },
        { QStringLiteral("name"), QStringLiteral("Device name."), QStringLiteral("name") },
        { QStringLiteral("types"), QStringLiteral("Sensor type letters, one per channel."),
            QStringLiteral("letters") },
        { QStringLiteral("days"), QStringLiteral("Days of log history before the clock's day."),
            QStringLiteral("n") },
        { QStringLiteral("clock"),
            QStringLiteral("Device clock at start, YYYY-MM-DDTHH:MM[:SS] (Gregorian, local)."),
            QStringLiteral("iso") },
        { QStringLiteral("ussd-polls"), QStringLiteral("Polls before the operator answer appears."),
            QStringLiteral("n") },
        { QStringLiteral("missing"), QStringLiteral("Hours logged as ?? per thousand."),
            QStringLiteral("n") },
        { QStringLiteral("noise"), QStringLiteral("Text sent before every reply."),
            QStringLiteral("text") },
        { QStringLiteral("chunks"), QStringLiteral("Send replies in pieces of N bytes."),
            QStringLiteral("n") },
        { QStringLiteral("chunk-delay"), QStringLiteral("Pause between pieces (ms)."),
            QStringLiteral("ms") },
        { QStringLiteral("delay"), QStringLiteral("Pause before every reply (ms)."),
            QStringLiteral("ms") },
        { QStringLiteral("close-after"),
            QStringLiteral("After N answered requests send half a reply and close."),
            QStringLiteral("n") },
        { QStringLiteral("garbage"), QStringLiteral("Answer N bytes without any '#'."),
            QStringLiteral("n") },
        { QStringLiteral("raw-reply"),
            QStringLiteral("Requests holding KEY get FILE's bytes exactly (repeatable)."),
            QStringLiteral("key=file") },
    };
    const QList<QCommandLineOption> flags = {
        { QStringLiteral("pty"), QStringLiteral("Open a pseudo-terminal (serial end printed).") },
        { QStringLiteral("paced"), QStringLiteral("Pace pseudo-terminal output at 960 bytes/s.") },
        { QStringLiteral("silent"), QStringLiteral("Never reply.") },
        { QStringLiteral("bad-checksum"), QStringLiteral("Reply checksums off by one.") },
        { QStringLiteral("hash-only"), QStringLiteral("End replies with '#' instead of '}#'.") },
        { QStringLiteral("message"), QStringLiteral("Answer every request with a Message.") },
        { QStringLiteral("other-channel"),
            QStringLiteral("GetLog replies name the next channel.") },
        { QStringLiteral("refuse-set"),
            QStringLiteral("Refuse settings writes (no \"SetResp\", nothing changed).") },
    };
    // Live values for the online monitor (setLiveOption).
    const QList<QCommandLineOption> live = {
        { QStringLiteral("live"),
            QStringLiteral("Fixed live values V0,V1,V2,V3 (empty entries: generated)."),
            QStringLiteral("values") },
        { QStringLiteral("alarm-mask"),
            QStringLiteral("Alarm mask sent with the live values instead of the limit checks."),
            QStringLiteral("n") },
    };
    p.addOptions(valued);
    p.addOptions(flags);
    p.addOptions(live);
    p.process(app);

    SimConfig c;
    c.id = p.value(QStringLiteral("id"));
    if (p.isSet(QStringLiteral("name"))) c.name = p.value(QStringLiteral("name"));
    if (p.isSet(QStringLiteral("types"))) c.types = p.value(QStringLiteral("types"));
    if (p.isSet(QStringLiteral("days"))) c.daysBack = p.value(QStringLiteral("days")).toInt();
    if (p.isSet(QStringLiteral("ussd-polls")))
        c.ussdPolls = p.value(QStringLiteral("ussd-polls")).toInt();
    if (p.isSet(QStringLiteral("missing")))
        c.missingPermille = p.value(QStringLiteral("missing")).toUInt();
    if (p.isSet(QStringLiteral("clock"))) {
        c.clock = QDateTime::fromString(p.value(QStringLiteral("clock")), Qt::ISODate);
        if (!c.clock.isValid()) {
            std::fprintf(stderr, "qvx-sim: bad --clock\n");
            return 2;
        }
    }
    for (const char *name :
        { "noise", "chunks", "chunk-delay", "delay", "latency-ms", "close-after", "garbage" }) {
        if (p.isSet(QLatin1String(name)))
            setFault(c, QLatin1String(name), p.value(QLatin1String(name)));
    }
    for (const char *name : { "paced", "silent", "bad-checksum", "hash-only", "message",
             "other-channel", "refuse-set" }) {
        if (p.isSet(QLatin1String(name))) setFault(c, QLatin1String(name), QString());
    }
    for (const QString &raw : p.values(QStringLiteral("raw-reply"))) {
        QString error;
        if (!setRawReply(c, raw, &error)) return refuse(QStringLiteral("--raw-reply ") + error);
    }
    for (const QCommandLineOption &o : live) {
        const QString name = o.names().constFirst();
        if (p.isSet(name) && !setLiveOption(c, name, p.value(name))) {
            std::fprintf(stderr, "qvx-sim: bad --%s\n", qPrintable(name));
            return 2;
        }
    }
    // Which devices: --count on consecutive addresses, or several IDs on one transport.
    const QString idArg = p.value(QStringLiteral("id"));
    if (idArg.isEmpty()) return refuse(QStringLiteral("--id needs a character"));
    const bool counted = p.isSet(QStringLiteral("count"));
    bool countOk = false;
    const int count = counted ? p.value(QStringLiteral("count")).toInt(&countOk) : 1;
    if (counted && (!countOk || count < 1 || count > MaxCount))
        return refuse(QStringLiteral("--count must be 1 to %1").arg(MaxCount));
    QStringList ids;
    for (const QChar ch : idArg)
        ids << QString(ch);
    if (counted) {
        if (!p.isSet(QStringLiteral("tcp")) || p.isSet(QStringLiteral("pty")))
            return refuse(QStringLiteral("--count goes with --tcp (and --udp), not with --pty"));
        if (ids.size() > 1 && ids.size() != count)
            return refuse(
                QStringLiteral("--id gives %1 IDs for --count %2").arg(ids.size()).arg(count));
        if (ids.size() == 1) {
            const qsizetype first = IdSequence.indexOf(ids[0][0]);
            if (first < 0 || first + count > IdSequence.size())
                return refuse(
                    QStringLiteral("no %1 IDs from --id %2 in a..z, A..Z").arg(count).arg(ids[0]));
            ids.clear();
            for (int k = 0; k < count; ++k)
                ids << IdSequence.mid(first + k, 1).toString();
        }
    }

    // Addresses: all of them inside 127.0.0.0/8, before anything listens.
    QHostAddress tcpBase;
    QHostAddress udpBase;
    quint16 tcpPortArg = 54321;
    quint16 udpPortArg = 54321;
    for (const auto &[name, base, port] :
        { std::tuple { QStringLiteral("tcp"), &tcpBase, &tcpPortArg },
            std::tuple { QStringLiteral("udp"), &udpBase, &udpPortArg } }) {
        if (!p.isSet(name)) continue;
        const QString text = p.value(name);
        if (!splitAddress(text, *base, *port))
            return refuse(QStringLiteral("bad --%1 %2").arg(name, text));
        if (!inLoopbackNet(*base))
            return refuse(QStringLiteral("--%1 %2 is outside 127.0.0.0/8").arg(name, text));
        if (!nthAddress(*base, count - 1))
            return refuse(QStringLiteral("--%1 %2 with --count %3 goes past .255")
                              .arg(name, text)
                              .arg(count));
    }

    Sims sims;
    for (int k = 0; k < (counted ? count : 1); ++k) {
        SimConfig ck = c;
        ck.id = ids[k];
        sims.push_back(std::make_unique<QvxSim>(ck));
    }
    if (!counted) {
        for (qsizetype i = 1; i < ids.size(); ++i) {
            SimConfig ci = c;
            ci.id = ids[i];
            if (!sims[0]->addDevice(ci))
                return refuse(QStringLiteral("--id names %1 twice").arg(ids[i]));
        }
    }

    bool any = false;
    if (p.isSet(QStringLiteral("tcp"))) {
        for (std::size_t k = 0; k < sims.size(); ++k) {
            const QHostAddress a = *nthAddress(tcpBase, static_cast<int>(k));
            if (!sims[k]->listenTcp(a, tcpPortArg)) {
                std::fprintf(stderr, "qvx-sim: cannot listen on %s:%u\n", qPrintable(a.toString()),
                    unsigned { tcpPortArg });
                return 1;
            }
            say(QStringLiteral("tcp %1:%2").arg(a.toString()).arg(sims[k]->tcpPort()));
        }
        any = true;
    }
    if (p.isSet(QStringLiteral("pty"))) {
        const QString path = sims[0]->openPty();
        if (path.isEmpty()) {
            std::fprintf(stderr, "qvx-sim: cannot open a pseudo-terminal\n");
            return 1;
        }
        say(QStringLiteral("pty ") + path);
        any = true;
    }
    if (p.isSet(QStringLiteral("udp"))) {
        for (std::size_t k = 0; k < sims.size(); ++k) {
            const QHostAddress a = *nthAddress(udpBase, static_cast<int>(k));
            if (!sims[k]->listenUdp(a, udpPortArg)) {
                std::fprintf(
                    stderr, "qvx-sim: cannot answer searches from %s\n", qPrintable(a.toString()));
                return 1;
            }
            say(QStringLiteral("udp %1:%2").arg(a.toString()).arg(udpPortArg));
        }
        any = true;
    }
    if (!any) {
        std::fprintf(stderr, "qvx-sim: give --tcp, --pty and/or --udp\n");
        return 2;
    }
    const auto eachDevice = [&sims](const auto &act) {
        for (const auto &sim : sims)
            for (int i = 0; i < sim->deviceCount(); ++i)
                act(sim->device(i));
    };
    const auto quit = [&sims] {
        printStats(sims);
        QCoreApplication::quit();
    };

    // SIGTERM / SIGINT: the stats, then a normal exit.
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &app, [&] {
            char buf[16];
            while (::read(g_signalPipe[0], buf, sizeof buf) > 0) { }
            quit();
        });
        struct sigaction sa
        {
        };
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGINT, &sa, nullptr);
    }

    // Control lines on stdin: frames | reset | clock ISO | set NAME [VALUE] | stats | quit.
    // Every device of the process takes the clock and the "set" lines.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[1024];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false); // stdin closed: keep serving
            return;
        }
        pending.append(buf, n);
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            const QStringList w = line.split(u' ', Qt::SkipEmptyParts);
            if (w.isEmpty()) continue;
            if (w[0] == QLatin1String("frames")) {
                int frames = 0;
                for (const auto &sim : sims)
                    frames += sim->framesReceived();
                say(QStringLiteral("frames %1").arg(frames));
            } else if (w[0] == QLatin1String("reset")) {
                for (const auto &sim : sims)
                    sim->resetFrames();
                say(QStringLiteral("ok"));
            } else if (w[0] == QLatin1String("clock") && w.size() == 2) {
                const QDateTime t = QDateTime::fromString(w[1], Qt::ISODate);
                if (t.isValid()) eachDevice([&t](SimDevice &d) { d.setClock(t); });
                say(t.isValid() ? QStringLiteral("ok") : QStringLiteral("error"));
            } else if (w[0] == QLatin1String("set") && w.size() >= 2) {
                const QString value = w.size() > 2 ? line.section(u' ', 2) : QString();
                bool ok = true;
                eachDevice([&](SimDevice &d) {
                    ok = (setFault(d.config(), w[1], value)
                             || setLiveOption(d.config(), w[1], value))
                        && ok;
                });
                say(ok ? QStringLiteral("ok") : QStringLiteral("error"));
            } else if (w[0] == QLatin1String("raw") && w.size() == 2) {
                bool ok = true;
                eachDevice([&](SimDevice &d) { ok = setRawReply(d.config(), w[1]) && ok; });
                say(ok ? QStringLiteral("ok") : QStringLiteral("error"));
            } else if (w[0] == QLatin1String("stats")) {
                printStats(sims);
            } else if (w[0] == QLatin1String("quit")) {
                quit();
            } else {
                say(QStringLiteral("error"));
            }
        }
    });
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}
