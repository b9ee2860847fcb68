#include "viewer/ui/PrintFile.h"

#include "core/Dialogs.h"

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

void ProposePdfInDocuments(QPrinter &printer, const QString &name)
{
    if (!printer.outputFileName().isEmpty() || !QPrinterInfo::availablePrinters().isEmpty()) return;
    // A title may hold a slash or a date; the file name must not start a folder.
    static const QRegularExpression notInAName(QStringLiteral(R"([/\\:*?"<>|]+)"));
    QString base = name.trimmed();
    base.replace(notInAName, QStringLiteral("_"));
    if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) base.prepend(QStringLiteral("print"));
    printer.setOutputFileName(QDir(DocumentsFolder()).filePath(base + QStringLiteral(".pdf")));
}
