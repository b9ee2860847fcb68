// qvx devices [--root DIR] [--json]: loads DIR's DeviceStatus.txt and
// Last_refresh.txt exactly as the program's start-up does and prints the
// device table.
#include "cli/Verbs.h"
#include "core/CoreTexts.h"
#include "core/TextFile.h"
#include "startup/Startup.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

using Json = nlohmann::ordered_json;

// toStdString gives UTF-8, which the JSON library needs: dump() with its default settings throws
// on a string that isn't valid UTF-8.
std::string str(const QString &s)
{
    return s.toStdString();
}

// The year goes out as stored, in two digits, so 1403 reads as 3 and a reader of the JSON has to
// add the century.
Json timeJson(const SYSTEMTIME &t)
{
    return Json { { "wYear", t.wYear }, { "wMonth", t.wMonth }, { "wDay", t.wDay },
        { "wHour", t.wHour }, { "wMinute", t.wMinute } };
}

// Ordered JSON keeps its keys in the order they are added, so the order written here is the order
// printed. LastDevIndex is the last index in use, not a count: 2 means three devices and -1 gives
// an empty list.
Json stateJson(const ProgramState &state)
{
    const auto &Devices = state.Devices;
    const qint32 LastDevIndex = state.LastDevIndex;
    const program_rec &ProgSet = state.ProgSet;
    Json devices = Json::array();
    for (int i = 0; i <= LastDevIndex && i < MaxDevices; ++i) {
        const Device_Rec &d = Devices[i];
        Json sensors = Json::array();
        // Channels without a name are kept here, unlike in printTable, so a sensor's place in the
        // array is still its channel slot. SenNumber is also raw, one less than the number the
        // table shows.
        for (const Sensor_Rec &s : d.Sensor) {
            sensors.push_back(Json { { "Name", str(s.Name) }, { "SenNumber", s.SenNumber },
                { "ChartIndex", s.ChartIndex }, { "LastRef", s.LastRef },
                { "Last_ref", timeJson(s.Last_ref) } });
        }
        devices.push_back(Json { { "Name", str(d.Name) }, { "IP", str(d.IP) }, { "ID", str(d.ID) },
            { "SenType", str(d.SenType) }, { "Connection", str(d.Connection) },
            { "Sensor", sensors } });
    }
    Json comment = Json::array();
    for (const QString &line : ProgSet.Comment)
        comment.push_back(str(line));
    const program_rec &p = ProgSet;
    Json prog { { "refresh", p.refresh }, { "Online", p.Online },
        { "picFileName", str(p.picFileName) }, { "textfilename", str(p.textfilename) },
        { "ver", str(p.ver) }, { "Comment", comment }, { "TimeOut1", p.TimeOut1 },
        { "TimeOut2", p.TimeOut2 }, { "TimeOut3", p.TimeOut3 }, { "tryCnt", p.tryCnt },
        { "TIMECHEAK", p.TIMECHEAK }, { "Header", str(p.Header) }, { "ShowYear", p.ShowYear } };
    return Json { { "LastDevIndex", LastDevIndex }, { "Devices", devices }, { "ProgSet", prog } };
}

// Pads to two digits without cutting: 7 gives 07, 103 stays 103.
QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

void printTable(const ProgramState &state)
{
    const auto &Devices = state.Devices;
    const qint32 LastDevIndex = state.LastDevIndex;
    std::printf("LastDevIndex %d\n", LastDevIndex);
    for (int i = 0; i <= LastDevIndex && i < MaxDevices; ++i) {
        const Device_Rec &d = Devices[i];
        // The toUtf8() temporaries live until the end of the whole printf statement, which keeps
        // the constData() pointers valid during the call. Pointers saved in variables beforehand
        // would dangle.
        std::printf("%d  %s  ID=%s  Type=%s  %s  %s\n", i, d.Name.toUtf8().constData(),
            d.ID.toUtf8().constData(), d.SenType.toUtf8().constData(), d.IP.toUtf8().constData(),
            d.Connection.toUtf8().constData());
        for (const Sensor_Rec &s : d.Sensor) {
            if (s.Name.isEmpty()) continue;
            const SYSTEMTIME &t = s.Last_ref;
            // The two-digit Solar Hijri year, as the files store it.
            std::printf("   %d %s  chart %d  from %s/%s/%s %s:%s\n", s.SenNumber + 1,
                s.Name.toUtf8().constData(), s.ChartIndex, two(t.wYear).toUtf8().constData(),
                two(t.wMonth).toUtf8().constData(), two(t.wDay).toUtf8().constData(),
                two(t.wHour).toUtf8().constData(), two(t.wMinute).toUtf8().constData());
        }
    }
}

} // namespace

// Returns an empty string when there is a device to work with, otherwise a line for the user that
// names the verb. verbDownload stops on either message, verbDevices just on the missing file. The
// file is looked for first, because without it LastDevIndex can still be 0 and the test for an
// empty list would not catch that.
QString NoDeviceMessage(const ProgramState &state, const char *verb)
{
    const QString dir = state.ProgSet.RootDir;
    if (!QFileInfo::exists(findFileNoCase(dir, CoreTexts::DeviceStatusName))) {
        return QStringLiteral("qvx %1: %2 has no DeviceStatus.txt, so no device; "
                              "'qvx init --root %2' writes one to start from")
            .arg(QLatin1String(verb), dir);
    }
    if (state.LastDevIndex < 0) {
        return QStringLiteral("qvx %1: the DeviceStatus.txt in %2 lists no device")
            .arg(QLatin1String(verb), dir);
    }
    return {};
}

int verbDevices(const QStringList &args)
{
    QString root = ProgramRootDir();
    bool json = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--root" && i + 1 < args.size()) {
            root = args[++i];
        } else if (args[i] == u"--json") {
            json = true;
        } else {
            std::fprintf(stderr, "usage: qvx devices [--root DIR] [--json]\n");
            return 2;
        }
    }
    ProgramState state; // this run's own
    DeviceConnection connection; // unused: nothing here talks to a device
    const LoadReport load = InitProgramState(state, connection, root);
    // Load errors go to stderr, so stdout holds nothing but the table or the JSON.
    for (const QString &e : load.errors)
        std::fprintf(stderr, "%s\n", e.toUtf8().constData());
    if (!load.ok()) return 1;
    // Without a device list the start-up's state holds one empty made-up slot: not a device.
    const QString none = NoDeviceMessage(state, "devices");
    if (!none.isEmpty()) {
        std::fprintf(stderr, "%s\n", none.toUtf8().constData());
        // A message with an index of 0 or more means the file is missing. When the file is there
        // but lists no device, the index is below 0: the message is followed by the empty table or
        // an empty Devices array, and the status is 0.
        if (state.LastDevIndex >= 0)
            return 1; // no DeviceStatus.txt at all: most likely the wrong folder
    }
    if (json)
        std::printf("%s\n", stateJson(state).dump(2).c_str());
    else
        printTable(state);
    return 0;
}
