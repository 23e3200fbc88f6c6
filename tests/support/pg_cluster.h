#pragma once

// A throw-away PostgreSQL server for the mirror's tests: initdb into a fresh folder, started on
// a Unix socket in that folder and no TCP port, stopped and removed at the end. Run as root
// (CI), the server runs as the unprivileged user "postgres", as PostgreSQL demands.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace ionlog::testing {

class PgCluster {
 public:
  static constexpr const char* kSuperuser = "postgres";
  // A role that must give a password (scram-sha-256) and the password it has.
  static constexpr const char* kPasswordRole = "ionlog_pw";
  static constexpr const char* kPassword = "right horse battery";

  // The folder of initdb and pg_ctl, or "" when PostgreSQL's server programs are missing.
  static std::string BinDir() {
    std::error_code ignored;
    for (const char* version : {"17", "16", "15", "14", "13"}) {
      const std::string dir = std::string("/usr/lib/postgresql/") + version + "/bin";
      if (std::filesystem::exists(dir + "/initdb", ignored) &&
          std::filesystem::exists(dir + "/pg_ctl", ignored))
        return dir;
    }
    return "";
  }

  // Why the server cannot run here, or "" when it can.
  static std::string MissingReason() {
    if (BinDir().empty())
      return "PostgreSQL's server programs (Debian: postgresql) are not installed";
    if (::geteuid() == 0 && ::getpwnam("postgres") == nullptr)
      return "running as root without a user \"postgres\" to run the server";
    return "";
  }

  PgCluster() : bin_(BinDir()), data_(folder_.File("data")) {
    if (::geteuid() == 0) {
      const passwd* user = ::getpwnam("postgres");
      if (user == nullptr || ::chown(folder_.path().c_str(), user->pw_uid, user->pw_gid) != 0)
        throw std::runtime_error("cannot hand the folder to postgres");
    }
    Run({bin_ + "/initdb", "-D", data_, "-U", kSuperuser, "-A", "trust", "-E", "UTF8", "--locale=C",
         "--no-sync"});
    // The password role must authenticate; everyone else is trusted on the socket.
    std::ofstream(data_ + "/pg_hba.conf", std::ios::trunc)
        << "local all " << kPasswordRole << " scram-sha-256\n"
        << "local all all trust\n";
    Start();
  }

  ~PgCluster() {
    try {
      Stop();
    } catch (...) {
    }
  }
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  void Start() {
    if (running_) return;
    Run({bin_ + "/pg_ctl", "-D", data_, "-l", folder_.File("server.log"), "-w", "-o",
         "-k " + folder_.path() + " -c listen_addresses= -c fsync=off -p 5432", "start"});
    running_ = true;
  }

  void Stop() {
    if (!running_) return;
    Run({bin_ + "/pg_ctl", "-D", data_, "-m", "fast", "-w", "stop"});
    running_ = false;
  }

  // The libpq connection string of a database, as the superuser (no password).
  std::string Conninfo(const std::string& database) const {
    return "host=" + folder_.path() + " port=5432 dbname=" + database + " user=" + kSuperuser;
  }
  const std::string& socket_dir() const { return folder_.path(); }

 private:
  void Run(std::vector<std::string> argv) const {
    if (::geteuid() == 0) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    const ProgramRun run = RunProgram(argv);
    if (run.status != 0) throw std::runtime_error(argv.front() + " failed: " + run.out + run.err);
  }

  TempDir folder_;
  std::string bin_;
  std::string data_;
  bool running_ = false;
};

}  // namespace ionlog::testing
