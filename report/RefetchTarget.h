// What a re-fetch asks for: a channel's report file and the days missing from
// it. The viewer works the days out from the file; the download asks the
// device for them and merges the answers. Plain data.
#pragma once

#include "core/Unit_Dev.h"

#include <QList>
#include <QString>

struct RefetchDay
{
    int month = 0;
    int day = 0;
};

// One channel's report file and the days to ask its device for.
struct RefetchTarget
{
    Device_Rec device;
    int senNum = 0; // channel index 0..3
    int year = 0; // two-digit year of the file, sent in each day request
    QString path;
    QList<RefetchDay> days;
};
