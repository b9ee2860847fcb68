// How the qvx verbs print: a line on stdout or stderr, and the link's messages
// on stderr with nobody to answer its questions.
#pragma once

#include "core/Dialogs.h"

#include <QString>

#include <cstdio>

// A line of output, flushed at once so that a reader of a pipe sees it.
inline void CliOut(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A line on stderr; the message boxes' line breaks (\r) become new lines.
inline void CliErr(const QString &text)
{
    QString t = text;
    t.replace(u'\r', u'\n');
    std::fprintf(stderr, "%s\n", t.toUtf8().constData());
}

// The link's messages go to stderr; questions are answered "no".
class StderrDialogs final : public ScriptedDialogs
{
public:
    void showMessage(const QString &text) override { CliErr(text); }
};
