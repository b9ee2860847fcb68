// TForm1: the main window (report viewer, menus, device tiles). The month
// view, statistics, table layout and text export are computed by the viewer
// library (MonthView.h); this window draws them and runs the commands.
#pragma once

#include "core/ProgramState.h"
#include "viewer/MonthView.h"
#include "viewer/Navigation.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QCloseEvent;
class QCustomPlot;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QPrinter;
class QPushButton;
class QTabWidget;
class QTableWidget;
class DeviceConnection;
class DeviceTile;
class DownloadProgress;

// What the main window opens of the other windows. The program sets these
// (the windows know nothing of each other); an unset entry does nothing.
struct MainWindowLinks
{
    std::function<void()> showComm; // TForm_Comm, not modal, in front
    std::function<void()> showReadDialog; // TForm_read, modal
    std::function<void()> showProgress; // TForm_wait2, modal
    std::function<void()> showMessages; // TForm_Message, not modal, in front
    std::function<void()> showAbout; // TAboutBox, modal
    std::function<void()> editHeader; // TForm_comment, modal
    std::function<void()> downloadAll; // BtnGetAllClick with the progress window
    std::function<void()> showMonitor; // TForm_Show, modal
    std::function<void()> mailToMaker; // the about box's Label_mailClick
    // MySetting1Call's part in the communication window: the device selector's
    // text, the settings read, the save button.
    std::function<void(const QString &selector)> setCommSelector;
    std::function<void()> readDeviceSettings; // BtnReadAllDataClick
    std::function<void()> hideSendSettings; // hides BtnSendSettingJson
    // The page where the download period starts is set: page TabSendResive
    // active, then the focus on CB_Day (with the pauses the start-up needs).
    std::function<void()> showPeriodPage;
    // The progress window the completeness dialog's re-fetch shows (TForm_wait2).
    std::function<DownloadProgress *()> refetchProgress;
};

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // state: the program's records, and connection: the link to the devices
    // beside them, both owned by the caller and kept beyond this window.
    // args: the program's command-line arguments without the program name.
    explicit TForm1(ProgramState &state, DeviceConnection &connection, QWidget *parent = nullptr,
        QStringList args = {});
    ~TForm1() override;

    // The records this window reads and its start-up loads.
    [[nodiscard]] ProgramState &state() const { return m_state; }
    // The connection this window opens the chosen device's link on.
    [[nodiscard]] DeviceConnection &connection() const { return m_connection; }

    // Start-up steps (Unit1_Startup.cpp): run at creation, at first show and
    // again after the device list is saved; safe to repeat.
    void FormCreate();
    void FormShow();
    // FormShow's step 4, opening the first device's port: set by the program
    // (ProgramWindows), which sits above the device link; unset, FormShow opens nothing.
    std::function<void()> openFirstPort;

    // The chart's part of FormShow: first clear series 3, 1, 2 and 0; after
    // the command-line report was offered, the title becomes the header lines.
    void ClearChartSeries();
    void ShowChartHeader();
    // What a header read does to the chart: all five series cleared, the limit
    // lines drawn from ChartInfo (the live chart window reads reports too).
    void RedrawLimitLines();

    // Report loading and the month chart
    void OpenMyFile(const QString &str1);
    // The report last opened whole (empty when none) and its shown month.
    [[nodiscard]] QString ShownReport() const { return m_shownReport; }
    // Reads `report` again and shows `month` of it: the monitor reads its own
    // reports into the shared month tables, and this brings back what the
    // main window showed before it opened. An empty name leaves the window.
    void RestoreReport(const QString &report, int month);
    void Open1Click();
    // Opens one dropped file; two or more: the one-file message.
    void AcceptFiles(const QStringList &paths);
    // Rebuilds series 1-3, the table, the slot means and the foot of month (1..12).
    void BuildMonthView(QCustomPlot *chart, int month);
    void Btn_BackClick();
    void Btn_NextClick();
    void FormResize();

    // Navigation and device tiles
    void BackSenClick();
    void NextSenClick();
    void GB_DeviceName1Click(QWidget *sender);
    void MySetting1Call(int i);
    void BtnShowOnlineClick();
    void ExtendedConfig1Click();
    void AllData1Click();
    void Showreadingreport1Click();
    void N6Click();
    // The tiles by number 1..8.
    [[nodiscard]] DeviceTile *Tile(int n) const;
    // The sensor-stepping cursor: device index into Devices and sensor index
    // (−1 before the device's first sensor). Only BackSenClick and NextSenClick
    // move it; the window's creation puts it before the first sensor.
    int BrowseDevice = 0;
    int BrowseSensor = -1;
    // Shows devices page * 8 + 1 .. page * 8 + 8 in the tiles (a site has up to
    // 51); page 0 is the first eight. Out-of-range pages are clamped.
    void ShowTilePage(int page);
    int TilePage = 0;

    // Annotations
    void EditComment1Click();
    void AddComment1Click();
    void backimage1Click();
    // The header editor's OK: the chart's whole title becomes these lines.
    void SetHeaderTitle(const QStringList &lines);
    // Loads `path` as the picture behind the whole chart; false (nothing changed)
    // when it can't be loaded.
    bool SetChartBackground(const QString &path);
    void ClearChartBackground();
    [[nodiscard]] bool HasChartBackground() const;

    // Help
    void Exit1Click();
    void About1Click();
    void site1Click();
    void pdfHelpClick();
    void openfolder1Click();
    void mailto1Click();

    // Table and options
    void PrepareTable(int avr, int days);
    void Avrage1hour1Click(QAction *sender);
    void ShowMinMax1Click();
    void ShowMeanSD1Click();
    [[nodiscard]] ViewOptions CurrentViewOptions() const;

    // Printing and export
    void Print1Click();
    void PrintActivePage();
    void PrintGrid(QTableWidget *grid, const QStringList &titleLines, int orientation);
    void SaveasBitmap1Click();
    void SaveAsTextFile1Click();
    // The grid's cells as shown (user typing included), row by row: of SG_Table,
    // or of any grid (what PrintGrid prints).
    [[nodiscard]] QList<QStringList> GridCells() const;
    [[nodiscard]] static QList<QStringList> GridCells(const QTableWidget *grid);

    // The open dialog's file name (set by the dialog, a drop, or the command line).
    struct
    {
        QString FileName;
    } OpenDialogChart;

    // The printer setup dialog; false when cancelled. Tests replace it.
    std::function<bool(QPrinter &)> PrinterSetupDialog1;
    QPrinter &Printer() { return *m_printer; }

    MonthComments ChartComment; // comment texts of the loaded report, month 1..12
    LoadedReport LoadedTables; // the loaded report's month tables
    MonthView LastView; // the month last built
    QStringList ChartTitle; // the chart's title lines
    // Set when the month-range dialog downloaded channel 0 or 3; cleared by its menu item.
    bool ReadDataFlage = false;
    MainWindowLinks Links;

    // Controls
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabChart = nullptr;
    QWidget *TabTable = nullptr;
    QWidget *TabSheet1 = nullptr;
    QPushButton *Btn_TilesBack = nullptr; // shown with more than eight devices
    QPushButton *Btn_TilesNext = nullptr;
    QLabel *Label_TilesPage = nullptr;
    QCustomPlot *Chart1 = nullptr;
    QTableWidget *SG_Table = nullptr;
    QPushButton *Btn_Back = nullptr;
    QPushButton *Btn_Next = nullptr;
    QPushButton *BtnBack_table = nullptr;
    QPushButton *Btn_NextTable = nullptr;
    QPushButton *BtnShowOnline = nullptr;

    // Menu items
    QAction *Open1 = nullptr;
    QAction *SaveasBitmap1 = nullptr;
    QAction *SaveAsTextFile1 = nullptr;
    QAction *Print1 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *LastMonth1 = nullptr;
    QAction *NextMonth1 = nullptr;
    QAction *Avrage1hour1 = nullptr;
    QAction *Avrage3Hour1 = nullptr;
    QAction *Avrage6Hour1 = nullptr;
    QAction *Avrage12Hour1 = nullptr;
    QAction *Avrage1day = nullptr;
    QAction *ShowMinMax1 = nullptr;
    QAction *ShowMeanSD1 = nullptr;
    QAction *BackSen = nullptr;
    QAction *NextSen = nullptr;
    QAction *AllData1 = nullptr;
    QAction *ExtendedConfig1 = nullptr;
    QAction *Showreadingreport1 = nullptr;
    QAction *N6 = nullptr;
    QAction *EditComment1 = nullptr;
    QAction *backimage1 = nullptr;
    QAction *AddComment1 = nullptr;
    QAction *About1 = nullptr;
    QAction *site1 = nullptr;
    QAction *pdfHelp = nullptr;
    QAction *openfolder1 = nullptr;
    QAction *mailto1 = nullptr;
    QMenu *File1 = nullptr;
    QMenu *Read1 = nullptr;
    QMenu *Option1 = nullptr;
    QMenu *Period1 = nullptr;
    QMenu *Insert1 = nullptr;
    QMenu *Help1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createControls();
    void createMenus();
    void createTiles();
    void updateTilePager();
    // The viewer's own creation steps: comment lists, drop target, table
    // layout, sensor cursor, background picture.
    void viewerCreateSteps();
    void openBrowsed(const QString &path, const QString &notFoundMessage);
    void showTable(const TableGrid &grid);
    void rebuildShownMonth();

    ProgramState &m_state;
    DeviceConnection &m_connection;
    QStringList m_args;
    QString m_shownReport;
    QActionGroup *m_periodGroup = nullptr;
    std::unique_ptr<QPrinter> m_printer;
};

// File menu, "save the month's compliance report": the PDF of the month the
// window shows. Returns false when nothing was written.
bool SaveComplianceReport1Click(TForm1 *form);
