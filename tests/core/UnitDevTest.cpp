/*
 * Checks the device lookup by ID against a small table, and the splitting of a parameter text at
 * any of several separators.
 */
#include "core/Unit_Dev.h"
#include "tests/TestProgramState.h"

#include <gtest/gtest.h>

namespace {

class DeviceById : public ::testing::Test, public TestProgramState
{
};

TEST_F(DeviceById, ExactWholeStringLowestIndex)
{
    // LastDevIndex is the last used index, not a count, so -1 means an empty table.
    LastDevIndex = -1;
    EXPECT_EQ(FindDeviceByID(state, QStringLiteral("a")), -1);

    LastDevIndex = 2;
    Devices[0].ID = QStringLiteral("b");
    Devices[1].ID = QStringLiteral("a");
    Devices[2].ID = QStringLiteral("a");
    Devices[3].ID = QStringLiteral("c"); // above LastDevIndex: never read
    EXPECT_EQ(FindDeviceByID(state, QStringLiteral("a")), 1);
    EXPECT_EQ(FindDeviceByID(state, QStringLiteral("A")), -1);
    EXPECT_EQ(FindDeviceByID(state, QStringLiteral("ab")), -1);
    EXPECT_EQ(FindDeviceByID(state, QStringLiteral("c")), -1);
    LastDevIndex = 500; // a corrupted index must not reach past the table
    EXPECT_EQ(FindDeviceByID(state, QStringLiteral("zz")), -1);
}

TEST(SplitPara1, EverySeparatorEndsAField)
{
    const QString sep = QStringLiteral(",()");
    EXPECT_EQ(SplitPara1(QString(), sep), QStringList { QString() });
    EXPECT_EQ(SplitPara1(QStringLiteral("a,b"), sep),
        (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    // "(" ends "x", "," ends "1", and ")" ends an empty field; the empty rest after it is the
    // fourth.
    EXPECT_EQ(SplitPara1(QStringLiteral("x(1,)"), sep),
        (QStringList { QStringLiteral("x"), QStringLiteral("1"), QString(), QString() }));
}

} // namespace
