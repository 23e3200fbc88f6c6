/*
 * Wraps a libpq connection and its results, so that each is released by its owner and failures
 * surface as MirrorError with a one-line Russian text. The constructor validates the target before
 * it connects. Exec runs one statement and hands its result to a PgResult, while ExecEach queues
 * many runs of one statement in pipeline mode, then reads their results up to the sync mark. Both
 * pass parameters as pointers into the caller's strings, with a null pointer for SQL NULL.
 */
#include "mirror/pg_connection.h"

#include <libpq-fe.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ionlog {
namespace {

// libpq's message without its line breaks, on one status-bar line.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
}

std::string LinkFailureText(pg_conn* conn) {
  return "связь с сервером базы данных прервалась (" + OneLine(PQerrorMessage(conn)) + ")";
}

}  // namespace

// The first matching phrase wins. The phrases are English, so a message in another language gets
// the general text, still with libpq's detail in brackets.
std::string ConnectionFailureText(const std::string& libpq_message) {
  const std::string detail = OneLine(libpq_message);
  const auto has = [&](std::string_view part) { return detail.find(part) != std::string::npos; };
  std::string plain;
  if (has("password authentication failed") || has("authentication failed")) {
    plain = "сервер базы данных отклонил пароль (файл паролей .pgpass)";
  } else if (has("no password supplied") || has("fe_sendauth")) {
    plain = "сервер базы данных требует пароль, а в файле паролей .pgpass его нет";
  } else if (has("definition of service") || has("service file")) {
    plain = "служба не найдена в файле служб PostgreSQL (pg_service.conf)";
  } else if (has("does not exist")) {
    plain = "на сервере нет такой базы данных или пользователя";
  } else {
    plain = "нет связи с сервером базы данных";
  }
  return detail.empty() ? plain : plain + " (" + detail + ")";
}

PgResult::PgResult(pg_result* result) : result_(result) {}

PgResult::~PgResult() {
  if (result_ != nullptr) PQclear(result_);
}

// The source is left with null, so its destructor does not clear the same result again.
PgResult::PgResult(PgResult&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}

int PgResult::rows() const { return result_ != nullptr ? PQntuples(result_) : 0; }

bool PgResult::IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }

// A NULL cell also reads as an empty text; only IsNull tells the two apart.
std::string PgResult::Text(int row, int column) const {
  return std::string(PQgetvalue(result_, row, column),
                     static_cast<size_t>(PQgetlength(result_, row, column)));
}

// libpq gives an empty string for a command without a row count, which leaves 0 here.
int64_t PgResult::affected() const {
  const char* text = PQcmdTuples(result_);
  int64_t count = 0;
  for (; *text >= '0' && *text <= '9'; ++text) count = count * 10 + (*text - '0');
  return count;
}

PgConnection::PgConnection(const MirrorTarget& target, const std::string& application_name) {
  ValidateMirrorTarget(target);
  const auto parameters = ConnectionParameters(target, application_name);
  // The arrays point into `parameters`, which has to outlive the connect call; the null entries
  // mark their end.
  std::vector<const char*> keywords, values;
  for (const auto& [keyword, value] : parameters) {
    keywords.push_back(keyword.c_str());
    values.push_back(value.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = PQconnectdbParams(keywords.data(), values.data(), /*expand_dbname=*/1);
  if (conn_ == nullptr) throw MirrorError(ConnectionFailureText("out of memory"));
  if (PQstatus(conn_) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish. The destructor does
    // not run when a constructor throws, so the connection must be freed here.
    const std::string text = ConnectionFailureText(PQerrorMessage(conn_));
    PQfinish(conn_);
    throw MirrorError(text);
  }
  // The server's notices ("already exists, skipping") are not the user's business.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection() { PQfinish(conn_); }

bool PgConnection::IsOk() const { return PQstatus(conn_) == CONNECTION_OK; }

// The count sums the rows each run touched: three upserts of which one finds its row unchanged
// give 1 + 0 + 1 = 2.
int64_t PgConnection::ExecEach(const std::string& sql,
                               const std::vector<std::vector<PgParam>>& param_lists) {
  if (param_lists.empty()) return 0;
  if (PQenterPipelineMode(conn_) != 1) throw MirrorError(LinkFailureText(conn_));
  std::string failure;
  for (const std::vector<PgParam>& params : param_lists) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const PgParam& param : params) values.push_back(param ? param->c_str() : nullptr);
    if (PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                          values.data(), nullptr, nullptr, 0) != 1) {
      failure = LinkFailureText(conn_);
      break;
    }
  }
  if (failure.empty() && PQpipelineSync(conn_) != 1) failure = LinkFailureText(conn_);
  // Every statement sent has its results and a null; the sync ends the pipeline.
  int64_t affected = 0;
  bool synced = !failure.empty();  // nothing more to read after a failed send
  while (!synced) {
    PGresult* raw = PQgetResult(conn_);
    if (raw == nullptr) {
      // A null normally just separates two statements, but on a dead link the sync mark would
      // never come and the loop would not end.
      if (!IsOk()) {
        if (failure.empty()) failure = LinkFailureText(conn_);
        break;
      }
      continue;  // the end of one statement's results
    }
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_PIPELINE_SYNC) {
      synced = true;
    } else if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
      // The temporary PgResult takes over the result and clears it, so raw is set to null to keep
      // the PQclear below from freeing it twice.
      affected += PgResult(raw).affected();
      raw = nullptr;
    } else if (failure.empty() && status != PGRES_PIPELINE_ABORTED) {
      // Only the first refusal is kept; the statements after it come back as aborted and say
      // nothing about the cause. Reading goes on to the sync mark.
      failure = "сервер базы данных отказал в записи (" + OneLine(PQresultErrorMessage(raw)) + ")";
    }
    if (raw != nullptr) PQclear(raw);
  }
  // Pipeline mode is left after a refused statement too, because the PQexecParams call in Exec
  // does not work inside it.
  if (IsOk() && PQexitPipelineMode(conn_) != 1 && failure.empty()) failure = LinkFailureText(conn_);
  if (!failure.empty()) throw MirrorError(failure);
  return affected;
}

PgResult PgConnection::Exec(const std::string& sql, const std::vector<PgParam>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const PgParam& param : params) values.push_back(param ? param->c_str() : nullptr);
  PGresult* raw = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0);
  // A null result, as when libpq cannot send the statement, counts as a fatal error, and its text
  // is then taken from the connection.
  const ExecStatusType status = raw != nullptr ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return PgResult(raw);
  const std::string detail =
      OneLine(raw != nullptr ? PQresultErrorMessage(raw) : PQerrorMessage(conn_));
  if (raw != nullptr) PQclear(raw);
  // The link's state picks the wording: a lost connection or a refusal by a server that is still
  // there.
  if (!IsOk()) throw MirrorError("связь с сервером базы данных прервалась (" + detail + ")");
  throw MirrorError("сервер базы данных отказал в записи (" + detail + ")");
}

}  // namespace ionlog
