// A program folder in a temporary directory with a pinned clock and scripted
// dialogs; the fixture owns the program state, reset before and after each test.
#pragma once

#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "core/Unit_Dev.h"
#include "tests/TestProgramState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef QVX_CORE_DATA
#error "QVX_CORE_DATA must name tests/core/data"
#endif

// Readable failure output for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}
QT_END_NAMESPACE

inline QString coreData(const QString &name)
{
    return QStringLiteral(QVX_CORE_DATA "/") + name;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CoreFixture : public ::testing::Test, public TestProgramState
{
protected:
    // 2024-09-22 14:35 is 1403/7/1 (two-digit year 3).
    void SetUp() override
    {
        ResetModuleState();
        Clock::setFixed(QDateTime(QDate(2024, 9, 22), QTime(14, 35, 12)));
        setDialogs(&box);
        ASSERT_TRUE(dir.isValid());
        ProgSet.RootDir = dir.path() + u'/';
    }
    void TearDown() override
    {
        setDialogs(nullptr);
        Clock::setFixed(std::nullopt);
        ResetModuleState();
    }

    // Copies a fixture into the program folder under the given name.
    void install(const QString &fixture, const QString &as = QStringLiteral("DeviceStatus.txt"))
    {
        QFile::remove(path(as));
        ASSERT_TRUE(QFile::copy(coreData(fixture), path(as))) << fixture.toStdString();
        QFile::setPermissions(path(as), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    void writeLines(const QString &name, const QStringList &lines)
    {
        ASSERT_TRUE(writeTextFile(path(name), lines));
    }
    QStringList readLines(const QString &name)
    {
        const auto f = readTextFile(path(name));
        return f ? f->lines : QStringList { QStringLiteral("<missing>") };
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    ScriptedDialogs box;
};
