// DeviceStatus.txt and Last_refresh.txt as people edit them by hand: the whole
// start-up load from real files, and each line through ParseDeviceLine,
// ParseSettingsLine and ParseLastRefreshLine. The input is DeviceStatus.txt;
// when it holds a line "--Last_refresh.txt--", what follows that line is
// Last_refresh.txt.
#include "fuzz/FuzzCommon.h"

#include "core/DeviceStatus.h"
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir *g_dir = nullptr;

void writeOrRemove(const QString &name, const QByteArray *bytes)
{
    const QString path = g_dir->filePath(name);
    if (!bytes) {
        QFile::remove(path);
        return;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(*bytes);
}

void checkTable(const ProgramState &state)
{
    const qint32 LastDevIndex = state.LastDevIndex;
    FUZZ_REQUIRE(LastDevIndex >= -1 && LastDevIndex < MaxDevices, "LastDevIndex outside the table");
    FUZZ_REQUIRE(state.ProgSet.TotalDev == LastDevIndex, "TotalDev differs from LastDevIndex");
    for (int i = 0; i <= LastDevIndex; ++i) {
        const Device_Rec &d = state.Devices[std::size_t(i)];
        FUZZ_REQUIRE(
            d.ID.size() <= 1 && d.SenType.size() <= 1, "ID or type longer than one character");
        for (int k = 0; k < MaxSensors; ++k)
            FUZZ_REQUIRE(d.Sensor[k].SenNumber == k, "channel number is not its index");
    }
}

// The channels whose download point survives a save of Last_refresh.txt and a
// reload: the ID must find them again (one ID per device, not half of a
// surrogate pair) and the type must not be empty.
bool roundTrips(const ProgramState &state, int i)
{
    const auto &Devices = state.Devices;
    const Device_Rec &d = Devices[std::size_t(i)];
    if (d.ID.isEmpty() || d.SenType.isEmpty() || d.ID.at(0).isSurrogate()
        || d.SenType.at(0).isSurrogate())
        return false;
    for (int j = 0; j <= state.LastDevIndex; ++j) {
        if (j != i && Devices[std::size_t(j)].ID == d.ID) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    static ScriptedDialogs quiet; // messages are recorded, never shown
    setDialogs(&quiet);
    // A memory file system when there is one: the program's writes are atomic
    // (write, flush to disk, rename), and flushing to a real disk would
    // dominate the run.
    const QString shm = QStringLiteral("/dev/shm");
    g_dir = QDir(shm).exists() ? new QTemporaryDir(shm + QStringLiteral("/qvx-fuzz-XXXXXX"))
                               : new QTemporaryDir;
    if (!g_dir->isValid()) std::abort();
    std::atexit([] { delete g_dir; });
    Clock::setFixed(QDateTime(QDate(2024, 9, 22), QTime(10, 30)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray all = fuzzBytes(data, size);
    const QByteArray marker = QByteArrayLiteral("--Last_refresh.txt--\n");
    const qsizetype at = all.indexOf(marker);
    const QByteArray status = at < 0 ? all : all.left(at);
    const QByteArray refresh = at < 0 ? QByteArray() : all.mid(at + marker.size());

    // Each line on its own through the three line parsers. Each pass below
    // starts from a fresh program state.
    ProgramState state;
    auto &Devices = state.Devices;
    qint32 &LastDevIndex = state.LastDevIndex;
    program_rec &ProgSet = state.ProgSet;
    LastDevIndex = 0;
    int counter = 0;
    Device_Rec device;
    Sensor_Rec scratch;
    for (const QString &line : decodeText(all).lines) {
        if (ParseDeviceLine(line, counter, device)) Devices[0] = device;
        QString bad;
        (void)ParseSettingsLine(ProgSet, line, &bad);
        (void)ParseLastRefreshLine(state, line, scratch, &bad);
    }

    // The whole load from files.
    state = ProgramState {};
    ProgSet.RootDir = g_dir->path() + u'/';
    writeOrRemove(QStringLiteral("DeviceStatus.txt"), &status);
    writeOrRemove(QStringLiteral("Last_refresh.txt"), at < 0 ? nullptr : &refresh);
    (void)LoadDeviceStatus(state, nullptr);
    checkTable(state);

    // Written back and read again, the download points stay where they were.
    std::array<std::array<SYSTEMTIME, MaxSensors>, MaxDevices> before {};
    for (int i = 0; i <= LastDevIndex; ++i) {
        for (int k = 0; k < MaxSensors; ++k)
            before[i][k] = Devices[i].Sensor[k].Last_ref;
    }
    FUZZ_REQUIRE(SaveLastRefresh(state), "Last_refresh.txt could not be written");
    state = ProgramState {};
    ProgSet.RootDir = g_dir->path() + u'/';
    const LoadReport again = LoadDeviceStatus(state, nullptr);
    checkTable(state);
    for (int i = 0; i <= LastDevIndex; ++i) {
        if (!roundTrips(state, i)) continue;
        for (int k = 0; k < MaxSensors; ++k) {
            const Sensor_Rec &s = Devices[i].Sensor[k];
            if (s.Name.isEmpty()) continue;
            const SYSTEMTIME &b = before[i][k];
            const SYSTEMTIME &a = s.Last_ref;
            FUZZ_REQUIRE(a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay
                    && a.wHour == b.wHour && a.wMinute == b.wMinute,
                "a download point changed on a save and reload");
        }
    }
    return 0;
}
