#include "core/Dialogs.h"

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
    if (inputAnswers.empty()) return false;
    value = inputAnswers.front();
    inputAnswers.pop_front();
    return true;
}

QString ScriptedDialogs::openFileName(const QString &, const QString &, const QString &)
{
    if (fileAnswers.empty()) return {};
    QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

QString ScriptedDialogs::saveFileName(
    const QString &caption, const QString &start, const QString &filter)
{
    return openFileName(caption, start, filter);
}
