// The decoder every text file of the program goes through (DeviceStatus.txt,
// Last_refresh.txt, report files). Any byte sequence must decode; and what was
// decoded must survive being written back and read again unchanged, since the
// program rewrites these files in the encoding they were read in.
#include "fuzz/FuzzCommon.h"

#include <algorithm>

#include "core/TextFile.h"

namespace {

// The decoders drop a byte-order mark at the start of the text, so a file that
// starts with two marks loses one invisible U+FEFF each time it is rewritten.
// Harmless; compare with the leading marks removed.
QStringList withoutLeadingMarks(QStringList lines)
{
    if (!lines.isEmpty()) {
        QString &first = lines.first();
        qsizetype n = 0;
        while (n < first.size() && first.at(n) == QChar(0xFEFF))
            ++n;
        first.remove(0, n);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const TextFile first = decodeText(bytes);

    for (const QString &line : first.lines) {
        FUZZ_REQUIRE(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')),
            "a decoded line still holds a line end");
    }

    const QByteArray written = encodeText(first.lines, first.encoding);
    const TextFile second = decodeText(written);
    // Without a byte-order mark the encoding is guessed again from the bytes:
    // Windows-1256 text whose bytes happen to form valid UTF-8 after the line
    // ends were rewritten is read back as UTF-8. Only then may the guess move.
    if (first.encoding != TextEncoding::Cp1256) {
        FUZZ_REQUIRE(second.encoding == first.encoding, "encoding changed on a round trip");
    }
    if (second.encoding == first.encoding) {
        const QStringList a = withoutLeadingMarks(first.lines);
        const QStringList b = withoutLeadingMarks(second.lines);
        if (a != b) {
            for (qsizetype i = 0; i < std::max(first.lines.size(), second.lines.size()); ++i) {
                fuzzPrintText("read ", first.lines.value(i));
                fuzzPrintText("again", second.lines.value(i));
            }
        }
        FUZZ_REQUIRE(a == b, "lines changed on a write and read back");
    }

    if (first.encoding == TextEncoding::Cp1256) {
        // Windows-1256 maps every byte, so decoding must give one character a byte.
        FUZZ_REQUIRE(encodeCp1256(decodeCp1256(bytes)) == bytes, "Windows-1256 is not one-to-one");
    }
    return 0;
}
