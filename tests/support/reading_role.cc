/*
 * Sets up and removes a server login limited to reading one schema. The constructor takes the
 * schema's name from the caller's connection, then creates the role and its grants over a second
 * connection. That connection is kept in the object, because the destructor needs it to undo the
 * grants and drop the role.
 */
#include "tests/support/reading_role.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

#include "tests/support/practice_fixture.h"

#ifdef TESSEL_HAVE_LIBPQ
#include "platform/db/postgres_engine.h"
#endif

namespace tessel::test {

namespace {

constexpr int kCursor = 902;

std::string CurrentSchema(GenDB& db) {
  // Stays empty when the query fails or gives no row.
  std::string schema;
  if (db.dbOpenQuery("SELECT current_schema()", kCursor) && db.dbFetch(Fetch::First, kCursor) == 0) {
    (void)db.dbGetField(1, schema, kCursor);
  }
  db.dbCloseQuery(kCursor);
  return schema;
}

}  // namespace

ReadingRole::ReadingRole(GenDB& db) : schema_(CurrentSchema(db)) {
  // Roles are the whole server's: the name is this process's and this object's.
  name_ = "tessel_reader_" + std::to_string(::getpid()) + "_" +
          std::to_string(reinterpret_cast<uintptr_t>(this) % 1000000);
#ifdef TESSEL_HAVE_LIBPQ
  std::string error;
  admin_ = PostgresDb::Open(TestPostgresConnInfo(), "", false, &error);
  EXPECT_NE(admin_, nullptr) << error;
  // The && chain stops at the first statement that fails, so LastError() speaks of that one.
  EXPECT_TRUE(admin_ && admin_->dbExecute("CREATE ROLE " + name_ + " LOGIN") &&
              admin_->dbExecute("GRANT USAGE ON SCHEMA " + schema_ + " TO " + name_) &&
              admin_->dbExecute("GRANT SELECT ON ALL TABLES IN SCHEMA " + schema_ + " TO " + name_))
      << (admin_ ? admin_->LastError() : "");
#else
  ADD_FAILURE() << "built without the server engine";
#endif
}

ReadingRole::~ReadingRole() {
  if (!admin_) return;
  (void)admin_->dbExecute("REVOKE ALL ON ALL TABLES IN SCHEMA " + schema_ + " FROM " + name_);
  (void)admin_->dbExecute("REVOKE ALL ON SCHEMA " + schema_ + " FROM " + name_);
  // PostgreSQL refuses to drop a role that still holds privileges, hence the two revokes first.
  if (!admin_->dbExecute("DROP ROLE IF EXISTS " + name_)) ADD_FAILURE() << admin_->LastError();
}

}  // namespace tessel::test
