// The program's state: the design's records under their own names, held in one
// object that its owner (the windowed program, or one run of a qvx verb) makes
// and passes by reference to what needs it. A function that needs one record
// takes that record. Used on the UI thread only: a worker thread of a
// side-by-side download gets copies of what it needs, never the state.
#pragma once

#include "core/Unit_Dev.h"

#include <array>

struct ProgramState
{
    std::array<Device_Rec, MaxDevices> Devices;
    Device_Rec ActiveDevice;
    qint32 LastDevIndex = 0;
    qint32 YearChanged = 0;
    std::array<QString, MaxTokens> Par;
    Chart_rec ChartInfo;
    program_rec ProgSet;
};

// Lowest index 0..LastDevIndex whose device ID equals id exactly, or -1.
[[nodiscard]] int FindDeviceByID(const ProgramState &state, const QString &id);

// The flag the Cancel button, a window's close and Ctrl+C raise; a run's stop
// token reads it. Atomic: a side-by-side download's workers read it too.
inline std::atomic<qint32> StopReading { 0 };
