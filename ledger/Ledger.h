// The integrity ledger: Ledger.txt in the program folder, only ever appended
// to, one signed JSON record per line for every write the program makes of a
// report file, DeviceStatus.txt, Last_refresh.txt or SettingsLog.txt. Each
// record names the file, its size and the SHA-256 of its new bytes, the
// SHA-256 of the previous record's line (a chain) and an Ed25519 signature
// by the station key (keys/station.key, mode 0600; keys/station.pub beside).
// Links Qt Core and OpenSSL only; nothing here shows a window.
#pragma once

#include "ledger/Ed25519Key.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

inline const QString LedgerName = QStringLiteral("Ledger.txt");
inline const QString KeysFolder = QStringLiteral("keys");
inline const QString StationKeyName = QStringLiteral("station.key");
inline const QString StationPubName = QStringLiteral("station.pub");
// What a record of a file found already there on the ledger's first use says.
inline const QString AdoptedAction = QStringLiteral("adopted");
inline const QString SignatureAction = QStringLiteral("signature");

struct LedgerRecord
{
    qint64 seq = 0; // 1, 2, ... without a gap
    QString time; // ISO 8601 UTC, "2026-12-15T16:30:00.123Z"
    QString shamsi; // local Solar Hijri, "1405/09/24 20:00:00"
    QString user;
    QString host;
    QString program; // "qvx 3.0.0"
    QString action; // download, month range, re-fetch, comment, ..., adopted
    QString path; // relative to the program folder, "/" between folders
    qint64 size = 0;
    QString sha256; // of the file's new bytes (hex, as sha256sum prints it)
    // Of the bytes the write replaced; empty for a new file or an adopted one.
    // A kill between the record and the rename leaves those bytes.
    QString was;
    // false: written before the file changed; true: the file holds the new
    // bytes (the second record of a write, an adopted file, a signature).
    bool done = false;
    QString prev; // SHA-256 of the previous record's line; 64 zeros for the first
    QByteArray sig; // Ed25519 over signedBytes

    QByteArray line; // the whole line as stored, without its line end
    QByteArray signedBytes; // the line without its "sig" member
};

[[nodiscard]] QString Sha256Hex(const QByteArray &bytes);
inline const QString FirstPrev = QString(64, u'0');

// A line of Ledger.txt back into its record; nullopt (with *why) when it is not one.
[[nodiscard]] std::optional<LedgerRecord> ParseLedgerLine(
    const QByteArray &line, QString *why = nullptr);
// The line a record becomes (its sig member included), without the line end.
[[nodiscard]] QByteArray LedgerLine(const LedgerRecord &record, const Ed25519Key &key);

// The station key of `rootDir`, made at first use: keys/station.key (0600)
// and keys/station.pub. Two processes starting at once agree on one key.
[[nodiscard]] std::optional<Ed25519Key> LoadOrCreateStationKey(
    const QString &rootDir, QString *error = nullptr);
// The public half only (for checking); nullopt when keys/station.pub is absent.
[[nodiscard]] std::optional<Ed25519Key> LoadStationPublicKey(const QString &rootDir);

// Whether `relPath` (relative to the program folder) is a file the ledger
// keeps: DeviceStatus.txt, Last_refresh.txt and SettingsLog.txt at the top,
// and the .rep report files of the year folders.
[[nodiscard]] bool IsLedgerFile(const QString &relPath);
// The files of `rootDir` the ledger keeps, relative paths, sorted.
[[nodiscard]] QStringList LedgerFilesIn(const QString &rootDir);

struct LedgerHead
{
    qint64 seq = 0;
    QString hash; // SHA-256 of the record's line
};
[[nodiscard]] QString HeadText(const LedgerHead &head); // "SEQ:HASH"
[[nodiscard]] std::optional<LedgerHead> ParseHead(const QString &text);
// The last record of rootDir's ledger; nullopt when it has none.
[[nodiscard]] std::optional<LedgerHead> ReadLedgerHead(const QString &rootDir);

// One program folder's ledger. Appends are serialised within the process by
// a mutex and between processes by a lock file in keys/.
class Ledger
{
public:
    explicit Ledger(const QString &rootDir);
    Ledger(const Ledger &) = delete;
    Ledger &operator=(const Ledger &) = delete;

    // Makes the station key and, when Ledger.txt does not exist yet, adds one
    // "adopted" record per file the folder already holds.
    [[nodiscard]] bool open(QString *error = nullptr);
    // Appends the record of a write of relPath whose new bytes have `size`
    // and `sha256`, replacing bytes whose hash is `was` (see LedgerRecord).
    [[nodiscard]] bool append(const QString &action, const QString &relPath, qint64 size,
        const QString &sha256, const QString &was, bool done, QString *error = nullptr);

    [[nodiscard]] QString rootDir() const { return m_root; }

private:
    [[nodiscard]] bool appendLocked(const QString &action, const QString &relPath, qint64 size,
        const QString &sha256, const QString &was, bool done, QString *error);
    [[nodiscard]] bool adoptLocked(QString *error);

    QString m_root; // with a trailing "/"
    QMutex m_mutex;
    std::optional<Ed25519Key> m_key;
};
