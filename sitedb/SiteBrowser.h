// What the site view reads, through Qt SQL's PostgreSQL driver (QPSQL): the
// stations, devices and channels, a channel's report of a year built back as
// report lines, every station's latest live values, and the server's notice
// that live values changed (LISTEN qvx_live; no polling). Qt Core and Qt SQL
// only: the window draws what this returns.
#pragma once

#include "report/ReportFile.h"
#include "sitedb/SiteQuery.h"
#include "sitedb/SiteReport.h"
#include "viewer/Compliance.h"
#include "viewer/MonthView.h"

#include <QDateTime>
#include <QObject>

#include <map>
#include <memory>

class QSqlQuery;

struct SiteChannel
{
    QString station;
    QString device;
    QString deviceName;
    int channel = 0; // 1..4
    QString name;
};

struct SiteLiveRow
{
    QString station;
    QString device;
    int channel = 0;
    QString name;
    QString value;
    bool alarm = false;
    QDateTime at; // UTC
};

// An alarm of a station not yet both acknowledged and cleared, as its alarm
// log's events tell it.
struct SiteOpenAlarm
{
    QString station;
    QString id;
    QString kind; // "range", "silent" ... as the log names it
    QString device; // device ID; empty for an alarm about no device
    int channel = 0; // 1..4, 0 for an alarm about no channel
    QString name;
    QString value;
    QString limits;
    QDateTime since; // UTC
    QString state; // "raised", "notified", "acknowledged", "cleared, not acknowledged"
};

// The live table's rows: every live value with the open alarms of its
// channel, then the open alarms of no live channel (a silent device, a full
// disk). Columns as SiteTexts::LiveHeaders; times in local time.
[[nodiscard]] QList<QStringList> LiveTableCells(
    const QList<SiteLiveRow> &live, const QList<SiteOpenAlarm> &alarms);

// A channel's report of one year, read as the viewer reads a report file, and
// the month tables BuildMonthView takes (kept apart from the program's own,
// which the main window shows).
struct SiteLoadedReport
{
    SiteReport report;
    ReportHours hours;
    HourValidTable valid = {};

    // The month as the main window builds it from a report file.
    [[nodiscard]] MonthView monthView(int month, const ViewOptions &options) const;
};
[[nodiscard]] std::unique_ptr<SiteLoadedReport> LoadSiteYear(
    const SiteQuery &query, const SiteReportKey &key);

class SiteBrowser : public QObject
{
    Q_OBJECT
public:
    explicit SiteBrowser(QObject *parent = nullptr);
    ~SiteBrowser() override;
    Q_DISABLE_COPY_MOVE(SiteBrowser)

    // Connects (the address as libpq takes it, no password in it) and listens
    // on qvx_live. False with the message when it can't.
    [[nodiscard]] bool open(const QString &address, QString *error);
    void close();
    [[nodiscard]] bool isOpen() const;

    // Every channel, by station, device and channel.
    [[nodiscard]] QList<SiteChannel> channels(QString *error = nullptr);
    // Every station's live values, by station, device and channel.
    [[nodiscard]] QList<SiteLiveRow> liveValues(QString *error = nullptr);
    // Every station's open alarms, by station and time raised.
    [[nodiscard]] QList<SiteOpenAlarm> openAlarms(QString *error = nullptr);
    // Questions over this connection (the browser must outlive the query).
    [[nodiscard]] SiteQuery query();

signals:
    // A station stored live values or alarm events (its name; empty when the
    // notice named none).
    void liveChanged(const QString &station);

private:
    struct Prepared
    {
        std::unique_ptr<QSqlQuery> query;
        QList<int> order; // the parameter each "?" takes, in order
    };

    QString m_name; // the QSqlDatabase connection's name
    std::map<const char *, Prepared> m_prepared; // by the statement's constant text
};
