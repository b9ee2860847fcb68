// TForm_read: the month-range download dialog. Fetches a chosen range of
// months of one device into report files under a chosen path prefix, without
// touching the device table or Last_refresh.txt, then opens the result in the
// viewer. The run itself is RunMonthRange (Download.h).
#pragma once

#include <QDialog>

#include <functional>

class DeviceConnection;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TForm_wait2;
struct ProgramState;

class TForm_read : public QDialog
{
    Q_OBJECT
public:
    // The device table, the program folder and ActiveDevice are `state`'s; the
    // run goes over `connection`, owned beside it. Both must outlive the dialog.
    explicit TForm_read(
        ProgramState &state, DeviceConnection &connection, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(TForm_read)

    QLabel *Label4 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *CB_Year = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *From_ComboBox = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *To_ComboBox = nullptr;
    QPushButton *Btn_read = nullptr;

    // Set by the program: the progress window of the run (may stay null), and
    // what a successful run hands to the viewer: the report to open (empty when
    // neither channel 0's nor channel 2's file exists); the program's hook sets
    // TForm1::ReadDataFlage and opens it.
    TForm_wait2 *progress = nullptr;
    std::function<void(const QString &path)> openReport;

    void FormCreate();
    void FormShow();
    void Btn_readClick();

signals:
    // Btn_readClick has cleared ActiveDevice.IP and set LinkFailed; the
    // communication window resets the rest of its device choice (ExpertMode).
    void commSelectionReset();

protected:
    void showEvent(QShowEvent *event) override;

private:
    ProgramState &m_state;
    DeviceConnection &m_connection;
};
