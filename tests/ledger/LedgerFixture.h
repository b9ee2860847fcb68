// A program folder in a temporary directory whose writes go through the
// ledger recorder, as QVX_202's and qvx's do.
#pragma once

#include "core/TextFile.h"
#include "core/WriteRecord.h"
#include "ledger/LedgerRecorder.h"
#include "ledger/Verify.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes outside the program: no recorder, no QSaveFile.
inline void writeByHand(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QList<QByteArray> ledgerLines(const QString &root)
{
    QList<QByteArray> lines = fileBytes(root + LedgerName).split('\n');
    QList<QByteArray> out;
    for (QByteArray &l : lines) {
        if (l.endsWith('\r')) l.chop(1);
        if (!l.isEmpty()) out.append(l);
    }
    return out;
}

inline void writeLedgerLines(const QString &root, const QList<QByteArray> &lines)
{
    QByteArray bytes;
    for (const QByteArray &l : lines)
        bytes += l + "\r\n";
    writeByHand(root + LedgerName, bytes);
}

class LedgerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + u'/';
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("1405")));
        InstallLedgerRecorder();
    }
    void TearDown() override { setFileWriteRecorder(nullptr); }

    // A write as the program makes it: atomic, recorded as `action`.
    void programWrite(const QString &rel, const QByteArray &bytes,
        const QString &action = QStringLiteral("download"))
    {
        const WriteAction a(action);
        QString error;
        ASSERT_TRUE(writeFileAtomic(root + rel, bytes, &error)) << error.toStdString();
    }

    QTemporaryDir dir;
    QString root;
};
