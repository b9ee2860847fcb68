// SettingsLog.txt in the program folder: one line per settings write sent to
// a device, from the window or from `qvx settings`, so that who changed a
// logger's limits and when can be shown later. Each record is one JSON object
// on one line, written with a single write call and flushed: a crash can lose
// only the record being written. Passwords and the Wi-Fi and configuration
// secrets are stored as "***".
#pragma once

#include "config/SettingsDocument.h"
#include "core/LogReader.h"
#include "core/WriteRecord.h" // LoginName

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

inline const QString SettingsLogName = QStringLiteral("SettingsLog.txt");
inline const QString MaskedSecret = QStringLiteral("***");

struct SettingsLogRecord
{
    QDateTime when; // PC time
    QString shamsi; // the same moment as a Solar Hijri date, "1403/05/12 14:05:09"
    QString user; // login name
    QString deviceId;
    QString deviceName;
    QString address;
    QList<SettingChange> changes;
    bool accepted = false; // the device answered "SetResp"
};

// Keys whose values never reach the log in the clear.
[[nodiscard]] bool IsSecretSetting(const QString &section, const QString &key);
// A device frame or reply as the send and receive logs show it: the value of
// every JSON key naming a password ("Password", "ChangePass", ...) replaced by
// "***". Everything else stays as it is.
[[nodiscard]] QString MaskSecretsInText(const QString &text);
// A record of now (Clock::now()) for the current user.
[[nodiscard]] SettingsLogRecord NewSettingsLogRecord();

// The line a record becomes (secrets masked), without the line end.
[[nodiscard]] QByteArray SettingsLogLine(const SettingsLogRecord &record);
// Appends one record to rootDir/SettingsLog.txt. false with *error when the
// file can't be opened or written.
[[nodiscard]] bool AppendSettingsLog(
    const QString &rootDir, const SettingsLogRecord &record, QString *error = nullptr);
// One line of the log; nullopt for a line that is not a record.
[[nodiscard]] std::optional<SettingsLogRecord> ParseSettingsLogLine(const QString &line);
// Reads the log a line at a time (core/LogReader.h) and hands each readable
// record to `each`, in file order: memory does not grow with the log. Lines
// that are not a record (a torn last line, an overlong line) are counted in
// *skipped. False, with *error, when the file can't be opened.
bool ForEachSettingsLogRecord(const QString &rootDir,
    const std::function<void(const SettingsLogRecord &)> &each, int *skipped = nullptr,
    QString *error = nullptr);
// Every readable record in file order, held together (for a short log).
[[nodiscard]] QList<SettingsLogRecord> ReadSettingsLog(
    const QString &rootDir, int *skipped = nullptr);
// The records as a text table, optionally only those of one device ID; a
// column is padded to its widest cell, up to 64 characters.
[[nodiscard]] QString SettingsLogTable(
    const QList<SettingsLogRecord> &records, const QString &deviceId = {});
// The same table straight from the log: two passes over the file (column
// widths, then rows), one record in memory at a time; only records of
// deviceId (empty: all) whose PC day falls in span. The table reaches `out`
// as UTF-8 in blocks of whole lines, each ending in "\n". False, with *error,
// when the log can't be opened.
[[nodiscard]] bool WriteSettingsLogTable(const QString &rootDir, const QString &deviceId,
    const ShamsiSpan &span, const std::function<void(QByteArrayView)> &out, int *skipped = nullptr,
    QString *error = nullptr);
