// The site database's tables, roles and rules (schema "qvx").
#pragma once

#include "sitedb/PgConnection.h"

// Makes the schema, the roles qvx_station and qvx_viewer and their rights.
// Running it again changes nothing. Needs a user that may create roles and
// tables (the database's owner with CREATEROLE, or a superuser).
[[nodiscard]] bool InitSiteSchema(PgConnection &db, QString *error);

// Whether the schema exists (the stations table is there).
[[nodiscard]] bool SiteSchemaPresent(PgConnection &db);

// The readings partition of a UTC calendar year, made when missing (a short
// transaction of its own: the partition lock is not held through a push).
[[nodiscard]] bool EnsureReadingsYear(PgConnection &db, int utcYear, QString *error);

// The channel of LISTEN/NOTIFY that announces a change of the live values.
inline constexpr const char *LiveChannel = "qvx_live";
