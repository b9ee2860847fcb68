/*
 * Drives the installer's window and its help picture the way a user would, then compares the
 * result with the InstallerTexts strings and the files on disk. The window tests fill the
 * fixture's `source` folder before building the form on it, pick folders through SelectFolder,
 * click the real buttons and read the outcome from the recorded messages. The help tests need no
 * folders: one lays out the step texts, the other counts dark pixels in the finished picture.
 */
#include "installer/InstallerTexts.h"
#include "installer/ui/Unit1.h"
#include "installer/ui/Unit2.h"
#include "tests/installer/InstallerFixture.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>

namespace {

using WindowTest = InstallerFixture;

// The help draws its steps right to left; the commands inside them must still
// read left to right ("./Installer", not "Installer/.").
TEST(HelpPicture, CommandsInsideTheStepsReadLeftToRight)
{
    const struct
    {
        int step;
        QString command;
    } cases[] = { { 1, QStringLiteral("./Installer") },
        { 5, QStringLiteral("sudo usermod -aG dialout $USER") } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        const QString text = InstallerTexts::HelpSteps[c.step];
        // For "./Installer", 11 characters, the loop below compares offset 1 with 2 and so on up
        // to 9 with 10, so the position after the last character is left out too.
        const int at = text.indexOf(c.command);
        ASSERT_GE(at, 0);
        QTextLayout layout(text, QFont());
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // The width is far beyond any step's length, so the whole text stays on this one line and
        // cursorToX covers every position of the command.
        line.setLineWidth(100000);
        layout.endLayout();
        // Cursor positions inside the command grow left to right (the one before
        // its first character sits on the boundary with the Persian text).
        for (int i = at + 1; i + 1 < at + int(c.command.size()); ++i)
            EXPECT_LT(line.cursorToX(i), line.cursorToX(i + 1)) << "at " << i - at;
    }
}

TEST_F(WindowTest, FolderChoiceUpdatesEditDirAndInstallRuns)
{
    putProgramFolder();
    put(QStringLiteral("setup_install.txt"), "left out");
    TForm2 help;
    TForm1 form(&help, source);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_TRUE(form.windowTitle().startsWith(InstallerTexts::CaptionPrefix));
    EXPECT_EQ(form.Btn_Install->text(), InstallerTexts::InstallButton);
    EXPECT_EQ(form.Btn_Install->toolTip(), InstallerTexts::InstallHint);
    EXPECT_FALSE(form.Edit_dir->isEnabled());
    EXPECT_FALSE(form.FileListBox1->isVisible());
    // Three files come from putProgramFolder and the fourth is setup_install.txt: the list shows
    // it, though the install must not copy it.
    EXPECT_EQ(form.FileListBox1->count(), 4);
    EXPECT_EQ(form.SourceDir, source);
    // Start: the home folder is chosen.
    EXPECT_EQ(form.Edit_dir->text(), home + QStringLiteral("/QVX202"));
    EXPECT_GE(form.DriveComboBox1->findData(QStringLiteral("/")), 0);

    // A drive's root gives a folder right under it.
    form.SelectFolder(QStringLiteral("/"));
    EXPECT_EQ(form.DriveComboBox1->currentData().toString(), QStringLiteral("/"));
    EXPECT_EQ(form.Edit_dir->text(), QStringLiteral("/QVX202"));

    form.SelectFolder(target);
    EXPECT_EQ(form.SelectedFolder(), target);
    EXPECT_EQ(form.Edit_dir->text(), installDir());

    QTest::mouseClick(form.Btn_Install, Qt::LeftButton);
    EXPECT_EQ(form.InstallDir, installDir());
    ASSERT_FALSE(messages.messages.isEmpty());
    // Only the last message has to report success; on failure the whole list is printed, so an
    // earlier error shows.
    EXPECT_EQ(messages.messages.last(), InstallerTexts::Installed)
        << messages.messages.join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo(installDir() + QStringLiteral("/QVX_202")).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(installDir() + QStringLiteral("/DeviceStatus.txt")));
    EXPECT_FALSE(QFileInfo::exists(installDir() + QStringLiteral("/setup_install.txt")));
    // The menu entry lands in the temporary home because the fixture points XDG_DATA_HOME there.
    EXPECT_TRUE(QFileInfo::exists(dataHome() + QStringLiteral("/applications/QVX_202.desktop")));

    // The help window.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.windowTitle(), InstallerTexts::HelpCaption);
    EXPECT_EQ(help.Image1->pixmap().size(), QSize(1234, 582));
}

TEST_F(WindowTest, AFolderThatCannotBeMadeIsReportedAndNothingIsCopied)
{
    putProgramFolder();
    put(QStringLiteral("plain"), "a file");
    TForm1 form(nullptr, source);
    // A file named QVX202 sits where the folder would go.
    put(QStringLiteral("QVX202"), "in the way");
    form.SelectFolder(source);
    QTest::mouseClick(form.Btn_Install, Qt::LeftButton);
    // Exactly one message is allowed: a second one would mean the install went on after the folder
    // could not be made.
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages.first(),
        InstallerTexts::CannotMakeFolder.arg(source + QStringLiteral("/QVX202")));
}

TEST_F(WindowTest, BackPictureSizesTheWindow)
{
    QImage back(500, 420, QImage::Format_RGB32);
    back.fill(Qt::darkCyan);
    ASSERT_TRUE(back.save(source + QStringLiteral("/back.bmp"), "BMP"));
    // The form must be built after back.bmp is saved, since nothing later tells it to load the
    // picture.
    TForm1 form(nullptr, source);
    EXPECT_EQ(form.Image1->pixmap().size(), QSize(500, 420));
    // The window leaves at least 18 pixels of width and 40 of height around the picture: 500 + 18
    // = 518 and 420 + 40 = 460.
    EXPECT_GE(form.width(), 518);
    EXPECT_GE(form.height(), 460);
}

TEST(HelpPicture, PersianStepsOnTheWholePicture)
{
    const QImage picture = HelpPicture();
    EXPECT_EQ(picture.size(), QSize(1234, 582));
    // Text was drawn: the steps' area holds dark pixels, near its right edge (right to left).
    int darkRight = 0, darkLeft = 0;
    for (int y = 100; y < 560; ++y) {
        // 617 is half of the picture's 1234 pixels, so each dark pixel counts for the half it lies
        // in; right-to-left text fills the right half more.
        for (int x = 40; x < 1194; ++x) {
            if (qGray(picture.pixel(x, y)) < 100) (x > 617 ? darkRight : darkLeft)++;
        }
    }
    EXPECT_GT(darkRight, 1000);
    EXPECT_GT(darkRight, darkLeft);
}

} // namespace
