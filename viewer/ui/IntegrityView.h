// The ledger in the main window: the shown report's state at the foot of the
// chart page ("verified", or changed outside the program since ... in red),
// and the File menu's check of the whole program folder.
#pragma once

#include <QString>

class TForm1;

// The label at the chart page's foot and the File-menu item; once, at creation.
void AddIntegrityControls(TForm1 *form);
// Lays the label between the month button and the online button.
void PlaceIntegrityLabel(TForm1 *form);
// The state of the report at `path` against its folder's ledger; the label
// is empty when the folder keeps no ledger.
void ShowReportIntegrity(TForm1 *form, const QString &path);
// The property of TForm1 holding the compliance PDF saved last.
inline constexpr char LastCompliancePdf[] = "lastCompliancePdf";
// The File-menu item after a compliance PDF is saved: asks for the user's
// name, the meaning and the passphrase, then signs that PDF (FILE.pdf.sig and
// a ledger record). Returns whether it signed.
bool SignReport1Click(TForm1 *form);
// The File-menu item: every finding of the program folder, through the
// message door.
void CheckLedger1Click(TForm1 *form);
