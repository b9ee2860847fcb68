// Every modal message box, input box and file dialog of the program goes
// through this one door. The windows use dialogs(); the program installs the
// real, widget-based implementation at start-up; tests install a
// ScriptedDialogs so that no test can hang on a modal window.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>

class Dialogs
{
public:
    virtual ~Dialogs() = default;
    virtual void showMessage(const QString &text) = 0;
    // Yes/No question; true for Yes.
    virtual bool askYesNo(const QString &text) = 0;
    // Information box with OK and Cancel; true for OK. Front ends without such a
    // box show the text and answer OK.
    virtual bool askOkCancel(const QString &text)
    {
        showMessage(text);
        return true;
    }
    // Input box; false when cancelled. `value` holds the default on entry.
    virtual bool inputQuery(const QString &caption, const QString &prompt, QString &value) = 0;
    // Input box whose typing is not shown (a passphrase). The value is never
    // shown, logged or kept by the door. Front ends without such a box ask
    // with inputQuery.
    virtual bool inputSecret(const QString &caption, const QString &prompt, QString &value)
    {
        return inputQuery(caption, prompt, value);
    }
    // Empty result when cancelled. `filter` is in Qt's form ("Text (*.txt)").
    virtual QString openFileName(
        const QString &caption, const QString &start, const QString &filter)
        = 0;
    virtual QString saveFileName(
        const QString &caption, const QString &start, const QString &filter)
        = 0;
};

[[nodiscard]] Dialogs &dialogs();

// The user's documents folder (QStandardPaths::DocumentsLocation, which follows
// xdg-user-dirs); the home folder when that folder does not exist.
[[nodiscard]] QString DocumentsFolder();
// Asks through the door for a file to save: the dialog starts in the documents
// folder with `suggested` as the name and lists only `filter`'s type. A name
// ending in ".rep" is refused with a message, so no save dialog replaces a
// report. Empty when cancelled or refused.
[[nodiscard]] QString AskSaveFileName(
    const QString &caption, const QString &suggested, const QString &filter);
// Installs d (not owned; nullptr restores the default scripted instance).
void setDialogs(Dialogs *d);

// Records every message and answers from queues; an empty queue answers
// "cancel" / "no". The default instance until the program installs its own.
class ScriptedDialogs : public Dialogs
{
public:
    void showMessage(const QString &text) override { messages.append(text); }
    bool askYesNo(const QString &text) override;
    bool askOkCancel(const QString &text) override;
    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override;
    QString openFileName(
        const QString &caption, const QString &start, const QString &filter) override;
    QString saveFileName(
        const QString &caption, const QString &start, const QString &filter) override;

    struct FileDialog
    {
        QString caption, start, filter;
        bool save = false;
    };
    QStringList messages; // every text shown, questions and prompts included
    QList<FileDialog> fileDialogs; // every file dialog opened, in order
    std::deque<bool> yesNoAnswers;
    std::deque<bool> okCancelAnswers;
    std::deque<QString> inputAnswers; // each answer accepts the box
    std::deque<QString> fileAnswers; // open and save dialogs

private:
    QString nextFileAnswer();
};
