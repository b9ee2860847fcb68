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
