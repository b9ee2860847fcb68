// The communication window's link side, offscreen: the send log fed by
// Write2Dev and its size rule, the port list box, the device search.
#include "config/ConfigTexts.h"
#include "config/DeviceList.h"
#include "config/ui/TForm_Comm.h"
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "download/Download.h"
#include "link/Unit_Comm.h"
#include "startup/Startup.h"
#include "startup/StartupTexts.h"
#include "tests/TestProgramState.h"
#include "tools/QvxSim.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Drives the communication window offscreen against simulated loggers in the same process and
// checks widgets, dialog messages, frames and the files of a temporary program folder. CommWindow
// resets program state and links around each test; ConfigWindow adds a folder, a TCP logger and an
// open form. Tests click buttons or call the form's handlers, while ScriptedDialogs answers the
// boxes and records their texts. State such as ActiveDevice, Devices and ProgSet links form,
// connection and start-up, and must be set before the handler that uses it. The last test acts on
// the window from inside a running download.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must live in Qt's
// namespace, which the macros open if Qt was built with one. The bars show where one list entry
// ends and the next begins.
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}
QT_END_NAMESPACE

static QByteArray fileBytes(const QString &path)
{
    // Raw bytes rather than lines, so a rewrite that changed nothing but line ends would show up
    // as well. A file that can't be opened gives an empty array.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace {

// Base for the window tests. TestProgramState is a base class, so it is built before connection
// and dlg and destroyed after them; forms made inside a test can refer to all three.
class CommWindow : public ::testing::Test, public TestProgramState
{
protected:
    void SetUp() override
    {
        ResetModuleState();
        ResetLinks(connection);
        ProgSet.tryCnt = 3;
        ProgSet.TimeOut2 = 500;
        ProgSet.TimeOut3 = 500;
        // Hands the timings just set to the connection; the no-reply test changes them and calls
        // this again.
        connection.followProgSet(ProgSet);
        setDialogs(&dlg);
    }
    void TearDown() override
    {
        ResetLinks(connection);
        // dlg dies with the fixture, so its pointer must not stay registered for the next test.
        setDialogs(nullptr);
    }
    DeviceConnection connection;
    ScriptedDialogs dlg;
};

TEST_F(CommWindow, SendLogAndStatusFollowTheExchange)
{
    TForm_Comm form(state, connection);
    QvxSim sim;
    ASSERT_TRUE(sim.listenTcp(QHostAddress::LocalHost, 0));
    Device_Rec dev;
    dev.ID = QStringLiteral("a");
    dev.IP = QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort());
    // The form is not passed in here. It was built on the same connection, and that is how this
    // exchange reaches its log and status bar.
    EXPECT_FALSE(Write2Dev(connection, Cmd::SenPara.arg(0), dev).isEmpty());
    EXPECT_EQ(form.Memo_Send->toPlainText(), QStringLiteral("A{SenPara(0,0):107,a}#"));
    EXPECT_EQ(form.StatusBar1->currentMessage(), LinkTexts::StatusReady);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the hourglass is gone again

    // The log empties itself at its 10001st line.
    for (int i = 1; i < TForm_Comm::LogLineLimit; ++i)
        form.AddSendLine(QStringLiteral("x"));
    // The loop starts at 1 because the frame sent above already fills the first line. At exactly
    // LogLineLimit lines the log is still whole; the next line clears it, itself included.
    EXPECT_EQ(form.Memo_Send->document()->blockCount(), TForm_Comm::LogLineLimit);
    form.AddSendLine(QStringLiteral("x"));
    EXPECT_TRUE(form.Memo_Send->toPlainText().isEmpty());
}

TEST_F(CommWindow, ShowComListsThePorts)
{
    TForm_Comm form(state, connection);
    form.BtnShowCom->click();
    ASSERT_EQ(dlg.messages.size(), 1);
    // The expected text is built from the ports found now, so the test holds on machines with and
    // without serial ports.
    EXPECT_EQ(dlg.messages[0], ShowComText(FindComPort()));
}

TEST_F(CommWindow, SearchAnswersGoToTheAnswersPage)
{
    // Process ID 20000 gives 7919, hence port 47919. Both simulators can share the port because
    // each listens on its own loopback address.
    const quint16 port
        = static_cast<quint16>(40000 + (QCoreApplication::applicationPid() + 7919) % 20000);
    SimConfig b;
    b.id = QStringLiteral("b");
    QvxSim simA, simB(b);
    ASSERT_TRUE(simA.listenUdp(QHostAddress(QStringLiteral("127.0.0.2")), port));
    ASSERT_TRUE(simB.listenUdp(QHostAddress(QStringLiteral("127.0.0.3")), port));
    TForm_Comm form(state, connection);
    form.SearchPort = port;
    // Old text and another page are set up first, so the test sees that a search clears the memo
    // and switches to the answers.
    form.Memo_Json->setPlainText(QStringLiteral("old"));
    form.PageControl1->setCurrentWidget(form.TabSendReceive);
    SearchBroadcastAddress() = QStringLiteral("127.255.255.255");
    form.BtnSearchClick();
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabAnswers);
    QElapsedTimer t;
    t.start();
    // Answers arrive through the event loop after the click has returned. An empty memo already
    // counts as one block, so two blocks mean two answers.
    while (form.Memo_Json->document()->blockCount() < 2 && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // A further 100 ms lets a surplus answer show up, which the line count below would catch.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    QStringList lines = form.Memo_Json->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << qPrintable(form.Memo_Json->toPlainText());
    // Either simulator may answer first.
    lines.sort();
    EXPECT_TRUE(lines[0].contains(QLatin1String("\"ID\":\"a\"")));
    EXPECT_TRUE(lines[1].contains(QLatin1String("\"ID\":\"b\"")));
}

// The window against one simulated logger on 127.0.0.1, in a program folder
// of its own.
class ConfigWindow : public CommWindow
{
protected:
    void SetUp() override
    {
        // The base goes first because it resets the program state, into which RootDir is written
        // below.
        CommWindow::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The trailing slash matters: the tests append file names directly to root.
        root = dir.path() + u'/';
        ProgSet.RootDir = root;
        ASSERT_TRUE(sim.listenTcp(QHostAddress::LocalHost, 0));
        address = QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort());
        form = std::make_unique<TForm_Comm>(state, connection);
        // Records the folder instead of opening it on the desktop.
        form->openFolder = [this](const QString &folder) { openedFolders << folder; };
    }
    void TearDown() override
    {
        // The form refers to connection, so it goes before the base resets the links. The clock is
        // released as well, or a fixed time would carry over into the next test.
        form.reset();
        Clock::setFixed(std::nullopt);
        CommWindow::TearDown();
    }
    // Reads the simulator's settings through the window, as a click on the read button would,
    // without choosing a device from the list first.
    void readSettings()
    {
        ActiveDevice.ID = QStringLiteral("a");
        ActiveDevice.IP = address;
        form->BtnReadAllDataClick();
    }
    // Looks a control up by its object name, such as LE_S1_Max1; a name that does not exist gives
    // a null pointer.
    QLineEdit *edit(const char *name) { return form->findChild<QLineEdit *>(QLatin1String(name)); }
    QComboBox *list(const char *name) { return form->findChild<QComboBox *>(QLatin1String(name)); }
    // Writes the device list and loads it into the program state. A failed assertion leaves just
    // this helper, not the test that called it.
    void writeStatus(const QStringList &lines)
    {
        ASSERT_TRUE(writeTextFile(root + QStringLiteral("DeviceStatus.txt"), lines));
        ASSERT_TRUE(InitProgramState(state, connection, root).ok());
    }
    // Rows count from 1 and columns from 0, unlike item(), where both count from 0: cell(3, 6) is
    // item(2, 6). A cell never filled reads as empty.
    QString cell(int row, int col) const
    {
        const QTableWidgetItem *i = form->StringGrid1->item(row - 1, col);
        return i ? i->text() : QString();
    }

    QTemporaryDir dir;
    QString root;
    QvxSim sim;
    QString address;
    std::unique_ptr<TForm_Comm> form;
    QStringList openedFolders;
};

TEST_F(ConfigWindow, EveryTableControlExistsOnItsPage)
{
    for (const SettingDef &d : SettingDefs()) {
        QWidget *w = form->findChild<QWidget *>(d.name());
        ASSERT_NE(w, nullptr) << d.name().toStdString();
        EXPECT_EQ(w->isEnabled(), !d.fixed) << d.name().toStdString();
        EXPECT_EQ(qobject_cast<QComboBox *>(w) != nullptr, d.kind == ControlKind::List);
        // On the page named by the table.
        QWidget *page = w;
        // A QTabWidget keeps its pages in an inner QStackedWidget, so climbing until the parent is
        // that widget finds the control's page. A control outside the tabs runs out of parents and
        // leaves page null.
        while (page && page->parentWidget() != form->PageControl2->findChild<QStackedWidget *>())
            page = page->parentWidget();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(
            form->PageControl2->tabText(form->PageControl2->indexOf(page)), PageCaption(d.page));
    }
    EXPECT_EQ(edit("LE_S0_Min1")->placeholderText(), QStringLiteral("Number"));
    EXPECT_EQ(list("LE_GSM_Wait4Con")->count(), 12);
    EXPECT_EQ(form->StringGrid1->columnCount(), 9);
    EXPECT_EQ(form->StringGrid1->columnWidth(1), 115);
    EXPECT_EQ(form->CBManualSend->count(), 15);
    EXPECT_FALSE(form->btnClearAllFile->isEnabled());
    EXPECT_EQ(form->Timer1->interval(), 3000);
    // The poll timer rests until a USSD request starts it.
    EXPECT_FALSE(form->Timer1->isActive());
}

TEST_F(ConfigWindow, ReadingFillsThePageAndAnEditIsSavedToTheDevice)
{
    readSettings();
    EXPECT_EQ(form->SettingsRead, 1);
    EXPECT_EQ(form->StatusBar1->currentMessage(), ConfigTexts::StatusReadyLower);
    EXPECT_EQ(edit("LE_BaseParam_Name")->text(), QStringLiteral("QVX Sim"));
    EXPECT_EQ(edit("LE_S1_Max1")->text(), QStringLiteral("80"));
    EXPECT_EQ(edit("LE_S1_Max1")->toolTip(), QStringLiteral("S1.Max1"));
    EXPECT_EQ(list("LE_BaseParam_AlarmPeriod")->currentIndex(), 2);
    EXPECT_EQ(list("LE_GSM_AlarmType")->currentText(), QStringLiteral(u"پیامک"));
    // Filling the controls from a reply must not look like typing, or the next save would send
    // settings back that nobody changed.
    EXPECT_FALSE(form->Controls().isEdited(QStringLiteral("LE_S1_Max1")));
    EXPECT_EQ(edit("LE_S1_Max1")->palette().color(QPalette::Base), QColor(Qt::white));
    // isHidden() tells the button's own state whether or not the window is on screen; isVisible()
    // would also depend on its parents.
    EXPECT_TRUE(form->BtnSendSettingJson->isHidden());
    EXPECT_FALSE(form->LE_BaseParam_TimeDate->text().isEmpty());
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join(u'\n').toStdString();

    // Typing marks the control and shows the save button.
    edit("LE_S1_Max1")->clear();
    QTest::keyClicks(edit("LE_S1_Max1"), QStringLiteral("75"));
    list("LE_GSM_AlarmType")->setCurrentIndex(3);
    EXPECT_TRUE(form->Controls().isEdited(QStringLiteral("LE_S1_Max1")));
    EXPECT_EQ(edit("LE_S1_Max1")->palette().color(QPalette::Base), TForm_Comm::EditedColour);
    EXPECT_FALSE(form->BtnSendSettingJson->isHidden());

    // Cleared so that the command is the first line of the memo, followed by the separator and the
    // device's reply.
    form->Memo_Json->clear();
    QTest::mouseClick(form->BtnSendSettingJson, Qt::LeftButton);
    EXPECT_EQ(sim.device().settings()["S1"]["Max1"], 75);
    EXPECT_EQ(sim.device().settings()["GSM"]["AlarmType"], 3);
    const QStringList memo = form->Memo_Json->toPlainText().split(u'\n');
    ASSERT_GE(memo.size(), 3);
    EXPECT_EQ(memo[0],
        QStringLiteral("ASetFullPara(\"Main\":{\"S1\":{\"Max1\":75,},\"GSM\":{\"AlarmType\":3,})"));
    EXPECT_EQ(memo[1], ConfigTexts::SaveSeparator);
    EXPECT_TRUE(memo[2].contains(QLatin1String("SetResp")));
    EXPECT_EQ(form->StatusBar1->currentMessage(), ConfigTexts::StatusReady);
    // An accepted save removes the marks, so the same values are not sent a second time.
    EXPECT_FALSE(form->Controls().isEdited(QStringLiteral("LE_S1_Max1")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("SettingsLog.txt")));

    // A value the checks refuse: its message, nothing sent.
    sim.resetFrames();
    edit("LE_S1_Min1")->setText(QStringLiteral("90"));
    form->BtnSendSettingJsonClick();
    // Min1 = 90 is not below the 75 saved above. The window compares with the values on its page,
    // so no frame goes out, not even a read.
    EXPECT_EQ(dlg.messages, QStringList { ConfigTexts::MinNotBelowMax });
    EXPECT_EQ(sim.framesReceived(), 0);

    // The status document fills the status page without marking anything.
    form->Button4Click();
    EXPECT_EQ(edit("LE_BaseParam_Version")->text(), QStringLiteral("2.0.4-sim"));
    EXPECT_FALSE(form->Controls().isEdited(QStringLiteral("LE_BaseParam_Version")));
}

// The send and receive logs are traffic, not the settings page: a Wi-Fi or
// configuration password read or written never shows there in the clear.
TEST_F(ConfigWindow, TrafficLogsNeverShowAPassword)
{
    readSettings();
    ASSERT_EQ(form->SettingsRead, 1);
    // The masked form must be present: this shows that the field was received and logged, not that
    // it was missing from the reply.
    EXPECT_TRUE(form->Memo_Rx->toPlainText().contains(QLatin1String(R"("Password":"***")")));
    edit("LE_Station_Password")->setText(QStringLiteral("newpass99"));
    form->BtnSendSettingJsonClick();
    // Masking concerns the logs; the device still gets the real password.
    EXPECT_EQ(sim.device().settings()["Station"]["Password"], "newpass99");
    for (const QPlainTextEdit *log : { form->Memo_Rx, form->Memo_Send }) {
        for (const char *secret : { "12345678", "secret12", "newpass99" })
            EXPECT_FALSE(log->toPlainText().contains(QLatin1String(secret)))
                << log->objectName().toStdString() << " shows " << secret;
    }
}

TEST_F(ConfigWindow, NoReplyAndAPhoneNumberWithASpace)
{
    sim.config().silent = true;
    ProgSet.tryCnt = 1;
    // One try of 50 ms keeps the wait for the silent device short.
    ProgSet.TimeOut2 = 50;
    connection.followProgSet(ProgSet);
    readSettings();
    EXPECT_EQ(dlg.messages, QStringList { ConfigTexts::NoReply });
    EXPECT_TRUE(form->Memo_Json->toPlainText().startsWith(ConfigTexts::ErrPrefix));
    EXPECT_EQ(form->StatusBar1->currentMessage(), ConfigTexts::StatusError);
    EXPECT_EQ(form->SettingsRead, 0);

    dlg.messages.clear();
    edit("LE_GSM_Number2")->setText(QStringLiteral("0912 1"));
    edit("LE_GSM_Number0")->setText(QStringLiteral("0912"));
    // "0912" has no space, yet the message comes a second time because Number2 still holds one: an
    // edit of one number checks the others too.
    EXPECT_EQ(
        dlg.messages, (QStringList { ConfigTexts::SpaceInNumber, ConfigTexts::SpaceInNumber }));
}

TEST_F(ConfigWindow, ChoosingADeviceFromTheListOrANewOne)
{
    // A device line can't hold the port of a loopback address: fill the table directly.
    Devices[0].Name = QStringLiteral("Old");
    Devices[0].IP = address;
    Devices[0].ID = QStringLiteral("a");
    Devices[0].Sensor[0].Name = QStringLiteral("x1");
    // LastDevIndex is the index of the last device, so 0 means one device, not none.
    ProgSet.TotalDev = LastDevIndex = 0;
    form->FormShow();
    form->t();
    ASSERT_EQ(form->Cb_Com_net->count(), 2);
    EXPECT_EQ(
        form->Cb_Com_net->itemText(0), QStringLiteral("Old   |   ID: a   |   %1").arg(address));
    EXPECT_TRUE(form->Cb_Com_net->itemData(0).toString().startsWith(QStringLiteral("Old,")));
    EXPECT_EQ(form->Cb_Com_net->itemText(1), ConfigTexts::OtherDevice);
    EXPECT_GE(form->Cb_Com_net->sizeHint().width(),
        form->Cb_Com_net->fontMetrics().horizontalAdvance(form->Cb_Com_net->itemText(0)));

    // "موارد دیگر", first box cancelled: nothing opened, nothing added.
    form->Cb_Com_net->setCurrentIndex(1);
    // The handler is called by hand. The single prompt below shows that setCurrentIndex() alone
    // does not run it.
    form->Cb_Com_netChange();
    EXPECT_EQ(dlg.messages, QStringList { ConfigTexts::NewAddressPrompt });
    EXPECT_TRUE(ActiveDevice.IP.isEmpty());
    EXPECT_EQ(form->StringGrid1->rowCount(), 1);
    EXPECT_TRUE(edit("LE_BaseParam_Name")->text().isEmpty());

    // From the list: the settings are read and the grid row takes the device's names.
    form->Cb_Com_net->setCurrentIndex(0);
    form->Cb_Com_netChange();
    EXPECT_EQ(ActiveDevice.IP, address);
    EXPECT_EQ(edit("LE_BaseParam_Name")->text(), QStringLiteral("QVX Sim"));
    // Column 0 takes the device's name and column 2 its first channel, replacing "Old" and "x1"
    // with what the device reported.
    EXPECT_EQ(cell(1, 0), QStringLiteral("QVX Sim"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("Temp1"));
    EXPECT_EQ(cell(1, 7), QStringLiteral("T"));
    EXPECT_EQ(cell(1, 8), QStringLiteral("1"));

    // A new device through the two input boxes: a row is added.
    dlg.messages.clear();
    // Answers are used in the order of the boxes: address, then ID. They name the simulator that
    // is already listed, and still a second row is added.
    dlg.inputAnswers = { address, QStringLiteral("a") };
    form->t();
    form->Cb_Com_net->setCurrentIndex(1);
    form->Cb_Com_netChange();
    EXPECT_EQ(
        dlg.messages, (QStringList { ConfigTexts::NewAddressPrompt, ConfigTexts::NewIdPrompt }));
    ASSERT_EQ(form->StringGrid1->rowCount(), 2);
    EXPECT_EQ(cell(2, 1), address);
    EXPECT_EQ(cell(2, 6), QStringLiteral("a"));
}

TEST_F(ConfigWindow, ExpertUnlockEnablesTheFixedControlsAndTheErase)
{
    // The unlock password contains the hour, so the clock is pinned; 9 o'clock adds "9" without a
    // leading zero.
    Clock::setFixed(QDateTime(QDate(2024, 9, 22), QTime(9, 15)));
    // Written after the form was built and without running the start-up, so the window has to take
    // the prefix from the file itself.
    ASSERT_TRUE(writeTextFile(
        root + QStringLiteral("DeviceStatus.txt"), { QStringLiteral("expertprefix = 31") }));
    readSettings();
    EXPECT_FALSE(edit("LE_BaseParam_ID")->isEnabled());
    form->ConfigPass->setText(QStringLiteral("319")); // "31" + the hour
    EXPECT_EQ(form->ExpertMode, 1);
    EXPECT_EQ(dlg.messages, QStringList { ConfigTexts::ExpertWarning });
    EXPECT_TRUE(edit("LE_BaseParam_ID")->isEnabled());
    EXPECT_TRUE(form->btnClearAllFile->isEnabled());
    EXPECT_EQ(form->ConfigPass->echoMode(), QLineEdit::Password);

    // Erase only on exactly "yes".
    sim.resetFrames();
    dlg.messages.clear();
    dlg.inputAnswers = { QStringLiteral("Yes") };
    form->btnClearAllFileClick();
    dlg.inputAnswers = { QStringLiteral(" yes") };
    form->btnClearAllFileClick();
    // Neither a capital letter nor a leading space is forgiven: both answers leave the device
    // untouched.
    EXPECT_EQ(sim.framesReceived(), 0);
    dlg.inputAnswers = { QStringLiteral("yes") };
    form->btnClearAllFileClick();
    EXPECT_EQ(sim.framesReceived(), 1);
    EXPECT_TRUE(dlg.messages.contains(ConfigTexts::EraseSent));
    EXPECT_TRUE(form->Memo_Json->toPlainText().contains(QLatin1String("\"Erase\"")));

    // A new device choice locks it again.
    form->Cb_Com_net->setCurrentIndex(-1);
    // The change handler locks again even with no entry selected.
    form->Cb_Com_netChange();
    EXPECT_EQ(form->ExpertMode, 0);
    EXPECT_FALSE(form->btnClearAllFile->isEnabled());
}

TEST_F(ConfigWindow, ClockUssdAlarmAndManualCommands)
{
    // 14:05:09 on 1399/5/12 (2020-08-02).
    Clock::setFixed(QDateTime(QDate(2020, 8, 2), QTime(14, 5, 9)));
    ActiveDevice.ID = QStringLiteral("a");
    ActiveDevice.IP = address;
    form->Button10Click();
    // The year is cut to two digits, 1399 to 99, and nothing is padded with zeros: 14:05:09
    // becomes 14:5:9.
    EXPECT_EQ(form->LE_BaseParam_TimeDate->text(), QStringLiteral("99/5/12_0_14:5:9"));
    EXPECT_EQ(dlg.messages, QStringList { ConfigTexts::ClockSet });
    EXPECT_EQ(sim.device().now().date(), QDate(2020, 8, 2));

    // USSD: "#" goes as "$"; the poll collects the answer and stops.
    QStringList frames;
    QObject::connect(&sim, &QvxSim::frameReceived, [&](const QString &f) { frames << f; });
    // Shortened from 3000 ms so that the poll fits into the 3 s wait below.
    form->Timer1->setInterval(20);
    form->BtnSentToOperatorClick();
    // value(0) gives an empty string when no frame was sent, so the check fails instead of reading
    // past the list.
    EXPECT_TRUE(frames.value(0).contains(QLatin1String("*555*1*2$")))
        << frames.value(0).toStdString();
    QElapsedTimer t;
    t.start();
    while (form->Memo1->toPlainText().isEmpty() && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral(u"اعتبار شما 12500 ریال است"));
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(frames.last().contains(QLatin1String("\"Reset\"")));

    form->BitBtn1Click();
    EXPECT_TRUE(form->Memo_Json->toPlainText().contains(QLatin1String("\"Alarm\":\"Disable\"")));
    form->CBManualSend->setCurrentIndex(2); // the clock read
    form->BtnSendJsonClick();
    EXPECT_TRUE(form->Memo_Json->toPlainText().startsWith(QLatin1String("{\"GetTimeDate\"")));
    form->Button12Click();
    // Clears the answers memo but leaves the receive log alone, as the next check shows.
    EXPECT_TRUE(form->Memo_Json->toPlainText().isEmpty());
    EXPECT_FALSE(form->Memo_Rx->toPlainText().isEmpty()); // replies are logged
}

TEST_F(ConfigWindow, GridAddDeleteAndSave)
{
    writeStatus({ QStringLiteral("trycnt = 2"), QStringLiteral("Device  =Cap,COM2,B,,,,4,T,w,"),
        QStringLiteral("device  =Old,COM1,A,,,,5,T,w,") });
    form->FormShow();
    // Both spellings, "Device" and "device", are read as device lines; the trycnt line makes no
    // row.
    ASSERT_EQ(form->StringGrid1->rowCount(), 2);

    form->BtnAddNewDeviceClick();
    ASSERT_EQ(form->StringGrid1->rowCount(), 3);
    // The new ID counts on from the row above: 5 becomes 6.
    EXPECT_EQ(cell(3, 6), QStringLiteral("6"));
    EXPECT_EQ(cell(3, 2), QStringLiteral("Sensor1"));

    // Delete needs a selected ID cell.
    form->StringGrid1->setCurrentCell(2, 0);
    form->BtnDeleteDeviceClick();
    EXPECT_EQ(dlg.messages, QStringList { ConfigTexts::SelectIdFirst });
    form->StringGrid1->setCurrentCell(2, GridIdColumn);
    // SelectedDeviceRow counts from 1, like cell(), so grid row 2 becomes 3.
    EXPECT_EQ(form->SelectedDeviceRow, 3);
    form->BtnDeleteDeviceClick();
    // Deleting empties the row but keeps its place, so the next added row is the fourth.
    EXPECT_TRUE(cell(3, 6).isEmpty());

    // A second row with ID 5 on COM1: refused, the file untouched.
    form->BtnAddNewDeviceClick(); // after a cleared row: the defaults
    // The cleared row above has no ID to count on from, hence the default "x".
    EXPECT_EQ(cell(4, 6), QStringLiteral("x"));
    form->StringGrid1->item(3, 6)->setText(QStringLiteral("5"));
    form->StringGrid1->item(3, 1)->setText(QStringLiteral("COM1"));
    const QByteArray before = fileBytes(root + QStringLiteral("DeviceStatus.txt"));
    QSignalSpy saved(form.get(), &TForm_Comm::deviceListSaved);
    dlg.messages.clear();
    form->BtnSaveSoftClick();
    // An ID must be unique on its port: the device "Old" already has ID 5 on COM1.
    EXPECT_EQ(dlg.messages, QStringList { ConfigTexts::DuplicateId });
    EXPECT_EQ(fileBytes(root + QStringLiteral("DeviceStatus.txt")), before);
    EXPECT_EQ(saved.count(), 0);

    // On another port it may share the ID; the "Device" line is not doubled.
    form->StringGrid1->item(3, 1)->setText(QStringLiteral("COM3"));
    // The window just signals that the list was saved; reloading is up to the receiver, here the
    // start-up step.
    QObject::connect(form.get(), &TForm_Comm::deviceListSaved,
        [this] { (void)InitProgramState(state, connection, root); });
    dlg.messages.clear();
    form->BtnSaveSoftClick();
    EXPECT_EQ(dlg.messages, QStringList { ConfigTexts::ListSaved });
    EXPECT_EQ(saved.count(), 1);
    // The save leaves out the cleared row, keeps the trycnt line and writes "Device" in lower
    // case.
    EXPECT_EQ(readTextFile(root + QStringLiteral("DeviceStatus.txt"))->lines,
        (QStringList { QStringLiteral("trycnt = 2"),
            QStringLiteral("device  =Cap,COM2,B,,,,4,T,w,"),
            QStringLiteral("device  =Old,COM1,A,,,,5,T,w,"),
            QStringLiteral("device  =Device,COM3,Sensor1,Sensor2,,,5,T,Wireless,") }));
    EXPECT_EQ(LastDevIndex, 2); // reloaded by the connected steps
    form->FormShow();
    EXPECT_EQ(form->StringGrid1->rowCount(), 3);
}

TEST_F(ConfigWindow, SavingARenamedChannelWithReportsAsksFirst)
{
    writeStatus({ QStringLiteral("device  =Cold,COM1,Air,Door,,,a,T,w,") });
    (void)InitProgramState(state, connection, root);
    // Two year folders, so one rename leaves a report behind in each. The file name is built from
    // device ID, channel number and channel name, a1_Air.rep, which is why a renamed channel loses
    // its old reports.
    QDir().mkpath(root + QStringLiteral("3"));
    QDir().mkpath(root + QStringLiteral("4"));
    ASSERT_TRUE(writeTextFile(root + QStringLiteral("3/a1_Air.rep"), { QStringLiteral("x") }));
    ASSERT_TRUE(writeTextFile(root + QStringLiteral("4/a1_Air.rep"), { QStringLiteral("x") }));
    form->FormShow();
    const QByteArray before = fileBytes(root + QStringLiteral("DeviceStatus.txt"));

    // Door has no report: renaming it alone asks nothing.
    form->StringGrid1->item(0, 3)->setText(QStringLiteral("Gate"));
    // Works on the rows in the grid, before anything is saved.
    EXPECT_TRUE(form->ReportsLeftByRenames(form->GridRows()).isEmpty());

    // Air (as a settings read would name it) leaves two reports: asked, "No" keeps the file.
    form->StringGrid1->item(0, 2)->setText(QStringLiteral("Temp1"));
    // The question lists the files with native separators, one per line.
    const QStringList files { QDir::toNativeSeparators(root + QStringLiteral("3/a1_Air.rep")),
        QDir::toNativeSeparators(root + QStringLiteral("4/a1_Air.rep")) };
    dlg.messages.clear();
    dlg.yesNoAnswers = { false };
    form->BtnSaveSoftClick();
    EXPECT_EQ(
        dlg.messages, QStringList { ConfigTexts::RenameOrphansReports.arg(files.join(u'\n')) });
    EXPECT_EQ(fileBytes(root + QStringLiteral("DeviceStatus.txt")), before);

    // "Yes": saved as asked.
    dlg.messages.clear();
    dlg.yesNoAnswers = { true };
    form->BtnSaveSoftClick();
    // last() because the question itself is the first message.
    EXPECT_EQ(dlg.messages.last(), ConfigTexts::ListSaved);
    EXPECT_TRUE(readTextFile(root + QStringLiteral("DeviceStatus.txt"))
                    ->lines.contains(QStringLiteral("device  =Cold,COM1,Temp1,Gate,,,a,T,w,")));
}

TEST_F(ConfigWindow, PeriodStartWritesLastRefresh)
{
    writeStatus({ QStringLiteral("device  =Old,COM1,A,,B,,a,T,w,") });
    form->CB_Year->setEditText(QStringLiteral("x"));
    form->Button3Click();
    // Text that is no number brings a message; month 13 below is a number out of range and brings
    // none.
    EXPECT_EQ(dlg.messages, QStringList { ConfigTexts::PeriodBadInput });
    dlg.messages.clear();
    form->CB_Year->setEditText(QStringLiteral("1403"));
    form->CB_Mon->setEditText(QStringLiteral("13"));
    form->CB_Day->setEditText(QStringLiteral("31"));
    form->Button3Click(); // month 13: silently nothing
    EXPECT_TRUE(dlg.messages.isEmpty());
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("last_refresh.txt")));
    form->CB_Mon->setEditText(QStringLiteral("5"));
    form->Button3Click();
    EXPECT_EQ(
        dlg.messages, (QStringList { ConfigTexts::RenameYearFolder, ConfigTexts::PeriodSaved }));
    EXPECT_EQ(openedFolders, QStringList { root });
    // The search ignores case, so the check holds for either spelling of the file name.
    const auto lines
        = readTextFile(findFileNoCase(root, QStringLiteral("Last_refresh.txt")))->lines;
    // The first line is skipped. Channels 0 and 2 get a line each, while the unnamed one between
    // them gets none; 1403/5/31 is written as 3,5,31.
    EXPECT_EQ(lines.mid(1),
        (QStringList {
            QStringLiteral("a,T,0,0,3,5,31,1,1,"), QStringLiteral("a,T,2,0,3,5,31,1,1,") }));
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Tests register themselves during static initialisation, so the one defined below main() runs
    // as well.
    return RUN_ALL_TESTS();
}

namespace {

// Acts once, on the UI thread, when a side-by-side run first shows its overview
// (its workers are under way then).
class ActDuringRun : public DownloadProgress
{
public:
    // The work to do once; empty before it is set and after it has run.
    std::function<void()> act;
    void setOverview(const RunOverview & /*overview*/) override
    {
        if (!act) return;
        // Taken out and set to null before the call, so an overview arriving while the callback
        // runs finds nothing to do. The null is explicit because a moved-from std::function is not
        // guaranteed to be empty.
        const std::function<void()> once = std::move(act);
        act = nullptr;
        once();
    }
};

} // namespace

// A run downloads two devices side by side. Meanwhile the window is asked to
// save the device list (whose reload would point the program at another
// folder) and to set the period start: both are refused with the message that
// a download is under way, and the run ends with the folder and the device
// records it started with.
TEST_F(ConfigWindow, SavingTheListDuringASideBySideDownloadIsRefused)
{
    const QDateTime now(QDate(2024, 4, 29), QTime(12, 0)); // 1403/02/10
    Clock::setFixed(now);
    std::vector<std::unique_ptr<QvxSim>> sims;
    QStringList rows;
    for (const QString &id : { QStringLiteral("p"), QStringLiteral("q") }) {
        SimConfig config;
        config.id = id;
        config.types = QStringLiteral("T");
        config.clock = now;
        config.latencyMs = 5;
        sims.push_back(std::make_unique<QvxSim>(config));
        ASSERT_TRUE(sims.back()->listenTcp(QHostAddress::LocalHost, 0));
        rows << QStringLiteral("device  =Dev %1,127.0.0.1,Air,,,,%1,T,w,").arg(id);
    }
    writeStatus(rows);
    // Index 1 is the second device: both lines were loaded.
    ASSERT_EQ(LastDevIndex, 1);
    // Each device behind its own port (a device line holds no port).
    SYSTEMTIME start {};
    start.wYear = 3;
    start.wMonth = 2;
    start.wDay = 8;
    for (int i = 0; i < 2; ++i) {
        Device_Rec &d = Devices[std::size_t(i)];
        // Set after writeStatus(), since loading the list fills these records from the file. The
        // last refresh, 1403/02/08, lies two days before the fixed clock, so there is something to
        // download.
        d.IP = QStringLiteral("127.0.0.1:%1").arg(sims[std::size_t(i)]->tcpPort());
        d.Sensor[0].Last_ref = start;
    }
    const QByteArray statusBefore = fileBytes(root + QStringLiteral("DeviceStatus.txt"));
    form->FormShow();
    ASSERT_EQ(form->StringGrid1->rowCount(), 2);

    QTemporaryDir other;
    // If the save were let through, this reload would switch the program to the other folder; the
    // checks on RootDir and the files below would then fail.
    QObject::connect(form.get(), &TForm_Comm::deviceListSaved,
        [this, &other] { (void)InitProgramState(state, connection, other.path()); });
    QSignalSpy saved(form.get(), &TForm_Comm::deviceListSaved);
    ActDuringRun progress;
    QStringList refusals;
    progress.act = [&] {
        form->StringGrid1->item(1, 0)->setText(QStringLiteral("Renamed"));
        dlg.messages.clear();
        form->BtnSaveSoftClick();
        form->CB_Year->setEditText(QStringLiteral("1403"));
        form->CB_Mon->setEditText(QStringLiteral("1"));
        form->CB_Day->setEditText(QStringLiteral("1"));
        form->Button3Click();
        // The start-up itself, asked for another folder, changes nothing either.
        EXPECT_FALSE(InitProgramState(state, connection, other.path()).ok());
        // Copied inside the callback, so messages from the rest of the run can't mix in.
        refusals = dlg.messages;
    };
    DownloadContext ctx(connection, ProgSet.RootDir);
    ctx.progress = &progress;
    ctx.parallel = 2;
    const DownloadRunResult r = BtnGetAllClick(state, ctx);

    // In order: saving the list, setting the period start, the start-up. If the callback had not
    // run at all, the list would be empty and fail here too.
    EXPECT_EQ(refusals,
        (QStringList { ConfigTexts::DownloadUnderWay, ConfigTexts::DownloadUnderWay,
            StartupTexts::DownloadUnderWay }));
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(fileBytes(root + QStringLiteral("DeviceStatus.txt")), statusBefore);
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(r.failedDevices, 0);
    EXPECT_TRUE(r.lastRefreshWritten);
    EXPECT_EQ(ProgSet.RootDir, root);
    // The run writes into the folder it began with, and nothing lands in the other one.
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("Last_refresh.txt")));
    EXPECT_FALSE(QFile::exists(other.filePath(QStringLiteral("Last_refresh.txt"))));
    for (int i = 0; i < 2; ++i) {
        const Device_Rec &d = Devices[std::size_t(i)];
        const QString id = i == 0 ? QStringLiteral("p") : QStringLiteral("q");
        EXPECT_EQ(d.ID, id);
        EXPECT_EQ(d.Name, QStringLiteral("Dev ") + id);
        EXPECT_TRUE(d.Sensor[0].Visit) << i;
        EXPECT_EQ(d.Sensor[0].Last_ref.wDay, 10) << i; // brought up to today by the run
        EXPECT_TRUE(QFile::exists(root + QStringLiteral("3/") + id + QStringLiteral("1_Air.rep")))
            << i;
    }
}
