// The main window with all eight windows, offscreen: the device tiles, sensor
// stepping, the header editor, comments, the background picture, the Help
// menu, the message window, every menu item, and the online button against
// two simulated loggers on loopback.
#include "app/ProgramWindows.h"
#include "config/ui/TForm_Comm.h"
#include "core/CoreTexts.h"
#include "core/DeviceStatus.h"
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "download/DownloadTexts.h"
#include "download/ui/Unit_read.h"
#include "download/ui/Unit_wait2.h"
#include "link/Unit_Comm.h"
#include "monitor/ui/Unit_Show1.h"
#include "sitedb/SiteTexts.h"
#include "tests/viewer/ReportFixture.h"
#include "tools/QvxSim.h"
#include "viewer/ComplianceTexts.h"
#include "viewer/MakerInfo.h"
#include "viewer/SheetExport.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ui/ChartDraw.h"
#include "viewer/ui/DeviceTile.h"
#include "viewer/ui/Form_Compliance.h"
#include "viewer/ui/HelpActions.h"
#include "viewer/ui/Unit1.h"
#include "viewer/ui/Unit_MyHelp.h"
#include "viewer/ui/Unit_comment.h"
#include "viewer/ui/Unit_message.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <qcustomplot.h>

#include <gtest/gtest.h>

using namespace ViewerTexts;

namespace {

// Scripted dialogs that can act while an input box is "open".
class Boxes : public ScriptedDialogs
{
public:
    // The hook runs before the scripted answer is taken, so whatever it changes happens after the
    // caller opened the box and before the caller gets its text. That is the moment at which a
    // clock tick or a download could slip in.
    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override
    {
        captions.append(caption);
        if (whileAsking) whileAsking();
        return ScriptedDialogs::inputQuery(caption, prompt, value);
    }
    // Left empty, nothing extra happens. It stays set for every later input box until a test sets
    // it back to null.
    std::function<void()> whileAsking;
    QStringList captions;
};

// Runs `act`; while it runs (or after, while a window it showed is up), the
// first time `window` is visible it is noted and closed. Returns whether it was seen (and whether
// it was modal then).
struct Seen
{
    bool visible = false;
    bool modal = false;
};
// `act` may block: a modal dialog runs an event loop of its own, and the timer is served inside
// that loop, so the window gets closed from within and `act` can return. This is how a test gets
// past a modal window without a second thread.
Seen closeWhenShown(QWidget *window, const std::function<void()> &act,
    const std::function<void()> &atShow = nullptr)
{
    Seen seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window->isVisible()) return;
        // `atShow` runs once, at the first sighting and before the close, so it sees the program
        // exactly as it is while the window is up.
        if (atShow && !seen.visible) atShow();
        seen.visible = true;
        // Modality is read before close(), since a closed window is no longer the active modal
        // widget. Either sign counts: the window's own flag or Qt naming it as the active modal
        // one.
        seen.modal = window->isModal() || QApplication::activeModalWidget() == window;
        window->close();
    });
    poll.start();
    act();
    // A window shown modally without a loop of its own (the monitor) is still
    // up when act() returns: the poll closes it from the event loop.
    if (window->isVisible()) (void)QTest::qWaitFor([&] { return !window->isVisible(); }, 5000);
    poll.stop();
    // Reached with the window still up only when the five-second wait ran out without the timer
    // seeing it. It is then counted as visible but not as modal, and it is closed so that it can't
    // disturb what follows.
    if (!seen.visible && window->isVisible()) {
        seen.visible = true;
        window->close();
    }
    return seen;
}

// Fixture for the main window's tests. A test writes the status file and reports into a fresh
// folder, then calls start(), which builds all the windows and shows the main one. Dialogs, links,
// started programs and the clock are replaced, so nothing reaches the user's desktop and each date
// is known.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setDialogs(&box);
        // The C locale keeps number formats the same on every machine.
        QLocale::setDefault(QLocale::c());
        // 1403/7/1: reports of this year live in the folder "3".
        Clock::setFixed(QDateTime(QDate(2024, 9, 22), QTime(14, 35)));
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + u'/';
        // The windows read this folder while they are being built, so it must be set before
        // makeWindows().
        qputenv("QVX202_HOME", dir.path().toLocal8Bit());
        // Records the address and answers true, as if it had been opened, so no browser starts and
        // the test can compare what was asked for.
        Shell().openUrl = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        Shell().startDetached
            = [this](const QString &program, const QStringList &args, const QString &) {
                  started.append(program);
                  EXPECT_TRUE(args.isEmpty());
                  return true;
              };
    }
    // The windows go first, while the simulated loggers, the dialogs and the folder setting they
    // may still use are in place.
    void TearDown() override
    {
        windows.reset();
        sims.clear();
        qunsetenv("QVX202_HOME");
        // The recording functions hold a pointer to this fixture. They are replaced by ones that
        // do nothing, so that no later call reaches a fixture that is gone.
        Shell().openUrl = [](const QUrl &) { return false; };
        Shell().startDetached
            = [](const QString &, const QStringList &, const QString &) { return false; };
        Clock::setFixed(std::nullopt);
        setDialogs(nullptr);
        // StopReading is shared by the whole process, and several tests leave it at 1; the next
        // test must start without a pending cancel.
        StopReading = 0;
    }

    // Replaces the whole file. The program notices it only when windows are built or FormCreate
    // runs again, so a test calls this before start() or follows it with form.FormCreate().
    void writeStatus(const QStringList &lines)
    {
        ASSERT_TRUE(writeTextFile(root + QStringLiteral("DeviceStatus.txt"), lines));
    }
    // Missing sensors become empty fields, because value() gives an empty string past the end of
    // the list. Name "Store", no address, the one sensor "Air" and ID "a" give "device
    // =Store,,Air,,,,a,T,LAN,". The single arg() call fills all the places at once, so a percent
    // sign in a name is not taken for a place.
    static QString deviceLine(
        const QString &name, const QString &address, const QStringList &s, const QString &id)
    {
        return QStringLiteral("device  =%1,%2,%3,%4,%5,%6,%7,T,LAN,")
            .arg(name, address, s.value(0), s.value(1), s.value(2), s.value(3), id);
    }
    // A report of this year (folder "3") with day lines in the given months.
    QString writeReport(const QString &file, QList<int> months)
    {
        // mkpath also succeeds when the folder is already there, so a test may write several
        // reports.
        QDir().mkpath(root + QStringLiteral("3"));
        QStringList lines { fixture::Header() };
        // Each month gets its own value, 24 for month 4 and 25 for month 5, so the months differ
        // on the chart.
        for (int m : months)
            lines << fixture::DayLineT(m, 2, 20.0 + m);
        return fixture::WriteReport(root + QStringLiteral("3"), file, lines);
    }
    // The records of the running program's windows.
    ProgramState &state() const { return windows->state(); }
    // Their connection to the devices.
    DeviceConnection &connection() const { return windows->connection(); }
    // The program's windows, and the names the tests reach them by.
    void makeWindows()
    {
        // The raw pointers set below point into this object. After windows.reset() they are stale
        // until makeWindows() runs again.
        windows = std::make_unique<ProgramWindows>(QStringList {});
        Form1 = &windows->mainWindow();
        AboutBox = &windows->aboutBox();
        Form_read = &windows->readDialog();
        Form_comment = &windows->headerEditor();
        Form_Show = &windows->monitor();
        Form_Comm = &windows->comm();
        Form_wait2 = &windows->progress();
        Form_Message = &windows->messages();
    }
    // Shows the window at a fixed size, because some checks depend on how wide the fields come
    // out. Showing it also runs the start-up steps tied to the first show, so everything the
    // program should find has to be on disk by now.
    TForm1 &start()
    {
        makeWindows();
        TForm1 &form = windows->mainWindow();
        form.resize(1200, 800);
        form.show();
        return form;
    }
    // The number is the tile's, not the device's: field(3, "IP") looks for LE_D3_IP, which belongs
    // to the third device on the first page and to device 51 on the seventh. The result is null
    // when no such field exists.
    QLineEdit *field(int n, const char *suffix)
    {
        return Form1->findChild<QLineEdit *>(
            QStringLiteral("LE_D%1_%2").arg(n).arg(QLatin1String(suffix)));
    }
    // Reads the file afresh at each call, so it shows what was really saved and not what the
    // program holds in memory. A file that can't be read gives an empty list, and the contains()
    // checks then fail.
    QStringList statusLines() const
    {
        const auto f = readTextFile(root + QStringLiteral("DeviceStatus.txt"));
        return f ? f->lines : QStringList();
    }
    // Finds the title by object name among the cells of the chart's layout. An empty cell gives a
    // null element, which qobject_cast turns into null and the condition skips. A missing title
    // and an empty one both come back as an empty string.
    static QString titleText(QCustomPlot *chart)
    {
        for (int i = 0; i < chart->plotLayout()->elementCount(); ++i) {
            if (auto *t = qobject_cast<QCPTextElement *>(chart->plotLayout()->elementAt(i));
                t && t->objectName() == QStringLiteral("Chart1Title"))
                return t->text();
        }
        return {};
    }

    QTemporaryDir dir;
    // The test folder with a closing slash, so that file names can be appended directly.
    QString root;
    Boxes box;
    QList<QUrl> opened;
    QStringList started;
    std::unique_ptr<ProgramWindows> windows;
    // None of these pointers owns its window; `windows` does.
    TForm1 *Form1 = nullptr;
    TAboutBox *AboutBox = nullptr;
    TForm_read *Form_read = nullptr;
    TForm_comment *Form_comment = nullptr;
    TForm_Show *Form_Show = nullptr;
    TForm_Comm *Form_Comm = nullptr;
    TForm_wait2 *Form_wait2 = nullptr;
    TForm_Message *Form_Message = nullptr;
    std::vector<std::unique_ptr<QvxSim>> sims;
};

TEST_F(MainWindow, TilesFromMoreThanEightDevicesThenAShorterListKeepsTheOldTiles)
{
    QStringList lines { QStringLiteral("online = 0") };
    // Device i carries the ID counted from "a" and the address ending in i + 1, and its second
    // sensor is empty. Tile 1 therefore shows Dev0 with S0, a blank and T0.
    for (int i = 0; i < 10; ++i)
        lines << deviceLine(QStringLiteral("Dev%1").arg(i), QStringLiteral("127.0.0.%1").arg(i + 1),
            { QStringLiteral("S%1").arg(i), QString(), QStringLiteral("T%1").arg(i) },
            QString(QChar(u'a' + i)));
    writeStatus(lines);
    TForm1 &form = start();
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1); // opens on the devices

    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        DeviceTile *tile = form.Tile(n);
        ASSERT_NE(tile, nullptr);
        EXPECT_FALSE(tile->isHidden());
        EXPECT_EQ(tile->title(), QStringLiteral("Device:Dev%1").arg(n - 1));
        // The tooltip doubles as the code that a click is decoded from: the tile's number, then a
        // digit for the part. For tile 3, "30" is the settings button and the box itself, "31" to
        // "34" are the sensors and "36" is the address.
        EXPECT_EQ(tile->toolTip(), QString::number(n) + QStringLiteral("0"));
        EXPECT_EQ(field(n, "S1")->text(), QStringLiteral("S%1").arg(n - 1));
        EXPECT_TRUE(field(n, "S2")->text().isEmpty());
        EXPECT_EQ(field(n, "S2")->placeholderText(), TileSensorPlaceholder);
        EXPECT_EQ(field(n, "IP")->text(),
            QStringLiteral("%1,127.0.0.%2").arg(QChar(u'a' + n - 1)).arg(n));
        for (int k = 1; k <= 4; ++k) {
            QLineEdit *s = field(n, QStringLiteral("S%1").arg(k).toLatin1().constData());
            EXPECT_EQ(s->toolTip(), QStringLiteral("%1%2").arg(n).arg(k));
            EXPECT_EQ(s->cursor().shape(), Qt::PointingHandCursor);
            EXPECT_TRUE(s->isReadOnly());
        }
        EXPECT_EQ(field(n, "IP")->toolTip(), QString::number(n) + QStringLiteral("6"));
        // The address field does nothing when clicked, so it must not look clickable.
        EXPECT_NE(field(n, "IP")->cursor().shape(), Qt::PointingHandCursor);
        auto *button = form.findChild<QPushButton *>(QStringLiteral("Button%1").arg(n));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), TileSettingsButton);
        EXPECT_EQ(button->toolTip(), QString::number(n) + QStringLiteral("0"));
    }
    EXPECT_EQ(form.Tile(9), nullptr);
    // Ten devices on tiles of eight: the label gives the first and last device shown and the
    // total, 1, 8 and 10.
    EXPECT_EQ(form.Label_TilesPage->text(), TilesPage.arg(1).arg(8).arg(10));
    // The ID/IP label shows one ampersand.
    QStringList labels;
    for (QLabel *l : form.Tile(1)->findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("ID&&IP")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Sensor4")));

    // Saved list with two devices: FormCreate runs again; tiles 3..8 keep their texts.
    writeStatus({ deviceLine(QStringLiteral("New"), QStringLiteral("127.0.0.40"),
        { QStringLiteral("Air") }, QStringLiteral("z")) });
    // The new list has one device, so only tile 1 is filled again. Tile 5 must keep both its text
    // and its place on the page.
    form.FormCreate();
    EXPECT_EQ(form.Tile(1)->title(), QStringLiteral("Device:New"));
    EXPECT_EQ(field(1, "S1")->text(), QStringLiteral("Air"));
    EXPECT_EQ(form.Tile(5)->title(), QStringLiteral("Device:Dev4"));
    EXPECT_FALSE(form.Tile(5)->isHidden());
    EXPECT_EQ(field(5, "S1")->text(), QStringLiteral("S4"));
}

TEST_F(MainWindow, TheTilesReachDevice51InPagesOfEight)
{
    // The table is filled to its limit. The literal 51 in the checks below goes with MaxDevices
    // and has to change together with it.
    QStringList lines;
    for (int i = 0; i < MaxDevices; ++i)
        lines << deviceLine(QStringLiteral("Dev%1").arg(i + 1),
            QStringLiteral("127.0.1.%1").arg(i + 1), { QStringLiteral("Air%1").arg(i + 1) },
            QStringLiteral("d%1").arg(i + 1));
    writeStatus(lines);
    TForm1 &form = start();
    // The first page is the design's eight tiles.
    EXPECT_EQ(form.Tile(8)->title(), QStringLiteral("Device:Dev8"));
    ASSERT_TRUE(form.Btn_TilesNext->isVisible());
    EXPECT_FALSE(form.Btn_TilesBack->isEnabled());
    EXPECT_EQ(form.Label_TilesPage->text(), TilesPage.arg(1).arg(8).arg(51));

    // Six clicks lead from page 1 to page 7. That page starts at 6 * 8 + 1 = 49, so device 51 sits
    // on its third tile.
    for (int page = 1; page < 7; ++page)
        QTest::mouseClick(form.Btn_TilesNext, Qt::LeftButton);
    EXPECT_FALSE(form.Btn_TilesNext->isEnabled());
    EXPECT_EQ(form.Label_TilesPage->text(), TilesPage.arg(49).arg(51).arg(51));
    EXPECT_EQ(form.Tile(3)->title(), QStringLiteral("Device:Dev51"));
    EXPECT_EQ(field(3, "S1")->text(), QStringLiteral("Air51"));
    EXPECT_TRUE(field(3, "IP")->text().endsWith(QStringLiteral(",127.0.1.51")));
    // Tiles past the end of the list are hidden when paging, since the texts of the previous page
    // would otherwise stay beside the last devices.
    EXPECT_TRUE(form.Tile(4)->isHidden());
    // A click on device 51's channel reaches device 51's report.
    const TileAction action = ParseTileCode(field(3, "S1")->toolTip());
    EXPECT_EQ(action.kind, TileAction::OpenSensor);
    // Codes count devices from 0, so device 51 is 50 and its first sensor is 0. The code has to
    // follow the page: a bare tile number would lead to device 3.
    EXPECT_EQ(action.device, 50);
    EXPECT_EQ(action.sensor, 0);
    EXPECT_EQ(ParseTileCode(form.Tile(3)->Button->toolTip()).device, 50);

    // Back to the first page: devices 1..8 with their original codes.
    for (int page = 0; page < 7; ++page)
        QTest::mouseClick(form.Btn_TilesBack, Qt::LeftButton);
    // Seven clicks were made where six are enough. The last one meets the disabled button on page
    // 1 and must change nothing.
    EXPECT_EQ(form.Tile(1)->title(), QStringLiteral("Device:Dev1"));
    EXPECT_EQ(field(1, "S1")->toolTip(), QStringLiteral("11"));
}

TEST_F(MainWindow, AnEmptyTileShowsNoBareCaptionOrCommaAndItsHintFits)
{
    // The first device has a sensor but no name, address or ID; the second has only an ID. Between
    // them they cover a title without a name and an address field with one half or both halves
    // missing.
    writeStatus({ deviceLine(QString(), QString(), { QStringLiteral("Air") }, QString()),
        deviceLine(QString(), QString(), {}, QStringLiteral("b")) });
    TForm1 &form = start();
    ASSERT_FALSE(form.Tile(1)->isHidden());
    EXPECT_TRUE(form.Tile(1)->title().isEmpty());
    EXPECT_TRUE(field(1, "IP")->text().isEmpty());
    EXPECT_EQ(field(2, "IP")->text(), QStringLiteral("b")); // no trailing comma
    // The hint names the click that works and fits the empty field at the first size.
    EXPECT_FALSE(TileSensorPlaceholder.contains(QStringLiteral("راست")));
    QLineEdit *empty = field(1, "S2");
    // Compares the drawn width of the hint with the field's width, so a longer hint or a narrower
    // tile fails here before the text is cut off on screen.
    EXPECT_GE(empty->width(), empty->fontMetrics().horizontalAdvance(TileSensorPlaceholder));
}

TEST_F(MainWindow, TileClicksOpenTheSensorsReportOrTellItIsMissing)
{
    writeStatus({ deviceLine(QStringLiteral("Store"), QString(),
                      { QStringLiteral("Air"), QStringLiteral("Door") }, QStringLiteral("a")),
        deviceLine(QStringLiteral("Hall"), QString(), {}, QStringLiteral("b")) });
    // A report is found by its name: the device ID, the sensor's number from 1, an underscore and
    // the sensor's name, here a1_Air.rep in this year's folder.
    const QString air = writeReport(QStringLiteral("a1_Air.rep"), { 3, 4 });
    // A report of last year is not reached from a tile.
    QDir().mkpath(root + QStringLiteral("2"));
    ASSERT_FALSE(fixture::WriteReport(root + QStringLiteral("2"), QStringLiteral("a2_Door.rep"),
        { fixture::Header(), fixture::DayLineT(1, 1, 10.0) })
                     .isEmpty());
    TForm1 &form = start();
    // An arbitrary position for the stepping cursor, so that the check after the click can tell
    // whether the click moved it.
    form.BrowseDevice = 0;
    form.BrowseSensor = 2;

    QTest::mouseClick(field(1, "S1"), Qt::LeftButton);
    EXPECT_EQ(state().ChartInfo.FileName, air);
    // The report opens at its latest month, 4 of the months 3 and 4.
    EXPECT_EQ(state().ChartInfo.Curr_Mon, 4);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabChart);
    EXPECT_TRUE(box.messages.isEmpty());
    EXPECT_EQ(form.BrowseSensor, 2); // the stepping cursor does not move

    form.PageControl1->setCurrentWidget(form.TabSheet1);
    // The right button acts like the left one. Door has a report only in last year's folder, so
    // the click ends in the message.
    QTest::mouseClick(field(1, "S2"), Qt::RightButton);
    EXPECT_EQ(box.messages, QStringList { MsgReportNotFound });
    // The design's words first, then a second sentence on where reports come from.
    EXPECT_TRUE(MsgReportNotFound.startsWith(QStringLiteral("اطلاعات گراف یافت نشد \n")));
    // A failed lookup must leave the report already on the chart untouched.
    EXPECT_EQ(state().ChartInfo.FileName, air);
    QTest::mouseClick(field(1, "S3"), Qt::LeftButton); // no sensor name
    EXPECT_EQ(box.messages.size(), 2);

    box.messages.clear();
    QTest::mouseClick(field(1, "IP"), Qt::LeftButton);
    EXPECT_TRUE(box.messages.isEmpty());
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);
    EXPECT_FALSE(Form_Comm->isVisible());

    // The settings button and the group box open the configuration of Devices[1].
    StopReading = 1;
    // The settings button also withdraws an earlier cancel: StopReading was 1 and has to be 0
    // afterwards, or the exchange with the device would count as stopped.
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
    EXPECT_TRUE(Form_Comm->isVisible());
    EXPECT_EQ(StopReading, 0);
    EXPECT_EQ(state().ActiveDevice.ID, QStringLiteral("b"));
    EXPECT_TRUE(connection().LinkFailed); // no address: no link opened
    Form_Comm->hide();
    // The point lies in the tile, and the click is sent to the tile itself and not to one of its
    // fields, so it carries the code of the box.
    QTest::mouseClick(form.Tile(1), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_TRUE(Form_Comm->isVisible());
    EXPECT_EQ(state().ActiveDevice.ID, QStringLiteral("a"));
}

TEST_F(MainWindow, SensorSteppingOverEmptyNamesAndMissingReportsAtBothEnds)
{
    // In stepping order the sensors are a1 Air, a2 empty, a3 Gone, a4 empty, b1 empty and b2 Hum.
    // Only Air and Hum have a report, so each step between them has to pass over four places.
    writeStatus(
        { deviceLine(QStringLiteral("Store"), QString(),
              { QStringLiteral("Air"), QString(), QStringLiteral("Gone") }, QStringLiteral("a")),
            deviceLine(QStringLiteral("Hall"), QString(), { QString(), QStringLiteral("Hum") },
                QStringLiteral("b")) });
    const QString air = writeReport(QStringLiteral("a1_Air.rep"), { 2 });
    const QString hum = writeReport(QStringLiteral("b2_Hum.rep"), { 5 });
    TForm1 &form = start();

    form.NextSen->trigger(); // F5
    // The cursor starts in front of the first sensor, so the first step forward lands on a1 and
    // does not skip it.
    EXPECT_EQ(state().ChartInfo.FileName, air);
    form.NextSen->trigger();
    EXPECT_EQ(state().ChartInfo.FileName, hum); // "Gone" has no report, b1 no name
    EXPECT_EQ(form.BrowseDevice, 1);
    EXPECT_EQ(form.BrowseSensor, 1);
    // There is nothing after b2 that can be opened. The message appears and the chart keeps the
    // last report.
    form.NextSen->trigger();
    EXPECT_EQ(box.messages, QStringList { MsgLastSensor });
    EXPECT_EQ(state().ChartInfo.FileName, hum);

    form.BackSen->trigger(); // F4
    // The step that ran off the end counts as well: the first step back shows b2 again and only
    // the second reaches a1.
    EXPECT_EQ(state().ChartInfo.FileName, hum);
    form.BackSen->trigger();
    EXPECT_EQ(state().ChartInfo.FileName, air);
    form.BackSen->trigger();
    EXPECT_EQ(box.messages, (QStringList { MsgLastSensor, MsgFirstSensor }));
    EXPECT_EQ(state().ChartInfo.FileName, air);
    EXPECT_EQ(form.NextSen->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(form.BackSen->shortcut(), QKeySequence(Qt::Key_F4));
}

TEST_F(MainWindow, HeaderEditorWritesCommentZeroToTenAndTheTitle)
{
    writeStatus({ QStringLiteral("Comment0 = Old first"), QStringLiteral("Comment1 = Old second"),
        QStringLiteral("Comment2 = Old third"), QStringLiteral("trycnt = 3") });
    TForm1 &form = start();
    EXPECT_EQ(state().ProgSet.Comment,
        (QStringList { QStringLiteral("Old first"), QStringLiteral("Old second"),
            QStringLiteral("Old third") }));

    bool shownWithOldLines = false;
    // The editor is modal, so trigger() doesn't return until it is closed. This call is queued
    // beforehand and runs inside the editor's own event loop, where it reads the old lines, types
    // the new ones and clicks OK.
    QTimer::singleShot(0, [&] {
        // The old text is read before it is overwritten. The result goes into a variable and is
        // checked after the dialog has closed.
        shownWithOldLines = Form_comment->isVisible()
            && Form_comment->Memo1->toPlainText()
                == QStringLiteral("Old first\nOld second\nOld third");
        Form_comment->Memo1->setPlainText(QStringLiteral("سردخانه ۲\nCold store"));
        QTest::mouseClick(Form_comment->OK, Qt::LeftButton);
    });
    form.EditComment1->trigger();
    EXPECT_TRUE(shownWithOldLines);
    EXPECT_FALSE(Form_comment->isVisible());
    EXPECT_EQ(Form_comment->windowTitle(), CommentFormCaption);

    const QStringList lines = statusLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Comment0 = سردخانه ۲")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Comment1 = Cold store")));
    // All of Comment0 to Comment10 are written, the unused ones empty. Without that, "Old third"
    // would stay in the file and come back at the next start.
    for (int k = 2; k <= 10; ++k)
        EXPECT_TRUE(lines.contains(QStringLiteral("Comment%1 = ").arg(k))) << k;
    EXPECT_TRUE(lines.contains(QStringLiteral("trycnt = 3")));
    // In memory only the two typed lines remain; the empty ones exist in the file alone.
    EXPECT_EQ(state().ProgSet.Comment,
        (QStringList { QStringLiteral("سردخانه ۲"), QStringLiteral("Cold store") }));
    EXPECT_EQ(titleText(form.Chart1), QStringLiteral("سردخانه ۲\nCold store"));

    // Reopening shows the lines just confirmed; an empty box empties them all.
    QTimer::singleShot(0, [&] {
        shownWithOldLines
            = Form_comment->Memo1->toPlainText() == QStringLiteral("سردخانه ۲\nCold store");
        Form_comment->Memo1->clear();
        QTest::mouseClick(Form_comment->OK, Qt::LeftButton);
    });
    form.EditComment1->trigger();
    EXPECT_TRUE(shownWithOldLines);
    EXPECT_TRUE(statusLines().contains(QStringLiteral("Comment0 = ")));
    // An emptied editor gives an empty list and not a list with one empty line, and the chart's
    // title goes with it.
    EXPECT_TRUE(state().ProgSet.Comment.isEmpty());
    EXPECT_TRUE(titleText(form.Chart1).isEmpty());
}

TEST_F(MainWindow, CommentLandsInTheShownMonthAndComesBackUpToItsFirstComma)
{
    writeStatus({ QStringLiteral("trycnt = 3") });
    const QString report = writeReport(QStringLiteral("a1_Air.rep"), { 4, 5, 6 });
    TForm1 &form = start();

    // No report yet.
    form.AddComment1->trigger();
    EXPECT_EQ(box.messages, QStringList { MsgNoChartForComment });
    box.messages.clear();

    // The report opens at month 6, so one step back is needed to show that a comment goes to the
    // month on screen and not to the latest one.
    form.OpenMyFile(report);
    form.Btn_BackClick(); // month 5 shown
    ASSERT_EQ(state().ChartInfo.Curr_Mon, 5);
    // While the box is open the clock moves on and a download adds a day line.
    box.whileAsking = [&] {
        // Both changes fall in the time the box is open. The comment must keep the moment at which
        // the box was opened, and the save must not write back a copy of the file read before the
        // new day line arrived.
        Clock::setFixed(QDateTime(QDate(2024, 9, 22), QTime(16, 50)));
        const auto f = readTextFile(report);
        ASSERT_TRUE(f.has_value());
        ASSERT_TRUE(writeTextFile(report, f->lines + QStringList { fixture::DayLineT(6, 9, 7.0) }));
    };
    box.inputAnswers.push_back(QStringLiteral("door open, compressor off"));
    form.AddComment1->trigger();
    EXPECT_EQ(box.captions, QStringList { AddCommentCaption });
    EXPECT_EQ(box.messages, QStringList { AddCommentPrompt }); // the box asks for something
    // The stamp is 14:35, not the 16:50 that the clock shows by the time the answer comes. The
    // year is written with its last digit, 3 for 1403.
    const QString text = QStringLiteral("3/7/1 14:35:door open, compressor off");
    EXPECT_EQ(ChartFoot(form.Chart1).last(), text);
    const auto after = readTextFile(report);
    ASSERT_TRUE(after.has_value());
    // The comment goes to the end of the file, behind the day line added meanwhile, and carries
    // month 5 as its second field.
    EXPECT_EQ(after->lines.last(), QStringLiteral("Comment,5,") + text);
    EXPECT_TRUE(after->lines.contains(fixture::DayLineT(6, 9, 7.0))); // kept

    // Reloaded: month 5 has it up to the first comma; month 6 does not.
    form.OpenMyFile(report);
    EXPECT_EQ(state().ChartInfo.Curr_Mon, 6);
    EXPECT_FALSE(ChartFoot(form.Chart1).contains(QStringLiteral("3/7/1 14:35:door open")));
    form.Btn_BackClick();
    // Commas also separate the fields of a report line, so on reading, the comment ends at its own
    // first comma. Right after typing, the chart still shows the full text.
    EXPECT_EQ(ChartFoot(form.Chart1).last(), QStringLiteral("3/7/1 14:35:door open"));

    // An empty answer or a cancelled box changes nothing.
    box.whileAsking = nullptr;
    // One empty answer for two calls: the first call takes it, and the second finds no answer
    // left, which the scripted box treats as cancelled.
    box.inputAnswers.push_back(QString());
    form.AddComment1->trigger();
    form.AddComment1->trigger();
    EXPECT_EQ(readTextFile(report)->lines, after->lines);
}

TEST_F(MainWindow, BackgroundPictureIsStoredLoadedAtStartAndRemovedOnCancel)
{
    writeStatus({ QStringLiteral("picfile = "), QStringLiteral("trycnt = 3") });
    const QString picture = root + QStringLiteral("back.png");
    // One plain colour, so that a single pixel is enough to recognise the picture on the chart.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    ASSERT_TRUE(image.save(picture));
    TForm1 &form = start();
    EXPECT_FALSE(form.HasChartBackground());

    box.fileAnswers.push_back(picture);
    form.backimage1->trigger();
    EXPECT_TRUE(form.HasChartBackground());
    // The path is saved at once and not at closing, so the next start can find it.
    EXPECT_TRUE(statusLines().contains(QStringLiteral("picfile = ") + picture));
    // Behind the whole panel: the widget's corner (outside the plot area) is yellow.
    const QImage shown = form.Chart1->toPixmap(200, 150).toImage();
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::yellow));

    // A new start (and a rerun of FormCreate) loads it again.
    windows.reset();
    // The old windows were destroyed first. Assigning over them would build the new set while the
    // old one was still alive.
    TForm1 &again = start();
    EXPECT_TRUE(again.HasChartBackground());

    // A picture that can't be loaded: message, nothing changes.
    const QString broken = root + QStringLiteral("broken.png");
    // The file exists and has the right ending but holds text, so the failure comes from reading
    // the picture and not from finding it.
    ASSERT_TRUE(writeTextFile(broken, { QStringLiteral("not a picture") }));
    box.fileAnswers.push_back(broken);
    again.backimage1->trigger();
    EXPECT_EQ(box.messages.size(), 1);
    EXPECT_TRUE(statusLines().contains(QStringLiteral("picfile = ") + picture));

    // Cancelling the dialog is how a user removes the picture: the chart loses it, and the saved
    // path becomes empty.
    box.fileAnswers.push_back(QString()); // cancelled
    again.backimage1->trigger();
    EXPECT_FALSE(again.HasChartBackground());
    EXPECT_TRUE(statusLines().contains(QStringLiteral("picfile = ")));
    EXPECT_TRUE(state().ProgSet.picFileName.isEmpty());
}

TEST_F(MainWindow, F1OpensTheAboutBoxAndItsLabelsReact)
{
    TForm1 &form = start();
    // Shortcuts work only in the active window, so the key must wait until the window has become
    // active.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The About box is modal, so the key press returns only after the polling timer has closed the
    // box.
    const Seen about = closeWhenShown(AboutBox, [&] { QTest::keyClick(&form, Qt::Key_F1); });
    EXPECT_TRUE(about.visible);
    EXPECT_TRUE(about.modal);

    EXPECT_EQ(AboutBox->windowTitle(), AboutCaption);
    EXPECT_EQ(AboutBox->ProductName->text(), AboutProductName);
    EXPECT_EQ(AboutBox->Label8->text(), AboutProduct);
    EXPECT_EQ(AboutBox->Label9->text(), AboutEditDate);
    EXPECT_EQ(AboutBox->Label_site->text(), AboutWebPrefix + Maker().webAddress);
    EXPECT_EQ(AboutBox->Label_mail->text(), AboutMailPrefix + Maker().mailAddress);
    EXPECT_TRUE(AboutBox->Memo1->toPlainText().startsWith(AboutHistoryHeading));
    EXPECT_TRUE(AboutBox->OKButton->isDefault());
    EXPECT_FALSE(AboutBox->Image1->pixmap().isNull());

    auto colour = [](QLabel *l) { return l->palette().color(QPalette::WindowText); };
    EXPECT_EQ(colour(AboutBox->Label_site), QColor(Qt::blue));
    // The pointer never really moves, so enter and leave are sent by hand. sendEvent delivers them
    // before it returns, which lets the colour be checked on the next line.
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(AboutBox->Label_site, &enter);
    EXPECT_EQ(colour(AboutBox->Label_site), QColor(Qt::red));
    QApplication::sendEvent(AboutBox->Label_site, &leave);
    EXPECT_EQ(colour(AboutBox->Label_site), QColor(Qt::blue));
    QApplication::sendEvent(AboutBox->Label_mail, &enter);
    EXPECT_EQ(colour(AboutBox->Label_mail), QColor(Qt::red));
    QApplication::sendEvent(AboutBox->Label_mail, &leave);
    EXPECT_EQ(colour(AboutBox->Label_mail), QColor(Qt::blue));

    // The whole list is compared, so the click must open the site exactly once and nothing else in
    // this test may open a link.
    QTest::mouseClick(AboutBox->Label_site, Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl> { QUrl(Maker().webAddress) });
}

TEST_F(MainWindow, MessageWindowKeepsItsLinesAcrossOkAndLosesThemOnClear)
{
    TForm1 &form = start();
    // The line is added before the window has ever been shown; the window must keep it until then.
    Form_Message->addLine(QStringLiteral("line one"));
    form.N6->trigger();
    EXPECT_TRUE(Form_Message->isVisible());
    EXPECT_FALSE(Form_Message->isModal());
    EXPECT_EQ(Form_Message->windowTitle(), MessageCaption);
    EXPECT_EQ(Form_Message->Button1->text(), QStringLiteral("OK"));
    EXPECT_EQ(Form_Message->Button2->text(), MessageClear);

    // OK only hides the window, so the text is still there when it is opened again.
    QTest::mouseClick(Form_Message->Button1, Qt::LeftButton);
    EXPECT_FALSE(Form_Message->isVisible());
    form.N6->trigger();
    EXPECT_TRUE(Form_Message->isVisible());
    EXPECT_EQ(Form_Message->Memo1->toPlainText(), QStringLiteral("line one"));
    // Clear empties the text for good: closing and reopening doesn't bring it back.
    QTest::mouseClick(Form_Message->Button2, Qt::LeftButton);
    EXPECT_TRUE(Form_Message->Memo1->toPlainText().isEmpty());
    QTest::mouseClick(Form_Message->Button1, Qt::LeftButton);
    form.N6->trigger();
    EXPECT_TRUE(Form_Message->Memo1->toPlainText().isEmpty());
}

TEST_F(MainWindow, EveryMenuInOrderWithCaptionsAndShortcuts)
{
    TForm1 &form = start();
    // An empty caption stands for a separator. An empty name means that the object name isn't
    // checked, as for the submenu of averaging periods.
    struct Item
    {
        const char *name;
        QString caption;
        QKeySequence key;
    };
    // The expected menu bar from its first to its last entry. An item added to the program needs
    // its row here at the same place, because entries are compared by position and the sizes have
    // to match.
    const std::vector<std::pair<QString, std::vector<Item>>> menus = {
        { MenuFile,
            { { "Open1", MenuOpen, QKeySequence(Qt::CTRL | Qt::Key_O) },
                { "SaveasBitmap1", MenuSavePicture, {} }, { "SaveAsTextFile1", MenuSaveText, {} },
                { "Print1", MenuPrint, QKeySequence(Qt::CTRL | Qt::Key_P) },
                { "SaveComplianceReport1", ComplianceTexts::MenuSaveReport, {} },
                { "ExportMonthTable1", SheetTexts::MenuExport, {} },
                { "Completeness1", ComplianceTexts::MenuCompleteness, {} },
                { "CheckLedger1", ViewerTexts::MenuCheckLedger, {} },
                { "SignReport1", ViewerTexts::MenuSignReport, {} },
                { "SiteDatabase1", SiteTexts::MenuSiteDatabase, {} }, { "N1", {}, {} },
                { "Exit1", MenuExit, QKeySequence(Qt::CTRL | Qt::Key_X) } } },
        { MenuRead,
            { { "AllData1", MenuAllData, {} }, { "ExtendedConfig1", MenuExtendedConfig, {} },
                { "Showreadingreport1", MenuShowReadingReport, {} },
                { "N6", MenuShowMessages, {} } } },
        { MenuOptions,
            { { "LastMonth1", MenuLastMonth, QKeySequence(Qt::Key_F2) },
                { "NextMonth1", MenuNextMonth, QKeySequence(Qt::Key_F3) }, { "N4", {}, {} },
                { "BackSen", MenuBackSen, QKeySequence(Qt::Key_F4) },
                { "NextSen", MenuNextSen, QKeySequence(Qt::Key_F5) }, { "N3", {}, {} },
                { "", MenuPeriod, {} }, { "ShowMinMax1", MenuShowMinMax, {} },
                { "ShowMeanSD1", MenuShowMeanSD, {} } } },
        { MenuInsert,
            { { "EditComment1", MenuEditComment, {} }, { "backimage1", MenuBackImage, {} },
                { "AddComment1", MenuAddComment, {} } } },
        { MenuHelp,
            { { "About1", MenuAbout, QKeySequence(Qt::Key_F1) }, { "site1", MenuSite, {} },
                { "pdfHelp", MenuPdfHelp, {} }, { "openfolder1", MenuOpenFolder, {} },
                { "mailto1", MenuMailTo, {} } } },
    };
    const QList<QAction *> bar = form.menuBar()->actions();
    // The sizes are asserted before the loop, since the loop indexes both lists with the same
    // number.
    ASSERT_EQ(bar.size(), qsizetype(menus.size()));
    for (std::size_t m = 0; m < menus.size(); ++m) {
        SCOPED_TRACE(menus[m].first.toStdString());
        EXPECT_EQ(bar[m]->text(), menus[m].first);
        const QList<QAction *> items = bar[m]->menu()->actions();
        ASSERT_EQ(items.size(), qsizetype(menus[m].second.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Item &want = menus[m].second[std::size_t(i)];
            SCOPED_TRACE(want.name);
            if (*want.name) {
                EXPECT_EQ(items[i]->objectName(), QLatin1String(want.name));
            }
            // Also catches the reverse case, an ordinary item where a separator belongs.
            EXPECT_EQ(items[i]->isSeparator(), want.caption.isEmpty());
            EXPECT_EQ(items[i]->text(), want.caption);
            EXPECT_EQ(items[i]->shortcut(), want.key);
        }
    }
    EXPECT_EQ(form.SaveAsTextFile1->toolTip(), MenuSaveTextHint);
    EXPECT_EQ(form.menuBar()->layoutDirection(), Qt::RightToLeft);
    // Ctrl+F opens the File menu.
    auto *fileKey = form.findChild<QAction *>(QStringLiteral("File1Shortcut"));
    ASSERT_NE(fileKey, nullptr);
    EXPECT_EQ(fileKey->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    fileKey->trigger();
    EXPECT_EQ(form.menuBar()->activeAction(), form.File1->menuAction());
    // The open menu is closed again so that no popup stays up when the windows are destroyed.
    form.File1->close();
}

TEST_F(MainWindow, EveryMenuItemOpensItsWindowOrRunsItsAction)
{
    writeStatus({ deviceLine(
        QStringLiteral("Store"), QString(), { QStringLiteral("Air") }, QStringLiteral("a")) });
    const QString report = writeReport(QStringLiteral("a1_Air.rep"), { 4, 5 });
    TForm1 &form = start();
    form.OpenMyFile(report);
    int printDialogs = 0;
    // Counts the call and answers false, as a user who cancels does, so nothing is sent to a
    // printer.
    form.PrinterSetupDialog1 = [&](QPrinter &) {
        ++printDialogs;
        return false;
    };
    QDir::setCurrent(dir.path());

    // Modal windows: (item, window, modal).
    struct WindowCase
    {
        QAction *item;
        QWidget *window;
        bool modal;
    };
    // Both flags start with the value that the items below have to clear; otherwise the checks
    // after the loop would prove nothing.
    form.ReadDataFlage = true;
    StopReading = 1;
    const WindowCase windowsCases[] = {
        { form.AllData1, Form_read, true },
        { form.ExtendedConfig1, Form_Comm, false },
        { form.Showreadingreport1, Form_wait2, true },
        { form.N6, Form_Message, false },
        { form.EditComment1, Form_comment, true },
        { form.About1, AboutBox, true },
    };
    for (const WindowCase &c : windowsCases) {
        SCOPED_TRACE(c.item->objectName().toStdString());
        // Works for both kinds: a modal item blocks in trigger() until the timer closes its
        // window, while a plain window is still open when trigger() returns and is closed in the
        // wait that follows.
        const Seen seen = closeWhenShown(c.window, [&] { c.item->trigger(); });
        EXPECT_TRUE(seen.visible);
        EXPECT_EQ(seen.modal, c.modal);
    }
    EXPECT_FALSE(form.ReadDataFlage); // cleared by the month-range item
    EXPECT_EQ(StopReading, 0); // cleared by the configuration item

    // Dialogs and effects: (item, files answered, expected effect).
    QByteArray reportBytes;
    // A file that can't be opened gives no bytes.
    const auto fileBytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // `before` prepares the answers an item will ask for and may be empty; `check` runs straight
    // after the trigger.
    struct EffectCase
    {
        QAction *item;
        std::function<void()> before;
        std::function<void()> check;
    };
    // The rows run in this order and build on one another. The chart starts at month 5, LastMonth1
    // goes to 4 and NextMonth1 back to 5, and the comment added later is expected in month 5.
    // BackSen comes before NextSen while the cursor is still at the start. Exit1 closes the main
    // window and so has to stay last.
    const EffectCase effects[] = {
        { form.Open1, [&] { box.fileAnswers.push_back(QString()); },
            [&] { EXPECT_TRUE(box.fileAnswers.empty()); } },
        { form.SaveasBitmap1, [&] { box.fileAnswers.push_back(root + QStringLiteral("c.png")); },
            [&] {
                EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("c.png")));
                EXPECT_EQ(box.fileDialogs.last().filter, PictureFilter);
                EXPECT_TRUE(box.fileDialogs.last().start.startsWith(DocumentsFolder()));
            } },
        { form.SaveAsTextFile1, [&] { box.fileAnswers.push_back(root + QStringLiteral("t")); },
            [&] {
                // The name was given without an ending; the program adds .txt.
                EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("t.txt")));
                EXPECT_EQ(box.fileDialogs.last().filter, TextFilter);
                EXPECT_TRUE(box.fileDialogs.last().start.startsWith(DocumentsFolder()));
            } },
        // A report is never replaced from a save dialog.
        { form.SaveAsTextFile1,
            [&] {
                // The dialog answers with the report that is open. Its bytes are kept, to show
                // that the refusal comes before anything is written.
                box.fileAnswers.push_back(report);
                reportBytes = fileBytes(report);
            },
            [&] {
                EXPECT_EQ(box.messages.last(),
                    CoreTexts::SaveOverReportRefused.arg(QFileInfo(report).fileName()));
                EXPECT_EQ(fileBytes(report), reportBytes);
            } },
        { form.Print1, nullptr, [&] { EXPECT_EQ(printDialogs, 1); } },
        { form.LastMonth1, nullptr, [&] { EXPECT_EQ(state().ChartInfo.Curr_Mon, 4); } },
        { form.NextMonth1, nullptr, [&] { EXPECT_EQ(state().ChartInfo.Curr_Mon, 5); } },
        { form.BackSen, nullptr, [&] { EXPECT_EQ(box.messages.last(), MsgFirstSensor); } },
        { form.NextSen, nullptr, [&] { EXPECT_EQ(state().ChartInfo.FileName, report); } },
        { form.Avrage1day, nullptr, [&] { EXPECT_EQ(state().ChartInfo.Avr_Hour, 24); } },
        { form.ShowMinMax1, nullptr, [&] { EXPECT_FALSE(form.LastView.dailyMax.empty()); } },
        { form.ShowMeanSD1, nullptr, [&] { EXPECT_FALSE(form.ShowMeanSD1->isChecked()); } },
        { form.backimage1, [&] { box.fileAnswers.push_back(QString()); },
            [&] { EXPECT_TRUE(box.fileAnswers.empty()); } },
        { form.AddComment1, [&] { box.inputAnswers.push_back(QStringLiteral("x")); },
            [&] {
                EXPECT_TRUE(
                    readTextFile(report)->lines.last().startsWith(QStringLiteral("Comment,5,")));
            } },
        { form.site1, nullptr, [&] { EXPECT_EQ(opened.last(), QUrl(Maker().webAddress)); } },
        { form.pdfHelp,
            [&] { ASSERT_TRUE(writeTextFile(root + HelpFileName, { QStringLiteral("%PDF") })); },
            [&] { EXPECT_EQ(opened.last(), QUrl::fromLocalFile(root + HelpFileName)); } },
        { form.openfolder1, nullptr,
            [&] { EXPECT_EQ(opened.last(), QUrl::fromLocalFile(state().ProgSet.RootDir)); } },
        { form.mailto1, nullptr,
            [&] {
                // Without postbox.EXE in the program folder there is only the message. The next
                // row creates the file, and the same item then starts it.
                EXPECT_EQ(box.messages.last(), MsgNoMailProgram);
                EXPECT_TRUE(started.isEmpty());
            } },
        { form.mailto1,
            [&] { ASSERT_TRUE(writeTextFile(root + QStringLiteral("postbox.EXE"), {})); },
            [&] { EXPECT_EQ(started, QStringList { root + QStringLiteral("postbox.EXE") }); } },
        { form.Exit1, nullptr, [&] { EXPECT_FALSE(form.isVisible()); } },
    };
    for (const EffectCase &c : effects) {
        SCOPED_TRACE(c.item->objectName().toStdString());
        if (c.before) c.before();
        c.item->trigger();
        c.check();
    }
}

// The online button: with Last_refresh.txt it downloads every device, then
// opens the monitor window; without it, it asks for the period's start.
TEST_F(MainWindow, OnlineButtonDownloadsTwoSimulatedDevicesThenOpensTheMonitor)
{
    // Device a gets two named sensors and device b one, although both loggers record the types
    // "TH". That makes two devices and three channels, the numbers the progress window is checked
    // against below.
    for (int n = 0; n < 2; ++n) {
        SimConfig c;
        c.id = QString(QChar(u'a' + n));
        c.types = QStringLiteral("TH");
        c.clock = Clock::now();
        c.missingPermille = 0;
        sims.push_back(std::make_unique<QvxSim>(c));
    }
    QStringList addresses;
    for (int n = 0; n < 2; ++n) {
        const QString host = QStringLiteral("127.78.0.%1").arg(n + 1);
        // Port 0 lets the system choose a free port, so the real one is known only after listening
        // has begun. Each logger has a loopback address of its own.
        ASSERT_TRUE(sims[std::size_t(n)]->listenTcp(QHostAddress(host), 0));
        addresses << QStringLiteral("%1:%2").arg(host).arg(sims[std::size_t(n)]->tcpPort());
    }
    // The device line can't carry a port (":" separates its fields): the
    // addresses are put into the table after the load.
    writeStatus({ QStringLiteral("timeout = 200,50,200"), QStringLiteral("parallel = 2"),
        deviceLine(QStringLiteral("A"), QStringLiteral("127.78.0.1"),
            { QStringLiteral("Air"), QStringLiteral("Hum") }, QStringLiteral("a")),
        deviceLine(QStringLiteral("B"), QStringLiteral("127.78.0.2"), { QStringLiteral("Temp") },
            QStringLiteral("b")) });

    // Without Last_refresh.txt: the message, and the page where the period is set.
    TForm1 &form = start();
    // Every FormCreate reads the device list again and drops these addresses, so they are set anew
    // after each reload below.
    state().Devices[0].IP = addresses[0];
    state().Devices[1].IP = addresses[1];
    QTest::mouseClick(form.BtnShowOnline, Qt::LeftButton);
    EXPECT_EQ(box.messages, QStringList { MsgSetPeriodFirst });
    EXPECT_TRUE(Form_Comm->isVisible());
    EXPECT_EQ(Form_Comm->PageControl1->currentWidget(), Form_Comm->TabDeviceList);
    auto *period = Form_Comm->findChild<QWidget *>(QStringLiteral("GroupPeriodStart"));
    ASSERT_NE(period, nullptr);
    EXPECT_TRUE(period->isVisible());
    // The whole group lies inside the window at its first size.
    EXPECT_TRUE(
        Form_Comm->rect().contains(QRect(period->mapTo(Form_Comm, QPoint(0, 0)), period->size())));
    EXPECT_LE(Form_Comm->height(), 700);
    // The keyboard focus waits in the day field, so the user can enter the period's start at once.
    EXPECT_EQ(Form_Comm->focusWidget(), Form_Comm->findChild<QWidget *>(QStringLiteral("CB_Day")));
    EXPECT_FALSE(Form_Show->isVisible());
    Form_Comm->hide();
    box.messages.clear();

    ASSERT_TRUE(ResetLastRefresh(state(), 3, 6, 28)); // downloads start three days back
    form.FormCreate(); // the table takes the start from the file
    state().Devices[0].IP = addresses[0];
    state().Devices[1].IP = addresses[1];
    StopReading = 1; // a cancel earlier does not stop the button's run
    // Taken at the moment the monitor first appears: the last report must exist, and the progress
    // window must be gone. Checked afterwards, it would say nothing about the order.
    bool reportsBeforeMonitor = false;
    const Seen monitor = closeWhenShown(
        Form_Show, [&] { QTest::mouseClick(form.BtnShowOnline, Qt::LeftButton); },
        [&] {
            reportsBeforeMonitor = QFileInfo::exists(root + QStringLiteral("3/b1_Temp.rep"))
                && !Form_wait2->isVisible();
        });
    EXPECT_TRUE(reportsBeforeMonitor);
    EXPECT_TRUE(monitor.visible);
    EXPECT_TRUE(monitor.modal);
    // One file for each named sensor, in the folder "3" for 1403. Device b has a single name, so
    // no b2 file is expected.
    for (const char *file : { "3/a1_Air.rep", "3/a2_Hum.rep", "3/b1_Temp.rep" }) {
        const auto f = readTextFile(root + QLatin1String(file));
        ASSERT_TRUE(f.has_value()) << file;
        EXPECT_GE(f->lines.size(), 4) << file; // header and the days since 6/28
    }
    const auto lastRefresh = readTextFile(root + QStringLiteral("Last_refresh.txt"));
    ASSERT_TRUE(lastRefresh.has_value());
    // Looks for device b's line with the date 3,7,1, which is the day the clock is fixed to. A
    // finished download has to move the start forward, or the next run would fetch the same days
    // again.
    bool advanced = false;
    for (const QString &line : lastRefresh->lines)
        advanced = advanced
            || (line.startsWith(QStringLiteral("b,")) && line.contains(QStringLiteral(",3,7,1,")));
    EXPECT_TRUE(advanced) << lastRefresh->lines.join(u'\n').toStdString();
    EXPECT_TRUE(box.messages.isEmpty()) << box.messages.join(u'\n').toStdString();
    // Three channels in all: two of device a and one of device b.
    EXPECT_EQ(Form_wait2->ProgressBarAll->maximum(), 3);
    // The setting "parallel = 2" ran both devices side by side, with the overview.
    EXPECT_EQ(Form_wait2->Label_Devices->text(), DownloadTexts::OverviewDevices.arg(2).arg(2));
    EXPECT_EQ(Form_wait2->Label_Channels->text(), DownloadTexts::OverviewChannels.arg(3).arg(3));
    // The bars follow the counts.
    EXPECT_EQ(Form_wait2->ProgressBar1->maximum(), 2);
    EXPECT_EQ(Form_wait2->ProgressBar1->value(), 2);
    EXPECT_EQ(Form_wait2->ProgressBarAll->value(), 3);
    EXPECT_TRUE(Form_wait2->Memo_report->toPlainText().contains(
        QStringLiteral("B: reading Temp b1 data ...")));

    // A download cancelled through the progress window's close box opens no
    // monitor.
    for (auto &sim : sims)
        sim->config().delayMs = 150;
    Form_Comm->hide();
    // Days due again, so that the button's run has exchanges to cancel.
    ASSERT_TRUE(ResetLastRefresh(state(), 3, 6, 28));
    form.FormCreate();
    state().Devices[0].IP = addresses[0];
    state().Devices[1].IP = addresses[1];
    // Two watchers are nested. The inner one closes the progress window as soon as it shows, which
    // cancels the run; the outer one keeps looking for a monitor that must not come. The delay in
    // each answer keeps the run going long enough to be cancelled.
    const Seen monitorAfterCancel = closeWhenShown(Form_Show, [&] {
        const Seen progress = closeWhenShown(
            Form_wait2, [&] { QTest::mouseClick(form.BtnShowOnline, Qt::LeftButton); });
        EXPECT_TRUE(progress.visible);
    });
    EXPECT_FALSE(monitorAfterCancel.visible);
    // The cancel stays set after the run. Pressing the online button or opening the settings
    // clears it.
    EXPECT_EQ(StopReading, 1);
    for (auto &sim : sims)
        sim->config().delayMs = 0;

    // The tile's settings button reaches the device over its link.
    Form_Comm->hide();
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    EXPECT_TRUE(Form_Comm->isVisible());
    EXPECT_EQ(state().ActiveDevice.ID, QStringLiteral("a"));
    // The loggers answer at once again, so the link to device a must come up.
    EXPECT_FALSE(connection().LinkFailed);
}

// The month-range item: its dialog downloads a month of a simulated device,
// sets ReadDataFlage and shows the report on the chart page.
TEST_F(MainWindow, MonthRangeDownloadSetsReadDataFlageAndShowsTheReport)
{
    SimConfig c;
    c.id = QStringLiteral("a");
    c.types = QStringLiteral("T");
    c.clock = Clock::now();
    sims.push_back(std::make_unique<QvxSim>(c));
    ASSERT_TRUE(sims[0]->listenTcp(QHostAddress(QStringLiteral("127.78.0.4")), 0));
    writeStatus({ QStringLiteral("timeout = 200,50,200"),
        deviceLine(QStringLiteral("Store"), QStringLiteral("127.78.0.4"), { QStringLiteral("Air") },
            QStringLiteral("a")) });
    TForm1 &form = start();
    state().Devices[0].IP = QStringLiteral("127.78.0.4:%1").arg(sims[0]->tcpPort());
    // The save dialog supplies a prefix and not a complete name: "range_" and a1_Air.rep give
    // range_a1_Air.rep in the test folder.
    const QString prefix = root + QStringLiteral("range_");
    box.fileAnswers.push_back(prefix);

    // Opening the dialog clears this flag, so finding it true afterwards means that the finished
    // download has set it.
    form.ReadDataFlage = true;
    // Queued before the dialog opens and run inside its event loop, since trigger() blocks until
    // the dialog is closed.
    QTimer::singleShot(0, [this] {
        Form_read->ComboBox1->setCurrentIndex(0);
        // The boxes count from 0, so index 6 is month 7. The same index in both limits the range
        // to this single month.
        Form_read->From_ComboBox->setCurrentIndex(6); // month 7
        Form_read->To_ComboBox->setCurrentIndex(6);
        QTest::mouseClick(Form_read->Btn_read, Qt::LeftButton);
    });
    form.AllData1->trigger();
    EXPECT_FALSE(Form_read->isVisible());
    EXPECT_TRUE(form.ReadDataFlage);
    EXPECT_EQ(state().ChartInfo.FileName, prefix + QStringLiteral("a1_Air.rep"));
    EXPECT_EQ(state().ChartInfo.Curr_Mon, 7);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabChart);
    EXPECT_TRUE(box.messages.isEmpty()) << box.messages.join(u'\n').toStdString();
}

// A report file that can't be written breaks off that device with the
// information box (OK and Cancel); the run goes on and the monitor opens.
TEST_F(MainWindow, UnwritableReportShowsTheDeviceBoxAndTheRunGoesOn)
{
    SimConfig c;
    c.id = QStringLiteral("a");
    c.types = QStringLiteral("T");
    c.clock = Clock::now();
    sims.push_back(std::make_unique<QvxSim>(c));
    ASSERT_TRUE(sims[0]->listenTcp(QHostAddress(QStringLiteral("127.78.0.3")), 0));
    writeStatus({ QStringLiteral("timeout = 200,50,200"),
        deviceLine(QStringLiteral("Store"), QStringLiteral("127.78.0.3"), { QStringLiteral("Air") },
            QStringLiteral("a")) });
    TForm1 &form = start();
    // Sets the start back before today, so there are days to fetch. Without them the run might
    // never try to write the report.
    ASSERT_TRUE(ResetLastRefresh(state(), 3, 6, 30));
    form.FormCreate();
    // Has to follow FormCreate, which has just loaded the address without its port.
    state().Devices[0].IP = QStringLiteral("127.78.0.3:%1").arg(sims[0]->tcpPort());
    // A folder where the report file should be.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("3/a1_Air.rep")));

    box.okCancelAnswers.push_back(false); // Cancel: the run still goes on
    const Seen monitor
        = closeWhenShown(Form_Show, [&] { QTest::mouseClick(form.BtnShowOnline, Qt::LeftButton); });
    EXPECT_TRUE(monitor.visible);
    // The scripted answer has been used up, which shows that a box with OK and Cancel was opened
    // and not a plain message.
    EXPECT_TRUE(box.okCancelAnswers.empty()); // the box was the OK/Cancel one
    ASSERT_EQ(box.messages.size(), 1);
    // Only the fixed beginning is compared; the rest of the text depends on the run.
    EXPECT_TRUE(
        box.messages[0].startsWith(QStringLiteral("Software can not connect to Store in :")))
        << box.messages[0].toStdString();
}

TEST_F(MainWindow, OnlineSettingStartsTheRunWhenTheWindowIsShown)
{
    // No devices are needed: the setting alone has to lead to the online start.
    writeStatus({ QStringLiteral("online = 1") });
    makeWindows();
    TForm1 &form = windows->mainWindow();
    form.show();
    // No Last_refresh.txt: the online start asks for the period instead.
    for (int i = 0; i < 200 && !box.messages.contains(MsgSetPeriodFirst); ++i)
        QTest::qWait(10);
    // The start may come from the event loop after show() has returned, hence the wait above,
    // which ends at the message or after about two seconds. Comparing the whole list also shows
    // that the user is asked only once.
    EXPECT_EQ(box.messages, QStringList { MsgSetPeriodFirst });
    EXPECT_TRUE(Form_Comm->isVisible());
}

// The monitor clears the main chart and reads its own reports into the shared
// month tables; once it is closed the main window shows its report again.
TEST_F(MainWindow, MainChartComesBackAfterTheMonitorCloses)
{
    writeStatus({ deviceLine(QStringLiteral("A"), QStringLiteral("127.78.0.9"),
        { QStringLiteral("Air") }, QStringLiteral("a")) });
    const QString report = writeReport(QStringLiteral("a1_Air.rep"), { 5, 6 });
    TForm1 &form = start();
    form.OpenMyFile(report);
    // Counts the data points of the first four curves, or of fewer when the chart has fewer.
    // Anything in those places that isn't a graph is left out.
    const auto points = [&] {
        int n = 0;
        for (int i = 0; i < std::min(4, form.Chart1->plottableCount()); ++i)
            if (auto *g = qobject_cast<QCPGraph *>(form.Chart1->plottable(i))) n += g->dataCount();
        return n;
    };
    const int before = points();
    // A chart that was empty from the start would make the later comparison worthless.
    ASSERT_GT(before, 0);
    form.Btn_BackClick(); // month 5 shown
    // Month 5 is not the month in which the report opens, so a program that merely loaded the file
    // again would come back with 6 and fail.
    const int month = state().ChartInfo.Curr_Mon;
    // The monitor is opened directly, without a download, so any change to the chart comes from
    // the monitor.
    const Seen monitor = closeWhenShown(Form_Show, [&] { form.Links.showMonitor(); });
    EXPECT_TRUE(monitor.visible);
    EXPECT_EQ(form.ShownReport(), report);
    EXPECT_GT(points(), 0);
    EXPECT_EQ(state().ChartInfo.Curr_Mon, month);
}

// An alarm's message window opens in front of the modal, maximised monitor
// and takes input there: its OK, clicked through the window system's path
// (which a window blocked by a modal one ignores), hides it.
TEST_F(MainWindow, MessageWindowComesInFrontOfTheMonitorAndTakesInput)
{
    TForm1 &form = start();
    // Both are filled in while the monitor is open and checked after it has closed, when the
    // windows are no longer in that state.
    bool inFront = false, hiddenByOk = false;
    const Seen monitor = closeWhenShown(
        Form_Show, [&] { form.Links.showMonitor(); },
        [&] {
            Form_Show->showMessages();
            inFront
                = Form_Message->isVisible() && QApplication::activeModalWidget() == Form_Message;
            (void)QTest::qWaitForWindowExposed(Form_Message);
            // The button's centre is translated into the message window's coordinates, because the
            // click goes to the native window and Qt has to find the button under that point.
            QTest::mouseClick(Form_Message->windowHandle(), Qt::LeftButton, {},
                Form_Message->Button1->mapTo(Form_Message, Form_Message->Button1->rect().center()));
            // Read before the monitor is closed, so it is the OK button that hid the window and
            // not the end of the monitor.
            hiddenByOk = !Form_Message->isVisible();
        });
    EXPECT_TRUE(monitor.visible);
    EXPECT_TRUE(monitor.modal);
    EXPECT_TRUE(inFront);
    EXPECT_TRUE(hiddenByOk);
    // Shown again with no modal window open, it is a plain window.
    Form_Message->showInFront();
    // Modality is needed only in front of another modal window. If it stayed on, the message
    // window would block the main window from then on.
    EXPECT_FALSE(Form_Message->isModal());
    EXPECT_EQ(Form_Message->windowModality(), Qt::NonModal);
}

// Numbers, addresses, dates and times read left to right in every window: a
// right-to-left field would lay out "-10" as "10-". The tiles' fields hold
// sensor names, which may be Persian, and keep the window's direction.
TEST_F(MainWindow, EveryEditFieldOfNumbersIsLeftToRight)
{
    writeStatus({ deviceLine(QStringLiteral("A"), QStringLiteral("127.78.0.9"),
        { QStringLiteral("Air"), QStringLiteral("Hum") }, QStringLiteral("a")) });
    TForm1 &form = start();
    // This window isn't among those ProgramWindows hands out here, so the test builds it from the
    // same records and connection. As a local object it is gone before TearDown destroys those.
    TForm_Compliance compliance(state(), connection());
    const std::pair<const char *, QWidget *> windowsToCheck[]
        = { { "main window", &form }, { "communication window", Form_Comm },
              { "monitor", Form_Show }, { "month-range dialog", Form_read },
              { "header editor", Form_comment }, { "compliance report", &compliance } };
    // Counts the fields that were really compared: if the search found none, the loop would pass
    // without checking anything.
    int checked = 0;
    for (const auto &[name, w] : windowsToCheck) {
        // The search goes through all levels, so it also reaches the line edits that Qt places
        // inside spin boxes and editable combo boxes.
        for (const QLineEdit *e : w->findChildren<QLineEdit *>()) {
            if (e->objectName().startsWith(QStringLiteral("LE_D"))) continue;
            EXPECT_EQ(e->layoutDirection(), Qt::LeftToRight)
                << name << " " << qPrintable(e->objectName()) << " in "
                << qPrintable(e->parentWidget()->objectName());
            ++checked;
        }
    }
    // The settings fields, the period, the clock, the month-range year, the
    // compliance year and the codes.
    EXPECT_GT(checked, 100);
    // Some important fields are looked up by name and as plain widgets, so the check doesn't
    // depend on their being line edits.
    for (const char *name : { "LE_S0_Min1", "LE_BaseParam_TimeDate", "CB_Day", "CB_Year" })
        EXPECT_EQ(Form_Comm->findChild<QWidget *>(QLatin1String(name))->layoutDirection(),
            Qt::LeftToRight)
            << name;
}

// Every window fits a 1366x768 screen: its least size, with room for the
// window manager's title bar and a panel, is within 1366x700. Each page of a
// window with pages counts (a tab widget's least size is its largest page's).
TEST_F(MainWindow, EveryWindowFitsA1366By768Screen)
{
    writeStatus({ deviceLine(QStringLiteral("A"), QStringLiteral("127.78.0.9"),
        { QStringLiteral("Air"), QStringLiteral("Hum") }, QStringLiteral("a")) });
    TForm1 &form = start();
    TForm_Compliance compliance(state(), connection());
    const std::pair<const char *, QWidget *> windowsToFit[] = { { "main window", &form },
        { "communication window", Form_Comm }, { "monitor", Form_Show },
        { "progress window", Form_wait2 }, { "month-range dialog", Form_read },
        { "message window", Form_Message }, { "about box", AboutBox },
        { "header editor", Form_comment }, { "compliance report", &compliance } };
    for (const auto &[name, w] : windowsToFit) {
        ASSERT_NE(w, nullptr) << name;
        // The window is shown and its pending events are handled first, because the least size is
        // reliable only once the layout and the style have been applied.
        w->show();
        QCoreApplication::processEvents();
        // The larger value counts in each direction. A layout that needs 900x650 and a set minimum
        // of 1000x600 give 1000x650.
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        EXPECT_LE(least.width(), 1366) << name << " " << least.width() << "x" << least.height();
        EXPECT_LE(least.height(), 700) << name << " " << least.width() << "x" << least.height();
        // The main window stays up as the base for the others; each of those is hidden again
        // before the next one is measured.
        if (w != &form) w->hide();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Without this Qt would look for a screen. It takes effect only when set before QApplication
    // is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
