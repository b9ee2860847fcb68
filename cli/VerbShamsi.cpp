/*
 * Converts a single ISO date to the Shamsi calendar and prints year, month and day without zero
 * padding; a missing, extra or invalid argument gives the usage line and status 2.
 */
#include "cli/Verbs.h"
#include "core/ShamsiCalendar.h"

#include <cstdio>

int verbShamsi(const QStringList &args)
{
    const QDate date = args.size() == 1 ? QDate::fromString(args[0], Qt::ISODate) : QDate();
    if (!date.isValid()) {
        std::fprintf(stderr, "usage: qvx shamsi YYYY-MM-DD\n");
        return 2;
    }
    SYSTEMTIME t;
    DateToShamsi(t, date);
    std::printf("%d %d %d\n", t.wYear, t.wMonth, t.wDay);
    return 0;
}
