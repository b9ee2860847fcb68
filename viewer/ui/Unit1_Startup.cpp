// The main window's start-up and shutdown steps: FormCreate (creation, and
// again after the device list is saved), FormShow (each time the window is
// shown by the program, and again after the save) and FormClose.
#include "core/Unit_Dev.h"
#include "startup/Startup.h"
#include "viewer/ui/DeviceTile.h"
#include "viewer/ui/Unit1.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QShowEvent>

namespace {

// Fills the tiles GB_DeviceName<n>, LE_D<n>_S<k>, LE_D<n>_IP by name; a device
// without such controls (the ninth and later) changes nothing.
class NamedTiles final : public DeviceTiles
{
public:
    explicit NamedTiles(QWidget *window)
        : m_window(window)
    {
    }
    void fillTile(int index, const Device_Rec &d) override
    {
        if (auto *tile
            = m_window->findChild<DeviceTile *>(QStringLiteral("GB_DeviceName%1").arg(index + 1)))
            tile->showDevice(index, d);
    }

private:
    QWidget *m_window;
};

// Runs FormShow when the program shows the window (show(), showMaximized()),
// not when the window system restores it from an icon. Kept as a filter so that
// start-up stays in this file.
class ShowHook final : public QObject
{
public:
    explicit ShowHook(TForm1 *form)
        : QObject(form)
        , m_form(form)
    {
        setObjectName(QStringLiteral("FormShowHook"));
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_form && event->type() == QEvent::Show && !event->spontaneous())
            m_form->FormShow();
        return false;
    }

private:
    TForm1 *m_form;
};

} // namespace

void TForm1::FormCreate()
{
    // Steps 1-7: flags, counters, RootDir, both files and the tiles; errors
    // were shown by the loader and start-up goes on.
    NamedTiles tiles(this);
    (void)InitProgramState(m_state, m_connection, ProgramRootDir(), &tiles);
    TilePage = 0; // the tiles now show devices 1..8
    updateTilePager();
    if (!findChild<QObject *>(QStringLiteral("FormShowHook"), Qt::FindDirectChildrenOnly))
        new ShowHook(this);
    viewerCreateSteps(); // step 8
}

void TForm1::viewerCreateSteps()
{
    // A report already shown stays as it is when the steps run again after a
    // device-list save: its comments, table and chart are kept.
    const bool reportShown = m_state.ChartInfo.Curr_Mon >= 1 && m_state.ChartInfo.Curr_Mon <= 12;
    if (!reportShown) {
        for (QStringList &comments : ChartComment)
            comments.clear();
        PrepareTable(3, 30); // 3-hour slots, 30 days, until a report is read
    }
    setAcceptDrops(true);
    BrowseDevice = 0;
    BrowseSensor = -1;
    // The picture named by "picfile"; a path that names no file is passed over.
    if (!m_state.ProgSet.picFileName.isEmpty() && QFileInfo(m_state.ProgSet.picFileName).isFile())
        SetChartBackground(m_state.ProgSet.picFileName);
}

void TForm1::FormShow()
{
    ClearChartSeries(); // step 1: series 3, 1, 2 and 0

    // Step 2: a report named on the command line is offered in the open dialog.
    if (!m_args.isEmpty()) {
        OpenDialogChart.FileName = m_args.first();
        Open1Click();
    }
    // Step 3.
    FormResize();

    // Step 4: the first device's serial port, with RTS on (app/StartupPort).
    if (openFirstPort) openFirstPort();
    ShowChartHeader(); // step 5

    // Step 6, last: the online start. It runs once the window is on the screen,
    // so that the download's progress window opens over a drawn main window.
    if (m_state.ProgSet.Online == 1)
        QMetaObject::invokeMethod(this, &TForm1::BtnShowOnlineClick, Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // FormClose: a download, reply wait or online poll still running stops at
    // its next check of the flag.
    StopReading = 1;
    QMainWindow::closeEvent(event);
}
