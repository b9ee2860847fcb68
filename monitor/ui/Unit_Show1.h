// TForm_Show: the online monitoring window. One chart (Chart2) with a line per
// named sensor showing the shown month's history from the report files, the
// latest live value in each line's title (and so in the legend), month
// browsing and printing. Its Timer1 runs the polling cycle (MonitorCycle):
// the decisions live in the monitor library, this window draws what they say.
#pragma once

#include "monitor/MonitorCycle.h"

#include <QColor>
#include <QDialog>
#include <QPen>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QCPAbstractPlottable;
class QCPTextElement;
class QCustomPlot;
class QPrinter;
class QPushButton;
class QSystemTrayIcon;
class SiteLiveFeed;
class QTimer;
class QScrollBar;
class DownloadProgress;
class AlarmEngine;
class AlarmListWidget;

class TForm_Show : public QDialog, public MonitorHost
{
    Q_OBJECT

private:
    // The program's device table and settings, and the connection beside them
    // the polls and the hourly download go over; before Lines and Cycle, which
    // hold them too.
    ProgramState &m_state;
    DeviceConnection &m_connection;

public:
    explicit TForm_Show(
        ProgramState &state, DeviceConnection &connection, QWidget *parent = nullptr);
    ~TForm_Show() override;
    Q_DISABLE_COPY_MOVE(TForm_Show)

    // Controls
    QCustomPlot *Chart2 = nullptr;
    QPushButton *Button1 = nullptr; // "Close"
    QPushButton *Btn_print = nullptr;
    QPushButton *BTN_Back = nullptr;
    QPushButton *Btn_Next = nullptr;
    QTimer *Timer1 = nullptr; // 1000 ms, created disabled
    AlarmListWidget *AlarmList = nullptr; // under the chart while alarms are open
    // Scrolls the legend when its entries don't fit beside the chart (hidden
    // otherwise); its value is the first entry shown. The wheel over the
    // legend moves it too.
    QScrollBar *LegendScroll = nullptr;

    SYSTEMTIME ShownMonth; // year (two digits) and month shown
    LiveChartModel Lines { m_state }; // the 31 lines' state and SeriesSensorName
    MonitorCycle Cycle { m_state, m_connection, *this }; // FullPollPending lives here

    // Window handlers
    void FormCreate();
    void FormShow() override;
    void FormResize();
    void DrawALLChart(const SYSTEMTIME &t1);
    void AddSensorDataToChart(QCustomPlot *ChartShow, int Mon, int SenNum);
    void SetOnLineTemp(const QString &data, const QString &ID, int Index2, int SenNum) override;
    void BTN_BackClick();
    void Btn_NextClick();
    void Btn_printClick();
    void Chart2ClickSeries(QCPAbstractPlottable *series);
    void Button1Click();
    void FormClose();

    // The polling cycle
    void Timer1Timer() { Cycle.Timer1Timer(); }
    void UpdateTemp(const QString &str1, int index) { Cycle.UpdateTemp(str1, index); }
    void cheak_time(const QString &str1, const QString &ID) { (void)Cycle.cheak_time(str1, ID); }

    // The alarm colour of a line whose live value carries "(Alarm)" or "D.C.".
    static inline const QColor AlarmColour { 220, 0, 0 };
    // Whether line `index` is drawn in the alarm colour.
    [[nodiscard]] bool LineAlarmed(int index) const;
    // The current foot text lines of Chart2.
    [[nodiscard]] QString FootText() const;
    // The note under the legend: how many named channels got no line (empty when none).
    [[nodiscard]] QString LegendNoteText() const;
    // The alarm list of this window's polling (made on the first FormShow).
    [[nodiscard]] AlarmEngine *Alarms() const { return m_alarms.get(); }

    // The message-window lines added while no message window is connected.
    [[nodiscard]] const QStringList &OwnMessages() const { return m_messages; }

    // Connections to other windows, set by whoever owns them; the defaults
    // keep the window usable on its own (tests).
    // The printer setup dialog (the main window's); false when cancelled.
    std::function<bool(QPrinter &)> PrinterSetupDialog1;
    QPrinter *Printer = nullptr; // the main window's printer; own one by default
    // FormShow clears the first four series of the main window's chart.
    std::function<void()> clearMainChart;
    // A report was read into the shared month tables and ChartInfo (the main
    // window redraws its limit lines from them).
    std::function<void()> reportRead;
    // The message list window: add a line, count lines, show it in front.
    std::function<void(const QString &)> messageSink;
    std::function<int()> messageCount;
    std::function<void()> showMessages;
    // The progress window of the hourly download (null: a silent run).
    DownloadProgress *progress = nullptr;

    // MonitorHost
    void setTimerEnabled(bool on) override;
    [[nodiscard]] bool showing() const override;
    [[nodiscard]] int messageLineCount() const override;
    void showMessageWindow() override;
    void addMessage(const QString &line) override;
    void alarmNotice(const AlarmNotice &notice) override;
    bool downloadAll() override;
    void setCaption(const QString &text) override;

public slots:
    void reject() override; // Escape and the close box end in FormClose too

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setFoot(const QString &text);
    void applyLine(int index);
    void rebuildLegend();
    // How many legend entries fit the chart's height under the note.
    [[nodiscard]] int legendCapacity() const;
    void placeLegendScroll();
    void stopLivePolling();
    void startAlarms();
    // Chart, alarm list and buttons where FormResize puts them, without a redraw.
    void placeControls();
    void showTray(const QString &title, const QString &text);
    [[nodiscard]] int alarmListHeight() const;

    std::unique_ptr<QPrinter> m_ownPrinter;
    std::unique_ptr<AlarmEngine> m_alarms;
    QSystemTrayIcon *m_tray = nullptr;
    QCPTextElement *m_legendNote = nullptr; // under the legend; owned by Chart2
    std::array<QPen, LiveLineCount> m_pens; // each line's own pen, without the alarm colour
    QStringList m_messages;
    bool m_liveStopped = false; // month browsing: no polling until shown again
    // The live values' way to the site database named in DeviceStatus.txt.
    std::unique_ptr<SiteLiveFeed> m_siteFeed;
};
