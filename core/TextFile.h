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

// The largest files the program reads: DeviceStatus.txt and Last_refresh.txt
// hold a few kilobytes, a report a year of one channel (well under 100 KB).
// Anything bigger is not one of ours (or is a symlink to a device that never
// ends) and is refused rather than read into memory.
inline constexpr qint64 SettingsFileLimit = qint64(4) * 1024 * 1024; // "4 MB"
inline constexpr qint64 ReportFileLimit = qint64(64) * 1024 * 1024; // "64 MB"

// nullopt when the file can't be read; *error then says why. Only a regular
// file (or a symlink to one) is opened: a FIFO would block the open until a
// writer comes, and a device such as /dev/zero never ends. A file larger than
// maxBytes is refused with its size in *error.
[[nodiscard]] std::optional<TextFile> readTextFile(
    const QString &path, QString *error = nullptr, qint64 maxBytes = ReportFileLimit);
[[nodiscard]] bool writeTextFile(const QString &path, const QStringList &lines,
    TextEncoding encoding = TextEncoding::Utf8, QString *error = nullptr);
// Writes raw bytes atomically (same guarantee as writeTextFile). Refuses a
// path that names anything but a regular file (a FIFO, a device, a folder).
[[nodiscard]] bool writeFileAtomic(
    const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Appends `bytes` (whole lines) to the log at `path` in one unbuffered write
// call, then flushes: a kill leaves whole lines, and two processes appending
// at once never interleave. Logs grow by appends; other files are replaced.
// On failure *error holds the file's error text.
[[nodiscard]] bool appendToLog(
    const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Whether `entry` (a bare file name) is the temporary file QSaveFile made for
// a save of `fileName` (also bare): the name, a dot and six ASCII letters. A
// save killed before its commit leaves it behind.
[[nodiscard]] bool isSaveLeftover(const QString &entry, const QString &fileName);
// Removes the leftover temporary files of earlier saves of `path` (regular
// files only, see isSaveLeftover) and returns how many went. The caller makes
// sure no save of that file is under way (the download holds the folder lock).
int removeSaveLeftovers(const QString &path);

// The path of `name` inside `dir`, matched without regard to letter case; when
// no entry matches, dir joined with name as given (the path a new file gets).
[[nodiscard]] QString findFileNoCase(const QString &dir, const QString &name);
