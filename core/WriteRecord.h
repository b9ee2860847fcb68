// The seam through which the program's own writes of its records reach the
// integrity ledger (ledger/). core knows nothing of the ledger: QVX_202 and
// qvx install a recorder at start-up; without one (tests, tools) nothing is
// recorded. A write is recorded in two steps around the step that changes the
// file:
//   1. recordWrite: the new bytes sit complete in the temporary file (or the
//      line is ready to append); the record names the new bytes' hash and the
//      hash of the bytes they replace;
//   2. the rename (or the append);
//   3. writeDone: a second record says the file now holds the new bytes.
// A kill before 1 leaves the old file and no record; between 1 and 3 the file
// is the old one or the new one, and the first record names both; after 3
// only the new bytes are accepted.
#pragma once

#include <QByteArray>
#include <QString>

class FileWriteRecorder
{
public:
    virtual ~FileWriteRecorder() = default;
    // `bytes` is the whole new file, or with `append` the bytes added at its
    // end. Returns false (with *error) to refuse the write: the caller then
    // leaves the file as it was. A path the recorder does not keep is accepted
    // without a record.
    [[nodiscard]] virtual bool recordWrite(
        const QString &path, const QByteArray &bytes, bool append, QString *error)
        = 0;
    // The rename (or append) of the write last recorded for `path` happened.
    virtual void writeDone(const QString &path) = 0;
};

// The recorder every write reports to; nullptr (the default) records nothing.
// Set once at start-up, before any write; the recorder must be thread-safe
// (side-by-side downloads write reports from worker threads).
void setFileWriteRecorder(FileWriteRecorder *recorder);
[[nodiscard]] FileWriteRecorder *fileWriteRecorder();

// What the writes made while one lives are recorded as ("download",
// "comment", ...). Process-wide, not per thread: a download run sets it on
// the UI thread and its workers write the reports. Nested ones restore the
// outer action when they end.
class WriteAction
{
public:
    explicit WriteAction(const QString &action);
    ~WriteAction();
    WriteAction(const WriteAction &) = delete;
    WriteAction &operator=(const WriteAction &) = delete;
    // "write" when no action is set.
    [[nodiscard]] static QString current();

private:
    QString m_outer;
};

// The login name of the user running the program, as the records name who
// wrote.
[[nodiscard]] QString LoginName();
