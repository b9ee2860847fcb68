// The Debian package, made by CPack from this build tree into a temporary
// folder (the system is never touched). It needs the programs built, as
// `./run test` does; a tree where they are missing skips it.
#include "tests/installer/InstallerFixture.h"

namespace {

TEST(DebianPackage, HoldsTheProgramsEntryTypeAndIconsWithDependencies)
{
#ifdef QVX_SANITIZED
    GTEST_SKIP() << "packages are made from the normal build";
#endif
    const QString build = QStringLiteral(QVX_BUILD_DIR);
    for (const char *program :
        { "app/QVX_202", "cli/qvx", "tools/qvx-sim", "installer/Installer" }) {
        if (!QFileInfo::exists(build + u'/' + QString::fromLatin1(program)))
            GTEST_SKIP() << program << " is not built";
    }
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const auto made = InstallerFixture::run(QStringLiteral("cpack"),
        { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
            build + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), out.path() });
    ASSERT_EQ(made.code, 0) << made.out.toStdString() << made.err.toStdString();
    const QStringList debs = QDir(out.path()).entryList({ QStringLiteral("qvx202_*.deb") });
    ASSERT_EQ(debs.size(), 1) << made.out.toStdString();
    const QString deb = out.path() + u'/' + debs.first();

    const auto info
        = InstallerFixture::run(QStringLiteral("dpkg-deb"), { QStringLiteral("--info"), deb });
    ASSERT_EQ(info.code, 0) << info.err.toStdString();
    for (const char *field : { " Package: qvx202", " Version: 3.0.0", " Section: science",
             " Architecture: ", "libqt6widgets6", "libqt6serialport6", "libqcustomplot", "libc6",
             "qt6-qpa-plugins", "fonts-noto-core", " triggers " }) {
        EXPECT_TRUE(info.out.contains(QString::fromLatin1(field))) << field << "\n"
                                                                   << info.out.toStdString();
    }

    const auto contents
        = InstallerFixture::run(QStringLiteral("dpkg-deb"), { QStringLiteral("--contents"), deb });
    ASSERT_EQ(contents.code, 0);
    for (const char *path :
        { "./usr/bin/QVX_202", "./usr/bin/qvx", "./usr/bin/qvx-sim", "./usr/bin/Installer",
            "./usr/share/applications/qvx202.desktop", "./usr/share/mime/packages/qvx202-rep.xml",
            "./usr/share/icons/hicolor/48x48/apps/qvx202.png",
            "./usr/share/icons/hicolor/scalable/apps/qvx202.svg",
            "./usr/share/doc/qvx202/README.md", "./usr/lib/systemd/user/qvx-monitor.service",
            "./usr/lib/systemd/user/qvx-download.service",
            "./usr/lib/systemd/user/qvx-download.timer",
            "./usr/lib/systemd/user/qvx-watchdog.service",
            "./usr/lib/systemd/user/qvx-watchdog.timer" }) {
        EXPECT_TRUE(contents.out.contains(QString::fromLatin1(path))) << path;
    }
}

} // namespace
