/*
 * Fills a sample practice's database with its fixed rows: settings, chairs, producers, insurance,
 * codes and document tabs, all taken from one PracticeCodes table. WriteReferenceData runs the
 * writers in turn, and they leave the new row ids in PracticeRefs in the same order as the code
 * tables. The lookups rely on that: an index found by code or by id is good for both the table
 * entry and its id. WriteSystemParameters is a separate step because it needs the last chart and
 * claim numbers. Errors stay in the store and stop nothing here, so the caller has to check it.
 */
#include "tools/sample/practice_refs.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/records/record.h"

namespace tessel::sample {

namespace {

// Indexed by plan category 0 to 6, in step with PlanDef::percent and kCategoryPeriods. This is a
// different numbering from the procedure categories below: the seventh entry here is orthodontics,
// while procedure category 7 is surgery and 8 is orthodontics.
constexpr const char* kCategoryNames[] = {"Diagnostic",   "Preventive",     "Restorative", "Endodontics",
                                          "Periodontics", "Prosthodontics", "Orthodontics"};
constexpr const char* kProcedureGroups[] = {"DIAG", "PREV", "REST", "ENDO", "PERIO", "PROS", "SURG", "ORTHO"};
// Months between two resets of each category's amount.
constexpr int kCategoryPeriods[] = {12, 6, 12, 12, 12, 60, 0};

// Any letter other than H or A counts as a dentist, type 0. Type 3, the archived provider, never
// comes from here; WriteProducers passes it itself.
int ProviderType(char letter) { return letter == 'H' ? 1 : letter == 'A' ? 2 : 0; }

// Adds exactly one entry to producerIds and one to providerIds per producer, so both stay parallel
// to codes.producers.
void WriteProducers(PracticeStore& store, const PracticeCodes& codes, PracticeRefs* refs) {
  static constexpr int kColours[] = {0x3366cc, 0xdc3912, 0xff9900, 0x109618, 0x990099, 0x0099c6, 0xdd4477, 0x66aa00};
  for (size_t i = 0; i < codes.producers.size(); ++i) {
    const ProducerDef& def = codes.producers[i];
    Record producer(Kind::Producer);
    producer.Set(col::PROD_CODE, def.code);
    producer.Set(col::PROD_FNAME, def.fname);
    producer.Set(col::PROD_LNAME, def.lname);
    producer.Set(col::PROD_BILLNO, def.billno);
    producer.Set(col::PROD_FLAGS, def.code[0] == 'D' ? 1 : def.code[0] == 'H' ? 2 : 4);
    const int month[] = {col::PROD_TOTAL01, col::PROD_TOTAL02, col::PROD_TOTAL03, col::PROD_TOTAL04, col::PROD_TOTAL05,
                         col::PROD_TOTAL06, col::PROD_TOTAL07, col::PROD_TOTAL08, col::PROD_TOTAL09, col::PROD_TOTAL10};
    for (size_t m = 0; m < std::size(month); ++m) {
      // Made-up totals that depend only on the producer's position and the month, so each run
      // gives the same ones, below 4000000. The first producer's first total is 3 * 104729 =
      // 314187; the eighth producer's tenth is 10472900 % 4000000 = 2472900.
      producer.SetAt(static_cast<size_t>(month[m]), static_cast<int64_t>((i + 3) * 104729 * (m + 1) % 4000000));
    }
    producer.Set(col::PROD_LICENCE, def.licence);
    producer.Set(col::PROD_LASTUSED, kSampleToday - 1);
    refs->producerIds.push_back(store.Add(producer));

    const auto addProvider = [&](int type) {
      Record provider(Kind::ChartProvider);
      provider.Set(col::PROVIDE2_TYPE, type);
      provider.Set(col::PROVIDE2_CODE, def.code);
      provider.Set(col::PROVIDE2_FName, def.fname);
      provider.Set(col::PROVIDE2_LName, type == 3 ? std::string(def.lname) + " (archived)" : std::string(def.lname));
      provider.Set(col::PROVIDE2_Colour, kColours[i % std::size(kColours)]);
      return store.Add(provider);
    };
    // A producer with only an archived provider (providers == 1) keeps 0 here, which holds its
    // place in providerIds. The archived row's own id is not recorded, so ProviderIndex cannot
    // find it. With providers == 2 the active row is added first, then the archived one.
    int64_t providerId = 0;
    if (def.providers != 1) providerId = addProvider(ProviderType(def.code[0]));
    if (def.providers != 0) addProvider(3);
    refs->providerIds.push_back(providerId);
  }
}

// One row per dentist and carrier, with the dentist's same number each time; FROM's three dentists
// and six carriers give 18 rows. Hygienists and assistants get none.
void WriteBillingNumbers(PracticeStore& store, const PracticeCodes& codes) {
  for (const ProducerDef& producer : codes.producers) {
    if (producer.code[0] != 'D') continue;
    for (const CarrierDef& carrier : codes.carriers) {
      Record bill(Kind::BillingNumber);
      bill.Set(col::BILL_INSCODE, carrier.code);
      bill.Set(col::BILL_PRODCODE, producer.code);
      bill.Set(col::BILL_NUMBER, producer.billno);
      store.Add(bill);
    }
  }
}

void WriteChairs(PracticeStore& store, const PracticeCodes& codes) {
  for (int i = 1; i <= codes.chairs; ++i) {
    Record chair(Kind::Chair);
    chair.Set(col::CHR_NAME, (i <= 2 ? "Hygiene " : "Operatory ") + std::to_string(i));
    // The chair map and the code tables name chairs by number, so row ids have to run from 1
    // without gaps. After an earlier failure the returned id proves nothing, so the check counts
    // only while the store is ok.
    if (store.Add(chair) != i && store.ok())
      store.Fail(std::string(codes.label) + " database: chair ids do not start at 1");
  }
}

// Keeps ids only for chart alert definitions and procedures, in table order.
void WriteCodes(PracticeStore& store, const PracticeCodes& codes, PracticeRefs* refs) {
  for (const RecallCodeDef& def : codes.recallCodes) {
    Record code(Kind::RecallCode);
    code.Set(col::RCOD_CODE, def.code);
    code.Set(col::RCOD_DESC, def.desc);
    code.Set(col::RCOD_INTERVAL, def.interval);
    code.Set(col::RCOD_KIND1, def.kind1);
    code.Set(col::RCOD_KIND2, def.kind2);
    store.Add(code);
  }
  for (const AlertDef& def : codes.alerts) {
    Record alert(Kind::AlertDefinition);
    alert.Set(col::ALRT_CODE, def.code);
    alert.Set(col::ALRT_DESC, def.desc);
    alert.Set(col::ALRT_LEVEL, def.level);
    alert.Set(col::ALRT_FLAG, def.level >= 3 ? 'Y' : 'N');
    store.Add(alert);
  }
  for (const ChartAlertDef& def : codes.chartAlerts) {
    Record alert(Kind::ChartAlertDefinition);
    alert.Set(col::ALERTD2_Code, def.code);
    alert.Set(col::ALERTD2_Description, def.desc);
    alert.Set(col::ALERTD2_Level, def.level);
    alert.Set(col::ALERTD2_Kind, def.kind);
    refs->chartAlertIds.push_back(store.Add(alert));
  }
  // An id that no definition has, for links to a deleted one. It assumes that ids rise, so that
  // the last is the largest: with nine definitions numbered 1 to 9 it is 49.
  refs->goneChartAlertId = refs->chartAlertIds.empty() ? 0 : refs->chartAlertIds.back() + 40;
  for (const ProcedureDef& def : codes.procedures) {
    Record procedure(Kind::Procedure);
    procedure.Set(col::Procedu2_Category, def.category);
    procedure.Set(col::Procedu2_Code, def.code);
    procedure.Set(col::Procedu2_Description, def.desc);
    procedure.Set(col::Procedu2_LongDesc, std::string(def.desc) + " (" + def.code + ")");
    procedure.Set(col::Procedu2_Type, def.type);
    procedure.Set(col::Procedu2_Zone, def.zone);
    procedure.Set(col::Procedu2_Fee, def.fee);
    procedure.Set(col::Procedu2_Flag, "Y");
    // Categories count from 1, so 1 gives DIAG and 8 gives ORTHO. The remainder keeps larger
    // numbers in range, but a category of 0 would index before the array.
    procedure.Set(col::Procedu2_Group, kProcedureGroups[(def.category - 1) % 8]);
    refs->procedureIds.push_back(store.Add(procedure));
  }
}

// Employers go in before policies because each policy stores its employer's row id. refs->codes
// must already be set, since CarrierCode reads it.
void WriteInsurance(PracticeStore& store, const PracticeCodes& codes, PracticeRefs* refs) {
  for (const CarrierDef& def : codes.carriers) {
    Record carrier(Kind::Carrier);
    carrier.Set(col::INS_CODE, def.code);
    carrier.Set(col::INS_NAME, def.name);
    carrier.Set(col::INS_EDI_CODE, def.edi);
    carrier.Set(col::INS_PHONE, def.phone);
    store.Add(carrier);
  }
  for (const EmployerDef& def : codes.employers) {
    Record employer(Kind::Employer);
    employer.Set(col::EMP_NAME, def.name);
    employer.Set(col::EMP_STREET1, def.street);
    employer.Set(col::EMP_CITY, def.city);
    employer.Set(col::EMP_PROV, "BC");
    employer.Set(col::EMP_POSTAL, def.postal);
    employer.Set(col::EMP_PHONE, def.phone);
    refs->employerIds.push_back(store.Add(employer));
  }
  for (const PolicyDef& def : codes.policies) {
    // Stays -1 when no employer has the policy's name; the policy then gets employer id 0 but
    // still carries the name.
    int employer = -1;
    for (size_t i = 0; i < codes.employers.size(); ++i) {
      if (std::strcmp(codes.employers[i].name, def.employer) == 0) employer = static_cast<int>(i);
    }
    const PlanDef& plan = Plans()[static_cast<size_t>(def.plan)];
    Record policy(Kind::Policy);
    policy.Set(col::EPOL_GROUPNO, def.groupNo);
    // The same policy gets each practice's own code: EDI 000016 becomes SUN in FROM and SUNL in
    // INTO.
    policy.Set(col::EPOL_INSURANCE, refs->CarrierCode(def.carrierEdi));
    policy.Set(col::EPOL_DIVISIONNO, def.divisionNo);
    policy.Set(col::EPOL_EMPNAME, def.employer);
    policy.Set(col::EPOL_FAMLIMIT, def.famLimit);
    policy.Set(col::EPOL_FAMDEDUCT, def.famDeduct);
    policy.Set(col::EPOL_PATLIMIT, def.patLimit);
    policy.Set(col::EPOL_PATDEDUCT, def.patDeduct);
    policy.Set(col::EPOL_BENYEAR, def.benYear);
    policy.Set(col::EPOL_TEXT1, def.text1);
    policy.Set(col::EPOL_FREQ_CAL, def.freq);
    policy.Set(col::EPOL_PERIOD, def.period);
    policy.Set(col::EPOL_CVG_SUM, plan.summary);
    policy.Set(col::EPOL_EMPID, employer >= 0 ? refs->employerIds[static_cast<size_t>(employer)] : 0);
    const int64_t policyId = store.Add(policy);
    refs->policyIds.push_back(policyId);
    int line = 0;
    for (int category = 0; category < 7; ++category) {
      // A category that is not covered gets no row and uses up no line number. Plan 100/80/50
      // gives six rows, codes 01 to 06, and none for 07.
      if (plan.percent[category] == 0) continue;
      char code[32];
      std::snprintf(code, sizeof code, "%02d", category + 1);
      Record range(Kind::PolicyRange);
      range.Set(col::PRGE_EPOLID, policyId);
      range.Set(col::PRGE_CATEGORY, code);
      range.Set(col::PRGE_PERCENT, plan.percent[category]);
      range.Set(col::PRGE_CATPERIOD, kCategoryPeriods[category]);
      range.Set(col::PRGE_LINENO, ++line);
      // A category that never resets has no range period either. School District 22 covers all
      // seven categories: the first six get its 12 months, the seventh gets 0.
      range.Set(col::PRGE_RGEPERIOD, kCategoryPeriods[category] == 0 ? 0 : def.period);
      range.Set(col::PRGE_NAME, kCategoryNames[category]);
      store.Add(range);
    }
  }
}

void WriteTabs(PracticeStore& store, const PracticeCodes& codes, PracticeRefs* refs) {
  int64_t largest = 0;
  for (size_t i = 0; i < codes.tabs.size(); ++i) {
    const TabDef& def = codes.tabs[i];
    Record tab(Kind::DocumentTab);
    tab.Set(col::DTAB_NAME, def.name);
    tab.Set(col::DTAB_DEFAULT, def.isDefault);
    tab.Set(col::DTAB_KEY, def.key);
    tab.Set(col::DTAB_ORDER, static_cast<int>(i) + 1);
    const int64_t id = store.Add(tab);
    refs->tabIds.push_back(id);
    if (id > largest) largest = id;
  }
  // Taken from the largest id, so it names no tab whatever order the ids came in.
  refs->goneTabId = largest + 40;
}

// The unit change is split over two rows: the earlier length in row 1, the new length and the
// change date, as text, in row 2. For FROM that is 15, then 10 and "20190701". The rows are told
// apart by id alone, hence the check for 1 and 2.
void WriteSettingsRows(PracticeStore& store, const PracticeCodes& codes) {
  Record first(Kind::PracticeSettings);
  first.Set(col::VXST_A51_FIELD01, codes.street);
  first.Set(col::VXST_A51_FIELD02, codes.city);
  first.Set(col::VXST_A51_FIELD03, "BC");
  first.Set(col::VXST_A51_FIELD04, codes.postal);
  first.Set(col::VXST_A51_FIELD05, codes.phone);
  first.Set(col::VXST_INT_FIELD01, codes.units.earlier);
  Record second(Kind::PracticeSettings);
  second.Set(col::VXST_A51_FIELD01, codes.practiceName);
  second.Set(col::VXST_A51_FIELD02, codes.city);
  second.Set(col::VXST_A51_FIELD03, codes.phone);
  second.Set(col::VXST_A51_FIELD10, std::to_string(codes.units.change));
  second.Set(col::VXST_INT_FIELD02, codes.units.unit);
  const int64_t firstId = store.Add(first);
  const int64_t secondId = store.Add(second);
  if (store.ok() && (firstId != 1 || secondId != 2)) {
    store.Fail(std::string(codes.label) + " database: practice settings rows are not 1 and 2");
  }
}

}  // namespace

// The index also fits producerIds and providerIds; -1 when the code is not listed.
int PracticeRefs::ProducerIndex(std::string_view code) const {
  for (size_t i = 0; i < codes->producers.size(); ++i) {
    if (code == codes->producers[i].code) return static_cast<int>(i);
  }
  return -1;
}

int PracticeRefs::ProviderIndex(int64_t providerId) const {
  for (size_t i = 0; i < providerIds.size(); ++i) {
    // Id 0 marks a producer without an active provider, so it must not match that producer's
    // entry.
    if (providerId != 0 && providerIds[i] == providerId) return static_cast<int>(i);
  }
  return -1;
}

int PracticeRefs::ProcedureIndex(int64_t procedureId) const {
  for (size_t i = 0; i < procedureIds.size(); ++i) {
    if (procedureIds[i] == procedureId) return static_cast<int>(i);
  }
  return -1;
}

int PracticeRefs::ProcedureIndex(std::string_view code) const {
  for (size_t i = 0; i < codes->procedures.size(); ++i) {
    if (code == codes->procedures[i].code) return static_cast<int>(i);
  }
  return -1;
}

int PracticeRefs::ChartAlertIndex(int64_t definitionId) const {
  for (size_t i = 0; i < chartAlertIds.size(); ++i) {
    if (chartAlertIds[i] == definitionId) return static_cast<int>(i);
  }
  return -1;
}

// Looks in this practice's carriers first, then in FROM's. For INTO, 000051 is found only in the
// second list and gives DES.
std::string PracticeRefs::CarrierCode(std::string_view edi) const {
  for (const CarrierDef& carrier : codes->carriers) {
    if (edi == carrier.edi) return carrier.code;
  }
  // A carrier this practice does not list keeps the code its plan came
  // with elsewhere; the first practice's code is as good a guess as any.
  for (const CarrierDef& carrier : FromCodes().carriers) {
    if (edi == carrier.edi) return carrier.code;
  }
  // Reached when neither list has the EDI code, as when FROM is asked for 000090.
  return "";
}

void WriteReferenceData(PracticeStore& store, const PracticeCodes& codes, PracticeRefs* refs) {
  *refs = PracticeRefs{};
  // Must come before the writers, as WriteInsurance looks up carrier codes through it. Only the
  // address is kept, so codes has to outlive refs.
  refs->codes = &codes;
  WriteSettingsRows(store, codes);
  WriteChairs(store, codes);
  WriteProducers(store, codes, refs);
  WriteInsurance(store, codes, refs);
  WriteBillingNumbers(store, codes);
  WriteCodes(store, codes, refs);
  WriteTabs(store, codes, refs);
}

// Call it once per database, since the row must get id 1. The counters are stored as text padded
// to six digits, so 10001 becomes "010001"; longer numbers are kept whole.
void WriteSystemParameters(PracticeStore& store, const PracticeCodes& codes, long lastChart, long lastClaim) {
  char chart[32];
  char claim[32];
  std::snprintf(chart, sizeof chart, "%06ld", lastChart);
  std::snprintf(claim, sizeof claim, "%06ld", lastClaim);
  Record parameters(Kind::SystemParameters);
  parameters.Set(col::SYS_LAST_CHART, chart);
  parameters.Set(col::SYS_LAST_CLMNO, claim);
  parameters.Set(col::SYS_PRACTICE, codes.practiceName);
  if (store.Add(parameters) != 1 && store.ok()) {
    store.Fail(std::string(codes.label) + " database: the system parameters row is not row 1");
  }
}

}  // namespace tessel::sample
