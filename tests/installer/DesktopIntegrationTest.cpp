/*
 * Checks how an installation shows up on a Linux desktop: menu and desktop entries, the MIME type
 * of .rep files, the advice on serial port access and the exit codes of the Installer program.
 * Most installing tests call the functions directly on the fixture's temporary folders, and one
 * starts the built Installer as a process. The files written are judged by the desktop's own
 * tools, such as desktop-file-validate and xdg-mime, and read back through entryValue and
 * execProgram. A last test holds the package's data files against what the installer itself
 * generates.
 */
#include "installer/DesktopIntegration.h"
#include "installer/InstallRun.h"
#include "installer/InstallerTexts.h"
#include "tests/BuildTree.h"
#include "tests/installer/InstallerFixture.h"

#include <QSettings>

namespace {

using DesktopTest = InstallerFixture;

// Reports must resolve to this type, and the entries must claim the same one. If the two differed,
// opening a report would not lead to the program.
const QString RepType = QStringLiteral("application/x-qvx202-rep");

// The first argument of an Exec value, undoing the string and the quoting
// rules (what a launcher does before starting the program).
QString execProgram(const QString &exec)
{
    // Two layers are undone in the reverse order of writing, first the escapes of the string and
    // then those inside the quotes. For /x/$HOME/p the entry holds two backslashes before the
    // dollar sign: this loop leaves one, and the loop below removes that.
    QString unescaped;
    for (int i = 0; i < exec.size(); ++i) {
        // The bound keeps a lone backslash at the very end as an ordinary character instead of
        // reading past the string.
        if (exec[i] == u'\\' && i + 1 < exec.size()) ++i;
        unescaped += exec[i];
    }
    // Without quotes the program ends at the first space, which also cuts off a following %f. A
    // doubled percent sign is not turned back here.
    if (!unescaped.startsWith(u'"')) return unescaped.section(u' ', 0, 0);
    QString out;
    // Starts after the opening quote and ends at the first quote without a backslash before it, so
    // spaces in the path are kept and arguments after the closing quote are ignored.
    for (int i = 1; i < unescaped.size() && unescaped[i] != u'"'; ++i) {
        if (unescaped[i] == u'\\' && i + 1 < unescaped.size()) ++i;
        out += unescaped[i];
    }
    return out;
}

// Returns the value of the first line that starts with the key and an equals sign, whatever group
// it stands in. As the equals sign is part of the match, Name does not find Name[fa]. A missing
// key gives an empty string.
QString entryValue(const QString &path, const QString &key)
{
    const QStringList lines = QString::fromUtf8(InstallerFixture::read(path)).split(u'\n');
    for (const QString &l : lines) {
        if (l.startsWith(key + u'=')) return l.mid(key.size() + 1);
    }
    return {};
}

TEST(ExecArgument, QuotesAndEscapesAsTheDesktopEntryFormatAsks)
{
    // Each case pairs a path with the exact text expected after Exec=. Inside quotes, one
    // backslash in the path becomes two by the quoting rule and four by the string rule, written
    // as eight in this source. A dollar sign or quote gets one backslash from quoting, which the
    // string rule doubles.
    const struct
    {
        const char *path, *exec;
    } cases[] = {
        { "/opt/q/QVX_202", "/opt/q/QVX_202" },
        { "/home/a b/QVX202/QVX_202", "\"/home/a b/QVX202/QVX_202\"" },
        { "/x/$HOME/p", "\"/x/\\\\$HOME/p\"" },
        { "/x/back\\slash", "\"/x/back\\\\\\\\slash\"" },
        { "/x/100%/p", "/x/100%%/p" },
        { "/x/say \"hi\"", "\"/x/say \\\\\"hi\\\\\"\"" },
    };
    for (const auto &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(ExecArgument(path), QString::fromUtf8(c.exec)) << c.path;
        // The way back is tested only without percent signs, since execProgram leaves %% as it is
        // and would not return the original path.
        if (!path.contains(u'%')) {
            EXPECT_EQ(execProgram(ExecArgument(path)), path) << c.path;
        }
    }
}

TEST(SerialAccess, TheGroupOfThePortsAndTheAdvice)
{
    // The group root is passed over, since joining it is not the advice wanted for a serial port.
    // With nothing else to choose from, the answer falls back to dialout, as the two cases further
    // down show.
    EXPECT_EQ(SerialPortGroup({ QStringLiteral("root"), QStringLiteral("dialout") }),
        QStringLiteral("dialout"));
    EXPECT_EQ(SerialPortGroup({ QStringLiteral("uucp") }), QStringLiteral("uucp"));
    EXPECT_EQ(SerialPortGroup({ QStringLiteral("root") }), QStringLiteral("dialout"));
    EXPECT_EQ(SerialPortGroup({}), QStringLiteral("dialout"));
    // Filled in by hand, so the wording can be checked whatever groups and ports the test machine
    // has.
    SerialAccess a;
    a.group = QStringLiteral("dialout");
    a.user = QStringLiteral("maryam");
    const QString text = SerialAccessMessage(a);
    // The command must appear whole, with group and user filled in, so that it can be copied into
    // a terminal.
    EXPECT_TRUE(text.contains(QStringLiteral("sudo usermod -aG dialout maryam")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("گروه dialout")));
    // This process: a check that runs and names a group.
    EXPECT_FALSE(CheckSerialAccess().group.isEmpty());
}

TEST_F(DesktopTest, InstallMakesValidEntriesAndReportsOpenWithTheInstalledProgram)
{
    putProgramFolder();
    QString out, err;
    QTextStream o(&out), e(&err);
    ASSERT_EQ(InstallTo(source, target, o, e), 0) << err.toStdString();
    // The success text has to be the last thing printed, after the messages about single files.
    EXPECT_TRUE(out.endsWith(InstallerTexts::Installed + u'\n')) << out.toStdString();
    const QString program = installDir() + QStringLiteral("/QVX_202");

    // Menu and desktop entries, each valid, starting the installed program with the file.
    const QString menuEntry = dataHome() + QStringLiteral("/applications/QVX_202.desktop");
    // This entry depends on the Desktop folder in the fixture's home; the next test removes that
    // folder and expects only the menu entry.
    const QString desktopEntry = home + QStringLiteral("/Desktop/QVX_202.desktop");
    for (const QString &entry : { menuEntry, desktopEntry }) {
        ASSERT_TRUE(QFileInfo::exists(entry)) << entry.toStdString();
        const Run v = run(QStringLiteral("desktop-file-validate"), { entry });
        EXPECT_EQ(v.code, 0) << v.out.toStdString() << v.err.toStdString();
        EXPECT_TRUE(v.out.trimmed().isEmpty()) << v.out.toStdString(); // not even a hint
        const QString exec = entryValue(entry, QStringLiteral("Exec"));
        // The launcher puts the path of the opened file in place of %f. Without it a
        // double-clicked report would start the program but not be passed to it.
        EXPECT_TRUE(exec.endsWith(QStringLiteral(" %f"))) << exec.toStdString();
        EXPECT_EQ(execProgram(exec), program);
        // MimeType is a list in which each item ends with a semicolon, hence the one added even
        // for a single type.
        EXPECT_EQ(entryValue(entry, QStringLiteral("MimeType")), RepType + u';');
        EXPECT_EQ(entryValue(entry, QStringLiteral("Name[fa]")), InstallerTexts::EntryNameFa);
        EXPECT_EQ(entryValue(entry, QStringLiteral("Icon")), QStringLiteral("qvx202"));
    }
    EXPECT_TRUE(
        QFileInfo::exists(dataHome() + QStringLiteral("/icons/hicolor/scalable/apps/qvx202.svg")));

    // The MIME type: well-formed, accepted by update-mime-database, and found for a .rep file.
    const QString xml = dataHome() + QStringLiteral("/mime/packages/qvx202-rep.xml");
    const Run lint = run(QStringLiteral("xmllint"), { QStringLiteral("--noout"), xml });
    EXPECT_EQ(lint.code, 0) << lint.err.toStdString();
    // Rebuilds the database that the file type query below relies on. Its error output must be
    // empty too, as the tool can complain about a package file and still exit with 0.
    const Run update
        = run(QStringLiteral("update-mime-database"), { dataHome() + QStringLiteral("/mime") });
    EXPECT_EQ(update.code, 0);
    EXPECT_TRUE(update.err.trimmed().isEmpty()) << update.err.toStdString();
    const QString report = tmp.path() + QStringLiteral("/a1_Room.rep");
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("3,7,1,...\r\n");
    // Closed before xdg-mime runs, because bytes still in the buffer of QFile are not visible to
    // another process.
    f.close();
    const Run type = run(QStringLiteral("xdg-mime"),
        { QStringLiteral("query"), QStringLiteral("filetype"), report });
    EXPECT_EQ(type.out.trimmed(), RepType) << type.err.toStdString();

    // The default application of the type is our entry.
    const Run def = run(QStringLiteral("xdg-mime"),
        { QStringLiteral("query"), QStringLiteral("default"), RepType });
    // The default is given as the file name of the entry, not its path, so renaming
    // QVX_202.desktop would break this link as well.
    EXPECT_EQ(def.out.trimmed(), QStringLiteral("QVX_202.desktop")) << def.err.toStdString();
}

TEST_F(DesktopTest, NoDesktopFolderMeansNoDesktopEntryButTheMenuEntryStays)
{
    ASSERT_TRUE(QDir(home + QStringLiteral("/Desktop")).removeRecursively());
    // Nothing is installed in this test: the entries are made from the path alone, without the
    // program being there.
    const QString program = installDir() + QStringLiteral("/QVX_202");
    const QStringList written = CreateShorcut(program);
    EXPECT_EQ(
        written, QStringList { dataHome() + QStringLiteral("/applications/QVX_202.desktop") });
    // Quick Launch and Send To have no place here.
    EXPECT_TRUE(
        MakeShellLink(program, ShortcutQuickLaunch, {}, {}, {}, QStringLiteral("d")).isEmpty());
    EXPECT_TRUE(MakeShellLink(program, ShortcutSendTo, {}, {}, {}, QStringLiteral("d")).isEmpty());
    // A start-menu sub-folder, and the working folder defaulting to the program's.
    const QString sub = MakeShellLink(
        program, ShortcutStartMenu, QStringLiteral("Loggers"), {}, {}, QStringLiteral("d"));
    EXPECT_EQ(sub, dataHome() + QStringLiteral("/applications/Loggers/QVX_202.desktop"));
    EXPECT_EQ(entryValue(sub, QStringLiteral("Path")), installDir());
}

TEST_F(DesktopTest, InstallerDashDashToAsAProcess)
{
    putProgramFolder();
    put(QStringLiteral("setup_install.txt"), "left out");
    const Run ok
        = run(BuildFile(u"installer/Installer"), { QStringLiteral("--to"), target }, source);
    ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains(QStringLiteral("copied QVX_202"))) << ok.out.toStdString();
    EXPECT_TRUE(ok.out.contains(QStringLiteral("left out setup_install.txt")));
    EXPECT_TRUE(ok.out.contains(InstallerTexts::Installed));
    EXPECT_TRUE(QFileInfo(installDir() + QStringLiteral("/QVX_202")).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(installDir() + QStringLiteral("/setup_install.txt")));
    // Again: everything replaced, no error.
    EXPECT_EQ(
        run(BuildFile(u"installer/Installer"), { QStringLiteral("--to"), target }, source).code, 0);

    // An ordinary file as the target: the installation folder would have to be made below it,
    // which fails on any machine and for any user.
    put(QStringLiteral("plain"), "a file");
    const Run bad = run(BuildFile(u"installer/Installer"),
        { QStringLiteral("--to"), source + QStringLiteral("/plain") }, source);
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("cannot make"))) << bad.err.toStdString();
    // A missing value after --to is a wrong command line and gives 2, distinct from the 1 of an
    // installation that failed.
    EXPECT_EQ(run(BuildFile(u"installer/Installer"), { QStringLiteral("--to") }, source).code, 2);
}

TEST_F(DesktopTest, NoMainProgramIsRefusedBeforeCopying)
{
    put(QStringLiteral("DeviceStatus.txt"), "refresh = 20\r\n");
    // A near miss: the name begins like that of the program, yet it must not make the folder pass
    // as a program folder.
    put(QStringLiteral("QVX_202.pdf"), "the manual, not a program");
    QString out, err;
    QTextStream o(&out), e(&err);
    EXPECT_EQ(InstallTo(source, target, o, e), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("is not a program folder"))) << err.toStdString();
    // Refused before copying: not even the installation folder is made.
    EXPECT_FALSE(QFileInfo::exists(installDir())) << out.toStdString();
    // The refusal comes before the desktop step too, so no menu entry is left pointing to a
    // program that was never copied.
    EXPECT_FALSE(QFileInfo::exists(dataHome() + QStringLiteral("/applications")));
}

TEST(PackageData, TheShippedEntryAndTypeAreValidAndMatchTheInstallersOwn)
{
    // QVX_SOURCE_DIR must be defined as a string literal, since it is joined to the rest at
    // compile time. The files are read from the source tree, not from an installation.
    const QString data = QStringLiteral(QVX_SOURCE_DIR "/installer/data/");
    const auto v = InstallerFixture::run(
        QStringLiteral("desktop-file-validate"), { data + QStringLiteral("qvx202.desktop") });
    EXPECT_EQ(v.code, 0) << v.out.toStdString();
    EXPECT_TRUE(v.out.trimmed().isEmpty()) << v.out.toStdString();
    // The shipped file and the generated text must agree exactly, so a change to MimeInfoXml has
    // to be made in the data file as well.
    EXPECT_EQ(QString::fromUtf8(InstallerFixture::read(data + QStringLiteral("qvx202-rep.xml"))),
        MimeInfoXml(QStringLiteral("rep")));
    // The packaged entry names the program without a folder and leaves finding it to the search
    // path, while the installer writes the full path of its own copy.
    EXPECT_EQ(entryValue(data + QStringLiteral("qvx202.desktop"), QStringLiteral("Exec")),
        QStringLiteral("QVX_202 %f"));
    EXPECT_EQ(entryValue(data + QStringLiteral("qvx202.desktop"), QStringLiteral("MimeType")),
        RepType + u';');
}

} // namespace
