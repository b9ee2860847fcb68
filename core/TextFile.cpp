#include "core/TextFile.h"
#include "core/WriteRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

const char16_t Cp1256High[128] = {
    0x20AC,
    0x067E,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0679,
    0x2039,
    0x0152,
    0x0686,
    0x0698,
    0x0688,
    0x06AF,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x06A9,
    0x2122,
    0x0691,
    0x203A,
    0x0153,
    0x200C,
    0x200D,
    0x06BA,
    0x00A0,
    0x060C,
    0x00A2,
    0x00A3,
    0x00A4,
    0x00A5,
    0x00A6,
    0x00A7,
    0x00A8,
    0x00A9,
    0x06BE,
    0x00AB,
    0x00AC,
    0x00AD,
    0x00AE,
    0x00AF,
    0x00B0,
    0x00B1,
    0x00B2,
    0x00B3,
    0x00B4,
    0x00B5,
    0x00B6,
    0x00B7,
    0x00B8,
    0x00B9,
    0x061B,
    0x00BB,
    0x00BC,
    0x00BD,
    0x00BE,
    0x061F,
    0x06C1,
    0x0621,
    0x0622,
    0x0623,
    0x0624,
    0x0625,
    0x0626,
    0x0627,
    0x0628,
    0x0629,
    0x062A,
    0x062B,
    0x062C,
    0x062D,
    0x062E,
    0x062F,
    0x0630,
    0x0631,
    0x0632,
    0x0633,
    0x0634,
    0x0635,
    0x0636,
    0x00D7,
    0x0637,
    0x0638,
    0x0639,
    0x063A,
    0x0640,
    0x0641,
    0x0642,
    0x0643,
    0x00E0,
    0x0644,
    0x00E2,
    0x0645,
    0x0646,
    0x0647,
    0x0648,
    0x00E7,
    0x00E8,
    0x00E9,
    0x00EA,
    0x00EB,
    0x0649,
    0x064A,
    0x00EE,
    0x00EF,
    0x064B,
    0x064C,
    0x064D,
    0x064E,
    0x00F4,
    0x064F,
    0x0650,
    0x00F7,
    0x0651,
    0x00F9,
    0x0652,
    0x00FB,
    0x00FC,
    0x200E,
    0x200F,
    0x06D2,
};

QStringList splitLines(const QString &text)
{
    QStringList lines;
    QString current;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(current);
            current.clear();
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty()) lines.append(current);
    return lines;
}

bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int extra;
        unsigned min;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

QString decodeCp1256(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out.append(b < 0x80 ? QChar(char16_t(b)) : QChar(Cp1256High[b - 0x80]));
    }
    return out;
}

QByteArray encodeCp1256(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        // Persian keyboards type yeh as U+06CC, which the code page lacks;
        // Windows writes it as its Arabic yeh. (Keheh U+06A9 is in the page, 0x98.)
        char16_t wanted = u;
        if (wanted == 0x06CC) wanted = 0x064A;
        char mapped = '?';
        for (int i = 0; i < 128; ++i) {
            if (Cp1256High[i] == wanted) {
                mapped = char(0x80 + i);
                break;
            }
        }
        out.append(mapped);
    }
    return out;
}

TextFile decodeText(const QByteArray &bytes)
{
    TextFile file;
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        file.encoding = TextEncoding::Utf8Bom;
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        file.encoding = TextEncoding::Utf16LE;
        QStringDecoder d(QStringDecoder::Utf16LE);
        text = d.decode(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        file.encoding = TextEncoding::Utf16BE;
        QStringDecoder d(QStringDecoder::Utf16BE);
        text = d.decode(bytes.mid(2));
    } else if (isValidUtf8(bytes)) {
        file.encoding = TextEncoding::Utf8;
        text = QString::fromUtf8(bytes);
    } else {
        file.encoding = TextEncoding::Cp1256;
        text = decodeCp1256(bytes);
    }
    file.lines = splitLines(text);
    return file;
}

QByteArray encodeText(const QStringList &lines, TextEncoding encoding)
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += u"\r\n";
    }
    switch (encoding) {
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Utf16LE: {
        QStringEncoder e(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(e.encode(text));
    }
    case TextEncoding::Utf16BE: {
        QStringEncoder e(QStringEncoder::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(e.encode(text));
    }
    case TextEncoding::Cp1256:
        return encodeCp1256(text);
    }
    return text.toUtf8();
}

std::optional<TextFile> readTextFile(const QString &path, QString *error, qint64 maxBytes)
{
    const auto fail = [error](const QString &why) {
        if (error) *error = why;
        return std::nullopt;
    };
    // Asked before the open: opening a FIFO blocks until a writer appears.
    // isFile() follows symlinks and is true only for a regular file.
    const QFileInfo info(path);
    if (!info.exists()) return fail(QStringLiteral("No such file or directory"));
    if (!info.isFile()) return fail(QStringLiteral("not a regular file"));
    const auto tooBig = [&](qint64 size) {
        return fail(QStringLiteral("the file is %1 bytes, more than the %2 MB allowed")
                        .arg(size)
                        .arg(maxBytes / (1024 * 1024)));
    };
    if (info.size() > maxBytes) return tooBig(info.size());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail(f.errorString());
    // QIODevice::read(n) allocates n bytes before it reads, so the first read
    // asks for the size the file had; only a file that grew since reads on.
    // One that grew past the limit is cut off here, not read on.
    const qint64 first = std::min(info.size(), maxBytes) + 1;
    QByteArray bytes = f.read(first);
    if (bytes.size() == first && first <= maxBytes) bytes += f.read(maxBytes + 1 - first);
    if (bytes.size() > maxBytes) return tooBig(std::max(f.size(), qint64(bytes.size())));
    return decodeText(bytes);
}

bool writeFileAtomic(const QString &path, const QByteArray &bytes, QString *error)
{
    // QSaveFile follows a symlink and renames its new file over the target:
    // over a FIFO or a device node (a symlink to /dev/zero) that would replace
    // the node itself. Only a regular file, or no file yet, is written.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile()) {
        if (error) *error = QStringLiteral("not a regular file");
        return false;
    }
    QSaveFile f(path);
    // Unbuffered: a short write (disk full, file size limit) then shows in the
    // count write() returns. Buffered, it would surface only in the flush inside
    // commit(), which Qt 6.4 does not check, and a truncated file would replace
    // the old one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(bytes) != bytes.size()) {
        if (error) *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    // The ledger's record goes first, while the old file still stands (see
    // core/WriteRecord.h); a refused record leaves the old file.
    FileWriteRecorder *recorder = fileWriteRecorder();
    if (recorder && !recorder->recordWrite(path, bytes, false, error)) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    if (recorder) recorder->writeDone(path);
    return true;
}

bool appendToLog(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)
        || f.write(bytes) != bytes.size() || !f.flush()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

bool writeTextFile(
    const QString &path, const QStringList &lines, TextEncoding encoding, QString *error)
{
    return writeFileAtomic(path, encodeText(lines, encoding), error);
}

QString findFileNoCase(const QString &dir, const QString &name)
{
    const QDir d(dir);
    if (d.exists(name)) return d.filePath(name);
    const QStringList entries = d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return d.filePath(entry);
    }
    return d.filePath(name);
}

bool isSaveLeftover(const QString &entry, const QString &fileName)
{
    // QSaveFile writes to a QTemporaryFile named after the file: the name, a
    // dot, then six letters drawn from A-Z and a-z.
    constexpr qsizetype RandomPart = 6;
    if (entry.size() != fileName.size() + 1 + RandomPart || !entry.startsWith(fileName)
        || entry.at(fileName.size()) != u'.')
        return false;
    for (qsizetype i = fileName.size() + 1; i < entry.size(); ++i) {
        const char16_t c = entry.at(i).unicode();
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return false;
    }
    return true;
}

int removeSaveLeftovers(const QString &path)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    if (name.isEmpty()) return 0;
    // No name filter: a report's name may hold wildcard characters.
    const QFileInfoList entries
        = target.dir().entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    int removed = 0;
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || !isSaveLeftover(entry.fileName(), name))
            continue;
        if (QFile::remove(entry.filePath())) ++removed;
    }
    return removed;
}
