#include "mirror/mirror_schema.h"

#include <string>
#include <vector>

#include "platform/parse.h"

namespace ionlog {
namespace {

// Each migration is a list of statements; the list index + 1 is its version. Never change a
// migration that has shipped: add the next one.
const std::vector<std::vector<std::string>>& Migrations() {
  static const std::vector<std::vector<std::string>> migrations = {
      {
          // 1: one row per record of a local log table.
          "CREATE TABLE ionlog_readings ("
          " id bigserial PRIMARY KEY,"
          " computer text NOT NULL,"
          " table_path text NOT NULL,"
          " table_birth text NOT NULL,"
          " recno bigint NOT NULL,"
          " port text,"
          " n integer, ndev integer, mode integer, chan integer,"
          " unit text NOT NULL, ion text NOT NULL,"
          " value_text text NOT NULL, value numeric,"
          " t_text text NOT NULL, temperature numeric,"
          " dev_time_text text NOT NULL, dev_date_text text NOT NULL, meter_time timestamp,"
          " time_text text NOT NULL, date_text text NOT NULL, computer_time timestamp,"
          " note text NOT NULL,"
          " deleted boolean NOT NULL DEFAULT false,"
          " content_hash bigint NOT NULL,"
          " received_at timestamptz NOT NULL DEFAULT now(),"
          " updated_at timestamptz NOT NULL DEFAULT now(),"
          " UNIQUE (computer, table_path, table_birth, recno))",
          "CREATE INDEX ionlog_readings_computer_time ON ionlog_readings (computer_time)",
          "CREATE INDEX ionlog_readings_meter ON ionlog_readings (ndev, chan, computer_time)",
      },
      {
          // 2: one row per entry of a table's audit journal, the cells as the line holds them.
          // Rows are only ever added: the statements below refuse UPDATE, DELETE and TRUNCATE
          // to every role, the owner (which the program may connect as) included.
          "CREATE TABLE ionlog_audit ("
          " computer text NOT NULL,"
          " table_path text NOT NULL,"
          " journal_start text NOT NULL,"
          " seq bigint NOT NULL,"
          " entry_time text NOT NULL,"
          " entry_computer text NOT NULL,"
          " entry_user text NOT NULL,"
          " program text NOT NULL,"
          " kind text NOT NULL,"
          " details text NOT NULL,"
          " hash text NOT NULL,"
          " received_at timestamptz NOT NULL DEFAULT now(),"
          " PRIMARY KEY (computer, table_path, journal_start, seq))",
          // The privileges say it to whoever reads them; the trigger holds even for the owner
          // and for a role granted the rights later.
          "REVOKE UPDATE, DELETE, TRUNCATE ON ionlog_audit FROM PUBLIC, CURRENT_USER",
          "CREATE FUNCTION ionlog_audit_refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$"
          " BEGIN RAISE EXCEPTION 'ionlog_audit: entries are only ever added (% refused)', TG_OP"
          " USING ERRCODE = 'insufficient_privilege'; END $$",
          "CREATE TRIGGER ionlog_audit_insert_only BEFORE UPDATE OR DELETE OR TRUNCATE"
          " ON ionlog_audit FOR EACH STATEMENT EXECUTE FUNCTION ionlog_audit_refuse_change()",
      },
  };
  return migrations;
}

// Any number, the same for every IonLog: the lock that serialises migrations.
constexpr const char* kMigrationLock = "7308895427140014935";

}  // namespace

int MirrorSchemaVersion() { return static_cast<int>(Migrations().size()); }

namespace {

// The highest migration applied; 0 without the version table.
int AppliedVersion(PgConnection& connection) {
  const PgResult exists =
      connection.Exec("SELECT to_regclass('ionlog_schema_version') IS NOT NULL");
  if (exists.Text(0, 0) != "t") return 0;
  const PgResult current =
      connection.Exec("SELECT coalesce(max(version), 0) FROM ionlog_schema_version");
  const int version = static_cast<int>(ParseWholeNumber(current.Text(0, 0)).value_or(0));
  if (version > MirrorSchemaVersion())
    throw MirrorError("база данных зеркала новее этой программы (версия схемы " +
                      std::to_string(version) + ")");
  return version;
}

}  // namespace

void EnsureMirrorSchema(PgConnection& connection) {
  // A schema that is up to date needs no lock and no right to create tables, so a role that may
  // only read and write the readings serves as well.
  if (AppliedVersion(connection) == MirrorSchemaVersion()) return;
  connection.Exec("BEGIN");
  try {
    connection.Exec("SELECT pg_advisory_xact_lock($1::bigint)", {kMigrationLock});
    connection.Exec(
        "CREATE TABLE IF NOT EXISTS ionlog_schema_version ("
        " version integer PRIMARY KEY,"
        " applied_at timestamptz NOT NULL DEFAULT now())");
    // Another program may have applied some while this one waited for the lock.
    for (int next = AppliedVersion(connection) + 1; next <= MirrorSchemaVersion(); ++next) {
      for (const std::string& statement : Migrations()[static_cast<size_t>(next - 1)])
        connection.Exec(statement);
      connection.Exec("INSERT INTO ionlog_schema_version (version) VALUES ($1::integer)",
                      {std::to_string(next)});
    }
    connection.Exec("COMMIT");
  } catch (...) {
    if (connection.IsOk()) {
      try {
        connection.Exec("ROLLBACK");
      } catch (const MirrorError&) {
      }
    }
    throw;
  }
}

}  // namespace ionlog
