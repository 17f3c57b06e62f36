#pragma once
// A login role on the test server that may read one practice and do nothing
// else with it: an office's login that neither owns the tables nor may write
// them. Usable only when PracticesOnPostgres().

#include <memory>
#include <string>

#include "platform/db/gen_db.h"
#include "schema/practice_db.h"

namespace tessel::test {

class ReadingRole {
 public:
  // May read the tables of the schema `db`'s practice lies in; dropped with
  // this object (its connections must be closed by then).
  explicit ReadingRole(GenDB& db);
  ~ReadingRole();
  ReadingRole(const ReadingRole&) = delete;
  ReadingRole& operator=(const ReadingRole&) = delete;

  const std::string& name() const { return name_; }
  // The connection string of the practice `config` names, logged in as this role.
  std::string ConnInfo(const PracticeDbConfig& config) const { return config.connInfo + " user=" + name_; }

 private:
  std::string schema_;
  std::string name_;
  std::unique_ptr<GenDB> admin_;
};

}  // namespace tessel::test
