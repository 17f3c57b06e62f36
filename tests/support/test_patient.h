#pragma once
// Test patients and accounts: the fields a test names, a realistic patient
// for the rest (Anna Smith, born 1980-01-01, active, at 1 Main St).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/records/record.h"

namespace tessel::test {

// PAT_PNAME (the listed name) is the first name unless given, also as "".
struct TestPatient {
  std::string lname = "SMITH";
  std::string fname = "ANNA";
  std::optional<std::string> pname{};
  long birthdate = 19800101;
  char sex = 'F';
  char status = 'A';
  char guarantor = 'N';
  char insured = 'N';
  std::string chartno{};
  std::string dentist{};
  std::string hygienist{};
  std::string addr1 = "1 MAIN ST";
  std::string hphone{};
  std::string wphone{};
  std::string ophone{};
  std::string mobile{};
  std::string oldhscnum{};
  long deleteDate = 0;
  long p2autodec = 0;
  std::string addr2{};
  std::string city{};
  std::string prov{};
  std::string postal{};
  std::string email{};
};

Record MakePatient(const TestPatient& given, int64_t accountId = 0);
Record MakeAccount(const std::string& lname, const std::string& fname);

}  // namespace tessel::test
