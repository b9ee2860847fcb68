// qvx-sim: one simulated QVX logger on loopback TCP, a pseudo-terminal and the
// UDP search. Prints one line per transport ("tcp ADDR:PORT", "pty PATH",
// "udp ADDR:PORT") and then "ready"; reads control lines on stdin (see README).
#include "tools/QvxSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qvx-sim"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("A simulated QVX logger on loopback."));
    p.addHelpOption();
    const QList<QCommandLineOption> valued = {
        { QStringLiteral("tcp"),
            QStringLiteral("Listen for TCP on ADDR[:PORT] (127.x only, port 54321)."),
            QStringLiteral("addr") },
        { QStringLiteral("udp"),
            QStringLiteral("Answer searches on 127.255.255.255:PORT from ADDR."),
            QStringLiteral("addr") },
        { QStringLiteral("id"), QStringLiteral("Device ID (one character)."), QStringLiteral("id"),
            QStringLiteral("a") },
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
        { "noise", "chunks", "chunk-delay", "delay", "close-after", "garbage" }) {
        if (p.isSet(QLatin1String(name)))
            setFault(c, QLatin1String(name), p.value(QLatin1String(name)));
    }
    for (const char *name : { "paced", "silent", "bad-checksum", "hash-only", "message",
             "other-channel", "refuse-set" }) {
        if (p.isSet(QLatin1String(name))) setFault(c, QLatin1String(name), QString());
    }
    for (const QCommandLineOption &o : live) {
        const QString name = o.names().constFirst();
        if (p.isSet(name) && !setLiveOption(c, name, p.value(name))) {
            std::fprintf(stderr, "qvx-sim: bad --%s\n", qPrintable(name));
            return 2;
        }
    }
    if (c.id.size() != 1) {
        std::fprintf(stderr, "qvx-sim: --id must be one character\n");
        return 2;
    }

    QvxSim sim(c);
    bool any = false;
    if (p.isSet(QStringLiteral("tcp"))) {
        QHostAddress a;
        quint16 port = 54321;
        if (!splitAddress(p.value(QStringLiteral("tcp")), a, port) || !sim.listenTcp(a, port)) {
            std::fprintf(stderr, "qvx-sim: cannot listen on %s (loopback addresses only)\n",
                qPrintable(p.value(QStringLiteral("tcp"))));
            return 1;
        }
        say(QStringLiteral("tcp %1:%2").arg(a.toString()).arg(sim.tcpPort()));
        any = true;
    }
    if (p.isSet(QStringLiteral("pty"))) {
        const QString path = sim.openPty();
        if (path.isEmpty()) {
            std::fprintf(stderr, "qvx-sim: cannot open a pseudo-terminal\n");
            return 1;
        }
        say(QStringLiteral("pty ") + path);
        any = true;
    }
    if (p.isSet(QStringLiteral("udp"))) {
        QHostAddress a;
        quint16 port = 54321;
        if (!splitAddress(p.value(QStringLiteral("udp")), a, port) || !sim.listenUdp(a, port)) {
            std::fprintf(stderr, "qvx-sim: cannot answer searches from %s\n",
                qPrintable(p.value(QStringLiteral("udp"))));
            return 1;
        }
        say(QStringLiteral("udp %1:%2").arg(a.toString()).arg(port));
        any = true;
    }
    if (!any) {
        std::fprintf(stderr, "qvx-sim: give --tcp, --pty and/or --udp\n");
        return 2;
    }

    // Control lines on stdin: frames | reset | clock ISO | set NAME [VALUE] | quit.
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
                say(QStringLiteral("frames %1").arg(sim.framesReceived()));
            } else if (w[0] == QLatin1String("reset")) {
                sim.resetFrames();
                say(QStringLiteral("ok"));
            } else if (w[0] == QLatin1String("clock") && w.size() == 2) {
                const QDateTime t = QDateTime::fromString(w[1], Qt::ISODate);
                if (t.isValid()) sim.device().setClock(t);
                say(t.isValid() ? QStringLiteral("ok") : QStringLiteral("error"));
            } else if (w[0] == QLatin1String("set") && w.size() >= 2) {
                const QString value = w.size() > 2 ? line.section(u' ', 2) : QString();
                const bool ok = setFault(sim.config(), w[1], value)
                    || setLiveOption(sim.config(), w[1], value);
                say(ok ? QStringLiteral("ok") : QStringLiteral("error"));
            } else if (w[0] == QLatin1String("quit")) {
                QCoreApplication::quit();
            } else {
                say(QStringLiteral("error"));
            }
        }
    });
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}
