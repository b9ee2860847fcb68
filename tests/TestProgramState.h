// A test's own program state, with its records under the names the program's
// code gives them, so a fixture that derives from it reads as the code does.
#pragma once

#include "core/ProgramState.h"

struct TestProgramState
{
    ProgramState state;
    std::array<Device_Rec, MaxDevices> &Devices = state.Devices;
    Device_Rec &ActiveDevice = state.ActiveDevice;
    qint32 &LastDevIndex = state.LastDevIndex;
    qint32 &YearChanged = state.YearChanged;
    std::array<QString, MaxTokens> &Par = state.Par;
    Chart_rec &ChartInfo = state.ChartInfo;
    program_rec &ProgSet = state.ProgSet;

    // Every record back to its program-start value.
    void ResetModuleState() { state = ProgramState {}; }
};
