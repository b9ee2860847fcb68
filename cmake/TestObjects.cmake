# The sanitizer build links the test code the normal build compiled.
#
# The tests' own files (fixtures, assertions, the fuzz corpus drivers) hold no
# program code: what the sanitizer run checks is in the libraries and programs,
# which it instruments. Compiling the tests a second time, instrumented, took
# most of the sanitizer build's time and found nothing more. So the normal
# build lists each test target's object files in test-objects/TARGET.txt, and
# a sanitizer build configured with -DQVX_TEST_OBJECTS_FROM=<that build>
# links those objects with its own instrumented libraries. The tests find the
# programs they run in their own build tree at run time (tests/BuildTree.h),
# so the same objects serve both builds. The normal build must be built first
# (./run test does).

set(QVX_TEST_OBJECTS_FROM "" CACHE PATH
    "A normal build whose compiled test objects this sanitizer build links")

# qvx_test_objects(DIR): every test program and library defined in DIR and
# below it, listed (normal build) or linked from the listed objects (sanitizer
# build with QVX_TEST_OBJECTS_FROM).
function(qvx_test_objects dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        set(list test-objects/${target}.txt)
        if(NOT QVX_SANITIZE)
            file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/${list}
                CONTENT "$<JOIN:$<TARGET_OBJECTS:${target}>,\n>\n")
        elseif(QVX_TEST_OBJECTS_FROM)
            if(NOT EXISTS ${QVX_TEST_OBJECTS_FROM}/${list})
                message(FATAL_ERROR "${QVX_TEST_OBJECTS_FROM}/${list} is missing: configure "
                    "the normal build first, or leave QVX_TEST_OBJECTS_FROM empty")
            endif()
            file(STRINGS ${QVX_TEST_OBJECTS_FROM}/${list} objects)
            # Nothing left to compile: no moc, no batches, no precompiled header
            # (pch/ skips targets marked QVX_LINKED_OBJECTS).
            set_target_properties(${target} PROPERTIES SOURCES "${objects}" LINKER_LANGUAGE CXX
                AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF QVX_LINKED_OBJECTS ON)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        qvx_test_objects(${sub})
    endforeach()
endfunction()
