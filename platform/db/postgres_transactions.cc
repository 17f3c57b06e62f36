// Transactions and the caller's savepoints on the server session; they wait
// for the deferred writes, and drop what the session counted or read ahead.
#include "platform/db/postgres_engine.h"

#ifdef TESSEL_HAVE_LIBPQ

#include <libpq-fe.h>

#include <cstring>

namespace tessel {

bool PostgresDb::Begin() {
  if (readOnly_) {
    lastError_ = "database is open read-only: " + location_;
    return false;
  }
  if (InTransaction()) {
    lastError_ = "cannot start a transaction within a transaction";
    return false;
  }
  // A transaction sees its own writes only.
  readAhead_.clear();
  nextIds_.clear();
  return RunPlain("BEGIN") != nullptr;
}

bool PostgresDb::Commit() {
  if (!InTransaction()) {
    lastError_ = "cannot commit - no transaction is active";
    return false;
  }
  BeforeWrite();
  Result result = RunPlain("COMMIT");
  if (!result) return false;
  nextIds_.clear();
  // The server answers a COMMIT of a failed transaction with ROLLBACK.
  if (std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0) {
    lastError_ = "the transaction had failed and was rolled back";
    return false;
  }
  AfterCommit();
  return true;
}

bool PostgresDb::Rollback() {
  AfterRollback();
  SyncWrites();
  deferredFailure_.clear();
  nextIds_.clear();
  if (!InTransaction()) return true;
  return RunPlain("ROLLBACK") != nullptr;
}

bool PostgresDb::BeginSavepoint() {
  constexpr const char* kPart = "SAVEPOINT tessel_part";
  if (Deferring()) return SendDeferred(kPart, {});
  return RunPlain(kPart) != nullptr;
}

bool PostgresDb::ReleaseSavepoint() {
  if (!RunPlain("RELEASE SAVEPOINT tessel_part")) return false;
  AfterSavepointRelease();
  return true;
}

bool PostgresDb::RollbackToSavepoint() {
  SyncWrites();
  deferredFailure_.clear();
  // The writes undone may have taken ids that are free again.
  nextIds_.clear();
  return RunPlain("ROLLBACK TO SAVEPOINT tessel_part; RELEASE SAVEPOINT tessel_part") != nullptr;
}

bool PostgresDb::InTransaction() const {
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

}  // namespace tessel

#endif  // TESSEL_HAVE_LIBPQ
