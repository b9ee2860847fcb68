// The communication window: owner of the device link's visible side (status
// bar, send and receive logs, the answers page, the serial port list and the
// device search). The settings pages are added to PageControl1 by the
// configuration code. The link itself lives in link/ (Unit_Comm.h).
#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class DeviceSearch;

class TForm_Comm : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_Comm(QWidget *parent = nullptr);
    ~TForm_Comm() override;

    // Send log and receive log empty themselves when they pass this many lines.
    static constexpr int LogLineLimit = 10000;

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

    // 1 after the expert settings were unlocked.
    int ExpertMode = 0;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabAnswers = nullptr; // "پاسخ ها"
    QWidget *TabSendReceive = nullptr; // "ارسال و دریافت "
    QPlainTextEdit *Memo_Json = nullptr;
    QPlainTextEdit *Memo_Send = nullptr;
    QPlainTextEdit *Memo_Rx = nullptr;
    QPushButton *BtnShowCom = nullptr;
    QPushButton *BtnSearch = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    // UDP port of the search (the devices' port; tests pick their own).
    quint16 SearchPort = 54321;

private:
    DeviceSearch *m_search = nullptr;
    int m_cursorDepth = 0;
};

inline TForm_Comm *Form_Comm = nullptr;
