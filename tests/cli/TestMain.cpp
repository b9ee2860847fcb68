// The verbs run as child processes watched from a Qt event loop, and some tests
// serve simulated loggers from this process: an application object is needed.
#include "core/ShamsiCalendar.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    Clock::keepLocalZoneLoaded();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
