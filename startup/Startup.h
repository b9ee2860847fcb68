// The main window's creation steps that need no window. Running them again
// (after the device list is saved) leaves the same state as a fresh start.
// Opening the first device's port is the program's (startup/StartupPort.h).
#pragma once

#include "core/DeviceStatus.h"
#include "link/DeviceConnection.h"

#include <QString>

// The folder every program file lives in, with one trailing "/": the
// QVX202_HOME environment variable when set, else the executable's folder when
// it is writable (a copy the installer made), else $XDG_DATA_HOME/qvx202
// (~/.local/share/qvx202; an installed copy in /usr/bin), made when missing.
[[nodiscard]] QString ProgramRootDir();
// The rule itself, for the tests: `dataHome` is $XDG_DATA_HOME or its default.
[[nodiscard]] QString ProgramRootDirFor(
    const QString &qvxHome, const QString &ownDir, bool ownDirWritable, const QString &dataHome);

// `dir` with exactly one "/" at the end.
[[nodiscard]] QString WithTrailingSeparator(const QString &dir);

// The main window's FormCreate without the viewer's own steps: resets the flags
// and counters, sets ProgSet.RootDir = rootDir (one trailing "/"), loads both
// files (filling the tiles), sets the chart's averaging period to 3 hours and
// gives `connection` (the one the state's owner exchanges through) the loaded
// network settings.
// Refused (StartupTexts::DownloadUnderWay shown and returned, nothing changed)
// while a download run holds `connection`.
LoadReport InitProgramState(ProgramState &state, DeviceConnection &connection,
    const QString &rootDir, DeviceTiles *tiles = nullptr);
