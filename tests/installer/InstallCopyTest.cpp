/*
 * Checks the copying half of the installer: which files of a program folder are listed, which are
 * copied, and what happens when a file or folder cannot be written. The tests follow the order of
 * an installation, with ProgramFileList giving the names, MakeInstallDir the folder and
 * CopyProgramFiles a result that sorts the names into copied, left and failed. The name rules are
 * also tested on their own, as is the caption built from the maker settings.
 */
#include "installer/InstallCopy.h"
#include "installer/InstallerSettings.h"
#include "tests/installer/InstallerFixture.h"

namespace {

using CopyTest = InstallerFixture;

// Works on its own copy of the list, so the caller's order stays as it was. It serves comparisons
// where only the set of names matters.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

TEST_F(CopyTest, CopiesEveryOrdinaryFileButInstallNamesAndFindsTheMainProgram)
{
    putProgramFolder();
    put(QStringLiteral("0_first.txt"), "first in name order"); // the Windows build skipped it
    put(QStringLiteral("Install notes.txt"), "capital I: copied");
    put(QStringLiteral("setup-install.log"), "lower-case: left out");
    put(QStringLiteral("installer.ini"), "[Maker]\nName=Test Maker\n");
    put(QStringLiteral(".hidden"), "not listed");
    ASSERT_TRUE(QDir(source).mkdir(QStringLiteral("3"))); // a year folder: not a file

    // Listing leaves out only the hidden file and the folder; names with install in them are still
    // here and are dropped later, when copying. The order is by character code, so capitals come
    // before small letters and installer.ini follows QVX_202.
    const QStringList list = ProgramFileList(source);
    EXPECT_EQ(list,
        (QStringList { QStringLiteral("0_first.txt"), QStringLiteral("DeviceStatus.txt"),
            QStringLiteral("Install notes.txt"), QStringLiteral("Installer"),
            QStringLiteral("QVX_202"), QStringLiteral("installer.ini"),
            QStringLiteral("setup-install.log") }));

    ASSERT_TRUE(MakeInstallDir(installDir(), nullptr));
    const CopyResult r = CopyProgramFiles(source, installDir(), list);
    EXPECT_EQ(r.copied,
        (QStringList { QStringLiteral("0_first.txt"), QStringLiteral("DeviceStatus.txt"),
            QStringLiteral("Install notes.txt"), QStringLiteral("Installer"),
            QStringLiteral("QVX_202") }));
    EXPECT_EQ(r.left,
        (QStringList { QStringLiteral("installer.ini"), QStringLiteral("setup-install.log") }));
    EXPECT_TRUE(r.failed.isEmpty());
    // The path is that of the installed copy, not of the source, so shortcuts made from it keep
    // working once the source is gone.
    EXPECT_EQ(r.mainProgram, installDir() + QStringLiteral("/QVX_202"));
    // Compares the folder on disk with the result. Hidden files are included, so that a copied
    // .hidden or a leftover temporary file would show up.
    EXPECT_EQ(sorted(QDir(installDir()).entryList(QDir::Files | QDir::Hidden)), sorted(r.copied));
    EXPECT_EQ(read(installDir() + QStringLiteral("/0_first.txt")), "first in name order");
    EXPECT_TRUE(QFileInfo(r.mainProgram).isExecutable()); // the executable bit is kept
}

TEST_F(CopyTest, AReadOnlySourceIsInstalledWritableAndASecondInstallReplaces)
{
    putProgramFolder();
    // Read-only for everyone, as files on a disc are. The copy must still gain write permission
    // for its owner.
    put(QStringLiteral("data.bin"), "from the disc",
        QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_TRUE(MakeInstallDir(installDir(), nullptr));
    CopyResult r = CopyProgramFiles(source, installDir(), ProgramFileList(source));
    ASSERT_TRUE(r.failed.isEmpty()) << r.failed.join(u',').toStdString();
    const QString copy = installDir() + QStringLiteral("/data.bin");
    EXPECT_TRUE(QFile::permissions(copy) & QFile::WriteOwner);

    // Changes the source between the two installations, so that the second one can be seen to
    // replace the old copy and not merely to succeed.
    put(QStringLiteral("DeviceStatus.txt"), "refresh = 5\r\n");
    ASSERT_TRUE(MakeInstallDir(installDir(), nullptr)); // exists: fine
    r = CopyProgramFiles(source, installDir(), ProgramFileList(source));
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_EQ(read(installDir() + QStringLiteral("/DeviceStatus.txt")), "refresh = 5\r\n");
    EXPECT_EQ(read(copy), "from the disc");
    // Only the copies: no temporary files left behind.
    EXPECT_EQ(QDir(installDir()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST_F(CopyTest, AFileThatCannotBeCopiedIsSkippedAndTheRestGoOn)
{
    putProgramFolder();
    put(QStringLiteral("A.txt"), "a");
    // A folder with the name of the file blocks the copy even for root, whom permission bits would
    // not stop. mkpath makes the installation folder on the way.
    ASSERT_TRUE(QDir().mkpath(installDir() + QStringLiteral("/A.txt"))); // a folder in the way
    const CopyResult r = CopyProgramFiles(source, installDir(), ProgramFileList(source));
    EXPECT_EQ(r.failed, QStringList { QStringLiteral("A.txt") });
    // A.txt comes first in the list, so the three files of putProgramFolder are copied after the
    // failure, which shows that the loop goes on.
    EXPECT_EQ(r.copied.size(), 3);
    // A name that vanished between listing and copying is skipped as well.
    const CopyResult gone
        = CopyProgramFiles(source, installDir(), { QStringLiteral("nothing.txt") });
    EXPECT_EQ(gone.failed, QStringList { QStringLiteral("nothing.txt") });
}

TEST(InstallNames, RulesForNamesAndFolders)
{
    // The word install in small letters keeps a file out wherever it stands in the name, as
    // Reinstall shows. Any capital in the word lets the file through.
    EXPECT_FALSE(ShouldCopy(QStringLiteral("install.txt")));
    EXPECT_FALSE(ShouldCopy(QStringLiteral("Reinstall")));
    EXPECT_TRUE(ShouldCopy(QStringLiteral("Install.txt")));
    EXPECT_TRUE(ShouldCopy(QStringLiteral("INSTALL")));

    EXPECT_TRUE(IsMainProgramName(QStringLiteral("QVX_202"), true));
    EXPECT_TRUE(IsMainProgramName(QStringLiteral("QVX_202-v3"), true));
    EXPECT_TRUE(IsMainProgramName(QStringLiteral("ترم افزار"), true));
    EXPECT_FALSE(IsMainProgramName(QStringLiteral("QVX_202.pdf"), false)); // the manual
    // Being passed as true in the second argument is not enough: the name has to fit as well.
    EXPECT_FALSE(IsMainProgramName(QStringLiteral("qvx-sim"), true));

    // A slash at the end of the chosen folder must not be doubled, and the root, which is nothing
    // but a slash, must keep it.
    EXPECT_EQ(InstallDirFor(QStringLiteral("/")), QStringLiteral("/QVX202")); // a drive root
    EXPECT_EQ(InstallDirFor(QStringLiteral("/media/disk/")), QStringLiteral("/media/disk/QVX202"));
    EXPECT_EQ(InstallDirFor(QStringLiteral("/home/u")), QStringLiteral("/home/u/QVX202"));
}

TEST_F(CopyTest, AFolderThatCannotBeMadeSaysWhy)
{
    put(QStringLiteral("plain"), "a file, not a folder");
    QString why;
    // The reason may come from the system and differ between machines, so it only has to be there.
    // For a path that is itself a file, the wording is checked.
    EXPECT_FALSE(MakeInstallDir(source + QStringLiteral("/plain/QVX202"), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(MakeInstallDir(source + QStringLiteral("/plain"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("not a folder")));
}

TEST_F(CopyTest, CaptionNamesTheMakerFromTheDefaultsOrTheSettingsFile)
{
    // The source folder has no installer.ini yet, so the defaults are used. The second call must
    // notice the file written in between, and the telephone number stays text: 0000 keeps its
    // zeros.
    EXPECT_EQ(InstallerCaption(LoadMakerSettings(source)),
        QStringLiteral("Setup  ver 3.0  Halvard Instruments 021-555-0142"));
    put(QStringLiteral("installer.ini"), "[Maker]\nName=Test Maker\nTelephone=0000\n");
    EXPECT_EQ(InstallerCaption(LoadMakerSettings(source)),
        QStringLiteral("Setup  ver 3.0  Test Maker 0000"));
}

} // namespace
