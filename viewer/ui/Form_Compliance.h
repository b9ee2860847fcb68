// The completeness dialog (every report of a year, month by month, with a
// button that asks the devices again for the missing days through the
// progress window) and TForm1's File-menu items for it and for saving the
// shown month's compliance report as PDF.
#pragma once

#include <QDialog>

class DownloadProgress;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TForm1;

class TForm_Compliance : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_Compliance(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(TForm_Compliance)

    QSpinBox *SE_Year = nullptr; // two-digit Solar Hijri year
    QTableWidget *SG_Completeness = nullptr;
    QPushButton *BtnRefetch = nullptr;
    QPushButton *BtnClose = nullptr;

    // Where the re-fetch shows its progress; the download progress window
    // (Form_wait2) when not set.
    DownloadProgress *progress = nullptr;

    // Lists the reports of the chosen year beside the program.
    void FillList();
    // Re-fetches the year's gaps from the devices, then lists the year again.
    void BtnRefetchClick();
};

// Adds "save the month's compliance report", "export the month table" and "completeness of the
// year" to TForm1's File menu, before its separator.
void AddComplianceMenuItems(TForm1 *form);
// What the first item runs: asks for a file name and writes the PDF of the
// month TForm1 shows. Returns false when nothing was written.
bool SaveComplianceReport1Click(TForm1 *form);
// "Export the month table": asks for a file name and writes the shown month's
// hour-by-day table as XLSX, or as CSV when the name ends in ".csv". Returns
// false when nothing was written.
bool ExportMonthTable1Click(TForm1 *form);
