/*
 * Turns plain test values into patient and account records, column by column. Nothing is stored
 * here: the caller gets the record by value and may change it further.
 */
#include "tests/support/test_patient.h"

namespace tessel::test {

Record MakePatient(const TestPatient& given, int64_t accountId) {
  Record patient(Kind::Patient);
  // The default account id 0 is set like any other value, not left out.
  patient.Set(col::PAT_ACCID, accountId);
  patient.Set(col::PAT_LNAME, given.lname);
  patient.Set(col::PAT_FNAME, given.fname);
  // Tells a name not given from one given empty: for ANNA, nullopt lists her as "ANNA", while ""
  // stays "".
  patient.Set(col::PAT_PNAME, given.pname.value_or(given.fname));
  patient.Set(col::PAT_BIRTHDATE, given.birthdate);
  patient.Set(col::PAT_SEX, given.sex);
  patient.Set(col::PAT_STATUS, given.status);
  patient.Set(col::PAT_GUARANTOR, given.guarantor);
  patient.Set(col::PAT_INSURED, given.insured);
  patient.Set(col::PAT_CHARTNO, given.chartno);
  patient.Set(col::PAT_DENTIST, given.dentist);
  patient.Set(col::PAT_HYGIENIST, given.hygienist);
  patient.Set(col::PAT_ADDR1, given.addr1);
  patient.Set(col::PAT_ADDR2, given.addr2);
  patient.Set(col::PAT_CITY, given.city);
  patient.Set(col::PAT_PROV, given.prov);
  patient.Set(col::PAT_POSTAL, given.postal);
  patient.Set(col::PAT_EMAIL, given.email);
  patient.Set(col::PAT_HPHONE, given.hphone);
  patient.Set(col::PAT_WPHONE, given.wphone);
  patient.Set(col::PAT_OPHONE, given.ophone);
  patient.Set(col::PAT_MOBILE, given.mobile);
  patient.Set(col::PAT_OLDHSCNUM, given.oldhscnum);
  patient.Set(col::PAT_DELETE_DATE, given.deleteDate);
  patient.Set(col::PAT_P2AUTODEC, given.p2autodec);
  return patient;
}

Record MakeAccount(const std::string& lname, const std::string& fname) {
  Record account(Kind::Account);
  account.Set(col::ACC_LNAME, lname);
  account.Set(col::ACC_FNAME, fname);
  // The same address a default TestPatient has, so the two agree unless a test changes one.
  account.Set(col::ACC_ADDR1, "1 MAIN ST");
  return account;
}

}  // namespace tessel::test
