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

// Transitional: one state under the old names while the folders are moved over.
namespace transitional {
inline ProgramState TransitionalState;
inline std::array<Device_Rec, MaxDevices> &Devices = TransitionalState.Devices;
inline Device_Rec &ActiveDevice = TransitionalState.ActiveDevice;
inline qint32 &LastDevIndex = TransitionalState.LastDevIndex;
inline qint32 &YearChanged = TransitionalState.YearChanged;
inline std::array<QString, MaxTokens> &Par = TransitionalState.Par;
inline Chart_rec &ChartInfo = TransitionalState.ChartInfo;
inline program_rec &ProgSet = TransitionalState.ProgSet;
}
using namespace transitional;
inline std::atomic<qint32> StopReading { 0 };
[[nodiscard]] inline int FindDeviceByID(const QString &id)
{
    return FindDeviceByID(TransitionalState, id);
}
void ResetModuleState();
