// The real dialogs: Qt message boxes and file dialogs, right-to-left.
#pragma once

#include "core/Dialogs.h"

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
