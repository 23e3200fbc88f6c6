#pragma once

// What the mirror's tests against a real server share: one throw-away PostgreSQL server per test
// binary, a fresh database per test, queries, and a bounded wait for a condition.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mirror/mirror_schema.h"
#include "mirror/mirror_target.h"
#include "mirror/pg_connection.h"
#include "support/pg_cluster.h"

namespace ionlog::testing {

class MirrorServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    missing_ = PgCluster::MissingReason();
    if (missing_.empty()) cluster_ = std::make_unique<PgCluster>();
  }
  static void TearDownTestSuite() { cluster_.reset(); }

  void SetUp() override {
    if (!missing_.empty()) GTEST_SKIP() << missing_;
    cluster_->Start();  // a test that stopped it and failed may have left it stopped
    // Named after the suite: on Windows the programs of the tests share one server.
    static int databases = 0;
    std::string suite = ::testing::UnitTest::GetInstance()->current_test_suite()->name();
    for (char& c : suite) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    database_ = suite + "_" + std::to_string(++databases);
    PgConnection admin(MirrorTarget{"", cluster_->Conninfo("postgres")}, "test");
    admin.Exec("CREATE DATABASE " + database_);
  }

  PgCluster& cluster() { return *cluster_; }
  MirrorTarget Target() const { return {"", cluster_->Conninfo(database_)}; }
  const std::string& database() const { return database_; }

  // The first cell of a query's result ("" for NULL or no row).
  std::string Query(const std::string& sql) {
    PgConnection connection(Target(), "test");
    const PgResult result = connection.Exec(sql);
    return result.rows() > 0 && !result.IsNull(0, 0) ? result.Text(0, 0) : "";
  }

  // The database with its schema made by its owner, as the login role `role` given `grants`.
  MirrorTarget RoleWith(const std::string& role, const std::vector<std::string>& grants) {
    PgConnection owner(Target(), "test");
    EnsureMirrorSchema(owner);
    owner.Exec("DROP ROLE IF EXISTS " + role);
    owner.Exec("CREATE ROLE " + role + " LOGIN");
    for (const std::string& grant : grants) owner.Exec(grant);
    MirrorTarget target = Target();
    target.connection += " user=" + role;
    return target;
  }

  // Polls `condition` until it holds, for at most 30 s; true when it held.
  static bool WaitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  static inline std::string missing_;
  static inline std::unique_ptr<PgCluster> cluster_;
  std::string database_;
};

}  // namespace ionlog::testing
