// The program comes up offscreen with its eight windows, runs its start-up
// steps on a prepared program folder and closes cleanly.
#include "app/ProgramWindows.h"
#include "config/ui/TForm_Comm.h"
#include "core/CoreTexts.h"
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "download/ui/Unit_wait2.h"
#include "link/Unit_Comm.h"
#include "monitor/ui/Unit_Show1.h"
#include "startup/Startup.h"
#include "startup/StartupPort.h"
#include "viewer/ui/DeviceTile.h"
#include "viewer/ui/Unit1.h"
#include "viewer/ui/Unit_MyHelp.h"
#include "viewer/ui/Unit_message.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// A pseudo-terminal standing in for a serial port.
class Pty
{
public:
    // The name is set only when opening, granting and unlocking all succeeded, so an empty name()
    // means no usable terminal and the test checks it first. O_NOCTTY keeps the new terminal from
    // becoming the controlling terminal of the test process.
    Pty()
    {
        m_fd = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_fd >= 0 && grantpt(m_fd) == 0 && unlockpt(m_fd) == 0)
            m_name = QString::fromLocal8Bit(ptsname(m_fd));
    }
    // Closing the master ends the terminal, so a Pty must outlive the windows that open its name.
    // The test declares it outside the block that holds them.
    ~Pty()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    QString name() const { return m_name; }

private:
    int m_fd = -1;
    QString m_name;
};

class AppStartup : public ::testing::Test
{
protected:
    // The home variable has to be set before a test builds ProgramWindows, because the program
    // folder is already read during that construction.
    void SetUp() override
    {
        setDialogs(&box);
        Clock::setFixed(QDateTime(QDate(2024, 9, 22), QTime(14, 35)));
        ASSERT_TRUE(dir.isValid());
        qputenv("QVX202_HOME", dir.path().toLocal8Bit());
    }
    // These settings belong to the whole process. The dialog pointer above all must be taken back,
    // since box goes away with the fixture.
    void TearDown() override
    {
        qunsetenv("QVX202_HOME");
        Clock::setFixed(std::nullopt);
        setDialogs(nullptr);
    }
    // Writes a list of two devices. Only the first one's address varies, since that is the one
    // whose port is tried at start-up; the second has a network address.
    void writeStatus(const QString &firstAddress)
    {
        ASSERT_TRUE(writeTextFile(dir.filePath(QStringLiteral("DeviceStatus.txt")),
            { QStringLiteral("trycnt = 2"), QStringLiteral("Comment0 = Cold store"),
                QStringLiteral("device  =Store,%1,Air,Door,,,a,T,Wireless,").arg(firstAddress),
                QStringLiteral("device  =Hall,127.0.0.9,Temp,,,,b,T,LAN,") }));
    }

    QTemporaryDir dir;
    ScriptedDialogs box;
};

TEST_F(AppStartup, WindowsComeUpLoadTheFolderOpenTheFirstPortAndClose)
{
    Pty pty;
    ASSERT_FALSE(pty.name().isEmpty());
    writeStatus(pty.name());
    {
        // The inner block destroys the windows while the terminal still exists.
        ProgramWindows windows({});
        // FormCreate ran inside the main window's construction.
        EXPECT_EQ(windows.state().ProgSet.RootDir, dir.path() + u'/');
        // LastDevIndex is the index of the last device, not a count: two device lines give 1.
        EXPECT_EQ(windows.state().LastDevIndex, 1);
        EXPECT_EQ(windows.state().ProgSet.tryCnt, 2);
        EXPECT_EQ(windows.state().ChartInfo.Avr_Hour, 3);
        EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Korvan2"));
        EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
        // Construction loads the folder but must leave the port closed; opening it belongs to the
        // first show.
        EXPECT_FALSE(MSComm1(windows.connection()).isOpen());

        windows.mainWindow().show(); // FormShow: the first device's port opens
        EXPECT_TRUE(MSComm1(windows.connection()).isOpen());
        // Comparing the ending accepts a port name without its leading folder, such as pts/4 for
        // /dev/pts/4.
        EXPECT_TRUE(pty.name().endsWith(MSComm1(windows.connection()).portName()))
            << MSComm1(windows.connection()).portName().toStdString();
        EXPECT_TRUE(box.messages.isEmpty()) << box.messages.join(u'\n').toStdString();

        windows.mainWindow().close(); // FormClose
        EXPECT_EQ(StopReading.load(), 1);
        EXPECT_FALSE(windows.mainWindow().isVisible());
    }
}

TEST_F(AppStartup, FirstPortThatCannotOpenIsReportedAndStartUpGoesOn)
{
    struct Case
    {
        const char *address;
        bool message;
    };
    const Case cases[] = {
        { "COM", true }, // no digit names no port
        { "/dev/qvx-none", true }, // a device path that isn't there
        { "127.0.0.7", false }, // network: no port at start-up
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        // The box is shared by all the cases, so an earlier case's message must not count for the
        // next one.
        box.messages.clear();
        writeStatus(QString::fromLatin1(c.address));
        ProgramWindows windows({});
        windows.mainWindow().show();
        EXPECT_FALSE(MSComm1(windows.connection()).isOpen());
        if (c.message) {
            // The message carries the address in capitals: /dev/qvx-none is reported as
            // /DEV/QVX-NONE.
            EXPECT_EQ(box.messages,
                QStringList { PortOpenFailedMessage(QString::fromLatin1(c.address).toUpper()) });
        } else {
            EXPECT_TRUE(box.messages.isEmpty());
        }
        windows.mainWindow().close();
    }
}

TEST_F(AppStartup, WithoutDeviceStatusNoPortIsOpenedAndStartUpFinishes)
{
    ProgramWindows windows({});
    // An empty table also gives 0, the same value as a single device, so LastDevIndex alone
    // doesn't tell the two apart.
    EXPECT_EQ(windows.state().LastDevIndex, 0);
    windows.mainWindow().show();
    EXPECT_FALSE(MSComm1(windows.connection()).isOpen());
    EXPECT_TRUE(box.messages.isEmpty());
    windows.mainWindow().close();
}

TEST_F(AppStartup, BadNumberIsShownAndTheWindowsStillComeUp)
{
    ASSERT_TRUE(writeTextFile(dir.filePath(QStringLiteral("DeviceStatus.txt")),
        { QStringLiteral("device  =Store,127.0.0.5,Air,,,,a,T,w,"),
            QStringLiteral("refresh = often") }));
    ProgramWindows windows({});
    EXPECT_EQ(box.messages,
        QStringList { CoreTexts::BadNumber.arg(QStringLiteral("DeviceStatus.txt"))
                          .arg(2)
                          .arg(QStringLiteral("often")) });
    EXPECT_EQ(windows.state().LastDevIndex, 0);
    windows.mainWindow().show();
    windows.mainWindow().close();
}

TEST_F(AppStartup, TilesAreFilledByNameAndACommandLineReportIsOffered)
{
    writeStatus(QStringLiteral("127.0.0.5"));
    ProgramWindows windows({ QStringLiteral("/reports/3/a1_Air.rep") });
    TForm1 &form = windows.mainWindow();
    // Tile 1 as the viewer lays it out: a group box with named fields.
    auto *tile = form.findChild<QGroupBox *>(QStringLiteral("GB_DeviceName1"));
    ASSERT_NE(tile, nullptr);
    QLineEdit *fields[5];
    const char *names[5] = { "LE_D1_S1", "LE_D1_S2", "LE_D1_S3", "LE_D1_S4", "LE_D1_IP" };
    for (int i = 0; i < 5; ++i) {
        fields[i] = tile->findChild<QLineEdit *>(QString::fromLatin1(names[i]));
        ASSERT_NE(fields[i], nullptr) << names[i];
        // Old text in every field shows that the reload also empties fields: the third sensor has
        // no name in the list, so "stale" must go.
        fields[i]->setText(QStringLiteral("stale"));
    }
    tile->hide();
    form.FormCreate(); // again, as after a device-list save
    // isHidden() tells whether the tile itself was hidden. isVisible() would be false anyway,
    // because the main window hasn't been shown yet.
    EXPECT_FALSE(tile->isHidden());
    EXPECT_EQ(tile->title(), QStringLiteral("Device:Store"));
    EXPECT_EQ(fields[0]->text(), QStringLiteral("Air"));
    EXPECT_EQ(fields[1]->text(), QStringLiteral("Door"));
    EXPECT_TRUE(fields[2]->text().isEmpty());
    EXPECT_EQ(fields[4]->text(), QStringLiteral("a,127.0.0.5"));
    // The second FormCreate must not add another hook, or the steps tied to showing the window
    // could run twice.
    EXPECT_EQ(form.findChildren<QObject *>(QStringLiteral("FormShowHook")).size(), 1);

    box.fileAnswers.push_back(QString()); // the user cancels the open dialog
    form.show();
    // The report from the command line is only proposed in the open dialog; the cancelled dialog
    // leaves the name in place.
    EXPECT_EQ(form.OpenDialogChart.FileName, QStringLiteral("/reports/3/a1_Air.rep"));
    EXPECT_TRUE(box.fileAnswers.empty()); // the dialog was shown once
    form.close();
}

TEST_F(AppStartup, SavingTheDeviceListReloadsTheMainWindowsTiles)
{
    writeStatus(QStringLiteral("127.0.0.5"));
    ProgramWindows windows({});
    // The main window's third tile, empty until the list gains a third device.
    auto *tile = windows.mainWindow().findChild<DeviceTile *>(QStringLiteral("GB_DeviceName3"));
    ASSERT_TRUE(tile);
    tile->hide();
    // The handlers are called directly, so the configuration window never has to appear.
    windows.comm().FormShow();
    windows.comm().BtnAddNewDeviceClick(); // a copy of "Hall" with ID c
    windows.comm().BtnSaveSoftClick();
    // Index 2 means three devices, so the third tile has something to show.
    EXPECT_EQ(windows.state().LastDevIndex, 2);
    EXPECT_FALSE(tile->isHidden());
    EXPECT_EQ(tile->title(), QStringLiteral("Device:Hall"));
}

TEST(AppLook, PersianFontAndRightToLeft)
{
    // value(0) gives an empty string when no family is set, so the check fails instead of reading
    // past the list.
    const QString family = QApplication::font().families().value(0);
    EXPECT_TRUE(
        family == QStringLiteral("Vazirmatn") || family == QStringLiteral("Noto Sans Arabic"))
        << family.toStdString();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
}

// Qt's own texts in the standard dialogs come from its Persian translation.
TEST(AppLook, StandardDialogsSpeakPersian)
{
    QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    const QString texts[] = {
        buttons.button(QDialogButtonBox::Save)->text(),
        buttons.button(QDialogButtonBox::Cancel)->text(),
        QCoreApplication::translate("QFileDialog", "Look in:"),
    };
    for (const QString &t : texts) {
        SCOPED_TRACE(t.toStdString());
        // One character from the Arabic block is enough; the exact wording is left to Qt's
        // translation.
        EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("[\\x{0600}-\\x{06ff}]"))));
    }
}

TEST(AppLook, DesktopMatchesTheWindowsToTheMenuEntryAndIcon)
{
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("qvx202"));
    // The theme's icon when installed, else the built-in one: never none.
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    // An icon can be non-null and still yield no picture at a given size, so one is actually
    // rendered.
    EXPECT_FALSE(QApplication::windowIcon().pixmap(48, 48).isNull());
}

} // namespace

// The platform variable must be set before QApplication is constructed, which is when Qt picks its
// platform plugin. SetUpApplication comes before the tests because the AppLook ones build no
// ProgramWindows and see only what was set up here.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
