// Items that other parts of the program add to the main window's File menu.
#pragma once

#include <QString>

class QAction;
class QMenu;
class QObject;

// A new item `text` named `objectName`, owned by `owner`, put before the File
// menu's first separator (the one that sets the exit item apart), or last
// when the menu has none.
QAction *AddFileMenuItem(
    QMenu *file, const QString &text, const QString &objectName, QObject *owner);
