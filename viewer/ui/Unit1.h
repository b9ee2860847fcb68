// TForm1: the main window (report viewer, menus, device tiles). The month
// view, statistics, table layout and text export are computed by the viewer
// library (MonthView.h); this window draws them and runs the commands.
#pragma once

#include "viewer/MonthView.h"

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
class QMenu;
class QPrinter;
class QPushButton;
class QTabWidget;
class QTableWidget;

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // args: the program's command-line arguments without the program name.
    explicit TForm1(QWidget *parent = nullptr, QStringList args = {});
    ~TForm1() override;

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
    void Open1Click();
    // Opens one dropped file; two or more: the one-file message.
    void AcceptFiles(const QStringList &paths);
    // Rebuilds series 1-3, the table, the slot means and the foot of month (1..12).
    void BuildMonthView(QCustomPlot *chart, int month);
    void Btn_BackClick();
    void Btn_NextClick();
    void FormResize();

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
    MonthView LastView; // the month last built
    QStringList ChartTitle; // the chart's title lines

    // Controls
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabChart = nullptr;
    QWidget *TabTable = nullptr;
    QWidget *TabSheet1 = nullptr;
    QCustomPlot *Chart1 = nullptr;
    QTableWidget *SG_Table = nullptr;
    QPushButton *Btn_Back = nullptr;
    QPushButton *Btn_Next = nullptr;
    QPushButton *BtnBack_table = nullptr;
    QPushButton *Btn_NextTable = nullptr;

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
    QMenu *File1 = nullptr;
    QMenu *Option1 = nullptr;
    QMenu *Period1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createControls();
    void createMenus();
    void showTable(const TableGrid &grid);
    void rebuildShownMonth();

    QStringList m_args;
    QActionGroup *m_periodGroup = nullptr;
    std::unique_ptr<QPrinter> m_printer;
};

inline TForm1 *Form1 = nullptr;
