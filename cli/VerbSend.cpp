/*
 * Sends one command to one device and prints its reply on standard output, with notices and errors
 * kept apart from it. The options fill a device record and the link's tries and time-outs, which
 * the connection takes before the exchange. An interrupt sets a shared flag that ends the wait.
 */
#include "cli/CliOutput.h"
#include "cli/Verbs.h"
#include "core/Dialogs.h"
#include "link/Unit_Comm.h"

#include <csignal>
#include <cstdio>

namespace {

// Sets a flag and nothing more, as little else is allowed inside a signal handler.
void onInterrupt(int)
{
    StopReading = 1;
}

} // namespace

// qvx send --address ADDR --id ID [--trycnt N] [--timeout2 MS] [--timeout3 MS] COMMAND
int verbSend(const QStringList &args)
{
    Device_Rec dev;
    QString command;
    program_rec ProgSet; // only the network tries and time-outs
    ProgSet.tryCnt = 3;
    ProgSet.TimeOut2 = 500;
    ProgSet.TimeOut3 = 500;
    // The one bare word is the command, so a command with spaces must be quoted. A second bare
    // word, an unknown option or an option without its value clears the command and ends the loop,
    // which leads to the usage text.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--address") && hasValue)
            dev.IP = args[++i];
        else if (a == QLatin1String("--id") && hasValue)
            dev.ID = args[++i];
        else if (a == QLatin1String("--trycnt") && hasValue)
            ProgSet.tryCnt = args[++i].toInt();
        else if (a == QLatin1String("--timeout2") && hasValue)
            ProgSet.TimeOut2 = args[++i].toInt();
        else if (a == QLatin1String("--timeout3") && hasValue)
            ProgSet.TimeOut3 = args[++i].toInt();
        else if (command.isEmpty() && !a.startsWith(QLatin1String("--")))
            command = a;
        else
            command.clear(), i = args.size();
    }
    if (dev.IP.isEmpty() || dev.ID.isEmpty() || command.isEmpty()) {
        std::fprintf(stderr,
            "usage: qvx send --address ADDR --id ID [--trycnt N] [--timeout2 MS] [--timeout3 MS] "
            "COMMAND\n");
        return 2;
    }
    StderrDialogs messages;
    setDialogs(&messages);
    std::signal(SIGINT, onInterrupt);
    DeviceConnection connection;
    connection.followProgSet(ProgSet);
    const StopToken stop; // Ctrl+C ends the wait
    const ExchangeResult r = connection.exchange(command, dev, &stop);
    ShowNotices(r.notices);
    connection.reset();
    // The dialogs object lives on this function's stack, so the global pointer must be cleared
    // before returning.
    setDialogs(nullptr);
    if (!r.answered()) {
        std::fprintf(stderr, "qvx send: no reply\n");
        return 1;
    }
    std::printf("%s\n", r.reply.toUtf8().constData());
    return 0;
}
