// The real dialogs: Qt message boxes and file dialogs, right-to-left.
#pragma once

#include "core/Dialogs.h"

class QFileDialog;

class WidgetDialogs : public Dialogs
{
public:
    void showMessage(const QString &text) override;
    bool askYesNo(const QString &text) override;
    bool askOkCancel(const QString &text) override;
    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override;
    bool inputSecret(const QString &caption, const QString &prompt, QString &value) override;
    QString openFileName(
        const QString &caption, const QString &start, const QString &filter) override;
    QString saveFileName(
        const QString &caption, const QString &start, const QString &filter) override;
};

// Qt's own file dialog (not the desktop's), right to left like the program,
// with every place a path or file name shows (folder box, name field, lists,
// type box, side bar) left to right: the bidirectional rules would otherwise
// move a path's leading "/" and a size's unit to the wrong end.
void KeepPathsLeftToRight(QFileDialog &dialog);
