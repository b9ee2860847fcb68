// Report files (.rep): the reader the viewer and the live chart use
// (LoadReportFile, ParseReportHeader, DecodeHourValue) and the merge of a
// download into an existing file (AppendSensorReport). The input is the report
// file; when it holds a line "--download--", what follows that line is a
// download (new header, new day lines) merged into what precedes it.
#include "fuzz/FuzzCommon.h"

#include "core/TextFile.h"
#include "report/ReportFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cmath>

namespace {

QTemporaryDir *g_dir = nullptr;

// A line as the file's encoding stores it. Windows-1256 lacks most characters
// (they become '?'); the Unicode encodings lack only lone surrogates, which
// the fuzz input's UTF-16 part can hold (an odd unit count, a cut pair) but no
// device reply can: the links decode device bytes as UTF-8, which turns every
// invalid sequence into U+FFFD.
QString storable(const QString &line, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom:
        return QString::fromUtf8(line.toUtf8());
    case TextEncoding::Utf16LE: {
        QStringEncoder e(QStringEncoder::Utf16LE);
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d.decode(QByteArray(e.encode(line)));
    }
    case TextEncoding::Utf16BE: {
        QStringEncoder e(QStringEncoder::Utf16BE);
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d.decode(QByteArray(e.encode(line)));
    }
    case TextEncoding::Cp1256:
        return decodeCp1256(encodeCp1256(line));
    }
    return line;
}

void checkTables(const LoadedReport &tables, const Chart_rec &info, const MonthComments &comments)
{
    const auto &HourValue = tables.HourValue;
    const auto &HourValid = tables.HourValid;
    bool any = false;
    for (int m = 0; m < 13; ++m) {
        for (int d = 0; d < 32; ++d) {
            for (int h = 0; h < 24; ++h) {
                const qint32 valid = HourValid[m][d][h];
                FUZZ_REQUIRE(valid == 0 || valid == 1, "HourValid is not 0 or 1");
                if (valid) {
                    FUZZ_REQUIRE(m >= 1 && d >= 1, "a reading in the unused row 0");
                    const double v = HourValue[m][d][h];
                    FUZZ_REQUIRE(
                        std::isfinite(v) && v >= -200 && v <= 160, "a valid reading out of range");
                    any = true;
                }
            }
        }
    }
    if (any)
        FUZZ_REQUIRE(info.StMon >= 1 && info.StMon <= info.EndMon && info.EndMon <= 12,
            "month range does not cover the readings");
    FUZZ_REQUIRE(comments[0].isEmpty(), "a comment for month 0");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    const QString shm = QStringLiteral("/dev/shm");
    g_dir = QDir(shm).exists() ? new QTemporaryDir(shm + QStringLiteral("/qvx-fuzz-XXXXXX"))
                               : new QTemporaryDir;
    if (!g_dir->isValid()) std::abort();
    std::atexit([] { delete g_dir; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray all = fuzzBytes(data, size);
    const QByteArray marker = QByteArrayLiteral("--download--\n");
    const qsizetype at = all.indexOf(marker);
    const QByteArray old = at < 0 ? all : all.left(at);

    const TextFile file = decodeText(old);
    Chart_rec info;
    MonthComments comments;
    static LoadedReport tables;
    const ReportLoadResult r = LoadReportFile(file.lines, info, comments, tables);
    FUZZ_REQUIRE(r.ok || !r.error.isEmpty(), "a stopped load without a reason");
    checkTables(tables, info, comments);
    for (const QString &line : file.lines) {
        Chart_rec header;
        (void)ParseReportHeader(line, header);
        for (const char16_t *type : { u"P", u"T", u"K", u"p", u"X", u"" }) {
            const double v
                = DecodeHourValue(QStringView(line).first(std::min<qsizetype>(2, line.size())),
                    QString::fromUtf16(type));
            FUZZ_REQUIRE(std::isfinite(v), "a decoded hour that is not a number");
        }
    }
    if (at < 0) return 0;

    // The merge: the old header stays, only a last day line goes, new day lines follow.
    const QStringList download = decodeText(all.mid(at + marker.size())).lines;
    if (download.isEmpty()) return 0;
    const QString path = g_dir->filePath(QStringLiteral("a1_T.rep"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(old);
    }
    Sensor_Rec sensor;
    sensor.parent = path;
    sensor.Last_ref.wYear = 3;
    QString error;
    const bool merged = AppendSensorReport(sensor, download, g_dir->path() + u'/', &error);
    const auto after = readTextFile(path);
    FUZZ_REQUIRE(after.has_value(), "the report cannot be read after a merge");
    if (!merged) {
        FUZZ_REQUIRE(file.lines.isEmpty(), "a merge into a readable file failed");
        FUZZ_REQUIRE(after->lines == file.lines, "a failed merge changed the file");
        return 0;
    }
    QStringList expected = file.lines;
    if (expected.size() > 1 && !expected.last().contains(u"Comment")) expected.removeLast();
    expected += download.mid(1);
    // The file's own encoding wins over the text of the download.
    for (QString &line : expected)
        line = storable(line, file.encoding);
    FUZZ_REQUIRE(after->encoding == file.encoding || file.encoding == TextEncoding::Cp1256,
        "the merge changed the file's encoding");
    if (after->encoding == file.encoding && after->lines != expected) {
        for (qsizetype i = 0; i < std::max(after->lines.size(), expected.size()); ++i) {
            fuzzPrintText("expected", expected.value(i));
            fuzzPrintText("written ", after->lines.value(i));
        }
        FUZZ_REQUIRE(false, "the merged file is not old lines plus new day lines");
    }
    return 0;
}
