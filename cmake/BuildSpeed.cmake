# What makes a build quicker without changing what it builds, shared by the
# main project and the fuzz project.

# lld (Debian's lld package) links the programs and tests several times
# faster than the default linker.
find_program(QVX_LLD ld.lld)
if(QVX_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Debug information of line tables only (-g1): stack traces and sanitizer
# reports keep their files and lines, while compiling and linking the test
# builds takes much less time and room (./run test turns it on).
option(QVX_LINE_TABLES "Debug information of line tables only (-g1)" OFF)
if(QVX_LINE_TABLES)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO
        "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
endif()

# The tests' own code (fixtures, assertions, drivers) at -O1 in an optimised
# build: it compiles in about a quarter less time, and the libraries and
# programs the tests check keep the build's own level (./run test turns it on).
option(QVX_TEST_O1 "Compile the tests' own code at -O1" OFF)
set(QVX_TEST_COMPILE_OPTIONS "")
if(QVX_TEST_O1 AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    set(QVX_TEST_COMPILE_OPTIONS -O1)
endif()

# Unity builds: each target's sources compiled a few at a time as one file, so
# the precompiled header is loaded and the shared templates and inline
# functions are compiled once per batch instead of once per file. Worth it for
# a whole build from scratch (./run test turns it on); an edit recompiles its
# whole batch, so day-to-day builds leave it off.
option(QVX_UNITY "Compile each target's sources in batches (unity build)" OFF)
if(QVX_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
    # A test fixture in an anonymous namespace is the base of GoogleTest's test
    # classes; in a batch its source counts as an included file, for which gcc
    # warns about that.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-subobject-linkage)
    endif()
endif()
