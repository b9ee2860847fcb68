// Surroundings of a fault test: a program folder with DeviceStatus.txt and
// Last_refresh.txt, simulated loggers started as qvx-sim processes, `qvx
// download` run as a process with a bounded wait, and a check of every report
// file against what the simulated devices hold.
#pragma once

#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "report/ReportFile.h"
#include "tests/BuildTree.h"
#include "tools/SimDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

// One qvx-sim process. The device's data is a pure function of its ID, channel
// types and the hour, so `reference` (same settings, in this process) says
// what every logged hour must hold.
struct SimProcess
{
    QProcess process;
    QString tcp; // "127.x.y.z:port" when listening for TCP
    QString pty; // serial end of its pseudo-terminal
    SimConfig config;
    std::unique_ptr<SimDevice> reference;

    // Sends a control line ("frames", "set NAME VALUE") and returns the answer line.
    QString control(const QString &line)
    {
        process.write((line + u'\n').toUtf8());
        QElapsedTimer t;
        t.start();
        while (!process.canReadLine() && t.elapsed() < 5000)
            process.waitForReadyRead(100);
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    int frames() { return control(QStringLiteral("frames")).section(u' ', 1).toInt(); }

    // The "stats" lines: one per transport ("stats tcp ADDR requests=N
    // overlaps=M"), then "stats total ...".
    QStringList stats()
    {
        process.write("stats\n");
        QStringList lines;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000
            && (lines.isEmpty() || !lines.last().startsWith(QLatin1String("stats total")))) {
            if (!process.canReadLine()) {
                process.waitForReadyRead(100);
                continue;
            }
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("stats "))) lines.append(line);
        }
        return lines;
    }
};

struct DownloadRun
{
    int exitCode = -1;
    bool finished = false; // false: still running at the deadline (then killed)
    QString output; // stdout and stderr
    qint64 ms = 0;
};

constexpr int ExitDeviceFailed = 3; // qvx: some device could not be downloaded
constexpr int ExitFolderLocked = 4; // qvx: another download holds the folder

// qvx with `args` as a child process, killed when it is still running after
// deadlineMs.
inline DownloadRun runQvx(const QStringList &args, int deadlineMs)
{
    DownloadRun r;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(QvxProgram(), args);
    EXPECT_TRUE(p.waitForStarted(5000));
    r.finished = p.waitForFinished(deadlineMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.ms = t.elapsed();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

// Reads the merged output of a running process until it holds `text`.
inline bool waitForOutput(QProcess &p, QString &output, const QString &text, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!output.contains(text) && t.elapsed() < ms && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        output += QString::fromUtf8(p.readAll());
    }
    return output.contains(text);
}

inline QString tcpArg(const QString &address)
{
    return address + QStringLiteral(":54321");
}

inline QByteArray readAllBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under `folder` with its bytes, by path relative to `folder`: what
// a run wrote shows as a difference.
inline std::map<QString, QByteArray> folderContents(const QString &folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray bytes = "<not a file>";
        if (info.isFile()) {
            QFile f(path);
            bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
        files[QDir(folder).relativeFilePath(path)] = bytes;
    }
    return files;
}

class FaultFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + u'/';
        DateToShamsi(today, Clock::now().date());
    }

    void TearDown() override
    {
        for (auto &s : sims) {
            s->process.kill();
            s->process.waitForFinished(5000);
        }
    }

    // Starts qvx-sim with `args` (besides --id and --types) and waits for "ready".
    SimProcess &startSim(
        const QString &id, const QStringList &args, const QString &types = QStringLiteral("TH"))
    {
        auto s = std::make_unique<SimProcess>();
        s->config.id = id;
        s->config.types = types;
        s->reference = std::make_unique<SimDevice>(s->config);
        s->process.setProgram(SimProgram());
        s->process.setArguments(
            QStringList { QStringLiteral("--id"), id, QStringLiteral("--types"), types } + args);
        s->process.setProcessChannelMode(QProcess::SeparateChannels);
        s->process.start();
        QElapsedTimer t;
        t.start();
        bool ready = false;
        while (!ready && t.elapsed() < 10000) {
            if (!s->process.canReadLine() && !s->process.waitForReadyRead(200)) continue;
            while (s->process.canReadLine()) {
                const QString line = QString::fromUtf8(s->process.readLine()).trimmed();
                if (line.startsWith(QLatin1String("tcp ")))
                    s->tcp = line.mid(4);
                else if (line.startsWith(QLatin1String("pty ")))
                    s->pty = line.mid(4);
                else if (line == QLatin1String("ready"))
                    ready = true;
            }
        }
        EXPECT_TRUE(ready) << "qvx-sim did not start: "
                           << s->process.readAllStandardError().toStdString();
        sims.push_back(std::move(s));
        return *sims.back();
    }

    // Device `id` of a qvx-sim process that plays several IDs (`--id ab`, or
    // `--count`): a record with that ID's settings and reference data, for
    // device lines and report checks; the process stays `real`'s.
    SimProcess &alias(const SimProcess &real, const QString &id)
    {
        auto s = std::make_unique<SimProcess>();
        s->config = real.config;
        s->config.id = id;
        s->reference = std::make_unique<SimDevice>(s->config);
        aliases.push_back(std::move(s));
        return *aliases.back();
    }

    // A loopback address of its own for simulated device `n` of test `block`.
    // The device table cannot hold a port, so every device listens on 54321
    // and needs an address no other run on this machine uses at the same time
    // (another build folder's tests, say): the second byte comes from the
    // process ID.
    static QString deviceAddress(int block, int n)
    {
        return QStringLiteral("127.%1.%2.%3").arg(100 + ::getpid() % 150).arg(block).arg(n);
    }

    // A device line of DeviceStatus.txt. A TCP device is addressed without its
    // port (the device port is fixed), so each simulated device gets an
    // address of its own on port 54321.
    struct Device
    {
        QString name;
        QString address;
        QStringList channels; // up to four names
        SimProcess *sim = nullptr;
    };

    // Writes both files; every named channel's download starts `daysBack` days
    // before today (not before day 1 of this Solar Hijri year).
    void writeProgramFiles(const std::vector<Device> &list, int daysBack)
    {
        startDay = std::max(1, ShamsiDayOfYear(today.wMonth, today.wDay) - daysBack);
        int month = 0, day = 0;
        DayOfYearToShamsi(startDay, month, day);
        QStringList status { QStringLiteral("timeout = 500,300,1000"),
            QStringLiteral("trycnt = 3") };
        QStringList refresh { QStringLiteral(
            "Device,Type,BeginSen,EndSen,year,Month,Day,Hour,Minute") };
        for (const Device &d : list) {
            QStringList names = d.channels;
            while (names.size() < 4)
                names.append(QString());
            status.append(QStringLiteral("device  =%1,%2,%3,%4,%5,%6,%7,T,lan,")
                              .arg(d.name, d.address, names[0], names[1], names[2], names[3],
                                  d.sim->config.id));
            for (int k = 0; k < d.channels.size(); ++k) {
                refresh.append(QStringLiteral("%1,T,%2,0,%3,%4,%5,1,1,")
                                   .arg(d.sim->config.id)
                                   .arg(k)
                                   .arg(today.wYear)
                                   .arg(month)
                                   .arg(day));
            }
        }
        ASSERT_TRUE(writeTextFile(root + QStringLiteral("DeviceStatus.txt"), status));
        ASSERT_TRUE(writeTextFile(root + QStringLiteral("Last_refresh.txt"), refresh));
        devices = list;
    }

    QString reportPath(const Device &d, int channel) const
    {
        return ReportYearFolder(root, today.wYear) + u'/'
            + ReportFileName(d.sim->config.id, channel, d.channels.at(channel));
    }

    // An earlier download's report: the device's header and `lines` day lines of
    // the months before this one (hours the device no longer holds, "??").
    QByteArray writeOldReport(const Device &d, int channel, int lines)
    {
        QDir().mkpath(ReportYearFolder(root, today.wYear));
        QStringList text { QStringLiteral("SenPara(0,1,QVX202,%1,%2,T,-20,60,0,60,%3,1)")
                               .arg(d.sim->config.id)
                               .arg(channel + 1)
                               .arg(today.wYear) };
        const QString missing = QStringLiteral("??").repeated(24);
        for (int i = 0; i < lines; ++i)
            text.append(QStringLiteral("%1,%2,%3,%4,0")
                            .arg(1 + i % 6)
                            .arg(1 + i % 31)
                            .arg(missing)
                            .arg(today.wYear));
        const QByteArray bytes = encodeText(text, TextEncoding::Utf8);
        EXPECT_TRUE(writeFileAtomic(reportPath(d, channel), bytes));
        return bytes;
    }

    // `qvx download --root` (and extraArgs) as a child process; `modifier` runs in the child
    // before exec (limits, signal dispositions).
    DownloadRun runDownload(int deadlineMs, std::function<void()> modifier = {},
        std::function<void(QProcess &)> whileRunning = {})
    {
        DownloadRun r;
        QProcess p;
        p.setProgram(QvxProgram());
        p.setArguments(
            QStringList { QStringLiteral("download"), QStringLiteral("--root"), root } + extraArgs);
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (modifier) p.setChildProcessModifier(modifier);
        QElapsedTimer t;
        t.start();
        p.start();
        EXPECT_TRUE(p.waitForStarted(5000));
        if (whileRunning) whileRunning(p);
        r.finished = p.waitForFinished(std::max<qint64>(1, deadlineMs - t.elapsed()));
        if (!r.finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        r.ms = t.elapsed();
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.output = QString::fromUtf8(p.readAll());
        return r;
    }

    // Every line of a report is whole: the file ends with CR LF, the header is a
    // device header, every day line has its five fields and 48 hour characters,
    // and every logged hour holds exactly what the device logged for it.
    ::testing::AssertionResult reportIsWhole(const Device &d, int channel) const
    {
        QFile f(reportPath(d, channel));
        if (!f.open(QIODevice::ReadOnly))
            return ::testing::AssertionFailure() << "cannot read " << f.fileName().toStdString();
        const QByteArray bytes = f.readAll();
        if (!bytes.endsWith("\r\n"))
            return ::testing::AssertionFailure() << "report does not end with a whole line";
        const QStringList lines = decodeText(bytes).lines;
        if (lines.isEmpty() || !lines.first().startsWith(QLatin1String("SenPara(")))
            return ::testing::AssertionFailure() << "no header";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList f5 = lines[i].split(u',');
            if (f5.size() != 5 || f5[2].size() != 48)
                return ::testing::AssertionFailure()
                    << "line " << i + 1 << " is not a day line: " << lines[i].toStdString();
            if (f5[2] == QStringLiteral("??").repeated(24))
                continue; // nothing logged: nothing to compare
            const QString expected
                = referenceCodes(d, channel, f5[3].toInt(), f5[0].toInt(), f5[1].toInt());
            for (int h = 0; h < 24; ++h) {
                const QStringView got = QStringView(f5[2]).mid(2 * h, 2);
                const QStringView want = QStringView(expected).mid(2 * h, 2);
                if (got != u"??" && want != u"??" && got != want)
                    return ::testing::AssertionFailure()
                        << "line " << i + 1 << " hour " << h << " holds "
                        << got.toString().toStdString() << ", the device logged "
                        << want.toString().toStdString();
            }
        }
        return ::testing::AssertionSuccess();
    }

    // The device's codes of one day, computed once per test.
    QString referenceCodes(const Device &d, int channel, int year, int month, int day) const
    {
        const QString key = QStringLiteral("%1/%2/%3/%4/%5")
                                .arg(d.sim->config.id)
                                .arg(channel)
                                .arg(year)
                                .arg(month)
                                .arg(day);
        auto it = codeCache.find(key);
        if (it == codeCache.end())
            it = codeCache.emplace(key, d.sim->reference->dayCodes(year, channel, month, day))
                     .first;
        return it->second;
    }

    // The day lines a finished download must have brought: one per day from the
    // start day to today.
    int dayLinesSince(const QStringList &lines) const
    {
        int n = 0;
        const int todayDoy = ShamsiDayOfYear(today.wMonth, today.wDay);
        for (const QString &line : lines) {
            const QStringList f5 = line.split(u',');
            if (f5.size() != 5 || f5[2].size() != 48) continue;
            const int doy = ShamsiDayOfYear(f5[0].toInt(), f5[1].toInt());
            n += doy >= startDay && doy <= todayDoy ? 1 : 0;
        }
        return n;
    }
    int daysDue() const { return ShamsiDayOfYear(today.wMonth, today.wDay) - startDay + 1; }

    QByteArray fileBytes(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The Last_refresh.txt line of one channel: year, month, day of its start.
    QString lastRefreshOf(const QString &id, int channel) const
    {
        const auto file = readTextFile(root + QStringLiteral("Last_refresh.txt"));
        if (!file) return QString();
        for (const QString &line : file->lines) {
            const QStringList f = line.split(u',');
            if (f.size() > 6 && f[0] == id && f[2] == QString::number(channel))
                return QStringLiteral("%1/%2/%3").arg(f[4], f[5], f[6]);
        }
        return QString();
    }
    QString startDate() const
    {
        int month = 0, day = 0;
        DayOfYearToShamsi(startDay, month, day);
        return QStringLiteral("%1/%2/%3").arg(today.wYear).arg(month).arg(day);
    }
    QString todayDate() const
    {
        return QStringLiteral("%1/%2/%3").arg(today.wYear).arg(today.wMonth).arg(today.wDay);
    }

    QTemporaryDir dir;
    QString root;
    SYSTEMTIME today;
    int startDay = 1;
    std::vector<std::unique_ptr<SimProcess>> sims;
    std::vector<std::unique_ptr<SimProcess>> aliases;
    QStringList extraArgs; // given to every runDownload ("--parallel", "8")
    std::vector<Device> devices;
    mutable std::map<QString, QString> codeCache;
};
