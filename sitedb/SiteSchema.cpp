/*
 * Installs the site database's schema from one SQL script, checks for it, and makes yearly
 * partitions for the readings. In the script, stations, devices, channels and report_years hang
 * together by foreign keys, while readings is split by UTC calendar year. Writing is governed by
 * grants, row policies and triggers together, so a new table needs its place in more than one of
 * them. InitSiteSchema has to succeed before EnsureReadingsYear can, because the latter calls a
 * function which the script creates.
 */
#include "sitedb/SiteSchema.h"

namespace {

// One transaction. Every statement is written to run again unchanged: IF NOT
// EXISTS, CREATE OR REPLACE, and a policy dropped and made again in the same
// transaction.
const char *const SchemaScript = R"SQL(
BEGIN;
SELECT pg_advisory_xact_lock(hashtext('qvx.schema'));
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'qvx_station') THEN
        CREATE ROLE qvx_station NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'qvx_viewer') THEN
        CREATE ROLE qvx_viewer NOLOGIN;
    END IF;
END $$;
CREATE SCHEMA IF NOT EXISTS qvx;
GRANT USAGE ON SCHEMA qvx TO qvx_station, qvx_viewer;

-- A station is one program folder; its database user is the one that first
-- pushed it. Hours are stored in UTC: utc_offset_min turns a report's wall
-- clock hour into UTC and back (a fixed offset, so no hour is lost or doubled
-- at a clock change).
CREATE TABLE IF NOT EXISTS qvx.stations (
    name text PRIMARY KEY CHECK (length(name) BETWEEN 1 AND 64),
    db_user name NOT NULL DEFAULT current_user,
    utc_offset_min integer NOT NULL DEFAULT 0 CHECK (utc_offset_min BETWEEN -900 AND 900),
    registered timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE IF NOT EXISTS qvx.devices (
    station text NOT NULL REFERENCES qvx.stations,
    device text NOT NULL,
    name text NOT NULL DEFAULT '',
    type text NOT NULL DEFAULT '',
    address text NOT NULL DEFAULT '',
    PRIMARY KEY (station, device)
);
CREATE TABLE IF NOT EXISTS qvx.channels (
    station text NOT NULL,
    device text NOT NULL,
    channel smallint NOT NULL CHECK (channel BETWEEN 1 AND 4),
    name text NOT NULL DEFAULT '',
    sensor_type text NOT NULL DEFAULT '',
    low double precision,
    high double precision,
    PRIMARY KEY (station, device, channel),
    FOREIGN KEY (station, device) REFERENCES qvx.devices
);
-- One report file of a station: its header line as the device sent it, its
-- first and last day line, and how many readings it held at the last push.
CREATE TABLE IF NOT EXISTS qvx.report_years (
    station text NOT NULL,
    device text NOT NULL,
    channel smallint NOT NULL,
    year smallint NOT NULL CHECK (year BETWEEN 0 AND 99),
    header text NOT NULL,
    first_month smallint NOT NULL,
    first_day smallint NOT NULL,
    last_month smallint NOT NULL,
    last_day smallint NOT NULL,
    file_hours integer NOT NULL DEFAULT 0,
    PRIMARY KEY (station, device, channel, year),
    FOREIGN KEY (station, device, channel) REFERENCES qvx.channels
);
-- The file as the last push read it (size, modification time in ms since
-- 1970, its last hour in s since 1970): a push skips a file unchanged since
-- then while the database still holds that last hour.
ALTER TABLE qvx.report_years ADD COLUMN IF NOT EXISTS file_size bigint;
ALTER TABLE qvx.report_years ADD COLUMN IF NOT EXISTS file_mtime bigint;
ALTER TABLE qvx.report_years ADD COLUMN IF NOT EXISTS last_hour bigint;
CREATE TABLE IF NOT EXISTS qvx.readings (
    station text NOT NULL,
    device text NOT NULL,
    channel smallint NOT NULL,
    hour timestamptz NOT NULL,
    value double precision NOT NULL,
    PRIMARY KEY (station, device, channel, hour)
) PARTITION BY RANGE (hour);
CREATE TABLE IF NOT EXISTS qvx.comments (
    station text NOT NULL,
    device text NOT NULL,
    channel smallint NOT NULL,
    year smallint NOT NULL,
    seq integer NOT NULL,
    month smallint NOT NULL,
    text text NOT NULL,
    PRIMARY KEY (station, device, channel, year, seq)
);
CREATE TABLE IF NOT EXISTS qvx.live_values (
    station text NOT NULL,
    device text NOT NULL,
    channel smallint NOT NULL,
    name text NOT NULL DEFAULT '',
    value text NOT NULL,
    alarm boolean NOT NULL DEFAULT false,
    at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (station, device, channel)
);
CREATE TABLE IF NOT EXISTS qvx.settings_log (
    station text NOT NULL,
    seq integer NOT NULL,
    line text NOT NULL,
    PRIMARY KEY (station, seq)
);
-- The station's alarm log, one row per event as the log holds it (raised,
-- notified, repeated, escalated, acknowledged, cleared). seq is the line's
-- number in the log and log_end the byte after it: the next push reads on
-- from there. As in the log, kind, device, channel (the sensor 1..4, 0 for
-- an alarm about no channel), name and limits come with the raised event;
-- the later events of the alarm name it by alarm_id.
CREATE TABLE IF NOT EXISTS qvx.alarm_events (
    station text NOT NULL,
    seq bigint NOT NULL CHECK (seq > 0),
    log_end bigint NOT NULL,
    at timestamptz NOT NULL,
    alarm_id text NOT NULL,
    event text NOT NULL,
    kind text NOT NULL DEFAULT '',
    device text NOT NULL DEFAULT '',
    channel smallint NOT NULL DEFAULT 0,
    name text NOT NULL DEFAULT '',
    value text NOT NULL DEFAULT '',
    limits text NOT NULL DEFAULT '',
    notice text NOT NULL DEFAULT '', -- notified: the notice channel, and whether it delivered
    ok boolean,
    message text NOT NULL DEFAULT '', -- the event in words, as `qvx alarms` prints it
    PRIMARY KEY (station, seq)
);
CREATE INDEX IF NOT EXISTS alarm_events_alarm ON qvx.alarm_events (station, alarm_id);
-- An alarm is open until it is both acknowledged and cleared (as the
-- station's own alarm list keeps it); its state in the list's words.
CREATE OR REPLACE VIEW qvx.open_alarms WITH (security_invoker = true) AS
SELECT r.station, r.alarm_id, r.kind, r.device, r.channel, r.name, r.value, r.limits,
       r.at AS since,
       CASE WHEN s.acknowledged THEN 'acknowledged'
            WHEN s.cleared THEN 'cleared, not acknowledged'
            WHEN s.notified THEN 'notified' ELSE 'raised' END AS state
FROM qvx.alarm_events r
JOIN (SELECT station, alarm_id,
             bool_or(event = 'acknowledged') AS acknowledged,
             bool_or(event = 'cleared') AS cleared,
             coalesce(bool_or(event = 'notified' AND ok), false) AS notified
      FROM qvx.alarm_events GROUP BY station, alarm_id) s USING (station, alarm_id)
WHERE r.event = 'raised' AND NOT (s.acknowledged AND s.cleared);
-- Each station's ledger head as its last push found it: the last record's
-- number and the SHA-256 of its line, and the station key's fingerprint.
-- Under one key the head only moves on: a ledger cut short or rewritten
-- after a push can't be pushed over the head the database holds.
CREATE TABLE IF NOT EXISTS qvx.ledger_heads (
    station text PRIMARY KEY,
    seq bigint NOT NULL CHECK (seq > 0),
    hash text NOT NULL CHECK (hash ~ '^[0-9a-f]{64}$'),
    key_fingerprint text NOT NULL,
    at timestamptz NOT NULL DEFAULT now()
);

-- Readings are never changed or removed, by anyone.
CREATE OR REPLACE FUNCTION qvx.refuse_reading_change() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'readings are never changed or removed (% refused)', TG_OP
        USING ERRCODE = 'insufficient_privilege';
END $$;
CREATE OR REPLACE TRIGGER readings_no_change BEFORE UPDATE OR DELETE ON qvx.readings
    FOR EACH ROW EXECUTE FUNCTION qvx.refuse_reading_change();
CREATE OR REPLACE TRIGGER readings_no_truncate BEFORE TRUNCATE ON qvx.readings
    FOR EACH STATEMENT EXECUTE FUNCTION qvx.refuse_reading_change();

CREATE OR REPLACE FUNCTION qvx.refuse_head_back() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.key_fingerprint = OLD.key_fingerprint AND (NEW.seq < OLD.seq
            OR (NEW.seq = OLD.seq AND NEW.hash <> OLD.hash)) THEN
        RAISE EXCEPTION 'the ledger head of station % can''t go back from %:% to %:%',
            OLD.station, OLD.seq, OLD.hash, NEW.seq, NEW.hash
            USING ERRCODE = 'integrity_constraint_violation';
    END IF;
    RETURN NEW;
END $$;
CREATE OR REPLACE TRIGGER ledger_heads_forward BEFORE UPDATE ON qvx.ledger_heads
    FOR EACH ROW EXECUTE FUNCTION qvx.refuse_head_back();

-- A station makes the partition of a year it pushes into through this
-- function, which runs with the owner's rights and builds the name itself.
CREATE OR REPLACE FUNCTION qvx.ensure_readings_year(y integer) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    part text := format('readings_%s', y);
BEGIN
    IF y < 1970 OR y > 2200 THEN
        RAISE EXCEPTION 'year % is outside 1970..2200', y;
    END IF;
    PERFORM pg_advisory_xact_lock(hashtext('qvx.readings'));
    IF to_regclass(format('qvx.%I', part)) IS NULL THEN
        EXECUTE format('CREATE TABLE qvx.%I PARTITION OF qvx.readings FOR VALUES FROM (%L) TO (%L)',
            part, make_timestamptz(y, 1, 1, 0, 0, 0, 'UTC'), make_timestamptz(y + 1, 1, 1, 0, 0, 0, 'UTC'));
        -- TRUNCATE of a partition fires only the partition's own triggers.
        EXECUTE format('CREATE TRIGGER readings_no_truncate BEFORE TRUNCATE ON qvx.%I '
            'FOR EACH STATEMENT EXECUTE FUNCTION qvx.refuse_reading_change()', part);
    END IF;
END $$;
REVOKE ALL ON FUNCTION qvx.ensure_readings_year(integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION qvx.ensure_readings_year(integer) TO qvx_station;

-- A year nobody has pushed into yet is loaded whole and indexed after: the
-- partition-to-be is a table of its own that the pushing station may COPY its
-- rows into (a check keeps any other station's out), and closing it builds
-- the key in one sort and attaches it. Three to four times less work for the
-- server than inserting through the key. Both run inside the push's
-- transaction and hold the partition lock to its end: a push cut off leaves
-- no trace, and a second station wanting the same year waits, then inserts
-- as usual. open gives false when the partition is there by then.
CREATE OR REPLACE FUNCTION qvx.open_readings_year_load(st text, y integer) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    load text := format('readings_%s_load', y);
BEGIN
    IF y < 1970 OR y > 2200 THEN
        RAISE EXCEPTION 'year % is outside 1970..2200', y;
    END IF;
    IF NOT EXISTS (SELECT FROM qvx.stations WHERE name = st
                   AND pg_has_role(session_user, db_user, 'MEMBER')) THEN
        RAISE EXCEPTION 'station % is not one of user %', st, session_user
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    PERFORM pg_advisory_xact_lock(hashtext('qvx.readings'));
    IF to_regclass(format('qvx.readings_%s', y)) IS NOT NULL THEN
        RETURN false;
    END IF;
    -- A load left behind by a transaction that ended without closing it was
    -- never part of the readings.
    EXECUTE format('DROP TABLE IF EXISTS qvx.%I', load);
    EXECUTE format('CREATE TABLE qvx.%I (LIKE qvx.readings, '
        'CONSTRAINT load_station CHECK (station = %L), '
        'CONSTRAINT load_range CHECK (hour >= %L AND hour < %L))', load, st,
        make_timestamptz(y, 1, 1, 0, 0, 0, 'UTC'), make_timestamptz(y + 1, 1, 1, 0, 0, 0, 'UTC'));
    EXECUTE format('GRANT INSERT ON qvx.%I TO %I', load, session_user);
    RETURN true;
END $$;
CREATE OR REPLACE FUNCTION qvx.close_readings_year_load(y integer) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
SET maintenance_work_mem = '256MB' AS $$
DECLARE
    load text := format('readings_%s_load', y);
    part text := format('readings_%s', y);
BEGIN
    IF to_regclass(format('qvx.%I', load)) IS NULL THEN
        RAISE EXCEPTION 'no load of year % is open', y;
    END IF;
    EXECUTE format('REVOKE ALL ON qvx.%I FROM %I', load, session_user);
    EXECUTE format('ALTER TABLE qvx.%I ADD CONSTRAINT %I PRIMARY KEY (station, device, channel, hour)',
        load, part || '_pkey');
    EXECUTE format('ALTER TABLE qvx.%I DROP CONSTRAINT load_station', load);
    EXECUTE format('ALTER TABLE qvx.%I RENAME TO %I', load, part);
    -- load_range proves the bounds: attaching scans nothing.
    EXECUTE format('ALTER TABLE qvx.readings ATTACH PARTITION qvx.%I FOR VALUES FROM (%L) TO (%L)',
        part, make_timestamptz(y, 1, 1, 0, 0, 0, 'UTC'), make_timestamptz(y + 1, 1, 1, 0, 0, 0, 'UTC'));
    EXECUTE format('ALTER TABLE qvx.%I DROP CONSTRAINT load_range', part);
    EXECUTE format('CREATE TRIGGER readings_no_truncate BEFORE TRUNCATE ON qvx.%I '
        'FOR EACH STATEMENT EXECUTE FUNCTION qvx.refuse_reading_change()', part);
END $$;
REVOKE ALL ON FUNCTION qvx.open_readings_year_load(text, integer) FROM PUBLIC;
REVOKE ALL ON FUNCTION qvx.close_readings_year_load(integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION qvx.open_readings_year_load(text, integer),
    qvx.close_readings_year_load(integer) TO qvx_station;

-- Every change of the live values is announced on qvx_live with the
-- station's name; the server sends one notice per station and transaction.
CREATE OR REPLACE FUNCTION qvx.announce_live() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_notify('qvx_live', NEW.station);
    RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER live_values_announce AFTER INSERT OR UPDATE ON qvx.live_values
    FOR EACH ROW EXECUTE FUNCTION qvx.announce_live();
CREATE OR REPLACE TRIGGER alarm_events_announce AFTER INSERT ON qvx.alarm_events
    FOR EACH ROW EXECUTE FUNCTION qvx.announce_live();

-- Rights: the viewer reads; a station reads, adds its own rows and updates
-- its own descriptions, live values and ledger head. Alarm events, like
-- readings, are only added. Nobody but the owner deletes.
GRANT SELECT ON ALL TABLES IN SCHEMA qvx TO qvx_viewer, qvx_station;
GRANT INSERT ON qvx.stations, qvx.devices, qvx.channels, qvx.report_years, qvx.readings,
    qvx.comments, qvx.live_values, qvx.settings_log, qvx.alarm_events, qvx.ledger_heads
    TO qvx_station;
GRANT UPDATE (utc_offset_min) ON qvx.stations TO qvx_station;
GRANT UPDATE ON qvx.devices, qvx.channels, qvx.report_years, qvx.live_values, qvx.ledger_heads
    TO qvx_station;

-- Row rules: a station's rows are written only by the database user of that
-- station. The owner is not bound by them.
ALTER TABLE qvx.stations ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS read_all ON qvx.stations;
CREATE POLICY read_all ON qvx.stations FOR SELECT USING (true);
DROP POLICY IF EXISTS own_station ON qvx.stations;
CREATE POLICY own_station ON qvx.stations TO qvx_station
    USING (db_user = current_user) WITH CHECK (db_user = current_user);
DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['devices', 'channels', 'report_years', 'readings', 'comments',
                             'live_values', 'settings_log', 'alarm_events',
                             'ledger_heads'] LOOP
        EXECUTE format('ALTER TABLE qvx.%I ENABLE ROW LEVEL SECURITY', t);
        EXECUTE format('DROP POLICY IF EXISTS read_all ON qvx.%I', t);
        EXECUTE format('CREATE POLICY read_all ON qvx.%I FOR SELECT USING (true)', t);
        EXECUTE format('DROP POLICY IF EXISTS own_rows ON qvx.%I', t);
        EXECUTE format('CREATE POLICY own_rows ON qvx.%I TO qvx_station '
            'USING (station IN (SELECT name FROM qvx.stations WHERE db_user = current_user)) '
            'WITH CHECK (station IN (SELECT name FROM qvx.stations WHERE db_user = current_user))', t);
    END LOOP;
END $$;
COMMIT;
)SQL";

} // namespace

// The script's order matters. The roles come before the grants that name them, and the trigger
// functions before their triggers. GRANT SELECT ON ALL TABLES reaches just the tables and views
// that exist when it runs, so a new table belongs above it. A table that stations write also needs
// its INSERT or UPDATE grant and an entry in the array of the last DO block, which turns on its
// row policies. CREATE TABLE IF NOT EXISTS leaves an existing table as it is: a new column needs
// an ALTER TABLE of its own, as file_size has.
bool InitSiteSchema(PgConnection &db, QString *error)
{
    // The script brings its own BEGIN and COMMIT, so the connection must not be inside a
    // transaction: the COMMIT would end the caller's too. The advisory lock at its top makes a
    // second run at the same time wait until the first has ended, and then find the objects in
    // place. Roles belong to the whole server, not to one database, and CREATE ROLE knows no IF
    // NOT EXISTS, hence the lookup in pg_roles.
    PgResult r = db.script(SchemaScript);
    // A failing statement leaves the transaction open but aborted, and the server would refuse
    // further statements on this connection. The ROLLBACK ends it, undoes what the script had done
    // so far and releases the advisory lock. Its own result is dropped, because the script's error
    // is the one worth reporting.
    if (!r.ok()) {
        (void)db.script("ROLLBACK");
        if (error) *error = r.error();
        return false;
    }
    // After a first run qvx.readings has no partition and no default one, so the server refuses a
    // reading until the partition of its UTC year is made. Ledger heads are guarded from here on
    // by refuse_head_back: with 120 held under a key, 119 is refused, and so is 120 with another
    // hash, while 120 with the same hash or 121 passes. Under a different key fingerprint any
    // number passes.
    return true;
}

// The stations table can stand for the whole schema because the script commits everything or
// nothing. It does not show whether tables or columns added to the script later are there; running
// InitSiteSchema again adds those. A false result can also mean that the query failed, for
// instance on a lost connection, so it does not prove that the tables are missing.
bool SiteSchemaPresent(PgConnection &db)
{
    // to_regclass gives NULL for an unknown name, where a cast to regclass would raise an error,
    // so an empty database answers false without a failed query.
    const PgResult r = db.exec("SELECT to_regclass('qvx.stations') IS NOT NULL");
    // PostgreSQL writes a boolean as "t" or "f" in text form. ok() is tested first, so no cell is
    // read from a failed result.
    return r.ok() && r.text(0, 0) == u"t";
}

// The year is a Gregorian one in UTC, not the report's: a two-digit 3 is refused by the function's
// 1970..2200 check. Solar Hijri 1403 runs from March 2024 to March 2025 and so needs two
// partitions, 2024 and 2025. The bounds take in the start and leave out the end. At an offset of
// 210 minutes the local hour 00:00 of 1 January 2025 is 20:30 UTC on 31 December and falls into
// 2024. Calling again for a year that exists changes nothing.
bool EnsureReadingsYear(PgConnection &db, int utcYear, QString *error)
{
    // The function runs with its owner's rights, since qvx_station is given no right to create
    // tables. It takes the qvx.readings advisory lock before it looks for the partition, so of two
    // callers wanting the same year the second waits and then finds it made. The lock goes when
    // the transaction ends: right after this statement when it runs alone, but at the caller's
    // commit if a transaction is open.
    const PgResult r
        = db.exec("SELECT qvx.ensure_readings_year($1::integer)", { QByteArray::number(utcYear) });
    // The other way to a partition is open_readings_year_load, a COPY, then
    // close_readings_year_load, under the same lock. open checks session_user, because
    // current_user is the owner inside such a function. In close, load_station must go, or the
    // partition would refuse other stations' rows, and load_range may go only after the attach
    // that relies on it. The REVOKE ends the pusher's direct inserts, which would pass by the row
    // policies of qvx.readings. Row triggers of the parent come along with the attach; the
    // TRUNCATE trigger has to be made by hand.
    if (!r.ok() && error) *error = r.error();
    // False means that the year has no usable partition through this call, whether the server
    // refused the year, the right to execute is lacking or the query failed. A caller that passes
    // no error string cannot tell these apart.
    return r.ok();
}
