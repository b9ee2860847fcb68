// qvx: scripts and screenless machines reach the same libraries as QVX_202.
#include "cli/CommandTable.h"
#include "core/ShamsiCalendar.h"
#include "ledger/LedgerRecorder.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int print(const QString &text, FILE *to, int status)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    Clock::keepLocalZoneLoaded();
    // No verb here draws: "plot" and "report" run qvx-plot, which links the window stack.
    QCoreApplication app(argc, argv);
    // Every write of a report, DeviceStatus.txt, Last_refresh.txt or
    // SettingsLog.txt is recorded in its folder's Ledger.txt.
    InstallLedgerRecorder();
    QCoreApplication::setApplicationName(QStringLiteral("qvx"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(QvxVersion()));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const QString first = args.value(0);
    if (first == u"--help" || first == u"-h") return print(ProgramHelp(), stdout, 0);
    if (first == u"--version" || first == u"-V") return print(VersionText(), stdout, 0);
    // The build makes the manual page's verb list and the completion script from the table.
    if (first == u"--generate-mdoc-verbs") return print(VerbsMdoc(), stdout, 0);
    if (first == u"--generate-bash-completion") return print(BashCompletion(), stdout, 0);
    if (args.isEmpty()) return print(ProgramHelp(), stderr, 2);

    const CliVerb *verb = FindCliVerb(args.takeFirst());
    if (!verb) {
        return print(
            QStringLiteral("qvx: unknown verb '%1'\nTry 'qvx --help' for more information.\n")
                .arg(first),
            stderr, 2);
    }
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))
        return print(VerbHelp(*verb), stdout, 0);
    const QString complaint = CheckVerbOptions(*verb, args);
    if (!complaint.isEmpty()) return print(complaint, stderr, 2);
    return verb->run(args);
}
