#include "download/ui/Unit_wait2.h"

#include "core/Dialogs.h"
#include "download/DownloadTexts.h"
#include "download/ui/WindowHelpers.h"
#include "link/DeviceConnection.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A progress bar's position stays within its range; the run's counter does not
// (a failed channel adds 3), so the bar shows it clamped.
void setClamped(QProgressBar *bar, int value)
{
    bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
}

} // namespace

TForm_wait2::TForm_wait2(
    const program_rec &ProgSet, const DeviceConnection &connection, QWidget *parent)
    : QDialog(parent)
    , m_progSet(ProgSet)
{
    setObjectName(QStringLiteral("Form_wait2"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(DownloadTexts::WaitCaption);

    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1");
    ProgressBarAll = named(new QProgressBar(this), "ProgressBarAll");
    ProgressBar1->setRange(0, 100);
    ProgressBarAll->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBarAll->setValue(0);
    Memo_report = named(new QPlainTextEdit(this), "Memo_report");
    Memo_report->setReadOnly(true);
    Memo_report->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BtnOk = named(new QPushButton(DownloadTexts::WaitCancel, this), "BtnOk");

    GroupBox1 = named(new QGroupBox(DownloadTexts::WaitActivity, this), "GroupBox1");
    Label1 = named(new QLabel(DownloadTexts::WaitPackets, GroupBox1), "Label1");
    Label_Cnt = named(new QLabel(DownloadTexts::WaitCnt, GroupBox1), "Label_Cnt");
    Label2 = named(new QLabel(DownloadTexts::WaitStatusLabel, GroupBox1), "Label2");
    Label_Status = named(new QLabel(DownloadTexts::WaitStatus, GroupBox1), "Label_Status");
    Label3 = named(new QLabel(DownloadTexts::WaitPortLabel, GroupBox1), "Label3");
    Label_port = named(new QLabel(DownloadTexts::WaitPort, GroupBox1), "Label_port");
    Label4 = named(new QLabel(GroupBox1), "Label4");
    auto *grid = new QGridLayout(GroupBox1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label_Cnt, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Label_Status, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(Label_port, 2, 1);
    grid->addWidget(Label4, 3, 0, 1, 2);

    Label_Devices = named(new QLabel(this), "Label_Devices");
    Label_Channels = named(new QLabel(this), "Label_Channels");
    List_UnderWay = named(new QListWidget(this), "List_UnderWay");
    // Device names and numbers read left to right inside each row.
    List_UnderWay->setLayoutDirection(Qt::LeftToRight);
    // Six rows without scrolling; more devices at once scroll.
    List_UnderWay->setFixedHeight(
        List_UnderWay->fontMetrics().lineSpacing() * 6 + 4 * List_UnderWay->frameWidth() + 8);
    for (QWidget *w : { static_cast<QWidget *>(Label_Devices),
             static_cast<QWidget *>(Label_Channels), static_cast<QWidget *>(List_UnderWay) })
        w->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    layout->addWidget(ProgressBarAll);
    auto *counts = new QHBoxLayout;
    counts->addWidget(Label_Devices);
    counts->addWidget(Label_Channels);
    layout->addLayout(counts);
    layout->addWidget(List_UnderWay);
    layout->addWidget(Memo_report, 1);
    layout->addWidget(GroupBox1);
    layout->addWidget(BtnOk);
    resize(480, 420);

    connect(BtnOk, &QPushButton::clicked, this, &TForm_wait2::BtnOkClick);
    connect(Memo_report, &QPlainTextEdit::textChanged, this, &TForm_wait2::Memo_reportChange);

    // The link reports its connection state and address on this window.
    connect(&connection, &DeviceConnection::portLabel, Label_port, &QLabel::setText);
    connect(&connection, &DeviceConnection::linkLabel, Label_Status, &QLabel::setText);
}

void TForm_wait2::BtnOkClick()
{
    StopReading = 1;
    close();
}

void TForm_wait2::reject()
{
    // The close box and Escape (QDialog routes both here) cancel a run as
    // Cancel does.
    if (m_runShown) StopReading = 1;
    m_runShown = false;
    QDialog::reject();
}

void TForm_wait2::FormShow()
{
    Label4->setText(DownloadTexts::WaitHeaderPrefix + m_progSet.Header);
}

void TForm_wait2::Memo_reportChange()
{
    if (Memo_report->blockCount() > DownloadTexts::StepListLimit) Memo_report->clear();
}

void TForm_wait2::showEvent(QShowEvent *event)
{
    CentreOnScreen(this);
    FormShow();
    QDialog::showEvent(event);
}

void TForm_wait2::showProgress()
{
    m_runShown = true;
    // A run started from a modal dialog (the month-range dialog) would leave
    // this window blocked behind it: Cancel and the close box could not be
    // reached. Shown application-modal itself, it stacks above that dialog
    // and takes the input until the run ends.
    const QWidget *modal = QApplication::activeModalWidget();
    const bool needModal = modal && modal != this;
    if (needModal && windowModality() != Qt::ApplicationModal) {
        if (isVisible()) hide();
        setWindowModality(Qt::ApplicationModal);
    }
    if (!isVisible()) show();
    if (needModal) {
        raise();
        activateWindow();
    }
}

void TForm_wait2::closeProgress()
{
    m_runShown = false;
    close();
    setWindowModality(Qt::NonModal);
    Label_Devices->hide();
    Label_Channels->hide();
    List_UnderWay->hide();
}

void TForm_wait2::setDayRange(int min, int max)
{
    // The maximum goes first, then the minimum, as the run sets them; a range
    // QProgressBar rejects leaves the bar as it was.
    if (max >= min) ProgressBar1->setRange(min, max);
}

void TForm_wait2::setDayPosition(int day)
{
    setClamped(ProgressBar1, day);
}

void TForm_wait2::setRunMaximum(int max)
{
    ProgressBarAll->setRange(0, std::max(max, 0));
}

void TForm_wait2::setRunPosition(int position)
{
    setClamped(ProgressBarAll, position);
}

void TForm_wait2::addStep(const QString &line)
{
    Memo_report->appendPlainText(line);
}

void TForm_wait2::setStatus(const QString &text)
{
    Label_Status->setText(text);
}

void TForm_wait2::setCounts(const QString &text)
{
    Label_Cnt->setText(text);
}

void TForm_wait2::addReceived(const QString &reply)
{
    emit receivedLine(reply);
}

void TForm_wait2::addMessage(const QString &line)
{
    emit messageLine(line);
}

void TForm_wait2::setCommCaption(const QString &text)
{
    emit commCaption(text);
}

void TForm_wait2::setOverview(const RunOverview &o)
{
    Label_Devices->setText(DownloadTexts::OverviewDevices.arg(o.devicesDone).arg(o.devicesTotal));
    Label_Channels->setText(
        DownloadTexts::OverviewChannels.arg(o.channelsDone).arg(o.channelsTotal));
    // Side by side no one channel's days lead: the bars follow the counts,
    // devices on the upper one and channels on the lower.
    ProgressBar1->setRange(0, std::max(o.devicesTotal, 0));
    setClamped(ProgressBar1, o.devicesDone);
    ProgressBarAll->setRange(0, std::max(o.channelsTotal, 0));
    setClamped(ProgressBarAll, o.channelsDone);
    // Rows are rewritten in place: the list does not flicker or lose its scroll.
    while (List_UnderWay->count() > o.underWay.size())
        delete List_UnderWay->takeItem(List_UnderWay->count() - 1);
    for (int i = 0; i < o.underWay.size(); ++i) {
        if (i < List_UnderWay->count())
            List_UnderWay->item(i)->setText(o.underWay[i]);
        else
            List_UnderWay->addItem(o.underWay[i]);
    }
    if (!List_UnderWay->isVisible()) {
        Label_Devices->show();
        Label_Channels->show();
        List_UnderWay->show();
        // Room for the overview without squeezing the step list.
        resize(width(), std::max(height(), 420 + List_UnderWay->height() + 40));
    }
}

void TForm_wait2::deviceError(const QString &text)
{
    (void)dialogs().askOkCancel(text);
}
