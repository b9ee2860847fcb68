// The installer's application look and its message boxes: its own copy, as
// the installer shares no code with the main program.
#pragma once

#include "installer/MessageDoor.h"

class QApplication;

// Right-to-left layout and a font with Persian glyphs ("Vazirmatn" when
// installed, else Noto Sans Arabic).
void SetUpInstallerApplication(QApplication &app);

// Shows each message in a modal box.
class BoxMessages : public MessageDoor
{
public:
    void showMessage(const QString &text) override;
};
