// The verbs of qvx, one row each. A new verb: write its run function (Verbs.h),
// add its row here with every option its parser takes; --help, the usage
// lines, the option check, the manual page and the bash completion follow.
#include "cli/CommandTable.h"
#include "cli/Verbs.h"

namespace {

// Options several verbs share, spelled once.
const CliOption RootOption { "--root", "DIR",
    "The program folder (default: $QVX202_HOME, else the program's own folder when writable, "
    "else ~/.local/share/qvx202)." };
// Shared by devices, report, gaps, alarms and verify. The nullptr in the second place marks an
// option that takes no value; an option with a value has the name there that stands for it in the
// help, such as DIR or M. In report's usage line it is the alternative to --out.
const CliOption JsonOption { "--json", nullptr, "Print one JSON object instead of text." };
// Shared by view, plot and report, where the month may be left out when a report file is read. The
// export verb has an entry of its own without the default, because its usage line demands either
// --month or --year. A change to the wording here therefore doesn't reach export.
const CliOption MonthOption { "--month", "M",
    "The Solar Hijri month 1..12 (default: the month the window opens at)." };
// Used by send, settings and clock, which talk to one device named on the command line. Their
// usage lines show it without brackets, so it has to be given. The one value covers both kinds of
// link, serial and network, which is why send offers a separate time-out for each.
const CliOption AddressOption { "--address", "ADDR",
    "The device's address as the device list writes it: a serial port (/dev/ttyUSB0, COM3) or "
    "a network address, optionally HOST:PORT." };
// Goes together with AddressOption in send, settings and clock: the address says where to connect,
// the ID which device is meant there. It is not the same as --device, which in the log verbs only
// picks records out of a file.
const CliOption IdOption { "--id", "ID", "The device's one-character ID." };
// For settings-log and clock-log, where it narrows the output and may be left out. Two other verbs
// spell --device themselves because it means something else there: range takes a line number of
// the device list, counted from 1, and report takes the ID of a device in the site database.
const CliOption DeviceIdOption { "--device", "ID", "Only the device with this ID." };
// Shared by view and plot. Each value listed divides 24, so a day splits into whole points: the
// default 3 gives 24 / 3 = 8 points a day, 24 gives a single one. The list stands here only as
// help text; this entry carries no range that could be checked, so a change to the accepted values
// has to be made in the parser and here alike.
const CliOption AvgOption { "--avg", "H", "Hours per chart point: 1, 3, 6, 12 or 24 (default 3)." };
// A switch without a value, shared by view and plot so that the printed month and the drawn chart
// describe it in the same words.
const CliOption MinMaxOption { "--minmax", nullptr, "Mark each slot's minimum and maximum." };
// The statistics line is there by default, so the option is worded as a removal. Only view and
// plot take it; report always describes statistics as part of its contents.
const CliOption NoStatsOption { "--no-stats", nullptr, "Leave out the Mean/SD/CV line." };

// An exit entry pairs a status with the words that explain it. View, plot, report and export share
// this one. It covers both a failed read and a failed write, so a script can't tell the two apart
// by the status alone.
const CliExit ReportUnreadable { 1, "the report could not be read or the output not written" };
// Shared by settings and clock. The send and search verbs also use status 1 for silence but word
// it themselves, as "no reply" and "no answer", so an edit here leaves those two as they are.
const CliExit NoDeviceAnswer { 1, "the device did not answer usably" };

} // namespace

// Each row holds, in this order: the verb's name, its run function, its operands ("" for none),
// the usage text without the verb's name, a one-line summary, a longer description (empty for
// send), the options and the exit statuses. The fields are filled by position, so two neighbouring
// texts that change places still compile and only show up wrong in the help. In the usage text,
// brackets mark what may be left out and | separates alternatives; an option entry itself doesn't
// say whether it is required, so that is told by the usage text alone.
const std::vector<CliVerb> &CliVerbs()
{
    // An option has its meaning only within its row. For example, --year takes YY in gaps but no
    // value in export, --set takes SECTION.KEY=VALUE in settings but nothing in clock, and --from
    // is a day in download but a month in range. The statuses are plain numbers that must be kept
    // in step with the Exit constants of CliProgress.h: download's 3, 4 and 130 are
    // ExitDeviceFailed, ExitRefused and ExitCancelled. Statuses 0 and 2 (ExitUsage) are listed in
    // no row. Long texts are adjacent literals joined without a separator, so each piece needs its
    // own space at the break.
    static const std::vector<CliVerb> verbs = {
        { "init", verbInit, "", "--root DIR",
            "Start a program folder with a commented DeviceStatus.txt",
            "Writes DeviceStatus.txt into DIR (made when missing): each setting with its "
            "default and a note saying what it does, and a note describing the device lines "
            "to add. An existing DeviceStatus.txt is left as it is.",
            { { "--root", "DIR", "The folder to start." } },
            { { 1, "DeviceStatus.txt exists already or could not be written" } } },
        { "devices", verbDevices, "", "[--root DIR] [--json]",
            "Print the device table as the program loads it",
            "Loads DeviceStatus.txt and Last_refresh.txt of the program folder as the program's "
            "start-up does and prints each device with its channels and their next download "
            "point. A folder without a device list says so on stderr.",
            { RootOption, JsonOption },
            { { 1, "a file could not be read, or the folder has no DeviceStatus.txt" } } },
        { "download", verbDownload, "",
            "[--root DIR] [--parallel N] [--from YYYY/MM/DD] | [--root DIR] --refetch-gaps "
            "[--year YY]",
            "Download every due channel of every device",
            "For each device and each channel whose last download is older than this hour, asks "
            "for the days since then and merges them into the year's report files, then writes "
            "Last_refresh.txt. Progress and messages go to stderr. One download at a time per "
            "program folder.",
            { RootOption,
                { "--parallel", "N",
                    "Download the devices of up to N links (1..51) side by side (default 1)." },
                { "--from", "YYYY/MM/DD",
                    "Channels without a download point in Last_refresh.txt start at this Solar "
                    "Hijri day (default: today)." },
                { "--refetch-gaps", nullptr,
                    "Ask the devices again for the days that hold gaps in this year's reports; "
                    "neither DeviceStatus.txt nor Last_refresh.txt changes." },
                { "--year", "YY", "With --refetch-gaps: the two-digit Solar Hijri year." } },
            { { 1, "no device to download, or Last_refresh.txt could not be written" },
                { 3, "a device failed (the run went on with the next one)" },
                { 4,
                    "another download holds the folder or the device connection; nothing was "
                    "written" },
                { 130, "interrupted; what was merged stays, Last_refresh.txt is not written" } } },
        { "range", verbRange, "", "--root DIR --device ROW --year YY --from M --to M --out PREFIX",
            "Fetch whole months of one device into separate report files",
            "Fetches months FROM to TO of the year from the device on line ROW of the device list "
            "(counted from 1) into files named PREFIX plus the report's name, and prints their "
            "paths. Neither DeviceStatus.txt nor Last_refresh.txt changes.",
            { RootOption, { "--device", "ROW", "The device's line in the device list, from 1." },
                { "--year", "YY", "The two-digit Solar Hijri year." },
                { "--from", "M", "The first month." },
                { "--to", "M", "The last month (before --from: to the year's end)." },
                { "--out", "PREFIX", "What the report files' names start with." } },
            { { 3, "the device failed" }, { 4, "another download holds the folder" },
                { 130, "interrupted" } } },
        { "view", verbView, "REPORT", "REPORT [--month M] [--avg H] [--minmax] [--no-stats]",
            "Print a month of a report as the main window shows it",
            "Prints the chart's foot lines, an empty line, then the month table as the window's "
            "text export writes it, in UTF-8.",
            { MonthOption, AvgOption, MinMaxOption, NoStatsOption }, { ReportUnreadable } },
        { "plot", verbPlotLauncher, "REPORT",
            "REPORT [--month M] [--avg H] [--minmax] [--no-stats] --out FILE [--size WxH]",
            "Draw a month's chart into a PNG, SVG or PDF file",
            "Draws the chart the main window shows (title, legend, limit lines, markers, foot) "
            "without a screen; the format follows the file name's extension.",
            { MonthOption, AvgOption, MinMaxOption, NoStatsOption,
                { "--out", "FILE", "The picture to write: .png, .svg or .pdf." },
                { "--size", "WxH", "Its size in pixels, each 100..10000 (default 1200x800)." } },
            { ReportUnreadable } },
        { "report", verbReportLauncher, "REPORT",
            "REPORT [--month M] [--root DIR] (--out FILE | --json) | --db URL --station S --device "
            "ID --channel N --month M [--year YY] (--out FILE | --json)",
            "Make a month's compliance report (PDF or JSON)",
            "Completeness, time outside the limits, mean kinetic temperature, statistics and a "
            "daily table of one month of one channel, as an A4 PDF or as JSON, from a report "
            "file or from the site database.",
            { MonthOption, RootOption, { "--out", "FILE", "The PDF file to write (.pdf)." },
                JsonOption, { "--db", "URL", "The site database to read the channel from." },
                { "--station", "S", "With --db: the station's name." },
                { "--device", "ID", "With --db: the device's ID." },
                { "--channel", "N", "With --db: the channel, 1..4." },
                { "--year", "YY",
                    "With --db: the two-digit Solar Hijri year (default: this year)." } },
            { ReportUnreadable } },
        { "export", verbExport, "REPORT", "REPORT (--month M | --year) (--csv | --xlsx) --out FILE",
            "Export the hour-by-day table as a spreadsheet",
            "Writes the hour-by-day table of a month (or of every month of the year) with each "
            "day's minimum, maximum and mean and its Solar Hijri and ISO dates; missing hours are "
            "empty cells. CSV is UTF-8 with a byte-order mark; XLSX has a right-to-left sheet per "
            "month with the device, channel, limits and month above the table, and a sheet of "
            "compliance figures.",
            { { "--month", "M", "The Solar Hijri month 1..12." },
                { "--year", nullptr, "Every month of the report's year." },
                { "--csv", nullptr, "Write CSV." }, { "--xlsx", nullptr, "Write XLSX." },
                { "--out", "FILE", "The file to write (replaced whole)." } },
            { ReportUnreadable } },
        { "gaps", verbGaps, "", "[--root DIR] [--year YY] [--json]",
            "List the gaps of every report of a year, month by month",
            "Prints each report file of the year and, for each month, its expected and present "
            "hours and its gaps.",
            { RootOption,
                { "--year", "YY", "The two-digit Solar Hijri year (default: this year)." },
                JsonOption },
            {} },
        { "shamsi", verbShamsi, "DATE", "YYYY-MM-DD",
            "Print the Solar Hijri date of a Gregorian date",
            "Prints year, month and day, the year in two digits as the files store it.", {}, {} },
        { "frame", verbFrame, "COMMAND ID", "COMMAND ID", "Print the frame sent for a command",
            "Wraps COMMAND for the device ID with its checksum, as the program sends it.", {}, {} },
        { "send", verbSend, "COMMAND",
            "--address ADDR --id ID [--trycnt N] [--timeout2 MS] [--timeout3 MS] COMMAND",
            "Send one command to a device and print the cleaned reply", "",
            { AddressOption, IdOption, { "--trycnt", "N", "Sends before giving up (default 3)." },
                { "--timeout2", "MS", "Serial reply time-out in milliseconds." },
                { "--timeout3", "MS", "Network reply time-out in milliseconds." } },
            { { 1, "no reply" } } },
        { "search", verbSearch, "", "[--broadcast ADDR] [--port P] [--wait MS]",
            "Search the network for devices and print one answer per line",
            "Broadcasts the search frame (to 255.255.255.255 unless --broadcast or "
            "QVX202_BROADCAST names another address) and prints the answers.",
            { { "--broadcast", "ADDR", "The broadcast address." },
                { "--port", "P", "The UDP port (default 54321)." },
                { "--wait", "MS", "How long to listen for answers." } },
            { { 1, "no answer" } } },
        { "settings", verbSettings, "",
            "--address ADDR --id ID [--set SECTION.KEY=VALUE ...] [--root DIR] [--dry-run]",
            "Print or change a device's settings",
            "Without --set prints the device's settings document. Each --set edits one control "
            "of the communication window; the value checks run first, then the command is "
            "printed and sent.",
            { AddressOption, IdOption,
                { "--set", "SECTION.KEY=VALUE", "Edit one setting; may be repeated." },
                { "--root", "DIR", "Also move the limits in this year's report headers." },
                { "--dry-run", nullptr, "Print the command without sending it." } },
            { NoDeviceAnswer } },
        { "clock", verbClock, "", "--address ADDR --id ID [--set]",
            "Compare a device's clock with the PC's",
            "Prints the device's time, the PC's time and \"agree\" or \"differ\".",
            { AddressOption, IdOption,
                { "--set", nullptr, "Set the device's clock to the PC's first." } },
            { NoDeviceAnswer } },
        { "settings-log", verbSettingsLog, "",
            "--root DIR [--device ID] [--from YYYY/MM/DD] [--to YYYY/MM/DD]",
            "Print who changed which settings when",
            "Reads SettingsLog.txt of the program folder a line at a time, however long it has "
            "grown.",
            { RootOption, DeviceIdOption,
                { "--from", "YYYY/MM/DD", "Only records from this Solar Hijri day on." },
                { "--to", "YYYY/MM/DD", "Only records up to this Solar Hijri day." } },
            { { 1, "SettingsLog.txt could not be read" } } },
        { "monitor", verbMonitor, "", "[--root DIR] [--passes N] [--on-alarm PROGRAM] [--service]",
            "Watch live values and alarms",
            "Runs the online monitor's cycle without a window, one line per sensor and poll, "
            "until Ctrl+C or SIGTERM.",
            { RootOption, { "--passes", "N", "Stop after N passes." },
                { "--on-alarm", "PROGRAM",
                    "Run PROGRAM with device ID, sensor number, name and value at each alarm." },
                { "--service", nullptr, "Run as the systemd user service (journal priorities)." } },
            { { 1, "the program folder's files could not be read" },
                { 3, "with --passes: a device did not answer usably (each named on stderr)" } } },
        { "clock-log", verbClockLog, "",
            "[--root DIR] [--device ID] [--from YYYY/MM/DD] [--to YYYY/MM/DD]",
            "Summarise each device's clock drift",
            "Reads ClockLog.txt of the program folder a line at a time, however long it has grown.",
            { RootOption, DeviceIdOption,
                { "--from", "YYYY/MM/DD", "Only records from this Solar Hijri day on." },
                { "--to", "YYYY/MM/DD", "Only records up to this Solar Hijri day." } },
            { { 1, "ClockLog.txt could not be read" } } },
        { "alarms", verbAlarms, "", "--root DIR [--open] [--json]", "List the alarms",
            "Prints the alarms of the program folder, each with its state.",
            { RootOption, { "--open", nullptr, "Only the alarms not yet acknowledged." },
                JsonOption },
            { { 1, "the alarm list could not be read" } } },
        { "ack", verbAck, "ID", "--root DIR ID --reason TEXT", "Acknowledge an alarm",
            "Marks the alarm ID as acknowledged with the reason given.",
            { RootOption, { "--reason", "TEXT", "Why the alarm is acknowledged." } },
            { { 1, "no such alarm, or it could not be written" } } },
        { "watchdog", verbWatchdog, "", "--root DIR", "Check that the monitor is running",
            "Exits 1 when the monitor of the program folder has stopped.", { RootOption },
            { { 1, "the monitor is stopped" } } },
        { "db", verbDb, "init", "init --db URL", "Make the site database's tables",
            "Creates the tables of the site database named by URL.",
            { { "--db", "URL", "The site database." } }, { { 1, "the database refused" } } },
        { "push", verbPush, "", "--root DIR --db URL --station NAME [--timeout SECONDS]",
            "Copy the program folder's reports into the site database",
            "Sends the readings of the folder's reports, the new alarm events and the ledger's "
            "head to the site database under the station's name.",
            { RootOption, { "--db", "URL", "The site database." },
                { "--station", "NAME", "The station's name." },
                { "--timeout", "SECONDS",
                    "Give up on a statement the database has not answered within this time "
                    "(default 120)." } },
            { { 3, "the database could not be reached or refused" } } },
        { "verify", verbVerify, "", "[--root DIR] [--json] [--head SEQ:HASH]",
            "Check that the program folder's files are as the program wrote them",
            "Checks Ledger.txt (numbering, the chain of hashes, every signature under the "
            "station's key), then every file it names: ok, changed outside the program, or "
            "missing; lists files it does not name and checks signed PDFs.",
            { RootOption, JsonOption,
                { "--head", "SEQ:HASH",
                    "Also check that the ledger still holds this record (printed earlier, for "
                    "example on a filed report)." } },
            { { 1, "a finding: a file changed, missing or unrecorded, or a broken chain" } } },
        { "keys", verbKeys, "add-user NAME", "add-user NAME [--root DIR]",
            "Make a reviewer's signing key",
            "Makes an Ed25519 key pair for NAME under keys/users, the private key encrypted with "
            "a passphrase read from standard input.",
            { RootOption }, { { 1, "the key could not be made or written" } } },
        { "sign", verbSign, "FILE", "FILE.pdf --user NAME --meaning MEANING [--root DIR]",
            "Sign a saved report",
            "Signs the PDF's SHA-256 with the user's key (passphrase from standard input), "
            "writing FILE.pdf.sig and a ledger record.",
            { RootOption, { "--user", "NAME", "The signer, as made by qvx keys add-user." },
                { "--meaning", "MEANING", "What the signature means: reviewed, approved, ..." } },
            { { 1, "a wrong passphrase, or the signature could not be written" } } },
    };
    // The table is built on the first call and stays unchanged until the program ends, so callers
    // may keep references and pointers to its rows. Returning a copy instead would leave
    // FindCliVerb handing out pointers into a destroyed vector.
    return verbs;
}

// Looks a verb up by its exact name, going through the rows from the top. The caller gets a
// pointer into the static table: it must not delete it, and it has to test for nullptr before
// using it. As the names are unique, the order of the rows makes no difference to the result.
const CliVerb *FindCliVerb(const QString &name)
{
    // Taken by reference because the address of the row is returned. With a copy, the pointer
    // would refer to a loop variable that is gone once the function returns.
    for (const CliVerb &v : CliVerbs()) {
        // The whole name has to match, including upper and lower case: "settings" finds its own
        // row and not "settings-log", while "Settings" or the shortened "set" finds nothing.
        // QLatin1String compares without building a QString for each row; it suits these names
        // because they are plain ASCII, and a new verb's name should be too.
        if (name == QLatin1String(v.name)) return &v;
    }
    // Reached for an unknown word and also for an empty one, since no row has an empty name. Words
    // such as "--help" end here as well, because the table holds verbs only.
    return nullptr;
}
