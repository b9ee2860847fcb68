// Where a printout goes when this computer has no printer.
#pragma once

#include <QString>

class QPrinter;

// With no printer installed the print dialog can only write a PDF, and Qt would
// propose "print.pdf" in the home or current folder. Propose name.pdf in the
// user's documents folder instead. A printer that already has a file (the
// user's choice of an earlier printout) or a computer with printers is left as
// it is.
void ProposePdfInDocuments(QPrinter &printer, const QString &name);
