#include "core/Dialogs.h"

#include "core/CoreTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
ScriptedDialogs defaultDialogs;
Dialogs *current = nullptr;
}

Dialogs &dialogs()
{
    return current ? *current : defaultDialogs;
}

void setDialogs(Dialogs *d)
{
    // The caller keeps ownership, so it must install another object or nullptr before destroying
    // this one.
    current = d;
}

bool ScriptedDialogs::askYesNo(const QString &text)
{
    messages.append(text);
    if (yesNoAnswers.empty()) return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

bool ScriptedDialogs::askOkCancel(const QString &text)
{
    messages.append(text);
    if (okCancelAnswers.empty()) return false;
    const bool answer = okCancelAnswers.front();
    okCancelAnswers.pop_front();
    return answer;
}

bool ScriptedDialogs::inputQuery(const QString &, const QString &prompt, QString &value)
{
    messages.append(prompt);
    // With no answer queued, value keeps the default it came in with.
    if (inputAnswers.empty()) return false;
    value = inputAnswers.front();
    inputAnswers.pop_front();
    return true;
}

QString DocumentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

QString AskSaveFileName(const QString &caption, const QString &suggested, const QString &filter)
{
    // Only the name part of suggested is used, so a path in it can't move the starting folder.
    const QString start = QDir(DocumentsFolder()).filePath(QFileInfo(suggested).fileName());
    const QString name = dialogs().saveFileName(caption, start, filter);
    // Trimming applies to the test alone, so "a.REP " is refused too, while an accepted name is
    // returned as typed.
    if (name.trimmed().endsWith(QLatin1String(".rep"), Qt::CaseInsensitive)) {
        dialogs().showMessage(CoreTexts::SaveOverReportRefused.arg(QFileInfo(name).fileName()));
        return {};
    }
    return name;
}

QString ScriptedDialogs::openFileName(
    const QString &caption, const QString &start, const QString &filter)
{
    fileDialogs.append({ caption, start, filter, false });
    return nextFileAnswer();
}

QString ScriptedDialogs::nextFileAnswer()
{
    if (fileAnswers.empty()) return {};
    QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

QString ScriptedDialogs::saveFileName(
    const QString &caption, const QString &start, const QString &filter)
{
    fileDialogs.append({ caption, start, filter, true });
    return nextFileAnswer();
}
