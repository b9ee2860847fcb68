// How the qvx verbs print: a line on stdout or stderr, and the link's messages
// on stderr with nobody to answer its questions.
#pragma once

#include "core/Dialogs.h"

#include <QByteArrayView>
#include <QString>

#include <cstdio>
#include <cstring>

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

// Whole lines of a long report on stdout, in blocks, each line written as a C
// string as these reports have always been printed: a line holding U+0000 ends
// there, its line end kept (keepLineEnd) or cut with the rest.
inline void CliOutLines(QByteArrayView block, bool keepLineEnd)
{
    const char *p = block.data();
    const char *const end = p + block.size();
    if (!std::memchr(p, 0, size_t(block.size()))) {
        std::fwrite(p, 1, size_t(block.size()), stdout);
        return;
    }
    while (p < end) {
        const auto *newline = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *next = newline ? newline + 1 : end;
        const auto *nul = static_cast<const char *>(std::memchr(p, 0, size_t(next - p)));
        std::fwrite(p, 1, size_t((nul ? nul : next) - p), stdout);
        if (nul && keepLineEnd) std::fputc('\n', stdout);
        p = next;
    }
}
