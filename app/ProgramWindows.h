// The program's eight windows, created in their fixed order and kept until
// exit, and the application-wide look (title, right-to-left, Persian font).
// main() and the start-up test use the same code.
#pragma once

#include "core/ProgramState.h"
#include "link/DeviceConnection.h"

#include <QStringList>

#include <memory>

class QApplication;
class QDialog;
class TForm1;
class TAboutBox;
class TForm_read;
class TForm_comment;
class TForm_Show;
class TForm_Comm;
class TForm_wait2;
class TForm_Message;

// Title "Korvan2", right-to-left layout, Qt's Persian translations (qtbase_fa)
// when installed, and a font with Persian glyphs:
// Vazirmatn when installed, else Noto Sans Arabic. Returns the family chosen.
QString SetUpApplication(QApplication &app);

// Shows a dialog the user answers (the month range, the header editor, the
// about box, the progress log) and returns when it is closed.
void ShowModal(QDialog *dialog);

// The program's state, its device connection and its eight windows. The state
// and the connection are made first and outlive the windows, which are handed
// them by reference. The main window's FormCreate runs inside its constructor,
// before any other window exists, and loads the state. The windows reach each
// other only through the connections and hooks made here; nothing outside
// names them but through this object.
class ProgramWindows
{
public:
    // args: command-line arguments without the program name.
    explicit ProgramWindows(const QStringList &args);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    TForm1 &mainWindow() { return *m_form1; }
    ProgramState &state() { return m_state; }
    DeviceConnection &connection() { return m_connection; }
    // The other windows, for the tests and the screenshot program.
    TAboutBox &aboutBox() { return *m_aboutBox; }
    TForm_read &readDialog() { return *m_formRead; }
    TForm_comment &headerEditor() { return *m_formComment; }
    TForm_Show &monitor() { return *m_formShow; }
    TForm_Comm &comm() { return *m_formComm; }
    TForm_wait2 &progress() { return *m_formWait2; }
    TForm_Message &messages() { return *m_formMessage; }

private:
    // Before the windows: they are made with these and go first.
    ProgramState m_state;
    DeviceConnection m_connection;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TAboutBox> m_aboutBox;
    std::unique_ptr<TForm_read> m_formRead;
    std::unique_ptr<TForm_comment> m_formComment;
    std::unique_ptr<TForm_Show> m_formShow;
    std::unique_ptr<TForm_Comm> m_formComm;
    std::unique_ptr<TForm_wait2> m_formWait2;
    std::unique_ptr<TForm_Message> m_formMessage;
};
