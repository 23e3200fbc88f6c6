/*
 * Writes rows to ionlog_readings with one fixed upsert and brings the server's copy of a whole
 * local table up to date. The sync loads the digests the server holds for the origin, lists the
 * local record numbers whose digest is absent or different, then reads those records and stores
 * them batch by batch. Each batch is a transaction of its own, so a failure part way leaves the
 * earlier batches stored, and a later run finds them by their digests.
 */
#include "mirror/mirror_store.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbf/dbf_table.h"
#include "platform/parse.h"

namespace ionlog {
namespace {

// Values stay parameters; the statement text is fixed. A row whose content digest is unchanged
// is not touched, so a repeated delivery is a no-op.
constexpr const char* kUpsert =
    "INSERT INTO ionlog_readings (computer, table_path, table_birth, recno, port,"
    " n, ndev, mode, chan, unit, ion, value_text, value, t_text, temperature,"
    " dev_time_text, dev_date_text, meter_time, time_text, date_text, computer_time,"
    " note, deleted, content_hash)"
    " VALUES ($1, $2, $3, $4::bigint, $5, $6::integer, $7::integer, $8::integer, $9::integer,"
    " $10, $11, $12, $13::numeric, $14, $15::numeric, $16, $17, $18::timestamp, $19, $20,"
    " $21::timestamp, $22, $23::boolean, $24::bigint)"
    " ON CONFLICT (computer, table_path, table_birth, recno) DO UPDATE SET"
    " port = coalesce(EXCLUDED.port, ionlog_readings.port),"
    " n = EXCLUDED.n, ndev = EXCLUDED.ndev, mode = EXCLUDED.mode, chan = EXCLUDED.chan,"
    " unit = EXCLUDED.unit, ion = EXCLUDED.ion, value_text = EXCLUDED.value_text,"
    " value = EXCLUDED.value, t_text = EXCLUDED.t_text, temperature = EXCLUDED.temperature,"
    " dev_time_text = EXCLUDED.dev_time_text, dev_date_text = EXCLUDED.dev_date_text,"
    " meter_time = EXCLUDED.meter_time, time_text = EXCLUDED.time_text,"
    " date_text = EXCLUDED.date_text, computer_time = EXCLUDED.computer_time,"
    " note = EXCLUDED.note, deleted = EXCLUDED.deleted, content_hash = EXCLUDED.content_hash,"
    " updated_at = now()"
    " WHERE ionlog_readings.content_hash <> EXCLUDED.content_hash";

// These three columns are the upsert's conflict key without recno, so a recno comes back at most
// once.
constexpr const char* kServerDigests =
    "SELECT recno, content_hash FROM ionlog_readings"
    " WHERE computer = $1 AND table_path = $2 AND table_birth = $3";

}  // namespace

// The parameter lists must follow the order of $1 to $24 in kUpsert. Rows with an unchanged digest
// add nothing to the returned count, because the upsert's WHERE skips them.
int64_t StoreMirrorRows(PgConnection& connection, const MirrorOrigin& origin,
                        const std::vector<MirrorRow>& rows) {
  std::vector<std::vector<PgParam>> param_lists;
  param_lists.reserve(rows.size());
  for (const MirrorRow& row : rows) param_lists.push_back(MirrorRowParameters(origin, row));
  return connection.ExecEach(kUpsert, param_lists);
}

TableSyncCounts SyncMirrorTable(PgConnection& connection, const MirrorOrigin& origin,
                                const std::string& path, size_t batch,
                                const std::function<void(int64_t remaining)>& progress) {
  std::unordered_map<int64_t, int64_t> server;
  {
    const PgResult digests =
        connection.Exec(kServerDigests, {origin.computer, origin.table_path, origin.table_birth});
    server.reserve(static_cast<size_t>(digests.rows()));
    for (int i = 0; i < digests.rows(); ++i) {
      server.emplace(ParseWholeNumber(digests.Text(i, 0)).value_or(0),
                     ParseWholeNumber(digests.Text(i, 1)).value_or(0));
    }
  }
  DbfTable table;
  table.Open(path, OpenMode::kReadOnly);
  const MirrorFields fields(table);
  TableSyncCounts counts;
  // The count is taken once, so records appended during the run are left for a later one.
  counts.records = table.RecordCount();
  // Record numbers first, rows batch by batch: a big table is never held in memory whole.
  std::vector<int64_t> missing;
  for (int64_t recno = 1; recno <= counts.records; ++recno) {
    const auto known = server.find(recno);
    if (known == server.end() || known->second != fields.Read(table, recno).ContentHash())
      missing.push_back(recno);
  }
  // With a batch of 0 the loop below would never advance.
  batch = std::max<size_t>(batch, 1);
  std::vector<MirrorRow> rows;
  for (size_t first = 0; first < missing.size(); first += batch) {
    // With 250 missing rows and a batch of 100, progress hears 250, 150 and 50, then 0 after the
    // loop.
    if (progress) progress(static_cast<int64_t>(missing.size() - first));
    const size_t end = std::min(missing.size(), first + batch);
    rows.clear();
    for (size_t i = first; i < end; ++i) rows.push_back(fields.Read(table, missing[i]));
    StoreMirrorRows(connection, origin, rows);
    // Reached only when the batch was stored; it counts rows sent, not rows the server changed.
    counts.sent += static_cast<int64_t>(end - first);
  }
  table.Close();
  if (progress) progress(0);
  return counts;
}

}  // namespace ionlog
