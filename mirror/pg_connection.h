#pragma once

// A thin owner of one libpq connection: connect, run parameterised statements, and the server's
// failures as Error texts in plain words. Values are always passed as parameters, never pasted
// into the statement text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirror/mirror_target.h"
#include "platform/error.h"

struct pg_conn;
struct pg_result;

namespace ionlog {

// A failure of the server or of the link to it; what() is the user's text (never a password).
class MirrorError : public Error {
 public:
  using Error::Error;
};

// One result of a statement, with its rows as texts.
class PgResult {
 public:
  explicit PgResult(pg_result* result);
  ~PgResult();
  PgResult(PgResult&& other) noexcept;
  PgResult& operator=(PgResult&&) = delete;
  PgResult(const PgResult&) = delete;

  int rows() const;
  bool IsNull(int row, int column) const;
  std::string Text(int row, int column) const;
  // Rows an INSERT, UPDATE or DELETE touched.
  int64_t affected() const;

 private:
  pg_result* result_;
};

// One statement parameter: a text, or SQL NULL.
using PgParam = std::optional<std::string>;

class PgConnection {
 public:
  // Connects; throws MirrorError with the reason in plain words.
  PgConnection(const MirrorTarget& target, const std::string& application_name);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Runs one statement with its parameters ($1, $2, ...) as texts; throws MirrorError.
  PgResult Exec(const std::string& sql, const std::vector<PgParam>& params = {});
  // Runs one statement once per parameter list in a single round trip (libpq's pipeline mode)
  // and a single implicit transaction: all or none. Returns the rows touched; throws MirrorError.
  int64_t ExecEach(const std::string& sql, const std::vector<std::vector<PgParam>>& param_lists);
  // True while libpq still believes the link is up.
  bool IsOk() const;

 private:
  pg_conn* conn_;
};

// The user's text for a failed connection attempt from libpq's message.
std::string ConnectionFailureText(const std::string& libpq_message);

}  // namespace ionlog
