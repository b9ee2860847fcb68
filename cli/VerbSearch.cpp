/*
 * Sends one search frame to a broadcast address and prints replies as they arrive until the wait
 * runs out. The answer signal is connected before the frame goes out, and a timer then ends the
 * event loop that delivers the replies. The count of replies decides the exit code.
 */
#include "cli/Verbs.h"
#include "link/Unit_Comm.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

// qvx search [--broadcast ADDR] [--port P] [--wait MS]: one device search;
// every answer on its own line, in arrival order. Exit 1 when none came.
int verbSearch(const QStringList &args)
{
    QString broadcast = SearchBroadcastAddress();
    int waitMs = 2000;
    quint16 port = DevicePort;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--broadcast") && hasValue) {
            broadcast = args[++i];
        } else if (args[i] == QLatin1String("--wait") && hasValue) {
            waitMs = args[++i].toInt();
        } else if (args[i] == QLatin1String("--port") && hasValue) {
            port = static_cast<quint16>(args[++i].toUInt());
        } else {
            std::fprintf(stderr, "usage: qvx search [--broadcast ADDR] [--port P] [--wait MS]\n");
            return 2;
        }
    }
    // QHostAddress stays null for text that is not a numeric address. A port that is not a number
    // becomes 0 and is refused here too.
    const QHostAddress to(broadcast);
    if (to.isNull() || port == 0) {
        std::fprintf(stderr, "qvx search: bad broadcast address or port\n");
        return 2;
    }
    DeviceSearch search;
    int answers = 0;
    QObject::connect(&search, &DeviceSearch::answer, [&answers](const QString &text) {
        ++answers;
        std::printf("%s\n", text.toUtf8().constData());
        // Flushed per answer so a program reading through a pipe sees it at once.
        std::fflush(stdout);
    });
    if (!search.search(to, port)) {
        std::fprintf(stderr, "qvx search: cannot send the search frame\n");
        return 1;
    }
    QTimer::singleShot(std::max(0, waitMs), QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    return answers > 0 ? 0 : 1;
}
