// The user units the package ships pass `systemd-analyze verify` (with the
// built qvx in place of /usr/bin/qvx); skipped where systemd isn't installed.
#include "tests/BuildTree.h"
#include "tests/installer/InstallerFixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

TEST(SystemdUnits, VerifyCleanly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        GTEST_SKIP() << "no systemd-analyze";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir units(QStringLiteral(QVX_SOURCE_DIR "/installer/data/systemd"));
    QStringList paths;
    for (const QString &name : units.entryList(QDir::Files)) {
        QFile in(units.filePath(name));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        text.replace("/usr/bin/qvx", QvxProgram().toLocal8Bit());
        const QString path = dir.filePath(name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        paths.append(path);
    }
    ASSERT_EQ(paths.size(), 5);
    // A user manager's checks need a runtime folder of their own.
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    const auto r = InstallerFixture::run(QStringLiteral("systemd-analyze"),
        QStringList { QStringLiteral("--user"), QStringLiteral("verify") } + paths);
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.trimmed().isEmpty()) << r.err.toStdString();
}

} // namespace
