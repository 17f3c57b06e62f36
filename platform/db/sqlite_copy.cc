#include "platform/db/sqlite_copy.h"

#include "platform/db/sqlite_engine.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <system_error>

namespace tessel {

namespace {

// A connection closed on every path.
struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close(db); }
};

bool Open(const std::string& path, int flags, Connection* connection, std::string* error) {
  TuneSqliteLibrary();
  if (sqlite3_open_v2(path.c_str(), &connection->db, flags, nullptr) != SQLITE_OK) {
    *error = "Cannot open " + path + ": " + (connection->db ? sqlite3_errmsg(connection->db) : "out of memory");
    return false;
  }
  sqlite3_busy_timeout(connection->db, 5000);
  return true;
}

// Copies every page of `from` into `to` in one step.
bool Backup(Connection& from, Connection& to, const std::string& toPath, std::string* error) {
  sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
  if (!backup) {
    *error = "Cannot copy into " + toPath + ": " + sqlite3_errmsg(to.db);
    return false;
  }
  const int step = sqlite3_backup_step(backup, -1);
  const int finish = sqlite3_backup_finish(backup);
  // Both codes count: after a step that ends in SQLITE_BUSY, finish can still return SQLITE_OK, so
  // the step's code is reported first.
  if (step != SQLITE_DONE || finish != SQLITE_OK) {
    *error = "Cannot copy into " + toPath + ": " + sqlite3_errstr(step != SQLITE_DONE ? step : finish);
    return false;
  }
  return true;
}

}  // namespace

bool CopySqliteDatabase(const std::string& source, const std::string& destination, std::string* error) {
  // Claimed first, exclusively: an existing file is never written over.
  const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "Cannot copy into " + destination + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  std::error_code ec;
  Connection from;
  Connection to;
  bool ok = Open(source, SQLITE_OPEN_READONLY, &from, error) &&
            Open(destination, SQLITE_OPEN_READWRITE, &to, error) &&
            Backup(from, to, destination, error);
  // Closed here rather than by the destructor, so that a failing close also fails the copy.
  if (ok && sqlite3_close(to.db) != SQLITE_OK) {
    *error = "Cannot write " + destination + ": " + sqlite3_errmsg(to.db);
    ok = false;
  } else if (ok) {
    // Keeps the destructor from closing the handle a second time.
    to.db = nullptr;
  }
  if (!ok) {
    // Closed before the file is removed; a null handle is a no-op.
    sqlite3_close(to.db);
    to.db = nullptr;
    std::filesystem::remove(destination, ec);
  }
  return ok;
}

bool RestoreSqliteDatabase(const std::string& source, const std::string& destination, std::string* error) {
  Connection from;
  Connection to;
  return Open(source, SQLITE_OPEN_READONLY, &from, error) &&
         Open(destination, SQLITE_OPEN_READWRITE, &to, error) && Backup(from, to, destination, error);
}

}  // namespace tessel
