# Read by ctest: the longest tests start first (tests/cli/LongTests.cmake).
set_tests_properties(
    FaultFixture.KilledDownloadsLeaveNoFileChangedOutsideTheProgramAndAWholeChain
    PROPERTIES COST 70)
set_tests_properties(
    Runs/BothModes.KilledDuringMergesEveryReportIsOldOrNew/OneAtATime
    PROPERTIES COST 32)
set_tests_properties(
    Runs/BothModes.KilledDuringMergesEveryReportIsOldOrNew/SideBySide
    PROPERTIES COST 14)
set_tests_properties(
    FaultFixture.KilledBetweenARequestAndItsAnswerTheNextRunReadsTheSerialDevice
    PROPERTIES COST 19)
