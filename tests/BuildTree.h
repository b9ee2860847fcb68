// The programs and generated files a test runs or reads are those of the build
// tree the test program itself belongs to (build/tests/FOLDER/test_x), found
// at run time rather than compiled in: the sanitizer build links the very test
// objects the normal build compiled, and must run its own, instrumented qvx.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// A path inside this test's build tree, e.g. BuildFile(u"cli/qvx"); empty: the tree's top.
inline QString BuildFile(QStringView relative)
{
    // Resolved once: the test program sits two folders below the tree's top.
    static const QString top = [] {
        QDir dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).dir();
        dir.cdUp();
        dir.cdUp();
        return dir.absolutePath();
    }();
    return relative.isEmpty() ? top : top + u'/' + relative.toString();
}

inline QString QvxProgram()
{
    return BuildFile(u"cli/qvx");
}

inline QString SimProgram()
{
    return BuildFile(u"tools/qvx-sim");
}

// GCC's AddressSanitizer runtime defines this; a program without it leaves the
// weak reference null. Asked at run time for the same reason as the paths.
extern "C" void __asan_init() __attribute__((weak));

inline bool UnderAddressSanitizer()
{
    return &__asan_init != nullptr;
}
