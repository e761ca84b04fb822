/*
 * Runs a throwaway MariaDB server for tests in a private temporary directory. The constructor
 * makes the directory and picks a loopback port. Initialise then runs mariadb-install-db, starts
 * mariadbd through Start, creates the database and its user as root, and loads the SQL scripts.
 * Children are forked and exec'd with their output appended to output.log, and are reaped by
 * polling waitpid. FPid is the shared state: zero means no server, Start and Stop keep it in step
 * with the child, and Freeze and Thaw suspend and resume it by signals.
 */
#include "app/mariadb_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/ads/maria_statement.h"

namespace lyravox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kDatabase = "lyravox_ads";
constexpr const char* kUser = "lyravox_ads";
constexpr const char* kPassword = "Hirdet-2030";

// Whether every thread of the process is stopped by a signal, as /proc tells: the state
// letter follows the parenthesised name in each thread's stat line.
bool EveryThreadStopped(pid_t pid) {
  // Each entry under /proc/<pid>/task is one thread. A missing directory sets error and ends the
  // loop at once.
  const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
  std::error_code error;
  for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;  // the thread ended meanwhile
    // rfind, not find, because the name inside the parentheses may itself contain ')'. For "123
    // (mariadbd) T 1 …", close is the ')', close + 1 the space and close + 2 the 'T'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'T')
      return false;
  }
  // An iteration error, such as for a process already gone, gives false rather than the true of an
  // empty loop.
  return !error;
}

std::string FindProgram(const char* name) {
  // The sbin directories are searched only when PATH has no match.
  QString path = QStandardPaths::findExecutable(QString::fromUtf8(name));
  if (path.isEmpty()) {
    path = QStandardPaths::findExecutable(
        QString::fromUtf8(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
  }
  if (path.isEmpty())
    throw std::runtime_error(std::string(name) + " is not installed (package mariadb-server)");
  return path.toStdString();
}

std::string ReadFile(const fs::path& path) {
  // A file that cannot be opened yields an empty string, so Log works before the server has
  // written anything.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A port nobody listens on now: the kernel's pick for a socket bound to port 0.
uint16_t FreePort() {
  // Binding to port 0 makes the kernel choose an unused port, and getsockname reads back which
  // one. The socket is closed so mariadbd can bind that number.
  const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (descriptor < 0 || ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no free loopback port");
  ::close(descriptor);
  return ntohs(address.sin_port);
}

// Starts arguments[0] with its output appended to log. The child is killed when this
// process dies, however it dies.
pid_t Spawn(const std::vector<std::string>& arguments, const fs::path& log) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Appending lets the installer and the server share output.log. O_CLOEXEC keeps this descriptor
  // out of the exec'd program; only the dup2 copies on stdout and stderr reach it.
  const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (output < 0) throw std::runtime_error("cannot write " + log.string());
  // Taken before fork so the child can compare it with getppid afterwards.
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // PR_SET_PDEATHSIG helps only while the parent lives. If the parent died before prctl, the
    // child was reparented and getppid differs, so it exits rather than run unwatched.
    if (::getppid() != parent) ::_exit(127);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(output);
  if (child < 0) throw std::runtime_error("cannot start " + arguments[0]);
  return child;
}

// Whether pid ended within limit; its exit status in *status.
bool Ended(pid_t pid, std::chrono::milliseconds limit, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // WNOHANG makes waitpid return 0 while the child runs, so this polls every 20 ms. Once reaped,
    // the pid must not be waited for again.
    if (::waitpid(pid, status, WNOHANG) == pid) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

bool RunningAsRoot() { return ::geteuid() == 0; }

// A plain client connection for scripts of several statements, which the ad store's
// connection does not allow.
class TScriptConnection {
public:
  TScriptConnection(uint16_t port, const char* database, unsigned timeoutSeconds)
      : FHandle(mysql_init(nullptr)) {
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(FHandle, MYSQL_OPT_CONNECT_TIMEOUT, &timeoutSeconds);
    mysql_options(FHandle, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_options(FHandle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // root logs in with an empty password. CLIENT_MULTI_STATEMENTS lets Run send a whole script as
    // one query. A failure is only recorded, so callers check Connected and read Error.
    FConnected = mysql_real_connect(FHandle, "127.0.0.1", "root", "", database, port, nullptr,
                                    CLIENT_MULTI_STATEMENTS) != nullptr;
  }
  // Runs even after a failed connect, releasing what mysql_init allocated.
  ~TScriptConnection() { mysql_close(FHandle); }
  TScriptConnection(const TScriptConnection&) = delete;
  TScriptConnection& operator=(const TScriptConnection&) = delete;

  bool Connected() const { return FConnected; }
  std::string Error() const { return mysql_error(FHandle); }

  // Empty on success, else the first error.
  std::string Run(const std::string& sql) {
    if (mysql_real_query(FHandle, sql.data(), sql.size()) != 0) return Error();
    for (;;) {
      // Each statement's result set must be fetched and freed before moving on. Statements without
      // rows give null here.
      if (MYSQL_RES* result = mysql_store_result(FHandle)) mysql_free_result(result);
      // Gives 0 while more results follow, -1 after the last, and a positive value when a later
      // statement failed. "CREATE DATABASE x; CREATE USER y" loops twice, then gets -1 and returns
      // empty.
      const int next = mysql_next_result(FHandle);
      if (next < 0) return {};
      if (next > 0) return Error();
    }
  }

private:
  MYSQL* FHandle;
  bool FConnected = false;
};

}  // namespace

TMariaDbServer& TMariaDbServer::Shared() {
  // Built on the first call and destroyed at program exit, which kills the server and removes its
  // directory.
  static TMariaDbServer server;
  return server;
}

TMariaDbServer::TMariaDbServer() {
  // mkdtemp rewrites the trailing XXXXXX in place, so pattern must be writable; afterwards it
  // names the directory made.
  std::string pattern = (fs::temp_directory_path() / "lyravox_mariadb_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a directory for the test server");
  FDirectory = pattern;
  try {
    FPort = FreePort();
    Initialise();
  } catch (...) {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(FDirectory, ignored);
    throw;
  }
}

TMariaDbServer::~TMariaDbServer() {
  // Closed first, while the server it talks to is still up.
  FAdmin.reset();
  // The data is thrown away, so there is nothing to shut down cleanly.
  if (FPid > 0) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  std::error_code ignored;
  fs::remove_all(FDirectory, ignored);
}

std::string TMariaDbServer::Log() const {
  return "\n--- server log ---\n" + ReadFile(FDirectory / "server.log") + ReadFile(FDirectory / "output.log");
}

void TMariaDbServer::Initialise() {
  // A server starting up deletes every temporary table file it finds in its temporary
  // directory, so servers of test programs running side by side must not share one.
  fs::create_directories(FDirectory / "tmp");
  std::vector<std::string> install = {FindProgram("mariadb-install-db"), "--no-defaults",
                                      "--datadir=" + (FDirectory / "data").string(),
                                      "--tmpdir=" + (FDirectory / "tmp").string(),
                                      "--auth-root-authentication-method=normal",
                                      "--skip-test-db",
                                      // A small redo log: quicker to make, a fifth of the disk.
                                      "--innodb-log-file-size=4M"};
  if (RunningAsRoot()) install.push_back("--user=root");
  const pid_t installer = Spawn(install, FDirectory / "output.log");
  int status = 0;
  // A hung installer is killed and reaped before the error is thrown.
  if (!Ended(installer, 120s, &status)) {
    ::kill(installer, SIGKILL);
    ::waitpid(installer, nullptr, 0);
    throw std::runtime_error("mariadb-install-db did not end" + Log());
  }
  // A death by signal and a nonzero exit code both count as failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("mariadb-install-db failed" + Log());

  Start();
  // No database is named, since the test database does not exist yet.
  TScriptConnection root(FPort, nullptr, 5);
  if (!root.Connected()) throw std::runtime_error("root cannot log in: " + root.Error() + Log());
  // One multi-statement script. The user may connect from any host ('%') but gets only SELECT and
  // UPDATE, and only on the test database.
  const std::string setUp = std::string("CREATE DATABASE ") + kDatabase +
                            " CHARACTER SET utf8mb4; CREATE USER '" + kUser + "'@'%' IDENTIFIED BY '" +
                            kPassword + "'; GRANT SELECT, UPDATE ON " + kDatabase + ".* TO '" +
                            kUser + "'@'%';";
  if (const std::string error = root.Run(setUp); !error.empty())
    throw std::runtime_error("setting up the test database failed: " + error);
  const fs::path sql = fs::path(LYRAVOX_DATA_DIR) / "adstore";
  // Each script gets its own fresh root connection. schema.sql runs before sample.sql.
  RunScriptFile(sql / "schema.sql");
  RunScriptFile(sql / "sample.sql");
}

void TMariaDbServer::Start() {
  // Calling Start on a running server does nothing.
  if (FPid > 0) return;
  std::vector<std::string> arguments = {
      FindProgram("mariadbd"),
      "--no-defaults",
      "--datadir=" + (FDirectory / "data").string(),
      "--tmpdir=" + (FDirectory / "tmp").string(),
      "--bind-address=127.0.0.1",
      "--port=" + std::to_string(FPort),
      "--socket=" + (FDirectory / "mysqld.sock").string(),
      "--pid-file=" + (FDirectory / "mysqld.pid").string(),
      "--log-error=" + (FDirectory / "server.log").string(),
      "--skip-name-resolve",
      "--innodb-log-file-size=4M",
      "--innodb-buffer-pool-size=16M",
  };
  if (RunningAsRoot()) arguments.push_back("--user=root");
  // FPid is set before waiting, so Stop, reached on timeout, can kill this child.
  FPid = Spawn(arguments, FDirectory / "output.log");

  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    int status = 0;
    // A child that exits during start-up is reaped here and FPid is cleared, so Stop and the
    // destructor do not signal a pid that is gone.
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = 0;
      throw std::runtime_error("mariadbd ended while starting" + Log());
    }
    // The readiness probe is a temporary connection with a 1 s timeout. It is retried every 50 ms
    // for up to 60 s.
    if (TScriptConnection(FPort, nullptr, 1).Connected()) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      Stop();
      throw std::runtime_error("mariadbd did not accept connections within a minute" + Log());
    }
    std::this_thread::sleep_for(50ms);
  }
}

void TMariaDbServer::Freeze() {
  if (FPid <= 0 || FFrozen) return;
  ::kill(FPid, SIGSTOP);
  FFrozen = true;
  // The signal stops each thread only when the kernel next schedules it; until then a busy
  // server still answers what reaches it.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Polls every millisecond until /proc shows each thread in state T. On timeout it throws with
  // FFrozen still true, so Thaw and Stop still send SIGCONT.
  while (!EveryThreadStopped(FPid)) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("the MariaDB server did not stop on SIGSTOP");
    std::this_thread::sleep_for(1ms);
  }
}

void TMariaDbServer::Thaw() {
  if (!FFrozen) return;
  ::kill(FPid, SIGCONT);
  FFrozen = false;
}

void TMariaDbServer::Stop() {
  // The cached root connection would point at a stopped server, so it is dropped; Admin opens a
  // new one.
  FAdmin.reset();
  if (FPid <= 0) return;
  // SIGTERM stays pending in a stopped process, so thawing first lets the shutdown proceed.
  Thaw();
  ::kill(FPid, SIGTERM);
  // Ended reaps the child on a clean exit. Otherwise SIGKILL and a blocking waitpid reap it.
  if (!Ended(FPid, 30s, nullptr)) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  FPid = 0;
}

TAdStoreSettings TMariaDbServer::Settings() const {
  TAdStoreSettings settings;
  settings.Host = "127.0.0.1";
  settings.Port = FPort;
  settings.Database = kDatabase;
  settings.User = kUser;
  settings.Password = kPassword;
  return settings;
}

TMariaConnection& TMariaDbServer::Admin() {
  // A missing connection, or one no longer alive such as after Stop and Start, is replaced by a
  // fresh root connection.
  if (!FAdmin || !FAdmin->Alive())
    FAdmin = std::make_unique<TMariaConnection>("127.0.0.1", FPort, "root", "", kDatabase);
  return *FAdmin;
}

qint64 TMariaDbServer::GlobalStatus(const char* name) {
  const std::vector<TMariaRecord> rows =
      TMariaStatement(Admin().Handle(),
                      "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                      "WHERE VARIABLE_NAME = ?")
          .Execute({QString::fromUtf8(name).toUpper()});
  // An unknown name gives no row and throws.
  if (rows.size() != 1) throw std::runtime_error(std::string("no status counter ") + name);
  // The value is text. toLongLong gives 0 for anything non-numeric.
  return rows[0].Text(u"VARIABLE_VALUE").toLongLong();
}

void TMariaDbServer::RunScriptFile(const fs::path& path) {
  // Connects to the test database, so unqualified table names in the script resolve there.
  TScriptConnection root(FPort, kDatabase, 5);
  if (!root.Connected()) throw std::runtime_error("root cannot log in: " + root.Error() + Log());
  if (const std::string error = root.Run(ReadFile(path)); !error.empty())
    throw std::runtime_error(path.string() + " failed: " + error);
}

}  // namespace lyravox
