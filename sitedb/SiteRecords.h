// What a station's push sends besides its readings: the events of its alarm
// log (AlarmLog.txt) after the last one the database holds, and the head of
// its integrity ledger (Ledger.txt). Both inside the push's transaction.
#pragma once

#include "ledger/Ledger.h"
#include "sitedb/PgConnection.h"

#include <QStringList>

#include <optional>

// What the database holds of a station's alarm log and ledger.
struct StationRecordsMark
{
    qint64 alarmSeq = 0; // the last event's line number in the log
    qint64 alarmLogEnd = 0; // the byte after that line
    std::optional<LedgerHead> head;
    QString headKey; // the key fingerprint beside the head
};

// The alarm events after the mark, in statements of at most a few thousand
// rows; *sent gets how many went. A log shorter than at the last push (it
// was replaced) sends nothing and says so in warnings.
[[nodiscard]] bool PushAlarmEvents(PgConnection &db, const QString &rootDir, const QString &station,
    const StationRecordsMark &mark, qint64 *sent, QStringList *warnings, QString *error);

// The folder's ledger head and key fingerprint, when it has a ledger and
// the head differs from the mark's. A head behind the one held under the
// same key (a ledger cut short or rewritten) is not sent: a warning says so.
// *sent gets the head ("SEQ:HASH") when it went.
[[nodiscard]] bool PushLedgerHead(PgConnection &db, const QString &rootDir, const QString &station,
    const StationRecordsMark &mark, QString *sent, QStringList *warnings, QString *error);
