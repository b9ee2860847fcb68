// The site database's messages, one home for them (tests compare with these).
#pragma once

#include <QString>

namespace SiteTexts {
// These are objects built at program start, so the initialiser of a global in another source file
// must not rely on them. The numbered places are filled by QString::arg in number order; a
// rewording has to keep the numbers' meaning.
inline const QString NoAddress = QStringLiteral("site database: no database address given");
inline const QString BadAddress = QStringLiteral("site database: the address can't be read: %1");
inline const QString PasswordInAddress = QStringLiteral(
    "site database: the address must not hold a password; put it in ~/.pgpass (or the file "
    "PGPASSFILE names)");
inline const QString CannotConnect = QStringLiteral("site database: can't connect: %1");
inline const QString NotInitialised
    = QStringLiteral("site database: the tables are missing; run \"qvx db init\" first");
// The general wrapper: LoadSiteReport puts the server's own error text into it.
inline const QString Failed = QStringLiteral("site database: %1");
inline const QString NoAnswer = QStringLiteral(
    "no answer from the database within %1 s (server or network hung); connection closed");
inline const QString PushFailed
    = QStringLiteral("site database: push of station %1 failed: %2 (the next push catches up)");
// This text has no "site database:" in front, unlike its neighbours; put into Failed or PushFailed
// it gets the prefix once.
inline const QString StationOfOtherUser
    = QStringLiteral("station %1 belongs to database user %2, not to %3");
// The limit of 64 repeats the CHECK on qvx.stations.name and has to change with it. The rule about
// line breaks is not in that CHECK.
inline const QString BadStationName
    = QStringLiteral("site database: a station name is 1 to 64 characters without line breaks");
// %4 stays empty when the newest year was asked for and the channel has none.
inline const QString NoSuchReport
    = QStringLiteral("site database: station %1 has no report of device %2, channel %3, year %4");
inline const QString LiveFailed = QStringLiteral(
    "site database: live values of station %1 can't be stored: %2 (the monitor goes on; "
    "retrying)");
inline const QString LiveStoredAgain
    = QStringLiteral("site database: live values of station %1 are stored again");
inline const QString PushStillRunning = QStringLiteral(
    "site database: the previous push of station %1 still runs; the next run catches up");
inline const QString NoQtDriver = QStringLiteral(
    "site database: Qt's PostgreSQL driver (QPSQL) is missing; install libqt6sql6-psql");
// The channel name is spelled out here and must match LiveChannel and the pg_notify call in the
// schema.
inline const QString CannotListen
    = QStringLiteral("site database: can't listen for live values (LISTEN qvx_live)");

// The site view (Persian, as the rest of the program's windows).
inline const QString MenuSiteDatabase = QStringLiteral("Site database…");
inline const QString ViewCaption = QStringLiteral("پایگاه داده سایت");
inline const QString AskAddress
    = QStringLiteral("نشانی پایگاه داده سایت (postgresql://…؛ گذرواژه در ~/.pgpass):");
inline const QString TreeHeader = QStringLiteral("ایستگاه / دستگاه / کانال");
inline const QString YearLabel = QStringLiteral("سال:");
inline const QString MonthLabel = QStringLiteral("ماه:");
inline const QString SavePdf = QStringLiteral("ذخیره گزارش انطباق ماه (PDF)…");
inline const QString TabChart = QStringLiteral("نمودار");
inline const QString TabTable = QStringLiteral("جدول");
inline const QString LiveCaption = QStringLiteral(
    "آخرین مقادیر و هشدارهای باز همه ایستگاه‌ها");
// Six column titles; whatever fills the table has to keep this order: station, device, channel,
// value, alarm, time.
inline const QStringList LiveHeaders { QStringLiteral("ایستگاه"), QStringLiteral("دستگاه"),
    QStringLiteral("کانال"), QStringLiteral("مقدار"), QStringLiteral("هشدار"),
    QStringLiteral("زمان") };
inline const QString Connected = QStringLiteral("وصل به پایگاه داده سایت: %1 ایستگاه، %2 کانال");
inline const QString NoMonthShown = QStringLiteral("هنوز ماهی نشان داده نشده است");
} // namespace SiteTexts
