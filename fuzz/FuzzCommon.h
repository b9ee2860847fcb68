// Shared by the fuzz targets: a check that stops the run with a readable
// message (libFuzzer keeps the input that triggered it) and small helpers to
// turn fuzz bytes into the program's own input types.
#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken promise of the code under test: print what and where, then abort
// so that libFuzzer records the input as a crash.
#define FUZZ_REQUIRE(cond, what)                                                                   \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "FUZZ_REQUIRE failed at %s:%d: %s (%s)\n", __FILE__, __LINE__,    \
                what, #cond);                                                                      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Device replies and the program's files hold text; the fuzz input is taken
// as UTF-8 (invalid sequences become U+FFFD) so that every target sees the
// kind of string the program itself would build from a line.
inline QString fuzzText(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline void fuzzPrintText(const char *label, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", label, text.toUtf8().constData());
}

// A fuzz input is at most a few kilobytes, but devices and files can be far
// longer. Lets a target blow a short piece up to a long text (up to `limit`
// characters) so that length-dependent faults (sums, counters) are reachable.
inline QString fuzzRepeat(const QString &piece, int times, qsizetype limit = 200000)
{
    if (piece.isEmpty() || times <= 1) return piece;
    const qsizetype n = std::min<qsizetype>(times, limit / piece.size() + 1);
    return piece.repeated(n);
}
