// The completeness dialog (every report of a year, month by month, with a
// button that asks the devices again for the missing days through the
// progress window it is given), the PDF of a month's compliance report, and
// the two File-menu items that open them. What the main window shows (the
// report, month, view options, comments) and its progress window are passed
// in: nothing here knows the main window.
#pragma once

#include "core/ProgramState.h"
#include "viewer/MonthView.h"

#include <QDialog>

#include <functional>

class DeviceConnection;
class DownloadProgress;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableWidget;

class TForm_Compliance : public QDialog
{
    Q_OBJECT
public:
    // state: the program folder and device table the list and the re-fetch read;
    // connection: the link the re-fetch asks the devices over. Both outlive the dialog.
    explicit TForm_Compliance(const ProgramState &state, DeviceConnection &connection,
        DownloadProgress *progressWindow = nullptr, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(TForm_Compliance)

    QSpinBox *SE_Year = nullptr; // two-digit Solar Hijri year
    QTableWidget *SG_Completeness = nullptr;
    QPushButton *BtnRefetch = nullptr;
    QPushButton *BtnClose = nullptr;

    // Where the re-fetch shows its progress; null: a silent run.
    DownloadProgress *progress = nullptr;

    // Lists the reports of the chosen year beside the program.
    void FillList();
    // Re-fetches the year's gaps from the devices, then lists the year again.
    void BtnRefetchClick();

private:
    const ProgramState &m_state;
    DeviceConnection &m_connection;
};

// The shown month of the main window as the compliance report needs it.
struct ComplianceSource
{
    QString path; // the report shown; empty: none
    int month = 0; // 1..12; anything else: no month shown
    ViewOptions options;
    MonthComments comments;
    Chart_rec info; // the shown report's header fields
    const LoadedReport *report = nullptr; // its month tables; null: none loaded
};

// Asks for a file name and writes the PDF of the month `shown` names, with the
// settings' header lines and MKT figure and the device named from the state.
// Returns false when nothing was written (no report or month shown: a message).
// *savedAs: the PDF written.
bool SaveComplianceReport(
    const ProgramState &state, const ComplianceSource &shown, QString *savedAs = nullptr);
// "Export the month table": asks for a file name and writes the hour-by-day
// table of the month `shown` names as XLSX, or as CSV when the name ends in
// ".csv". Returns false when nothing was written.
bool ExportMonthTable(const ComplianceSource &shown);

// Adds "save the month's compliance report", "export the month table" and
// "completeness of the year" to `file`, before its separator. `shown` is asked at each save;
// `progress` at each opening of the completeness dialog (may return null). The actions and dialogs
// belong to `owner`; `state` and `connection` (the re-fetch's link) outlive them.
void AddComplianceMenuItems(const ProgramState &state, DeviceConnection &connection, QMenu *file,
    QWidget *owner, std::function<ComplianceSource()> shown,
    std::function<DownloadProgress *()> progress);
