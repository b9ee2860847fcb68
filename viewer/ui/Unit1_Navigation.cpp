// The main window's ways around: sensor stepping, the device tiles, the online
// button and the menu commands that open the other windows.
#include "config/DeviceList.h"
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "link/Unit_Comm.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ui/DeviceTile.h"
#include "viewer/ui/Unit1.h"

#include <QFileInfo>
#include <QTabWidget>

using namespace ViewerTexts;

namespace {

// The clock is read at each call, so a program left running over the turn of the year builds its
// report paths with the new year.
int currentShamsiYear()
{
    SYSTEMTIME today;
    DateToShamsi(today, Clock::now());
    return today.wYear;
}

// Calling an empty std::function throws std::bad_function_call, so a command whose hook was not
// connected simply does nothing.
void run(const std::function<void()> &hook)
{
    if (hook) hook();
}

} // namespace

// An empty path means that the step found no report: the given message is shown and the chart on
// screen stays as it is.
void TForm1::openBrowsed(const QString &path, const QString &notFoundMessage)
{
    if (path.isEmpty()) {
        dialogs().showMessage(notFoundMessage);
        return;
    }
    OpenMyFile(path);
}

// StepSensorBack moves a local copy of the browse position. Both parts are written back before the
// path is looked at, so the position kept is the one the step left, even when the path is empty.
void TForm1::BackSenClick()
{
    BrowseCursor cursor { BrowseDevice, BrowseSensor };
    const QString path = StepSensorBack(cursor, m_state.ProgSet.RootDir, currentShamsiYear(),
        m_state.Devices.data(), int(m_state.Devices.size()));
    BrowseDevice = cursor.device;
    BrowseSensor = cursor.sensor;
    openBrowsed(path, MsgFirstSensor);
}

void TForm1::NextSenClick()
{
    BrowseCursor cursor { BrowseDevice, BrowseSensor };
    const QString path = StepSensorNext(cursor, m_state.ProgSet.RootDir, currentShamsiYear(),
        m_state.Devices.data(), int(m_state.Devices.size()));
    BrowseDevice = cursor.device;
    BrowseSensor = cursor.sensor;
    openBrowsed(path, MsgLastSensor);
}

// The sender's tooltip doubles as its command: ParseTileCode turns it into an action, a device and
// a sensor. Changing a tile's tooltip text therefore changes what a click on it does.
void TForm1::GB_DeviceName1Click(QWidget *sender)
{
    if (!sender) return;
    const TileAction action = ParseTileCode(sender->toolTip());
    switch (action.kind) {
    case TileAction::Configure:
        MySetting1Call(action.device);
        break;
    case TileAction::OpenSensor: {
        const QString path = SensorReportPath(m_state.ProgSet.RootDir, currentShamsiYear(),
            m_state.Devices[std::size_t(action.device)], action.sensor);
        if (!ReportFileExists(path)) {
            dialogs().showMessage(MsgReportNotFound);
            return;
        }
        OpenMyFile(path);
        // Reached only when the report exists, so a failed click leaves the user on the tab they
        // were on.
        PageControl1->setCurrentWidget(TabChart);
        break;
    }
    case TileAction::Nothing:
        break;
    }
}

// The communication window is opened first, then the device is made the active one, and its
// settings are read only if the link comes up. An index outside 0 to MaxDevices - 1 is ignored
// before anything changes.
void TForm1::MySetting1Call(int i)
{
    if (i < 0 || i >= MaxDevices) return;
    ExtendedConfig1Click();
    const Device_Rec &device = m_state.Devices[std::size_t(i)];
    m_state.ActiveDevice.IP = device.IP;
    m_state.ActiveDevice.ID = device.ID;
    // Row i + 1 of the device grid: every cell and a comma, then one more comma.
    const QList<QStringList> rows = DeviceGridRows(m_state);
    // A device past the last grid row gets a lone comma, which is what the same rule gives for a
    // row without cells.
    const QString selector = i < rows.size() ? DeviceGridItem(rows[i]) : QStringLiteral(",");
    if (Links.setCommSelector) Links.setCommSelector(selector);
    // Raised before the attempt, so that a device without an IP, for which no port is opened,
    // skips the settings read as well.
    m_connection.LinkFailed = true;
    if (!m_state.ActiveDevice.IP.isEmpty())
        OpenPort2(m_connection, m_state.ActiveDevice, m_state.ActiveDevice.IP);
    if (!m_connection.LinkFailed) run(Links.readDeviceSettings);
    if (m_state.ActiveDevice.IP.isEmpty()) run(Links.hideSendSettings);
}

void TForm1::BtnShowOnlineClick()
{
    const QString lastRefresh
        = findFileNoCase(m_state.ProgSet.RootDir, QStringLiteral("Last_refresh.txt"));
    if (QFileInfo(lastRefresh).isFile()) {
        // closeEvent and a cancel leave this flag raised. Clearing it here means that the check
        // after the download sees only a stop raised since this point.
        StopReading = 0;
        run(Links.downloadAll);
        // A cancelled download opens no monitor: it would start with the
        // cancel still raised and never poll.
        if (StopReading != 0) return;
        run(Links.showMonitor);
        return;
    }
    dialogs().showMessage(MsgSetPeriodFirst);
    run(Links.showComm);
    run(Links.showPeriodPage);
}

// MySetting1Call also relies on this reset: a stop left over from earlier would otherwise still be
// raised when it talks to the device.
void TForm1::ExtendedConfig1Click()
{
    StopReading = 0;
    run(Links.showComm);
}

void TForm1::AllData1Click()
{
    ReadDataFlage = false;
    run(Links.showReadDialog);
}

void TForm1::Showreadingreport1Click()
{
    run(Links.showProgress);
}

void TForm1::N6Click()
{
    run(Links.showMessages);
}
