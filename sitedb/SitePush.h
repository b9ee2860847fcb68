// A station's push: what its report files hold that the site database lacks
// goes there in bulk. The files stay the station's own record; the push only
// reads them.
#pragma once

#include "sitedb/PgConnection.h"

#include <QList>
#include <QString>

// A device of the station's device table (its name, type and address are
// shown by the site view).
struct SiteDevice
{
    QString id;
    QString name;
    QString type;
    QString address;
};

struct PushRequest
{
    QString rootDir; // the program folder, year folders below it
    QString station;
    QList<SiteDevice> devices;
    int timeLimitMs = 120000; // what one statement may take (PgConnection::setTimeLimit)
};

struct PushResult
{
    bool ok = false;
    QString error; // when !ok: the whole message
    int files = 0; // report files read
    qint64 rowsSent = 0; // readings sent
    qint64 rowsAdded = 0; // readings the database did not have yet
    qint64 alarmEvents = 0; // alarm events sent (those after the last one the database holds)
    QString headSent; // "SEQ:HASH" when the ledger head changed and went
    QStringList warnings; // hours or files left out, with the reason
};

// Pushes over an open connection. One transaction: a push cut off anywhere
// leaves the database as it was, and the next push sends the same again.
// Per channel it sends the readings after the last hour the database holds;
// when a report holds more readings up to that hour than at the previous
// push (gaps filled by a re-fetch), all of that report's readings go, and
// the database keeps the ones it had. Hours marked "??" are not sent. The
// alarm log's new events and the ledger's head go in the same transaction.
[[nodiscard]] PushResult PushStation(PgConnection &db, const PushRequest &request);

// Connects to address and pushes; the message of a failure names the station.
[[nodiscard]] PushResult PushStationTo(const QString &address, const PushRequest &request);

// A station's latest live value of one channel (the monitor's poll).
struct SiteLiveValue
{
    QString device;
    int channel = 0; // 1..4
    QString name;
    QString value; // as the monitor shows it ("21.5", "D.C.")
    bool alarm = false;
};
// Stores the live values of one station (its rows only) in one statement,
// registering the station first when it never pushed; the site view hears of
// it through NOTIFY (the station's name is the payload).
[[nodiscard]] bool StoreLiveValues(
    PgConnection &db, const QString &station, const QList<SiteLiveValue> &values, QString *error);

// The station's wall clock ahead of UTC, in minutes, without daylight saving
// (report hours keep one fixed offset all year).
[[nodiscard]] int StationUtcOffsetMinutes();
