#pragma once
// Merge tests with insurance: employers, employer policies with their ranges,
// family insurances and the dependent links of the persons they cover, on
// either side.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/merge/merge_fixture.h"

namespace tessel::test {

// One employer policy with its employer and ranges.
struct PlanFields {
  std::string employer = "ACME LTD";
  std::string street = "1 WORK RD";
  std::string groupNo = "G100";
  std::string division = "D1";
  std::string carrier = "SUN";  // FROM knows it as SUN, INTO as SUNL, both EDI 000016
  long famLimit = 0;
  long famDeduct = 0;
  long patLimit = 150000;
  long patDeduct = 0;
  char freq = 'C';
  int benYear = 1;
  int period = 12;
  std::string text1{};
  std::string text2{};
  std::vector<std::pair<std::string, long>> ranges = {{"01", 100}, {"02", 80}};
};

// A dependent link: who it covers and how.
struct LinkFields {
  char order = '\0';  // the coverage-order digit; '\0' for none
  char relation = 'S';
  char flag = 'Y';
  std::string text{};
};

class InsuranceTest : public MergeTest {
 protected:
  InsuranceTest();

  // A patient with its marital status and dependent flag.
  int64_t AddMember(GenDB& db, int64_t accountId, TestPatient given, char marital = 'M', char dependent = 'N');
  int64_t AddEmployer(GenDB& db, const std::string& name, const std::string& street);
  // The policy of `plan` under employer `employerId` (a new one of the
  // plan's name and street when 0), with its ranges.
  int64_t AddPlan(GenDB& db, const PlanFields& plan, int64_t employerId = 0);
  int64_t AddInsurance(GenDB& db, int64_t holderId, int64_t policyId, const std::string& certificate = "CERT",
                       long famLimit = 0, long famDeduct = 0, long start = 0);
  int64_t Cover(GenDB& db, int64_t patientId, int64_t insuranceId, const LinkFields& link = {});
  // The INTO patient added for FROM patient `fromId`.
  int64_t IntoIdOf(int64_t fromId);
  // The INS notes of INTO patient `intoId`, in id order.
  std::vector<std::string> Notes(int64_t intoId);
};

}  // namespace tessel::test
