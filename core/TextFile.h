// Every text file of the program is read and written through here.
// Reading: a byte-order mark decides (UTF-8, UTF-16 LE/BE); without one, UTF-8
// when the bytes are valid UTF-8, else Windows-1256 (files of the Windows-era
// program). CR LF, LF and bare CR all end a line. Writing: CR LF after every
// line, in the encoding the file was read in, replacing the whole file
// atomically (a crash leaves the old file or the new one, never a half).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

enum class TextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Cp1256 };

struct TextFile
{
    QStringList lines;
    TextEncoding encoding = TextEncoding::Utf8; // a new file is UTF-8 without a mark
};

[[nodiscard]] TextFile decodeText(const QByteArray &bytes);
[[nodiscard]] QByteArray encodeText(const QStringList &lines, TextEncoding encoding);

[[nodiscard]] QString decodeCp1256(const QByteArray &bytes);
[[nodiscard]] QByteArray encodeCp1256(const QString &text); // unmappable characters become '?'

// nullopt when the file can't be opened; *error then says why.
[[nodiscard]] std::optional<TextFile> readTextFile(const QString &path, QString *error = nullptr);
[[nodiscard]] bool writeTextFile(const QString &path, const QStringList &lines,
    TextEncoding encoding = TextEncoding::Utf8, QString *error = nullptr);
// Writes raw bytes atomically (same guarantee as writeTextFile).
[[nodiscard]] bool writeFileAtomic(
    const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The path of `name` inside `dir`, matched without regard to letter case; when
// no entry matches, dir joined with name as given (the path a new file gets).
[[nodiscard]] QString findFileNoCase(const QString &dir, const QString &name);
