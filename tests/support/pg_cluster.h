#pragma once

// A throw-away PostgreSQL server for the mirror's tests.
//   - Linux: initdb into a fresh folder, started on a Unix socket in that folder and no TCP port,
//     stopped and removed at the end. Run as root (CI), the server runs as the unprivileged user
//     "postgres", as PostgreSQL demands.
//   - Windows (under Wine): the Linux server that the Windows leg (scripts/windows.sh) starts on
//     127.0.0.1 before the tests and stops after them, named by IONLOG_TEST_PG_HOST and
//     IONLOG_TEST_PG_PORT; its control IONLOG_TEST_PG_CTL, a Linux script that Wine runs, stops
//     and starts it. The tests of one server run one program at a time (a CTest lock).

#if !defined(_WIN32)
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include "mirror/pg_connection.h"
#endif
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace ionlog::testing {

class PgCluster {
 public:
  static constexpr const char* kSuperuser = "postgres";
  // A role that must give a password (scram-sha-256) and the password it has.
  static constexpr const char* kPasswordRole = "ionlog_pw";
  static constexpr const char* kPassword = "right horse battery";

  // The libpq connection string of a database, as the superuser (no password).
  std::string Conninfo(const std::string& database) const {
    return "host=" + host_ + " port=" + port_ + " dbname=" + database + " user=" + kSuperuser;
  }
  // Where the server listens: its socket folder (Linux) or its TCP address (Windows).
  const std::string& host() const { return host_; }
  const std::string& port() const { return port_; }

#if defined(_WIN32)
  // Why the server cannot be reached here, or "" when it can.
  static std::string MissingReason() {
    if (Env("IONLOG_TEST_PG_HOST").empty() || Env("IONLOG_TEST_PG_PORT").empty() ||
        Env("IONLOG_TEST_PG_CTL").empty())
      return "no PostgreSQL server given (IONLOG_TEST_PG_HOST, IONLOG_TEST_PG_PORT and "
             "IONLOG_TEST_PG_CTL; scripts/windows.sh starts one)";
    return "";
  }

  PgCluster()
      : host_(Env("IONLOG_TEST_PG_HOST")),
        port_(Env("IONLOG_TEST_PG_PORT")),
        control_(Env("IONLOG_TEST_PG_CTL")) {
    Start();  // a program before this one may have left it stopped
  }
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  void Start() {
    if (running_) return;
    Control("start", true);
    running_ = true;
  }
  void Stop() {
    if (!running_) return;
    Control("stop", false);
    running_ = false;
  }

 private:
  static std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  }

  // Asks the Linux side to start or stop the server, then waits until a connection to it
  // succeeds (or is refused), for at most 30 s. Wine starts a Linux program without a process
  // to wait for (the run's status stays -1), so the state of the server is what tells; the
  // control script takes a lock, so that a start waits for the stop before it.
  void Control(const std::string& action, bool answering) const {
    const ProgramRun run = RunProgram({control_, action});
    if (run.status > 0)
      throw std::runtime_error(control_ + " " + action + " failed: " + run.out + run.err);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Answers() != answering) {
      if (std::chrono::steady_clock::now() > end)
        throw std::runtime_error("the server did not " + action + " within 30 s");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Whether the server takes a connection (a refused one throws).
  bool Answers() const {
    try {
      PgConnection(MirrorTarget{"", Conninfo("postgres")}, "test");
      return true;
    } catch (const MirrorError&) {
      return false;
    }
  }

  std::string host_;
  std::string port_;
  std::string control_;
  bool running_ = false;
};
#else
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

  PgCluster() : host_(folder_.path()), port_("5432"), bin_(BinDir()), data_(folder_.File("data")) {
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

 private:
  void Run(std::vector<std::string> argv) const {
    if (::geteuid() == 0) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    const ProgramRun run = RunProgram(argv);
    if (run.status != 0) throw std::runtime_error(argv.front() + " failed: " + run.out + run.err);
  }

  TempDir folder_;
  std::string host_;
  std::string port_;
  std::string bin_;
  std::string data_;
  bool running_ = false;
};
#endif

}  // namespace ionlog::testing
