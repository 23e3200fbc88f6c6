#pragma once

// The mirror's tables on the server, made and upgraded by numbered migrations. The table
// ionlog_schema_version lists the migrations applied; a program applies the ones missing, under
// a lock of the server, so two programs starting together never apply one twice.

#include "mirror/pg_connection.h"

namespace ionlog {

// The highest migration this program knows.
int MirrorSchemaVersion();

// Applies the missing migrations in one transaction. Throws MirrorError; refuses a database
// whose schema is newer than this program knows.
void EnsureMirrorSchema(PgConnection& connection);

}  // namespace ionlog
