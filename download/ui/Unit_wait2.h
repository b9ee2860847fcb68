// TForm_wait2: the download progress window. Shown non-modally while a run
// works (its Cancel sets StopReading between exchanges) and modally from the
// main window's menu with the step list of the last run.
#pragma once

#include "download/Download.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TForm_wait2 : public QDialog, public DownloadProgress
{
    Q_OBJECT
public:
    // `ProgSet` gives the header line the window shows; `connection` reports
    // its port and link state on the window. Both must outlive the window.
    explicit TForm_wait2(
        const program_rec &ProgSet, const DeviceConnection &connection, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(TForm_wait2)

    QProgressBar *ProgressBar1 = nullptr;
    QProgressBar *ProgressBarAll = nullptr;
    QPlainTextEdit *Memo_report = nullptr;
    QPushButton *BtnOk = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label_Cnt = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label_Status = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label_port = nullptr;
    QLabel *Label4 = nullptr;
    // A run with devices side by side: devices and channels done, and the
    // devices under way. Hidden in a one-device-at-a-time run.
    QLabel *Label_Devices = nullptr;
    QLabel *Label_Channels = nullptr;
    QListWidget *List_UnderWay = nullptr;

    void BtnOkClick();
    void FormShow();
    void Memo_reportChange();

    // DownloadProgress
    void showProgress() override;
    void closeProgress() override;
    void setDayRange(int min, int max) override;
    void setDayPosition(int day) override;
    void setRunMaximum(int max) override;
    void setRunPosition(int position) override;
    void addStep(const QString &line) override;
    void setStatus(const QString &text) override;
    void setCounts(const QString &text) override;
    void addReceived(const QString &reply) override;
    void addMessage(const QString &line) override;
    void setCommCaption(const QString &text) override;
    // The information box with OK and Cancel; either answer lets the run go on.
    void deviceError(const QString &text) override;
    void setOverview(const RunOverview &overview) override;

signals:
    // Lines for other windows, connected by whoever owns them: the message list
    // window (TForm_Message), the communication window's receive log Memo_Rx
    // and its caption.
    void messageLine(const QString &line);
    void receivedLine(const QString &reply);
    void commCaption(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    const program_rec &m_progSet;
    bool m_runShown = false; // shown by a run (showProgress) and not yet closed by it
};
