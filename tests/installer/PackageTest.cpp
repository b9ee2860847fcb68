// The Debian package, made by CPack from this build tree into a temporary
// folder (the system is never touched), unpacked there and used: its own qvx
// makes a month report, and lintian judges the package. It needs the programs
// built, as `./run test` does; a tree where they are missing skips it.
#include "tests/BuildTree.h"
#include "tests/installer/InstallerFixture.h"

#include <QRegularExpression>

namespace {

TEST(DebianPackage, HoldsTheProgramsEntryTypeAndIconsWithDependencies)
{
    if (UnderAddressSanitizer()) GTEST_SKIP() << "packages are made from the normal build";
    const QString build = BuildFile(u"");
    // These are files the package is made from. Without this check, a tree that was only partly
    // built would fail in cpack instead of being skipped.
    for (const char *program : { "app/QVX_202", "cli/qvx", "cli/qvx-plot", "tools/qvx-sim",
             "installer/Installer", "doc/qvx.1.gz", "changelog.gz" }) {
        if (!QFileInfo::exists(build + u'/' + QString::fromLatin1(program)))
            GTEST_SKIP() << program << " is not built";
    }
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // -B sends both the package and cpack's working files to the temporary folder, so the build
    // tree gets no package of its own.
    const auto made = InstallerFixture::run(QStringLiteral("cpack"),
        { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
            build + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), out.path() });
    ASSERT_EQ(made.code, 0) << made.out.toStdString() << made.err.toStdString();
    const QStringList debs = QDir(out.path()).entryList({ QStringLiteral("qvx202_*.deb") });
    // Exactly one package may match, because the checks below take the first name found and must
    // not pick among several.
    ASSERT_EQ(debs.size(), 1) << made.out.toStdString();
    const QString deb = out.path() + u'/' + debs.first();

    const auto info
        = InstallerFixture::run(QStringLiteral("dpkg-deb"), { QStringLiteral("--info"), deb });
    ASSERT_EQ(info.code, 0) << info.err.toStdString();
    // dpkg-deb indents the control fields by one space, hence the leading spaces, which also keep
    // a longer field name from matching. The bare names are dependencies found anywhere in the
    // output, and " triggers " is the control member listed there. " Architecture: " has no value,
    // so the test holds on every machine type.
    for (const char *field : { " Package: qvx202", " Version: 3.0.0", " Section: science",
             " Architecture: ", "libqt6widgets6", "libqt6serialport6", "libqcustomplot", "libc6",
             "qt6-qpa-plugins", "fonts-noto-core", "qt6-translations-l10n", " triggers " }) {
        EXPECT_TRUE(info.out.contains(QString::fromLatin1(field))) << field << "\n"
                                                                   << info.out.toStdString();
    }

    const auto contents
        = InstallerFixture::run(QStringLiteral("dpkg-deb"), { QStringLiteral("--contents"), deb });
    ASSERT_EQ(contents.code, 0);
    for (const char *path : { "./usr/bin/QVX_202", "./usr/bin/qvx", "./usr/bin/qvx-sim",
             "./usr/bin/qvx202-installer", "./usr/libexec/qvx202/qvx-plot",
             "./usr/share/man/man1/qvx.1.gz", "./usr/share/man/man1/QVX_202.1.gz",
             "./usr/share/man/man1/qvx-sim.1.gz", "./usr/share/man/man1/qvx202-installer.1.gz",
             "./usr/share/bash-completion/completions/qvx", "./usr/share/doc/qvx202/copyright",
             "./usr/share/doc/qvx202/changelog.gz",
             "./usr/share/metainfo/example.halvard.qvx202.metainfo.xml",
             "./usr/share/applications/qvx202.desktop", "./usr/share/mime/packages/qvx202-rep.xml",
             "./usr/share/icons/hicolor/48x48/apps/qvx202.png",
             "./usr/share/icons/hicolor/scalable/apps/qvx202.svg",
             "./usr/share/doc/qvx202/README.md", "./usr/share/doc/qvx202/Software Help.pdf",
             "./usr/lib/systemd/user/qvx-monitor.service",
             "./usr/lib/systemd/user/qvx-download.service",
             "./usr/lib/systemd/user/qvx-download.timer",
             "./usr/lib/systemd/user/qvx-watchdog.service",
             "./usr/lib/systemd/user/qvx-watchdog.timer" }) {
        EXPECT_TRUE(contents.out.contains(QString::fromLatin1(path))) << path;
    }
    // The installer is shipped as qvx202-installer; its name in the build tree, Installer, must
    // not end up in usr/bin.
    EXPECT_FALSE(contents.out.contains(QStringLiteral("./usr/bin/Installer")));

    // Unpacked, the package's qvx makes a month report (JSON and PDF) with the
    // package's own qvx-plot: nothing of the build tree is reachable from there.
    const QString root = out.path() + QStringLiteral("/root");
    // -x only unpacks the files: no maintainer script runs and the package is not registered, so
    // the test needs no root rights.
    ASSERT_EQ(
        InstallerFixture::run(QStringLiteral("dpkg-deb"), { QStringLiteral("-x"), deb, root }).code,
        0);
    const QString qvx = root + QStringLiteral("/usr/bin/qvx");
    const QString report
        = QStringLiteral(QVX_SOURCE_DIR "/tests/viewer/data/last_day_line_in_month_4.rep");
    const auto json = InstallerFixture::run(qvx,
        { QStringLiteral("report"), report, QStringLiteral("--month"), QStringLiteral("4"),
            QStringLiteral("--json") });
    // The exit code alone would not show that a report was made, so the output must also hold one
    // of the report's JSON keys.
    EXPECT_EQ(json.code, 0) << json.err.toStdString();
    EXPECT_TRUE(json.out.contains(QStringLiteral("\"present_hours\""))) << json.out.toStdString();
    const QString pdf = out.path() + QStringLiteral("/month.pdf");
    const auto made_pdf = InstallerFixture::run(qvx,
        { QStringLiteral("report"), report, QStringLiteral("--month"), QStringLiteral("4"),
            QStringLiteral("--out"), pdf });
    EXPECT_EQ(made_pdf.code, 0) << made_pdf.err.toStdString();
    // Every PDF file starts with these bytes, and `read` gives an empty array for a missing file,
    // so this also fails when nothing was written.
    EXPECT_TRUE(InstallerFixture::read(pdf).startsWith("%PDF")) << pdf.toStdString();

    // lintian: no errors. The warnings it may still give are named in the README.
    const auto lint = InstallerFixture::run(QStringLiteral("lintian"),
        { QStringLiteral("--tag-display-limit"), QStringLiteral("0"), deb });
    // A display limit of 0 makes lintian print every tag; otherwise it cuts off long runs of the
    // same tag, and the list of errors shown on failure would be short.
    QStringList errors;
    for (const QString &line : lint.out.split(u'\n')) {
        if (line.startsWith(QLatin1String("E: "))) errors << line;
    }
    // When lintian can't be started, `run` gives code -1 and no output, so `errors` stays empty
    // and the next check would pass. A code other than 0 is therefore accepted only together with
    // at least one error line, which the next check then reports.
    EXPECT_TRUE(lint.code == 0 || !errors.isEmpty()) << lint.err.toStdString(); // lintian ran
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST(AppStream, TheMetainfoValidatesAndShowsThePicturesOfDocs)
{
    const QString file
        = QStringLiteral(QVX_SOURCE_DIR "/installer/data/example.halvard.qvx202.metainfo.xml");
    // --no-net keeps the validator from fetching the screenshots and other links, so the result
    // doesn't depend on a connection.
    const auto v = InstallerFixture::run(QStringLiteral("appstreamcli"),
        { QStringLiteral("validate"), QStringLiteral("--no-net"), file });
    EXPECT_EQ(v.code, 0) << v.out.toStdString() << v.err.toStdString();
    // Errors and warnings fail; the one note left is that the example.* ID may not be reversed DNS.
    for (const QString &line : v.out.split(u'\n')) {
        // Warnings are checked line by line because the exit code need not reflect them.
        EXPECT_FALSE(line.startsWith(QLatin1String("E:")) || line.startsWith(QLatin1String("W:")))
            << line.toStdString();
    }
    const QString xml = QString::fromUtf8(InstallerFixture::read(file));
    for (const char *needle : { "<name xml:lang=\"fa\">", "<summary xml:lang=\"fa\">",
             "<p xml:lang=\"fa\">", "<mediatype>application/x-qvx202-rep</mediatype>",
             "<content_rating type=\"oars-1.1\"/>",
             "<launchable type=\"desktop-id\">qvx202.desktop</launchable>" })
        EXPECT_TRUE(xml.contains(QString::fromUtf8(needle))) << needle;
    // Every screenshot is a picture docs/ holds.
    QRegularExpressionMatchIterator it
        = QRegularExpression(QStringLiteral("/docs/([^<]+)</image>")).globalMatch(xml);
    int pictures = 0;
    for (; it.hasNext(); ++pictures) {
        // The captured part runs from "/docs/" to the closing tag: an address ending in
        // "/docs/a.png" gives "a.png", which is then looked up in the source tree's docs folder.
        const QString name = it.next().captured(1);
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral(QVX_SOURCE_DIR "/docs/") + name))
            << name.toStdString();
    }
    // This also guards the loop above: if the pattern matched nothing, the loop would check no
    // file and still pass.
    EXPECT_GE(pictures, 3);
}

} // namespace
