// The tests' SMTP server on loopback, for the mail tests and the alarm
// benchmark: Debian's aiosmtpd (servers/smtp_server.py) with STARTTLS under a
// throwaway certificate made for its address, and a login. Each mail it takes
// becomes a file in the folder's mail/.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QString>

// folder/key.pem and folder/cert.pem for host (an IP address), and folder/mail/.
inline bool MakeSmtpServerFolder(const QString &folder, const QString &host, QString *error)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
            QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=") + host,
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:") + host,
            QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"), QStringLiteral("-out"),
            folder + QStringLiteral("/cert.pem") });
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        *error
            = QStringLiteral("openssl: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    if (!QDir(folder).mkpath(QStringLiteral("mail"))) {
        *error = QStringLiteral("can't make ") + folder + QStringLiteral("/mail");
        return false;
    }
    return true;
}

// Starts the server on host:port with the folder MakeSmtpServerFolder made
// and waits (15 s at most) for its "ready"; `refuse` makes it refuse every
// mail. The caller stops it: stdin closed, then killed.
inline bool StartSmtpServer(QProcess &server, const QString &folder, const QString &host, int port,
    const QString &user, const QString &password, bool refuse = false)
{
    QStringList args { QStringLiteral(QVX_TEST_SERVERS "/smtp_server.py"), host,
        QString::number(port), folder + QStringLiteral("/cert.pem"),
        folder + QStringLiteral("/key.pem"), user, password, folder + QStringLiteral("/mail") };
    if (refuse) args.append(QStringLiteral("refuse"));
    server.start(QStringLiteral("/usr/bin/python3"), args);
    if (!server.waitForStarted(5000)) return false;
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (server.canReadLine() && server.readLine().startsWith("ready")) return true;
        if (server.state() != QProcess::Running) return false;
        server.waitForReadyRead(100);
    }
    return false;
}
