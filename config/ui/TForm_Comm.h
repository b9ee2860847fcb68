// The communication and configuration window: the device list editor
// (StringGrid1 and the period-start group), the settings pages whose controls
// are built from the settings table and bound by name ("LE_" + section + "_" +
// key), the status page, the service commands, the reply log and the send and
// receive logs, the serial port list and the device search. The computations
// are config/'s plain functions; this window holds the widgets and runs the
// handlers. Every device exchange goes through config/DeviceExchange.h.
#pragma once

#include "config/SettingsDocument.h"

#include <QColor>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTimer;
class DeviceConnection;
class DeviceSearch;
struct ProgramState;

class TForm_Comm : public QWidget
{
    Q_OBJECT
public:
    // `state` is the program's; the window reads the device table and the
    // program folder from it and keeps the device chosen for configuration in
    // its ActiveDevice. `connection` is the one the program talks to devices
    // over, owned beside the state. Both must outlive the window.
    explicit TForm_Comm(
        ProgramState &state, DeviceConnection &connection, QWidget *parent = nullptr);
    ~TForm_Comm() override;

    // Send log and receive log empty themselves when they pass this many lines.
    static constexpr int LogLineLimit = 10000;
    // The mark of an edited control.
    static inline const QColor EditedColour = QColor(255, 100, 100);

    // ---- Link side ----------------------------------------------------------
    // "پورت های سریال را نشان بده": lists the serial ports in a message box.
    void BtnShowComClick();
    // "جستجوی دستگاه ها": broadcasts the search frame; answers go to Memo_Json.
    void BtnSearchClick();
    // Appends one line to Memo_Send / Memo_Rx (each change runs the size rule).
    void AddSendLine(const QString &line);
    void AddRxLine(const QString &line);
    void Memo_SendChange();
    void Memo_RxChange();
    // Forgets the device chosen for configuration: ActiveDevice.IP empty,
    // LinkFailed set, expert mode off (a month-range download starts so).
    void ResetDeviceSelection();
    // The device list page in front with its period-start group, the day box
    // focused: where a new folder's first download period is set.
    void ShowPeriodStart();

    // ---- Window steps -------------------------------------------------------
    void FormCreate();
    // Fills the grid from the device table (unsaved edits are discarded).
    void FormShow();
    // Disconnects a TCP link and stops the answer poll.
    void FormClose();

    // ---- Settings document --------------------------------------------------
    // Fills the device choice list from the grid (on drop-down).
    void t();
    // A choice in Cb_Com_net: opens the link, reads the settings, updates the grid.
    void Cb_Com_netChange();
    void BtnReadAllDataClick();
    // "get setting": reads the status document.
    void Button4Click();
    [[nodiscard]] QString ParseJson(const QString &text1, const QString &Cmd);
    [[nodiscard]] QString ParseJsonFullStat(const QString &text1, const QString &Cmd);
    // Change of a bound control `name`: marks it once the settings were read.
    void LE_LAN_SIPChange(const QString &name);
    void ConfigPassChange();
    void BtnSendSettingJsonClick();
    [[nodiscard]] bool CheckValidity();

    // ---- Service commands ---------------------------------------------------
    void Button10Click(); // clock set
    void BtnSentToOperatorClick(); // USSD
    void BtnEtebarClick(); // credit top-up
    void Timer1Timer(); // answer poll
    void Button1Click(); // "خواندن مجدد"
    void btnClearAllFileClick(); // erase the log
    void BitBtn1Click(); // alarm off
    void BtnSendJsonClick(); // hand-typed command
    void Button12Click(); // empties Memo_Json

    // ---- Device list editor and period start ---------------------------------
    void StringGrid1SelectCell(int ACol, int ARow);
    void BtnAddNewDeviceClick();
    void BtnDeleteDeviceClick();
    // Both rewrite what a download run reads and writes back at its end
    // (DeviceStatus.txt, Last_refresh.txt): refused, with a message, while a
    // run holds the device connection.
    void BtnSaveSoftClick();
    void Button3Click();
    // The grid's rows below the header, nine cells each.
    [[nodiscard]] QList<QStringList> GridRows() const;
    // The report files that stop matching their channel if `rows` are saved:
    // a row whose ID is the saved device's and whose channel name changed.
    [[nodiscard]] QStringList ReportsLeftByRenames(const QList<QStringList> &rows) const;

    // The bound controls ("LE_" + section + "_" + key) as the config logic
    // sees them: text, item index, the edited colour, enabled, hint.
    [[nodiscard]] SettingsControls &Controls();
    // The bound widget of a control name, or null.
    [[nodiscard]] QWidget *control(const QString &name) const;

    // ---- Controls ------------------------------------------------------------
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabDeviceList = nullptr; // "نام  دستگاهها "
    QWidget *TabSettings = nullptr; // " QVX80X تنظیمات"
    QTabWidget *PageControl2 = nullptr; // the settings pages
    QWidget *TabAnswers = nullptr; // "پاسخ ها"
    QWidget *TabSendReceive = nullptr; // "ارسال و دریافت "
    QPlainTextEdit *Memo_Json = nullptr;
    QPlainTextEdit *Memo_Send = nullptr;
    QPlainTextEdit *Memo_Rx = nullptr;
    QPlainTextEdit *Memo1 = nullptr; // the operator's answers
    QPushButton *BtnShowCom = nullptr;
    QPushButton *BtnSearch = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    QPushButton *BtnAddNewDevice = nullptr;
    QPushButton *BtnDeleteDevice = nullptr;
    QPushButton *BtnSaveSoft = nullptr;
    QComboBox *CB_Day = nullptr;
    QComboBox *CB_Mon = nullptr;
    QComboBox *CB_Year = nullptr;
    QPushButton *Button3 = nullptr;
    QComboBox *Cb_Com_net = nullptr;
    QLineEdit *ConfigPass = nullptr;
    QPushButton *BtnSendSettingJson = nullptr;
    QLineEdit *LE_BaseParam_TimeDate = nullptr;
    QPushButton *Button10 = nullptr;
    QPushButton *btnClearAllFile = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *Button4 = nullptr;
    QLineEdit *EditSentToOperator = nullptr;
    QPushButton *BtnSentToOperator = nullptr;
    QLineEdit *EditCode = nullptr;
    QPushButton *BtnEtebar = nullptr;
    QPushButton *Button1 = nullptr;
    QTimer *Timer1 = nullptr;
    QPushButton *Button12 = nullptr;
    QComboBox *CBManualSend = nullptr;
    QPushButton *BtnSendJson = nullptr;

    // UDP port of the search (the devices' port; tests pick their own).
    quint16 SearchPort = 54321;

    // ---- Window state ------------------------------------------------------------
    int SettingsRead = 0;
    int ExpertMode = 0; // 1 after the expert settings were unlocked
    QString SettingsDoc;
    QStringList ParamNames;
    int SelectedDeviceRow = 0;
    AnswerPoll UssdPoll;
    // Opens the program folder in the desktop's file browser (tests replace it).
    std::function<void(const QString &folder)> openFolder;

signals:
    // The device list was saved: the main window reruns its creation and
    // first-show steps so that the tiles show the new list at once.
    void deviceListSaved();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildDeviceListPage();
    void buildSettingsPages();
    void buildAnswersPages();
    QWidget *makeBoundControl(const SettingDef &def, QWidget *parent);
    // One exchange with ActiveDevice; the reply goes to Memo_Rx.
    QString exchange(const QString &command);
    void setGridRow(int row, const QStringList &cells);
    // True (the message shown) while a download run holds the device connection.
    [[nodiscard]] bool refuseDuringRun() const;

    ProgramState &m_state;
    DeviceConnection &m_connection;
    QHash<QString, QWidget *> m_bound;
    std::unique_ptr<SettingsControls> m_controls;
    DeviceSearch *m_search = nullptr;
    int m_cursorDepth = 0;
    bool m_closing = false;
};
