// A throwaway PostgreSQL 15 cluster for one test: initdb into a temporary
// folder, the server on a Unix socket in that folder (no TCP port at all),
// stopped and removed at the end. As root the server runs as the postgres
// user through runuser, as the server refuses to run as root.
#pragma once

#include "sitedb/PgConnection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

class PgCluster
{
public:
    PgCluster() { m_dir.setAutoRemove(true); }
    // Runs before the members are destroyed, so the server is down before m_dir removes the folder
    // it works in. A test may call stop() earlier; m_running makes the second call do nothing.
    ~PgCluster() { stop(); }
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    // initdb, pg_hba (the superuser "postgres" by trust, every other user by
    // password), start, and a database "qvx". false with the tool's output.
    bool start(QString *error)
    {
        if (!m_dir.isValid()) return fail(error, QStringLiteral("no temporary folder"));
        // Has to be known before the first run(), which picks the user by it. Only the folder
        // itself changes owner, which is enough while it is empty: initdb then creates the rest as
        // postgres.
        m_asPostgres = geteuid() == 0;
        if (m_asPostgres && !chownTree(m_dir.path())) return fail(error, QStringLiteral("chown"));
        const QString data = m_dir.filePath(QStringLiteral("data"));
        QString out;
        if (!run(QStringLiteral("initdb"),
                { QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
                    QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-N"),
                    QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C") },
                &out))
            return fail(error, out);
        // Replaces the file initdb wrote, before the server starts and reads it. The first
        // matching line counts, so the one for postgres has to come before the one for all users.
        QFile hba(data + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(error, hba.errorString());
        hba.write("local all postgres trust\nlocal all all scram-sha-256\n");
        hba.close();
        // -k puts the socket into this cluster's folder, so clusters running side by side can all
        // use 5432. The settings switched off protect data across a crash, which a throwaway
        // cluster doesn't need.
        const QString options = QStringLiteral("-k %1 -c listen_addresses= -p 5432 -c fsync=off "
                                               "-c synchronous_commit=off -c full_page_writes=off")
                                    .arg(m_dir.path());
        if (!run(QStringLiteral("pg_ctl"),
                { QStringLiteral("-D"), data, QStringLiteral("-l"),
                    m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-o"), options,
                    QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                    QStringLiteral("start") },
                &out))
            return fail(error, out);
        // Set before the database is created, so that a failure from here on still gets the server
        // stopped.
        m_running = true;
        PgConnection admin;
        // qvx does not exist yet, so this connection goes to the database postgres.
        if (!admin.open(url(QStringLiteral("postgres"), QStringLiteral("postgres")), error))
            return false;
        const PgResult r = admin.script("CREATE DATABASE qvx");
        if (!r.ok()) return fail(error, r.error());
        return true;
    }

    // Mode immediate does not wait for clients to leave; m_admin and a test's own connections may
    // still be open.
    void stop()
    {
        if (!m_running) return;
        QString out;
        (void)run(QStringLiteral("pg_ctl"),
            { QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop") },
            &out);
        m_running = false;
    }

    // The server's processes: the postmaster (postmaster.pid's first line) and its children.
    QList<int> serverProcesses() const
    {
        // The result is a snapshot with the postmaster first: a connection opened later is served
        // by a process that is not in it. It is empty if the pid can't be read.
        QFile pidFile(m_dir.filePath(QStringLiteral("data/postmaster.pid")));
        if (!pidFile.open(QIODevice::ReadOnly)) return {};
        const int postmaster = pidFile.readLine().trimmed().toInt();
        if (postmaster <= 0) return {};
        QList<int> pids { postmaster };
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(postmaster));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray &pid : children.readAll().simplified().split(' '))
                if (pid.toInt() > 0) pids.append(pid.toInt());
        }
        return pids;
    }

    // The address of the cluster's socket for a user and database.
    QString url(const QString &user, const QString &db = QStringLiteral("qvx")) const
    {
        // A folder as host means a Unix socket. The address carries no password, so users other
        // than postgres need one from elsewhere, such as PGPASSFILE.
        return QStringLiteral("postgresql:///%1?host=%2&port=5432&user=%3")
            .arg(db, m_dir.path(), user);
    }
    QString folder() const { return m_dir.path(); }

    // Runs constant SQL as the superuser in database qvx.
    PgResult admin(const char *sql, const QList<QByteArray> &params = {})
    {
        // The connection is opened on first use and then kept. If that fails, the error text is
        // dropped and a default result comes back.
        if (!m_admin.isOpen()) {
            QString error;
            if (!m_admin.open(url(QStringLiteral("postgres")), &error)) return PgResult();
        }
        return m_admin.exec(sql, params);
    }
    // The statement only serves to open m_admin; its result is ignored.
    PgConnection &adminConnection()
    {
        (void)admin("SELECT 1");
        return m_admin;
    }

private:
    static bool fail(QString *error, const QString &text)
    {
        if (error) *error = text;
        return false;
    }

    bool chownTree(const QString &path)
    {
        const passwd *pw = getpwnam("postgres");
        if (!pw) return false;
        return chown(path.toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) == 0;
    }

    // Both output channels end up in out, so a tool's error text reaches the caller. The two
    // minutes leave room for the 60 seconds pg_ctl itself may wait.
    bool run(const QString &tool, const QStringList &args, QString *out)
    {
        const QString path = QStringLiteral("/usr/lib/postgresql/15/bin/") + tool;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(m_dir.path());
        if (m_asPostgres)
            p.start(QStringLiteral("runuser"),
                QStringList {
                    QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), path }
                    + args);
        else
            p.start(path, args);
        const bool done = p.waitForFinished(120000);
        *out = QString::fromLocal8Bit(p.readAll());
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir m_dir { QDir::tempPath() + QStringLiteral("/qvx-pg-XXXXXX") };
    bool m_asPostgres = false;
    bool m_running = false;
    // Declared after m_dir and so destroyed before it, which closes the connection before the
    // folder goes.
    PgConnection m_admin;
};
