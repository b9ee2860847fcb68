// The main window's start-up and shutdown steps: FormCreate (creation, and
// again after the device list is saved), FormShow (each time the window is
// shown by the program, and again after the save) and FormClose.
#include "core/Dialogs.h"
#include "core/Startup.h"
#include "core/Unit_Dev.h"
#include "link/Unit_Comm.h"
#include "viewer/ui/Unit1.h"

#include <QCloseEvent>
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
        const int n = index + 1;
        for (int k = 1; k <= MaxSensors; ++k) {
            if (auto *e
                = m_window->findChild<QLineEdit *>(QStringLiteral("LE_D%1_S%2").arg(n).arg(k)))
                e->setText(d.Sensor[k - 1].Name);
        }
        if (auto *e = m_window->findChild<QLineEdit *>(QStringLiteral("LE_D%1_IP").arg(n)))
            e->setText(TileAddress(d));
        if (auto *g = m_window->findChild<QGroupBox *>(QStringLiteral("GB_DeviceName%1").arg(n))) {
            g->setTitle(TileCaption(d));
            g->setVisible(true);
        }
    }

private:
    QWidget *m_window;
};

// Runs FormShow when the program shows the window (not when the window system
// restores it from an icon), the moment Delphi's OnShow would run. Kept as a
// filter so that start-up stays in this file.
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
    (void)InitProgramState(ProgramRootDir(), &tiles);
    if (!findChild<QObject *>(QStringLiteral("FormShowHook"), Qt::FindDirectChildrenOnly))
        new ShowHook(this);
    // Step 8, the viewer's own creation steps (month comment lists, drop target,
    // table layout, sensor cursor, background picture), is done where the
    // viewer builds its controls.
}

void TForm1::FormShow()
{
    // Steps 1 (clear series 3, 1, 2, 0) and 5 (chart title from
    // ProgSet.Comment) and 6 (online start) belong to the chart and the online
    // monitor and are run by them.

    ClearChartSeries(); // step 1

    // Step 2: a report named on the command line is offered in the open dialog.
    if (!m_args.isEmpty()) {
        OpenDialogChart.FileName = m_args.first();
        Open1Click();
    }
    // Step 3.
    FormResize();

    // Step 4: the first device's serial port, with RTS on.
    const StartupPort port = StartupPortFor(Devices[0]);
    if (port.open) {
        if (!OpenSerialPort(Devices[0].IP))
            dialogs().showMessage(PortOpenFailedMessage(port.address));
        ProgramConnection().showPort(Devices[0].IP);
    }
    ShowChartHeader(); // step 5
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // FormClose: a download, reply wait or online poll still running stops at
    // its next check of the flag.
    StopReading = 1;
    QMainWindow::closeEvent(event);
}
