/*
 * Builds one named action and inserts it ahead of a menu's first separator, so items added one
 * after another keep their call order.
 */
#include "viewer/ui/FileMenu.h"

#include <QAction>
#include <QMenu>

QAction *AddFileMenuItem(
    QMenu *file, const QString &text, const QString &objectName, QObject *owner)
{
    QAction *before = nullptr;
    for (QAction *a : file->actions()) {
        if (a->isSeparator()) {
            before = a;
            break;
        }
    }
    auto *item = new QAction(text, owner);
    item->setObjectName(objectName);
    file->insertAction(before, item);
    return item;
}
