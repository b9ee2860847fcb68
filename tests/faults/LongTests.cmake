# Read by ctest: the longest tests start first (tests/cli/LongTests.cmake).
set_tests_properties(
    FaultFixture.KilledDownloadsLeaveNoFileChangedOutsideTheProgramAndAWholeChain
    PROPERTIES COST 120)
set_tests_properties(
    FaultFixture.KilledBetweenARequestAndItsAnswerTheNextRunReadsTheSerialDevice
    PROPERTIES COST 23)
set_tests_properties(
    Runs/BothModes.KilledDuringMergesEveryReportIsOldOrNew/OneAtATime
    PROPERTIES COST 100)
set_tests_properties(
    Runs/BothModes.KilledDuringMergesEveryReportIsOldOrNew/SideBySide
    PROPERTIES COST 60)
