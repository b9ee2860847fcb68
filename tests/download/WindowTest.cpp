// The progress window and the month-range dialog, offscreen.
#include "tests/download/DownloadFixture.h"

#include "download/DownloadTexts.h"
#include "download/FolderLock.h"
#include "download/ui/Unit_read.h"
#include "download/ui/Unit_wait2.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Drives the window by hand with no run behind it, so each method's effect shows on its own: the
// texts it starts with, the step list, the limits of the bars and the Cancel button.
TEST_F(DownloadFixture, ProgressWindowControlsCancelAndStepListLimit)
{
    TForm_wait2 w(ProgSet, connection);
    EXPECT_EQ(w.windowTitle(), DownloadTexts::WaitCaption);
    EXPECT_EQ(w.BtnOk->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(w.GroupBox1->title(), QStringLiteral("Activity"));
    EXPECT_EQ(w.Label1->text(), QStringLiteral("Packets : Sent , Received"));
    EXPECT_EQ(w.Label_Cnt->text(), QStringLiteral("0,0"));
    EXPECT_EQ(w.Label2->text(), QStringLiteral("Status :"));
    EXPECT_EQ(w.Label_Status->text(), QStringLiteral("Status"));
    EXPECT_EQ(w.Label3->text(), QStringLiteral("Port :"));
    EXPECT_EQ(w.Label_port->text(), QStringLiteral("Port"));
    // findChild looks a widget up by its object name, which is separate from the C++ member name,
    // so renaming either one alone breaks this loop or the checks above.
    for (const char *name :
        { "ProgressBar1", "ProgressBarAll", "Memo_report", "BtnOk", "Label_Cnt", "Label4" })
        EXPECT_NE(w.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;

    // Set after the window was built: Label4 can only show it if the header is read later than the
    // constructor.
    ProgSet.Header = QStringLiteral("Cold store");
    w.showProgress();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isModal());
    EXPECT_EQ(w.Label4->text(), QStringLiteral("Header:Cold store"));

    // 1000 lines stay; the 1001st empties the list completely.
    for (int i = 0; i < 1000; ++i)
        w.addStep(QStringLiteral("line %1").arg(i));
    // An empty QPlainTextEdit already counts one block, so exactly 1000 means the first line
    // filled that block and no blank line was left over.
    EXPECT_EQ(w.Memo_report->blockCount(), 1000);
    w.addStep(QStringLiteral("one more"));
    EXPECT_TRUE(w.Memo_report->toPlainText().isEmpty());

    // The run's counter may pass the bar's maximum (a failed channel adds 3).
    w.setRunMaximum(6);
    // QProgressBar ignores a value beyond its maximum, so the window has to cut 7 down to 6 itself
    // for the bar to end full.
    w.setRunPosition(7);
    EXPECT_EQ(w.ProgressBarAll->value(), 6);
    // Day-of-year numbers of the last three months in a leap year: six months of 31 days and three
    // of 30 make 276, so month 10 starts at 277.
    w.setDayRange(277, 366);
    w.setDayPosition(300);
    EXPECT_EQ(w.ProgressBar1->value(), 300);

    QTest::mouseClick(w.BtnOk, Qt::LeftButton);
    EXPECT_EQ(StopReading, 1);
    EXPECT_FALSE(w.isVisible());
}

// The window takes the place of the fixture's recorder as the run's progress receiver, so the
// checks read what a user would see after one channel of three days.
TEST_F(DownloadFixture, ProgressWindowFollowsARealRun)
{
    setNow(QDateTime(QDate(2024, 4, 29), QTime(12, 0)));
    QvxSim &sim = addSim(QStringLiteral("w"), QStringLiteral("T"));
    setDevice(
        0, QStringLiteral("w"), tcpAddress(sim, 20), { QStringLiteral("Room") }, shamsi(3, 2, 8));
    Devices[0].Connection = QStringLiteral("wireless");
    TForm_wait2 w(ProgSet, connection);
    QStringList received;
    QString caption;
    QObject::connect(&w, &TForm_wait2::receivedLine, [&](const QString &r) { received.append(r); });
    QObject::connect(&w, &TForm_wait2::commCaption, [&](const QString &c) { caption = c; });
    ctx.progress = &w;
    const DownloadRunResult r = BtnGetAllClick(state, ctx);
    EXPECT_TRUE(r.lastRefreshWritten);
    // A channel that succeeds gives two steps. "w1" is the device ID followed by the channel
    // number counted from 1.
    EXPECT_EQ(w.Memo_report->toPlainText(), QStringLiteral("reading Room w1 data ...\nOK"));
    EXPECT_EQ(w.ProgressBarAll->maximum(), 1);
    EXPECT_EQ(w.ProgressBarAll->value(), 1);
    // The day bar runs over days of the year: the start 2/8 is 31 + 8 = 39, and today, 2/10, is
    // 41.
    EXPECT_EQ(w.ProgressBar1->minimum(), 39);
    EXPECT_EQ(w.ProgressBar1->maximum(), 41);
    EXPECT_EQ(w.Label_Status->text(), QStringLiteral("Wireless"));
    // Sent and received: four exchanges, one more than the three days asked for.
    EXPECT_EQ(w.Label_Cnt->text(), QStringLiteral("4,4"));
    EXPECT_EQ(received.size(), 3);
    EXPECT_EQ(caption, QStringLiteral("Complete"));
    EXPECT_FALSE(w.isVisible());
}

// One dialog goes through its outcomes in turn, so order matters: choices made in one step stay
// for the next, messages pile up, and each queued file answer serves one save dialog.
TEST_F(DownloadFixture, MonthRangeDialogChecksItsChoicesThenRunsAndOpensTheReport)
{
    setNow(QDateTime(QDate(2024, 4, 29), QTime(12, 0)));
    QvxSim &sim = addSim(QStringLiteral("m"), QStringLiteral("TT"));
    const QString address = tcpAddress(sim, 21);
    setDevice(0, QStringLiteral("m"), address, { QStringLiteral("In"), QStringLiteral("Out") },
        shamsi(3, 2, 8));
    // The dialog runs over the fixture's connection, whose frames the fixture records.
    TForm_read dlg(state, connection);
    TForm_wait2 wait(ProgSet, connection);
    QString opened;
    dlg.progress = &wait;
    dlg.openReport = [&](const QString &path) { opened = path; };
    EXPECT_EQ(dlg.windowTitle(), DownloadTexts::ReadCaption);
    EXPECT_EQ(dlg.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(dlg.Btn_read->text(), QStringLiteral("ذخیره"));
    EXPECT_EQ(dlg.CB_Year->count(), 100);
    // An entry's index is its month less one, so index 2 reads (3). The To list has a 13th entry,
    // which is blank.
    EXPECT_EQ(dlg.From_ComboBox->count(), 12);
    EXPECT_EQ(dlg.To_ComboBox->count(), 13);
    EXPECT_EQ(dlg.From_ComboBox->itemText(2), QStringLiteral("(3) خرداد "));
    EXPECT_TRUE(dlg.To_ComboBox->itemText(12).isEmpty());

    dlg.show();
    EXPECT_EQ(dlg.CB_Year->currentText(), QStringLiteral("3"));
    ASSERT_EQ(dlg.ComboBox1->count(), 1);
    // The device reads as its name, ID and address; the row's cells stay its key.
    EXPECT_EQ(
        dlg.ComboBox1->itemText(0), QStringLiteral("Dev m   |   ID: m   |   %1").arg(address));
    // The cells are name, address, four channel names with the unused ones empty, then the ID and
    // the type.
    EXPECT_EQ(dlg.ComboBox1->itemData(0).toString(),
        QStringLiteral("Dev m,%1,In,Out,,,m,T,,,").arg(address));
    // The dialog runs right to left; the device list is set the other way so that name, ID and
    // address keep their order.
    EXPECT_EQ(dlg.ComboBox1->layoutDirection(), Qt::LeftToRight);
    EXPECT_GE(dlg.ComboBox1->sizeHint().width(),
        dlg.ComboBox1->fontMetrics().horizontalAdvance(dlg.ComboBox1->itemText(0)));

    // No device chosen: the message, nothing sent.
    dlg.Btn_readClick();
    EXPECT_EQ(dialog.messages, QStringList { DownloadTexts::ReadNoDevice });
    EXPECT_TRUE(commands.isEmpty());

    // A device but no month: the save dialog first, then the month message.
    dlg.ComboBox1->setCurrentIndex(0);
    // This answer must be used up by the click below. Left in the queue, it would answer the save
    // dialog that is meant to be cancelled in the next step.
    dialog.fileAnswers.push_back(root + QStringLiteral("out_"));
    dlg.Btn_readClick();
    EXPECT_EQ(dialog.messages.last(), DownloadTexts::ReadNoMonth);
    EXPECT_TRUE(commands.isEmpty());

    // A cancelled save dialog ends the command silently.
    dlg.From_ComboBox->setCurrentIndex(1);
    dlg.To_ComboBox->setCurrentIndex(1);
    const qsizetype shown = dialog.messages.size();
    dlg.Btn_readClick();
    EXPECT_EQ(dialog.messages.size(), shown);
    EXPECT_TRUE(commands.isEmpty());

    // Month 2 of year 3 into out_m1_In.rep and out_m2_Out.rep; the first is opened.
    StopReading = 1;
    dialog.fileAnswers.push_back(root + QStringLiteral("out_"));
    dlg.Btn_readClick();
    // The flag went in as 1, as an earlier cancel leaves it. The read has to clear it, or the run
    // would stop before its first day.
    EXPECT_EQ(StopReading, 0);
    EXPECT_EQ(opened, root + QStringLiteral("out_m1_In.rep"));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("out_m2_Out.rep")));
    // Two channels times the 31 days of month 2: the whole month is asked for, although today is
    // its 10th day and the channels' own start is the 8th.
    EXPECT_EQ(daysAsked().size(), 2 * 31);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(ActiveDevice.IP.isEmpty());

    // A device that can't be reached: the failure message.
    Devices[0].IP = QStringLiteral("127.77.0.99");
    // The finished run hid the dialog, so it is shown again and the device and both months are
    // chosen anew.
    dlg.show();
    dlg.ComboBox1->setCurrentIndex(0);
    dlg.From_ComboBox->setCurrentIndex(1);
    dlg.To_ComboBox->setCurrentIndex(1);
    dialog.fileAnswers.push_back(root + QStringLiteral("bad_"));
    // Still holds the path from the successful run; emptied so that a later value could only come
    // from this click.
    opened.clear();
    dlg.Btn_readClick();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(dialog.messages.last(), DownloadTexts::ReadFailed);
}

// While another download holds the program folder, the dialog's run is
// refused with the Persian message before anything is sent or written.
TEST_F(DownloadFixture, MonthRangeDialogIsRefusedWhileAnotherDownloadRuns)
{
    setNow(QDateTime(QDate(2024, 4, 29), QTime(12, 0)));
    QvxSim &sim = addSim(QStringLiteral("m"), QStringLiteral("T"));
    setDevice(
        0, QStringLiteral("m"), tcpAddress(sim, 22), { QStringLiteral("In") }, shamsi(3, 2, 8));
    // Records frames as they reach the simulated device, so an empty list means that nothing
    // arrived there.
    QObject::connect(
        &sim, &QvxSim::frameReceived, [this](const QString &frame) { commands.append(frame); });
    TForm_read dlg(state, connection);
    dlg.show();
    dlg.ComboBox1->setCurrentIndex(0);
    dlg.From_ComboBox->setCurrentIndex(1);
    dlg.To_ComboBox->setCurrentIndex(1);
    // Held until the end of the test, and by this same process: the lock must refuse a second
    // holder even when both are in one program.
    const FolderLock other(root);
    ASSERT_TRUE(other.isLocked());
    // Listed after the lock is taken, so anything the lock itself puts in the folder is in both
    // lists. Only top-level names are compared, not contents.
    const QStringList before = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // With an answer waiting, the command can't end early as a cancelled save dialog would.
    dialog.fileAnswers.push_back(root + QStringLiteral("out_"));
    dlg.Btn_readClick();
    EXPECT_EQ(dialog.messages, QStringList { DownloadTexts::AnotherDownloadRunningFa });
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// A month-range run started from the modal dialog is cancelled from its
// progress window, by Cancel and by the close box, within one exchange: the
// progress window is not blocked behind the dialog.
TEST_F(DownloadFixture, MonthRangeRunIsCancelledFromTheProgressWindowWithTheDialogOpen)
{
    // This is 1403/9/9. Months 8 and 9, chosen below, hold far more days than the three exchanges
    // that pass before the cancel.
    setNow(QDateTime(QDate(2024, 11, 29), QTime(12, 0)));
    QvxSim &sim = addSim(QStringLiteral("c"), QStringLiteral("T"));
    // Slow replies leave room for the timer below, which fires 100 ms into an exchange.
    sim.config().delayMs = 300;
    setDevice(
        0, QStringLiteral("c"), tcpAddress(sim, 23), { QStringLiteral("In") }, shamsi(3, 8, 1));
    TForm_read dlg(state, connection);
    TForm_wait2 wait(ProgSet, connection);
    dlg.progress = &wait;
    // Set before show(), because Qt applies a new modality only when a window is next shown.
    dlg.setWindowModality(Qt::ApplicationModal);
    dlg.show();
    // Proves that the dialog really blocks other windows here; without that the click below would
    // show nothing about blocking.
    ASSERT_EQ(QApplication::activeModalWidget(), &dlg);

    for (const bool closeBox : { false, true }) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        // The hook below counts to three from an empty list, so the second pass must not start
        // with the first pass's frames.
        commands.clear();
        dlg.ComboBox1->setCurrentIndex(0);
        dlg.From_ComboBox->setCurrentIndex(7);
        dlg.To_ComboBox->setCurrentIndex(8);
        dialog.fileAnswers.push_back(
            root + (closeBox ? QStringLiteral("b_") : QStringLiteral("a_")));
        // Stays -1 if the timer never fires, which the check for 3 after the run then reports.
        qsizetype sentAtCancel = -1;
        beforeExchange = [&](const QString &) {
            // An exact match, not "at least 3", so later exchanges don't press Cancel a second
            // time.
            if (commands.size() != 3) return;
            // While the third exchange waits for its reply.
            QTimer::singleShot(100, &wait, [&] {
                sentAtCancel = commands.size();
                EXPECT_TRUE(wait.isVisible());
                if (closeBox) {
                    wait.close();
                } else {
                    // A click through the window system's path, which a window
                    // blocked by a modal dialog ignores.
                    QTest::mouseClick(wait.windowHandle(), Qt::LeftButton, {},
                        wait.BtnOk->mapTo(&wait, wait.BtnOk->rect().center()));
                }
            });
        };
        // Returns only when the run is over. The timer fires inside this call, because the run
        // handles events while it waits for a reply.
        QTest::mouseClick(dlg.Btn_read, Qt::LeftButton);
        ASSERT_EQ(sentAtCancel, 3);
        EXPECT_LE(commands.size(), sentAtCancel + 1);
        EXPECT_EQ(StopReading, 1);
        EXPECT_FALSE(wait.isVisible());
        // Any modality the window took on to stay usable over the dialog must be gone once the run
        // ends.
        EXPECT_EQ(wait.windowModality(), Qt::NonModal);
        // A cancel is the user's choice and must not be reported as a failed read.
        EXPECT_FALSE(dialog.messages.contains(DownloadTexts::ReadFailed));
        // The close-box pass needs the modal dialog up again, or nothing would be there to block
        // the progress window.
        dlg.show();
    }
}
