# Read by ctest: the longest tests start first, longest first (their costs
# are rough seconds under the sanitizer, with tests/faults/LongTests.cmake).
# A fresh build has no timings of its own for ctest to order by, and started
# late these would trail the whole run.
set_tests_properties(LogVerbs.SettingsLogOfAMillionLines PROPERTIES COST 37)
set_tests_properties(LogVerbs.ClockLogOfAMillionLines PROPERTIES COST 63)
foreach(verb IN ITEMS Settings Clock Monitor)
    set_tests_properties(
        Verbs/HostileReplies.EndWithAMessageAndANonZeroExitInLittleMemory/${verb}OverPty
        PROPERTIES COST 30)
endforeach()
