// A temporary home (with a space in its path, so quoting is tested) holding
// the user's data and config folders and a desktop folder, and a start-up
// folder to install from. The XDG variables point into the home for this
// process and every tool it starts; the desktop session variables are cleared
// so xdg-mime uses its plain freedesktop rules.
#pragma once

#include "installer/MessageDoor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

// Failures show texts as text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class InstallerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        home = tmp.path() + QStringLiteral("/home of user");
        source = tmp.path() + QStringLiteral("/disc");
        target = tmp.path() + QStringLiteral("/programs");
        for (const QString &d : { home + QStringLiteral("/Desktop"), source, target })
            ASSERT_TRUE(QDir().mkpath(d));
        setEnv("HOME", home);
        setEnv("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
        setEnv("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
        for (const char *v : { "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                 "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "QVX202_HOME" })
            setEnv(v, QString());
        setMessageDoor(&messages);
    }

    void TearDown() override
    {
        setMessageDoor(nullptr);
        for (const auto &[name, value] : saved) {
            if (value.isNull())
                qunsetenv(name.c_str());
            else
                qputenv(name.c_str(), value);
        }
    }

    void setEnv(const char *name, const QString &value)
    {
        if (!saved.count(name))
            saved[name] = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }

    // A file in the start-up folder; `mode` as for chmod.
    void put(const QString &name, const QByteArray &bytes,
        QFile::Permissions mode
        = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
    {
        const QString path = source + u'/' + name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
        f.close();
        ASSERT_TRUE(QFile::setPermissions(path, mode));
    }

    // The usual disc: the main program, its data and the installer itself.
    void putProgramFolder()
    {
        const QFile::Permissions exe = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
            | QFile::ReadOther | QFile::ExeOther;
        put(QStringLiteral("DeviceStatus.txt"), "refresh = 20\r\n");
        put(QStringLiteral("QVX_202"), "#!/bin/sh\nexit 0\n", exe);
        put(QStringLiteral("Installer"), "#!/bin/sh\nexit 0\n", exe);
    }

public:
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    struct Run
    {
        int code = -1;
        QString out, err;
    };

    // A tool started with this process's environment (the temporary home).
    static Run run(const QString &program, const QStringList &args, const QString &workDir = {})
    {
        QProcess p;
        if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
        p.start(program, args);
        Run r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            r.err = QStringLiteral("timed out");
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

protected:
    QString dataHome() const { return home + QStringLiteral("/.local/share"); }
    QString installDir() const { return target + QStringLiteral("/QVX202"); }

    QTemporaryDir tmp;
    QString home, source, target;
    RecordedMessages messages;
    std::map<std::string, QByteArray> saved;
};
