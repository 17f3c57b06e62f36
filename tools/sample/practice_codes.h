#pragma once
// The fixed code lists of the two sample practices: producers, chairs, chart
// sites, recall codes, alert codes, chart alert definitions, chart
// procedures, carriers, employers, policies and document tabs. They overlap
// on purpose (same meaning under another code, same code with another
// meaning, entries one side lacks) so that every code translation of a merge
// has work. Also the producer and chair maps that TESSEL.ini carries.

#include <span>

namespace tessel::sample {

// The sample's fixed "today": booked appointments lie after it, history
// before it, so one seed gives the same folder on any day.
constexpr long kSampleToday = 20261201;

struct ProducerDef {
  const char* code;  // type letter and two digits: D01, H02, A01
  const char* fname;
  const char* lname;
  const char* billno;
  const char* licence;
  // Chart providers (PROVIDE2): 0 one of its type, 1 only an archived one
  // (type 3), 2 one of its type and an archived one.
  int providers;
};

struct RecallCodeDef {
  const char* code;
  const char* desc;
  int interval;  // months
  int kind1;
  int kind2;
};

struct AlertDef {
  const char* code;
  const char* desc;
  int level;
};

struct ChartAlertDef {
  const char* code;
  const char* desc;
  int level;
  const char* kind;
};

struct ProcedureDef {
  const char* code;
  int category;
  int type;
  int zone;
  const char* desc;
  int fee;  // cents
};

struct CarrierDef {
  const char* code;
  const char* name;
  const char* edi;
  const char* phone;
};

struct EmployerDef {
  const char* name;
  const char* street;
  const char* city;
  const char* postal;
  const char* phone;
};

// The coverage of one plan: percent per category 01..07 (0 = not covered).
struct PlanDef {
  const char* summary;  // EPOL_CVG_SUM
  int percent[7];
};

struct PolicyDef {
  const char* employer;  // EmployerDef name
  const char* groupNo;
  const char* divisionNo;
  const char* carrierEdi;                        // the carrier, by its EDI code (codes differ between practices)
  int famLimit, famDeduct, patLimit, patDeduct;  // cents
  char freq;                                     // 'C' calendar, 'B' benefit year, 'A' anniversary
  int benYear;                                   // month the benefit year begins
  int period;                                    // months
  int plan;                                      // index into Plans()
  const char* text1;
};

struct TabDef {
  const char* name;
  int isDefault;
  const char* key;
};

// The length of a unit of the appointment book (VXSET): `earlier` minutes
// before the date `change`, `unit` minutes from it on.
struct ScheduleUnits {
  int earlier;
  int unit;
  long change;
};

// Everything one practice has of its own.
struct PracticeCodes {
  const char* label;         // "FROM" or "INTO", for messages
  const char* practiceName;  // VXSET row 2, SYS_PRACTICE
  const char* city;
  const char* street;
  const char* postal;
  const char* phone;
  int chairs;             // CHAIR rows 1..chairs
  ScheduleUnits units;
  long firstChartNumber;  // chart numbers count up from here
  long firstClaimNumber;
  std::span<const char* const> sites;  // [CHARTING] SelSite1..n
  std::span<const ProducerDef> producers;
  std::span<const RecallCodeDef> recallCodes;
  std::span<const AlertDef> alerts;
  std::span<const ChartAlertDef> chartAlerts;
  std::span<const ProcedureDef> procedures;
  std::span<const CarrierDef> carriers;
  std::span<const EmployerDef> employers;
  std::span<const PolicyDef> policies;
  std::span<const TabDef> tabs;
};

const PracticeCodes& FromCodes();
const PracticeCodes& IntoCodes();
std::span<const PlanDef> Plans();

struct ProducerMapEntry {
  const char* from;
  const char* into;
};
struct ChairMapEntry {
  int from;
  int into;
};

// [PRODMAP]: every FROM producer to an INTO code; some INTO codes exist in
// INTO, others are new there so that the producer transfer adds them.
std::span<const ProducerMapEntry> ProducerMap();
// [CHAIRMAP]: every FROM chair to an INTO chair that exists.
std::span<const ChairMapEntry> ChairMap();

// The INTO code of a FROM producer code as the map gives it (full codes
// with type letter); "" when the map has none.
const char* MapProducer(const char* fromCode);
// The INTO chair of a FROM chair.
int MapChair(int fromChair);

}  // namespace tessel::sample
