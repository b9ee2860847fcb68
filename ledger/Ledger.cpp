/*
 * Keeps a signed, hash-chained list of files under a root folder, one JSON record per line.
 * LedgerLine signs a record, and ParseLedgerLine takes a line apart again without checking its
 * signature. A record's `prev` is the SHA-256 of the line before it, which ties the lines into a
 * chain. Ledger::open and Ledger::append take the object's mutex, then a lock file shared between
 * processes, get the station key, and adopt the files already there when no ledger exists. Only
 * then does appendLocked read the ledger's tail, number the new record and write it.
 */
#include "ledger/Ledger.h"
#include "ledger/LedgerFiles.h"

#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "core/WriteRecord.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

#include <nlohmann/json.hpp>

#include <sys/file.h>

using nlohmann::ordered_json;

#ifndef QVX_VERSION
// Fallback for a build that sets no version; it ends up in the `program` field of new records.
#define QVX_VERSION "0"
#endif

using namespace ledgerfiles;

namespace {

const QString LockName = QStringLiteral("ledger.lock");
// The longest line read back as the ledger's last one.
constexpr qint64 MaxLineBytes = 64 * 1024;

std::string s(const QString &text)
{
    return text.toStdString();
}

QString q(const ordered_json &j, const char *key)
{
    // A missing member and one that is not a string both read as empty; the caller decides which
    // fields may be empty.
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString();
}

// `ok` is only ever cleared, so one flag can collect the result of several reads.
qint64 n(const ordered_json &j, const char *key, bool &ok)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) {
        ok = false;
        return 0;
    }
    return it->get<qint64>();
}

// Lower-case digits only, as Sha256Hex writes them; ParseHead lowers typed text before it asks.
bool isHex64(const QString &text)
{
    if (text.size() != 64) return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    }
    return true;
}

// The last lines of the ledger, at most MaxLineBytes of them, oldest first;
// *endsWithLine tells whether the file ends with a line end, *fileSize how
// many bytes it holds (0 when there is none yet).
QList<QByteArray> lastLines(
    const QString &path, bool *endsWithLine = nullptr, qint64 *fileSize = nullptr)
{
    // A file that can't be opened reads as an empty ledger: no lines, nothing torn, zero bytes.
    if (endsWithLine) *endsWithLine = true;
    if (fileSize) *fileSize = 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const qint64 size = f.size();
    const qint64 from = std::max<qint64>(0, size - MaxLineBytes);
    f.seek(from);
    QByteArray tail = f.read(size - from);
    if (fileSize) *fileSize = from + tail.size();
    if (endsWithLine) *endsWithLine = tail.isEmpty() || tail.endsWith('\n');
    QList<QByteArray> lines = tail.split('\n');
    // In a ledger of 100000 bytes reading starts at 34464, most likely inside a line, so the first
    // piece is dropped.
    if (from > 0 && !lines.isEmpty()) lines.removeFirst(); // cut in the middle
    QList<QByteArray> out;
    for (QByteArray &l : lines) {
        if (l.endsWith('\r')) l.chop(1);
        // Blank lines are the padding appendLocked writes before a page boundary; they are not
        // records and take no part in the chain.
        if (!IsBlankLedgerLine(l)) out.append(l);
    }
    return out;
}

QByteArray lastLine(const QString &path)
{
    const QList<QByteArray> lines = lastLines(path);
    return lines.isEmpty() ? QByteArray() : lines.last();
}

} // namespace

QString Sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::optional<LedgerRecord> ParseLedgerLine(const QByteArray &line, QString *why)
{
    const auto fail = [why](const QString &text) {
        if (why) *why = text;
        return std::nullopt;
    };
    // The signature is the last member; what it signs is the line without it.
    const qsizetype at = line.lastIndexOf(SigMember);
    if (at < 0 || !line.endsWith("\"}")) return fail(QStringLiteral("no signature"));
    LedgerRecord r;
    r.line = line;
    // LedgerLine put the signature in place of the closing brace, so adding the brace back gives
    // the very bytes that were signed. The fields below are read from these bytes alone.
    r.signedBytes = line.left(at) + '}';
    // The 2 leaves out the closing quote and brace tested above.
    r.sig = QByteArray::fromBase64(
        line.mid(at + SigMember.size(), line.size() - at - SigMember.size() - 2));
    // The last argument turns exceptions off: bad JSON gives a discarded value, which is not an
    // object and fails the next test.
    const ordered_json j = ordered_json::parse(r.signedBytes.constData(),
        r.signedBytes.constData() + r.signedBytes.size(), nullptr, false);
    if (!j.is_object()) return fail(QStringLiteral("not a JSON record"));
    bool ok = true;
    r.seq = n(j, "seq", ok);
    r.size = n(j, "size", ok);
    r.time = q(j, "time");
    r.shamsi = q(j, "shamsi");
    r.user = q(j, "user");
    r.host = q(j, "host");
    r.program = q(j, "program");
    r.action = q(j, "action");
    r.path = q(j, "path");
    r.sha256 = q(j, "sha256");
    r.was = q(j, "was");
    r.prev = q(j, "prev");
    const auto done = j.find("done");
    ok = ok && done != j.end() && done->is_boolean();
    // `done` is read only when the test above found a boolean; get<bool>() on another type would
    // throw.
    r.done = ok && done->get<bool>();
    // An empty `was` is allowed. The other text fields, such as user and host, may be empty
    // without failing the line.
    if (!ok || r.path.isEmpty() || !isHex64(r.sha256) || !isHex64(r.prev)
        || (!r.was.isEmpty() && !isHex64(r.was)))
        return fail(QStringLiteral("a field is missing or malformed"));
    return r;
}

QByteArray LedgerLine(const LedgerRecord &r, const Ed25519Key &key)
{
    // ordered_json keeps the members in the order written here, so the signed text has a fixed
    // layout.
    const ordered_json j = { { "seq", r.seq }, { "time", s(r.time) }, { "shamsi", s(r.shamsi) },
        { "user", s(r.user) }, { "host", s(r.host) }, { "program", s(r.program) },
        { "action", s(r.action) }, { "path", s(r.path) }, { "size", r.size },
        { "sha256", s(r.sha256) }, { "was", s(r.was) }, { "done", r.done }, { "prev", s(r.prev) } };
    // dump() escapes line ends inside values: a record is always one line.
    const QByteArray body = QByteArray::fromStdString(j.dump());
    const QByteArray sig = key.sign(body);
    // Signing fails without a private half; the empty line tells the caller to write nothing.
    if (sig.isEmpty()) return {};
    return body.left(body.size() - 1) + SigMember + sig.toBase64() + "\"}";
}

namespace {

bool writeKeyFile(const QString &path, const QByteArray &bytes, bool secret, QString *error)
{
    // A private key is made 0600 from its first byte on: a temporary file
    // opened with that mode, then renamed over the name.
    const QString temp = path + QStringLiteral(".new");
    // NewOnly below refuses an existing file, so a temporary file left by an interrupted run has
    // to go first.
    QFile::remove(temp);
    QFile f(temp);
    const QFileDevice::Permissions mode = secret
        ? (QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
            | QFileDevice::ReadOther);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, mode) || f.write(bytes) != bytes.size()
        || !f.flush()) {
        if (error) *error = QStringLiteral("%1: %2").arg(temp, f.errorString());
        f.remove();
        return false;
    }
    f.close();
    // QFile::rename does not overwrite, so the old file is removed before the new one takes its
    // name.
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        if (error) *error = QStringLiteral("%1: cannot be renamed").arg(temp);
        QFile::remove(temp);
        return false;
    }
    return true;
}

} // namespace

std::optional<Ed25519Key> LoadOrCreateStationKey(const QString &rootDir, QString *error)
{
    const QString keys = withSlash(rootDir) + KeysFolder + u'/';
    const QString privPath = keys + StationKeyName, pubPath = keys + StationPubName;
    std::optional<Ed25519Key> key;
    // An existing key file that can't be read as a key is an error and is not replaced: records
    // signed with the old key would not verify against a new one. The keys folder must exist by
    // now; CrossProcessLock makes it.
    if (QFileInfo::exists(privPath)) {
        key = Ed25519Key::fromPrivatePem(readAll(privPath));
        if (!key) {
            if (error) *error = QStringLiteral("%1 is not an Ed25519 private key").arg(privPath);
            return std::nullopt;
        }
    } else {
        key = Ed25519Key::generate();
        if (!key || !writeKeyFile(privPath, key->privatePem(), true, error)) return std::nullopt;
    }
    const QByteArray pub = key->publicPem();
    // The public file is derived from the private key, so a missing or different one is simply
    // written again.
    if (readAll(pubPath) != pub && !writeKeyFile(pubPath, pub, false, error)) return std::nullopt;
    return key;
}

std::optional<Ed25519Key> LoadStationPublicKey(const QString &rootDir)
{
    return Ed25519Key::fromPublicPem(
        readAll(withSlash(rootDir) + KeysFolder + u'/' + StationPubName));
}

bool IsLedgerFile(const QString &relPath)
{
    const QStringList parts = relPath.split(u'/');
    if (parts.size() == 1) {
        for (const char16_t *name :
            { u"DeviceStatus.txt", u"Last_refresh.txt", u"SettingsLog.txt" }) {
            if (relPath.compare(QStringView(name), Qt::CaseInsensitive) == 0) return true;
        }
        return false;
    }
    // The second form is a folder of one to four digits holding a .rep file: "1403/a.rep" passes,
    // while "14035/a.rep" and "1403/.rep" do not.
    if (parts.size() != 2 || parts[0].isEmpty() || parts[0].size() > 4) return false;
    for (const QChar c : parts[0]) {
        // isDigit() also accepts digits of other scripts; the second test leaves only 0 to 9.
        if (!c.isDigit() || c.unicode() > u'9') return false;
    }
    return parts[1].size() > 4 && parts[1].endsWith(QStringLiteral(".rep"), Qt::CaseInsensitive);
}

QStringList LedgerFilesIn(const QString &rootDir)
{
    QStringList files;
    const QDir root(rootDir);
    const auto add = [&](const QDir &dir, const QString &prefix) {
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo &e : entries) {
            const QString rel = prefix + e.fileName();
            if (IsLedgerFile(rel)) files.append(rel);
        }
    };
    add(root, QString());
    const QStringList dirs = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &d : dirs) {
        // A made-up file name puts the folder name through the same rule as the files, so other
        // folders are not listed at all.
        if (IsLedgerFile(d + QStringLiteral("/x.rep"))) add(QDir(root.filePath(d)), d + u'/');
    }
    return files;
}

QString HeadText(const LedgerHead &head)
{
    return QStringLiteral("%1:%2").arg(head.seq).arg(head.hash);
}

std::optional<LedgerHead> ParseHead(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    // Turns down text with no colon and text with nothing before it.
    if (colon <= 0) return std::nullopt;
    bool ok = false;
    LedgerHead head { text.left(colon).toLongLong(&ok), text.mid(colon + 1).toLower() };
    // The hash is not trimmed, so even a line end after its 64 digits makes the text fail.
    if (!ok || head.seq <= 0 || !isHex64(head.hash)) return std::nullopt;
    return head;
}

std::optional<LedgerHead> ReadLedgerHead(const QString &rootDir)
{
    const QByteArray line = lastLine(withSlash(rootDir) + LedgerName);
    const auto r = ParseLedgerLine(line);
    if (!r) return std::nullopt;
    // Hashes the whole line with its signature but without its line end, just as appendLocked does
    // for `prev`; the head therefore equals the `prev` of the record that comes next.
    return LedgerHead { r->seq, Sha256Hex(line) };
}

Ledger::Ledger(const QString &rootDir)
    : m_root(withSlash(rootDir))
{
}

namespace {

// Holds keys/ledger.lock: appends from the window and from qvx on the same
// folder take turns. An advisory lock (flock) on the open file, which the
// system drops when its process ends, killed or not: a killed run never
// leaves the ledger locked.
class CrossProcessLock
{
public:
    explicit CrossProcessLock(const QString &root)
        : m_file(root + KeysFolder + u'/' + LockName)
    {
        // The mode is set only when the folder is made here; an existing folder keeps its own.
        if (!QFileInfo(root + KeysFolder).isDir()) {
            QDir().mkpath(root + KeysFolder);
            QFile::setPermissions(root + KeysFolder,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // LOCK_EX waits until another holder lets go, so `locked` is false only when the file
        // can't be opened or flock itself fails.
        m_locked = m_file.open(QIODevice::ReadWrite) && ::flock(m_file.handle(), LOCK_EX) == 0;
    }
    ~CrossProcessLock()
    {
        if (m_locked) ::flock(m_file.handle(), LOCK_UN);
    }
    CrossProcessLock(const CrossProcessLock &) = delete;
    CrossProcessLock &operator=(const CrossProcessLock &) = delete;
    [[nodiscard]] bool locked() const { return m_locked; }

private:
    QFile m_file;
    bool m_locked = false;
};

} // namespace

bool Ledger::open(QString *error)
{
    // The mutex orders the threads using this object, the file lock the other processes. append()
    // takes them in the same order.
    const QMutexLocker guard(&m_mutex);
    const CrossProcessLock lock(m_root);
    if (!lock.locked()) {
        if (error) *error = QStringLiteral("the ledger of %1 is locked").arg(m_root);
        return false;
    }
    if (!m_key) m_key = LoadOrCreateStationKey(m_root, error);
    if (!m_key) return false;
    // The ledger file's existence is the mark of an adopted folder, so adoption is tried only
    // while there is none.
    return QFileInfo::exists(m_root + LedgerName) || adoptLocked(error);
}

bool Ledger::adoptLocked(QString *error)
{
    const QStringList files = LedgerFilesIn(m_root);
    for (const QString &rel : files) {
        bool ok = false;
        const QByteArray bytes = readAll(m_root + rel, &ok);
        // A file that can't be read is passed over without a record, and adoption goes on with the
        // next one.
        if (!ok) continue;
        if (!appendLocked(AdoptedAction, rel, bytes.size(), Sha256Hex(bytes), {}, true, error))
            return false;
    }
    if (files.isEmpty()) {
        // An empty ledger marks the folder as adopted.
        QFile f(m_root + LedgerName);
        // Opening for append creates the file and would leave existing content alone.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            if (error) *error = f.errorString();
            return false;
        }
    }
    return true;
}

bool Ledger::append(const QString &action, const QString &relPath, qint64 size,
    const QString &sha256, const QString &was, bool done, QString *error)
{
    const QMutexLocker guard(&m_mutex);
    const CrossProcessLock lock(m_root);
    if (!lock.locked()) {
        if (error) *error = QStringLiteral("the ledger of %1 is locked").arg(m_root);
        return false;
    }
    if (!m_key) m_key = LoadOrCreateStationKey(m_root, error);
    if (!m_key) return false;
    // Makes append() work without an earlier open(): files already in the folder are recorded
    // before the new record.
    if (!QFileInfo::exists(m_root + LedgerName) && !adoptLocked(error)) return false;
    return appendLocked(action, relPath, size, sha256, was, done, error);
}

// Both locks must be held and m_key set. adoptLocked calls this rather than append(), which would
// wait forever on the mutex its own thread holds.
bool Ledger::appendLocked(const QString &action, const QString &relPath, qint64 size,
    const QString &sha256, const QString &was, bool done, QString *error)
{
    const QString path = m_root + LedgerName;
    bool endsWithLine = true;
    qint64 ledgerBytes = 0;
    // Read again for every record, as another process may have added lines since the last one.
    const QList<QByteArray> lines = lastLines(path, &endsWithLine, &ledgerBytes);
    LedgerRecord r;
    r.seq = 1;
    r.prev = lines.isEmpty() ? FirstPrev : Sha256Hex(lines.last());
    // A damaged last line (verify names it) is chained over rather than
    // stopping every later write: the number follows the last good record.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (const auto last = ParseLedgerLine(lines[i])) {
            // Damaged lines after the last good record are counted too: with number 7 followed by
            // two of them, the new record gets 7 + 1 + 2 = 10. When no line can be parsed the
            // number stays 1.
            r.seq = last->seq + 1 + (lines.size() - 1 - i);
            break;
        }
    }
    // One reading of the clock serves both dates, so they can't disagree.
    const QDateTime now = Clock::now();
    r.time = now.toUTC().toString(Qt::ISODateWithMs);
    r.shamsi = ShamsiDateTimeText(now.toLocalTime());
    r.user = LoginName();
    r.host = QSysInfo::machineHostName();
    r.program = QCoreApplication::applicationName() + u' ' + QStringLiteral(QVX_VERSION);
    r.action = action;
    r.path = relPath;
    r.size = size;
    r.sha256 = sha256;
    r.was = was;
    r.done = done;
    const QByteArray line = LedgerLine(r, *m_key);
    if (line.isEmpty()) {
        if (error) *error = QStringLiteral("the record could not be signed");
        return false;
    }
    // A torn last line (a kill inside a write) is ended first, not joined.
    QByteArray bytes = (endsWithLine ? QByteArray() : QByteArrayLiteral("\r\n"));
    // For SIGKILL the kernel may stop a write between two pages of the file,
    // but not inside one. So a record that would cross a page boundary starts
    // on the next page, after one blank line of spaces (readers skip blank
    // lines): a kill can then cut the write only after it, never inside the
    // record.
    const QByteArray record = line + "\r\n";
    constexpr qint64 Page = 4096;
    // Where the record would start, counted after the line end that closes a torn line.
    const qint64 at = ledgerBytes + bytes.size();
    const qint64 room = Page - at % Page;
    // At offset 4000 there are 96 bytes of room, so a record of 500 bytes is preceded by 94 spaces
    // and a line end and starts at 4096. A record longer than a page can't fit in one and is
    // written without padding.
    if (record.size() > room && record.size() <= Page) {
        // One byte has no space for "\r\n", so a bare line feed fills it; with two bytes the
        // padding is just the line end.
        if (room == 1)
            bytes += '\n';
        else
            bytes += QByteArray(room - 2, ' ') + "\r\n";
    }
    bytes += record;
    QString why;
    // The closing line end, the padding and the record are handed over together in one call.
    if (!appendToLog(path, bytes, &why)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}
