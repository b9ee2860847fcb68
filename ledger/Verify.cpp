/*
 * Checks a program folder against its ledger and renders the result as text or JSON. walkChain
 * reads the records in order, reports breaks in numbering, hash links and signatures, and hands
 * well-signed records to note(), which folds them into one FileHistory per path. checkFile
 * compares such a history with the bytes on disk, while a path last recorded as a signature goes
 * to CheckSignedPdf. VerifyOneFile takes a shorter way for one path: it leaves out the chain
 * checks and shares note() and checkFile() with the full walk.
 */
#include "ledger/Verify.h"
#include "ledger/LedgerFiles.h"

#include "ledger/LedgerRecorder.h"
#include "ledger/Signature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <thread>
#include <vector>

using nlohmann::ordered_json;

using namespace ledgerfiles;

namespace {

// The two records differ after a completed write: if record 7 announces it and 8 confirms it,
// `last` stays at 7, which holds the replaced hash, and `lastLine` names 8.
struct FileHistory
{
    LedgerRecord last; // the path's last record with a good signature that is not a "done"
    bool done = false; // a "done" record for the same bytes followed it
    LedgerHead lastLine; // the path's very last record
};

struct Chain
{
    // Filled from well-signed records only, so a path whose records all fail that check ends up as
    // unrecorded.
    std::map<QString, FileHistory> files;
};

// Has to be called in ledger order, because a later record overrides an earlier one. Record 7 (not
// done, hash B) becomes `last`; record 8 (done, hash B) then merely sets `done`. A done record
// with another hash, or one after a confirmed write, replaces `last`.
void note(Chain &chain, const LedgerRecord &r)
{
    FileHistory &h = chain.files[r.path];
    h.lastLine = LedgerHead { r.seq, Sha256Hex(r.line) };
    // The second record of a write confirms its first; on its own (adopted,
    // a signature) it stands for itself.
    if (r.done && !h.last.path.isEmpty() && !h.done && h.last.sha256 == r.sha256) {
        h.done = true;
        return;
    }
    h.last = r;
    h.done = r.done;
}

struct Line
{
    // Counts blank lines as well, so a reported number matches the line in the file.
    qint64 number = 0;
    QByteArray text;
    std::optional<LedgerRecord> record;
    QString why;
    bool signedWell = false;
};

// Ed25519 checks dominate the walk (about 100 us each): a batch of lines is
// parsed and checked on every core, then walked in order.
void checkBatch(std::vector<Line> &batch, const std::optional<Ed25519Key> &key)
{
    // Each worker takes every step-th line from its own start, for instance 3, 11, 19 with eight
    // workers. No two touch the same Line, so no lock is needed.
    const auto work = [&](std::size_t from, std::size_t step) {
        for (std::size_t i = from; i < batch.size(); i += step) {
            Line &l = batch[i];
            l.record = ParseLedgerLine(l.text, &l.why);
            l.signedWell = l.record && key && key->verify(l.record->signedBytes, l.record->sig);
        }
    };
    // hardware_concurrency() may return 0 when the number is unknown; the clamp turns that into 1.
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers && batch.size() > 64; ++w)
        threads.emplace_back(work, w, workers);
    // The calling thread takes share 0. For 64 lines or fewer no thread was started, so the step
    // is 1 and it does the whole batch; otherwise the step equals `workers`.
    work(0, threads.size() + 1);
    for (std::thread &t : threads)
        t.join();
}

// Walks Ledger.txt in batches of lines: memory does not grow with the ledger.
Chain walkChain(const QString &root, const std::optional<LedgerHead> &expectHead, VerifyResult &out)
{
    Chain chain;
    QFile f(root + LedgerName);
    out.ledgerFound = f.open(QIODevice::ReadOnly);
    if (!out.ledgerFound) return chain;
    // Without the public key no signature can be confirmed: each record is then reported and none
    // reaches the histories.
    const std::optional<Ed25519Key> key = LoadStationPublicKey(root);
    out.keyFound = key.has_value();
    QString prevHash = FirstPrev;
    qint64 expected = 1;
    qint64 lineNo = 0;
    bool headSeen = false;
    constexpr std::size_t BatchLines = 2048;
    std::vector<Line> batch;
    while (!f.atEnd()) {
        batch.clear();
        while (batch.size() < BatchLines && !f.atEnd()) {
            QByteArray text = f.readLine();
            ++lineNo;
            while (text.endsWith('\n') || text.endsWith('\r'))
                text.chop(1);
            // A blank line takes no sequence number and leaves prevHash alone, so padding between
            // two records does not break the link.
            if (!IsBlankLedgerLine(text))
                batch.push_back(Line { lineNo, std::move(text), {}, {}, false });
        }
        checkBatch(batch, key);
        for (const Line &l : batch) {
            const QString hash = Sha256Hex(l.text);
            const auto problem = [&](const QString &what) {
                out.chainProblems.append(QStringLiteral("line %1: %2").arg(l.number).arg(what));
            };
            // A line that does not parse still takes one place in the numbering, and its hash
            // still counts as the previous one. Otherwise the record after it would be reported as
            // misnumbered too.
            if (!l.record) {
                problem(QStringLiteral("not a record (%1)").arg(l.why));
                prevHash = hash;
                ++expected;
                continue;
            }
            const LedgerRecord &r = *l.record;
            ++out.records;
            if (r.seq != expected)
                problem(QStringLiteral("record %1 where %2 was expected").arg(r.seq).arg(expected));
            if (r.prev != prevHash)
                problem(QStringLiteral("record %1 does not name the line before it").arg(r.seq));
            // A badly signed record stays out of the histories, yet below it still moves the chain
            // on, so later records are measured against what really stands before them.
            if (!l.signedWell)
                problem(
                    QStringLiteral("record %1: the signature is not the station key's").arg(r.seq));
            else
                note(chain, r);
            // Both parts must match, since a rewritten ledger can reach the same number with a
            // different line.
            if (expectHead && r.seq == expectHead->seq && hash == expectHead->hash) headSeen = true;
            out.head = LedgerHead { r.seq, hash };
            prevHash = hash;
            // Continues from the number found, so a gap is reported once: after 1, 2, 4 the next
            // expected is 5, not 4.
            expected = r.seq + 1;
        }
    }
    // Stays unset when no head was asked for, which findings() and the two renderers tell apart
    // from false.
    if (expectHead) out.headFound = headSeen;
    return chain;
}

FileCheck checkFile(const QString &root, const FileHistory &history)
{
    const LedgerRecord &last = history.last;
    FileCheck c { last.path, FileState::Ok, last.seq, last.time, last.shamsi, history.lastLine };
    QFile f(root + last.path);
    if (!QFileInfo(f).isFile() || !f.open(QIODevice::ReadOnly)) {
        // A new file whose rename a kill prevented never came to be.
        c.state = !history.done && last.was.isEmpty() ? FileState::Unfinished : FileState::Missing;
        return c;
    }
    const QString hash = Sha256Hex(f.readAll());
    // Take a write from bytes A to B. While it is unconfirmed, B on disk is Ok and A is
    // Unfinished; once it is confirmed, A counts as Changed, so an old copy put back shows up.
    // Other bytes are Changed in both cases.
    if (hash == last.sha256)
        c.state = FileState::Ok;
    else if (!history.done && !last.was.isEmpty() && hash == last.was)
        c.state = FileState::Unfinished;
    else
        c.state = FileState::Changed;
    return c;
}

} // namespace

int VerifyResult::changedCount() const
{
    int n = 0;
    for (const FileCheck &c : files)
        n += c.state == FileState::Changed;
    return n;
}

// A missing key counts once here, on top of the signature problem that each record already left in
// chainProblems. Unfinished files add nothing, because an interrupted write is an expected state.
int VerifyResult::findings() const
{
    int n = ledgerFound ? 0 : 1;
    n += int(chainProblems.size());
    if (ledgerFound && !keyFound) ++n;
    if (headFound && !*headFound) ++n;
    for (const FileCheck &c : files)
        n += c.state != FileState::Ok && c.state != FileState::Unfinished;
    for (const SignatureCheck &s : signatures)
        n += !s.ok;
    return n;
}

VerifyResult VerifyFolder(const QString &rootDir, const std::optional<LedgerHead> &expectHead)
{
    const QString root = withSlash(rootDir);
    VerifyResult out;
    const Chain chain = walkChain(root, expectHead, out);
    std::set<QString> named;
    for (const auto &[path, history] : chain.files) {
        named.insert(path);
        // A signed PDF is judged through its .sig file, not by checkFile. LedgerPathOf keeps a PDF
        // outside the folder absolute, so the root goes only before a relative path.
        if (history.last.action == SignatureAction) {
            const QString pdf = QFileInfo(path).isAbsolute() ? path : root + path;
            out.signatures.append(CheckSignedPdf(root, pdf));
            continue;
        }
        out.files.append(checkFile(root, history));
    }
    // Without a ledger every kept file would be listed as unrecorded, burying the one real
    // finding.
    if (out.ledgerFound) {
        for (const QString &rel : LedgerFilesIn(root)) {
            if (!named.count(rel))
                out.files.append(FileCheck { rel, FileState::Unrecorded, 0, {}, {}, {} });
        }
    }
    // The recorded files come out of the map in path order, but the unrecorded ones were added
    // after them.
    std::sort(out.files.begin(), out.files.end(),
        [](const FileCheck &a, const FileCheck &b) { return a.path < b.path; });
    return out;
}

FileCheck VerifyOneFile(const QString &rootDir, const QString &relPath)
{
    const QString root = withSlash(rootDir);
    FileCheck c { relPath, FileState::Ok, 0, {}, {}, {} };
    QFile f(root + LedgerName);
    // With no readable ledger the answer is Ok with seq 0, so a caller has to look for the ledger
    // first, as IntegrityOfFile does.
    if (!f.open(QIODevice::ReadOnly)) return c;
    const std::optional<Ed25519Key> key = LoadStationPublicKey(root);
    // The file's last record with a good signature; the chain is the whole
    // folder's check.
    Chain chain;
    // A cheap text filter that spares most lines the parsing and the signature check. For
    // DeviceStatus.txt it is "path":"DeviceStatus.txt", with the comma, so it relies on compact
    // JSON in which another member follows the path.
    const QByteArray needle = QByteArrayLiteral("\"path\":")
        + QByteArray::fromStdString(ordered_json(relPath.toStdString()).dump()) + ',';
    while (!f.atEnd()) {
        QByteArray line = f.readLine();
        if (!line.contains(needle)) continue;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        auto r = ParseLedgerLine(line);
        if (r && r->path == relPath && key && key->verify(r->signedBytes, r->sig)) note(chain, *r);
    }
    if (chain.files.empty()) {
        c.state = FileState::Unrecorded;
        return c;
    }
    // The path comparison above lets one path in, so the first entry is the only one.
    return checkFile(root, chain.files.begin()->second);
}

FileIntegrity IntegrityOfFile(const QString &path)
{
    FileIntegrity out;
    QFile f(path);
    // Hashed before the ledger is looked for, so a file the ledger does not keep still gets its
    // SHA-256.
    if (f.open(QIODevice::ReadOnly)) out.sha256 = Sha256Hex(f.readAll());
    QString root, rel;
    if (!LedgerPlaceOf(path, root, rel) || !QFileInfo::exists(withSlash(root) + LedgerName))
        return out;
    out.check = VerifyOneFile(root, rel);
    out.lastRecord = out.check.lastLine;
    if (const auto key = LoadStationPublicKey(root)) out.keyFingerprint = key->fingerprint();
    return out;
}

QString FileStateText(const FileCheck &c)
{
    switch (c.state) {
    case FileState::Ok:
        return QStringLiteral("ok");
    case FileState::Unfinished:
        return QStringLiteral("ok (record %1 was written, the program stopped before the file)")
            .arg(c.seq);
    case FileState::Changed:
        return QStringLiteral("changed outside the program since %1 (record %2, %3)")
            .arg(c.shamsi)
            .arg(c.seq)
            .arg(c.time);
    case FileState::Missing:
        return QStringLiteral("missing (last recorded %1, record %2)").arg(c.shamsi).arg(c.seq);
    case FileState::Unrecorded:
        return QStringLiteral("unrecorded");
    }
    return {};
}

QString VerifyText(const VerifyResult &r)
{
    QStringList out;
    if (!r.ledgerFound) {
        out.append(QStringLiteral("no %1 in this folder").arg(LedgerName));
        return out.join(u'\n') + u'\n';
    }
    out.append(QStringLiteral("ledger: %1 records, head %2")
                   .arg(r.records)
                   .arg(r.head ? HeadText(*r.head) : QStringLiteral("none")));
    if (!r.keyFound)
        out.append(QStringLiteral("no station public key (%1/%2)").arg(KeysFolder, StationPubName));
    if (r.chainProblems.isEmpty())
        out.append(QStringLiteral("chain: whole"));
    else
        out.append(QStringLiteral("chain: %1 problems").arg(r.chainProblems.size()));
    for (const QString &p : r.chainProblems)
        out.append(QStringLiteral("  ") + p);
    if (r.headFound)
        out.append(*r.headFound ? QStringLiteral("head: found in the chain")
                                : QStringLiteral("head: NOT in the chain (the ledger was cut short "
                                                 "or replaced)"));
    // Indexed by the numeric value of FileState, so a new state needs a larger array. Unfinished
    // files are added to the ok total below, in line with findings().
    int counts[5] = {};
    for (const FileCheck &c : r.files)
        ++counts[int(c.state)];
    out.append(QStringLiteral("files: %1 ok, %2 changed outside the program, %3 missing, %4 "
                              "unrecorded")
                   .arg(counts[int(FileState::Ok)] + counts[int(FileState::Unfinished)])
                   .arg(counts[int(FileState::Changed)])
                   .arg(counts[int(FileState::Missing)])
                   .arg(counts[int(FileState::Unrecorded)]));
    for (const FileCheck &c : r.files) {
        if (c.state != FileState::Ok)
            out.append(QStringLiteral("  %1: %2").arg(c.path, FileStateText(c)));
    }
    if (!r.signatures.isEmpty())
        out.append(QStringLiteral("signed PDFs: %1").arg(r.signatures.size()));
    for (const SignatureCheck &s : r.signatures) {
        out.append(QStringLiteral("  %1: %2, %3 by %4 at %5")
                       .arg(s.pdf,
                           s.ok ? QStringLiteral("signature good")
                                : QStringLiteral("signature BAD (%1)").arg(s.why),
                           s.meaning, s.user, s.time));
    }
    out.append(r.findings() == 0 ? QStringLiteral("result: all good")
                                 : QStringLiteral("result: %1 findings").arg(r.findings()));
    return out.join(u'\n') + u'\n';
}

QByteArray VerifyJson(const VerifyResult &r)
{
    const auto s = [](const QString &t) { return t.toStdString(); };
    // Also indexed by FileState: the order must follow the enum's declaration.
    static const char *const names[]
        = { "ok", "unfinished", "changed outside the program", "missing", "unrecorded" };
    ordered_json files = ordered_json::array();
    for (const FileCheck &c : r.files) {
        ordered_json f = { { "path", s(c.path) }, { "state", names[int(c.state)] } };
        // An unrecorded file has seq 0 and no record to quote, so these members are left out.
        if (c.seq > 0) {
            f["record"] = c.seq;
            f["time"] = s(c.time);
            f["shamsi"] = s(c.shamsi);
        }
        files.push_back(f);
    }
    ordered_json problems = ordered_json::array();
    for (const QString &p : r.chainProblems)
        problems.push_back(s(p));
    ordered_json sigs = ordered_json::array();
    for (const SignatureCheck &c : r.signatures) {
        sigs.push_back({ { "pdf", s(c.pdf) }, { "user", s(c.user) }, { "meaning", s(c.meaning) },
            { "time", s(c.time) }, { "ok", c.ok }, { "why", s(c.why) } });
    }
    // chain_whole also asks for the station key, as links alone do not show who wrote the records.
    ordered_json j = { { "ledger", r.ledgerFound }, { "records", r.records },
        { "head", r.head ? s(HeadText(*r.head)) : std::string() },
        { "chain_whole", r.chainProblems.isEmpty() && r.keyFound },
        { "chain_problems", problems } };
    if (r.headFound) j["head_found"] = *r.headFound;
    j["files"] = files;
    j["signatures"] = sigs;
    j["findings"] = r.findings();
    return QByteArray::fromStdString(j.dump(2)) + '\n';
}
