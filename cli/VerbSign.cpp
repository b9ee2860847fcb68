// qvx keys add-user NAME [--root DIR]: a reviewer's key pair, the private
// half encrypted by a passphrase.
// qvx sign FILE.pdf --user NAME --meaning MEANING [--root DIR]: FILE.pdf.sig
// and a ledger record.
// The passphrase is read from standard input (one line); on a terminal with
// echo off. It is never printed.
#include "cli/Verbs.h"
#include "ledger/Signature.h"
#include "startup/Startup.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// The prompt and the closing line end go to stderr, so stdout carries only the verb's result. When
// input is piped, no prompt appears and the terminal calls are skipped.
QByteArray readPassphrase(const char *prompt)
{
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved {};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only the echo bit is cleared. The terminal's other modes stay as they were, and the
        // untouched copy in saved is what gets put back after the line is read.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    // Stops at the first line end or at end of input, so later lines are left unread. Input that
    // ends at once gives an empty passphrase, which is returned like any other.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line.push_back(char(c));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The user's Enter was not echoed, so the cursor is still on the prompt's line.
        std::fprintf(stderr, "\n");
    }
    // A line piped with CRLF ends still has its '\r' here. Dropping it makes "abc\r\n" and "abc\n"
    // the same passphrase.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    QByteArray pass(line.data(), qsizetype(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return pass;
}

} // namespace

int verbKeys(const QStringList &args)
{
    QString root = ProgramRootDir();
    QString name;
    bool ok = args.size() >= 2 && args[0] == u"add-user";
    if (ok) name = args[1];
    // Clearing ok ends the loop. A --root in last place has no value, so it falls to the else
    // branch and gives the usage text.
    for (int i = 2; ok && i < args.size(); ++i) {
        if (args[i] == u"--root" && i + 1 < args.size())
            root = args[++i];
        else
            ok = false;
    }
    // Catches an option standing where the name belongs: "add-user --root DIR" would otherwise
    // take "--root" as the name.
    if (!ok || name.startsWith(u'-')) {
        std::fprintf(stderr, "usage: qvx keys add-user NAME [--root DIR]\n");
        return 2;
    }
    // Asked for only after the arguments have passed, so a usage error never waits on standard
    // input.
    QByteArray pass = readPassphrase("passphrase: ");
    QString error;
    const bool made = AddUserKey(root, name, pass, &error);
    pass.fill('\0');
    if (!made) {
        std::fprintf(stderr, "qvx keys: %s\n", error.toUtf8().constData());
        return 1;
    }
    std::printf("%s\n", UserPubPath(root, name).toUtf8().constData());
    return 0;
}

int verbSign(const QStringList &args)
{
    QString root = ProgramRootDir();
    QString pdf, user, meaning;
    bool ok = !args.isEmpty() && !args[0].startsWith(u'-');
    if (ok) pdf = args[0];
    // Options may come in any order after the file name, and a repeated one keeps its last value.
    for (int i = 1; ok && i < args.size(); ++i) {
        if (args[i] == u"--user" && i + 1 < args.size())
            user = args[++i];
        else if (args[i] == u"--meaning" && i + 1 < args.size())
            meaning = args[++i];
        else if (args[i] == u"--root" && i + 1 < args.size())
            root = args[++i];
        else
            ok = false;
    }
    if (!ok || user.isEmpty() || meaning.isEmpty()) {
        std::fprintf(stderr,
            "usage: qvx sign FILE.pdf --user NAME --meaning reviewed|approved|... [--root DIR]\n");
        return 2;
    }
    QByteArray pass = readPassphrase("passphrase: ");
    QString error;
    const SignOutcome o = SignPdf(root, pdf, user, meaning, pass, &error);
    pass.fill('\0');
    if (o != SignOutcome::Signed) {
        std::fprintf(stderr, "qvx sign: %s; nothing was written\n", error.toUtf8().constData());
        return 1;
    }
    // The name is built from the argument as typed: "a/b.pdf" prints "a/b.pdf.sig".
    std::printf("%s.sig\n", pdf.toUtf8().constData());
    return 0;
}
