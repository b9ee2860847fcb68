# Read by ctest: the longest tests start first (tests/cli/LongTests.cmake).
# A hundred kills, each followed by a verify: about 70 s alone under the
# sanitizer and twice that beside three other tests on two cores. Each run in
# it has a limit of its own, so the test's limit is only the last guard.
set_tests_properties(
    FaultFixture.KilledDownloadsLeaveNoFileChangedOutsideTheProgramAndAWholeChain
    PROPERTIES COST 70 TIMEOUT 600)
set_tests_properties(
    Runs/BothModes.KilledDuringMergesEveryReportIsOldOrNew/OneAtATime
    PROPERTIES COST 32)
set_tests_properties(
    Runs/BothModes.KilledDuringMergesEveryReportIsOldOrNew/SideBySide
    PROPERTIES COST 14)
set_tests_properties(
    FaultFixture.KilledBetweenARequestAndItsAnswerTheNextRunReadsTheSerialDevice
    PROPERTIES COST 19)
