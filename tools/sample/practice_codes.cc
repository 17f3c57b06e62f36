#include "tools/sample/practice_codes.h"

#include <cstring>

namespace tessel::sample {

namespace {

// ------------------------------------------------------------------ producers
// Dr. Kowalski, Jenny Liu and Kyle Dawson work in both practices.

constexpr ProducerDef kFromProducers[] = {
    {"D01", "Anna", "Kowalski", "BC40117", "DDS-2231", 0},
    {"D02", "Marc", "Tremblay", "BC40254", "DDS-2870", 2},
    {"D03", "Priya", "Nair", "BC40388", "DDS-3312", 0},
    {"H01", "Jenny", "Liu", "", "RDH-1187", 0},
    {"H02", "Carla", "Mendes", "", "RDH-1402", 0},
    {"H03", "Tom", "Becker", "", "RDH-1655", 0},
    {"A01", "Sofia", "Russo", "", "", 1},
    {"A02", "Kyle", "Dawson", "", "", 0},
};

constexpr ProducerDef kIntoProducers[] = {
    {"D01", "Susan", "Wright", "BC30021", "DDS-1204", 0},
    {"D02", "Raj", "Patel", "BC30166", "DDS-1990", 0},
    {"D05", "Anna", "Kowalski", "BC40117", "DDS-2231", 0},
    {"H01", "Megan", "Fraser", "", "RDH-0915", 0},
    {"H03", "Olivia", "Grant", "", "RDH-1033", 0},
    {"H05", "Jenny", "Liu", "", "RDH-1187", 0},
    {"A01", "Brooke", "Hall", "", "", 0},
    {"A02", "Kyle", "Dawson", "", "", 0},
};

constexpr ProducerMapEntry kProducerMap[] = {
    {"D01", "D05"}, {"D02", "D06"}, {"D03", "D07"}, {"H01", "H05"},
    {"H02", "H07"}, {"H03", "H08"}, {"A01", "A03"}, {"A02", "A02"},
};

constexpr ChairMapEntry kChairMap[] = {{1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {6, 8}};

// ------------------------------------------------------------------ chart sites
// "main" is INTO's "Main" in another case; "Lab" and "Ortho" are new to INTO.

constexpr const char* kFromSites[] = {"Lab", "main", "Ortho"};
constexpr const char* kIntoSites[] = {"Main", "Annex"};

// ------------------------------------------------------------------ recall codes
// RC and BW are the starts of INTO's RCE and BWX; PER has INTO's PM with
// other kind values; ORT has no INTO counterpart.

constexpr RecallCodeDef kFromRecallCodes[] = {
    {"RC", "Recall exam", 6, 1, 0},        {"PRO", "Prophylaxis", 6, 2, 0}, {"BW", "Bitewing x-rays", 12, 3, 0},
    {"PER", "Perio maintenance", 3, 4, 0}, {"ORT", "Ortho check", 2, 5, 0}, {"FL", "Fluoride", 6, 6, 0},
};

constexpr RecallCodeDef kIntoRecallCodes[] = {
    {"RCE", "Recall examination", 6, 1, 0}, {"PRO", "Prophy cleaning", 6, 2, 0},
    {"BWX", "Bitewings", 12, 3, 0},         {"PM", "Perio maintenance", 3, 4, 1},
    {"FLU", "Fluoride treatment", 6, 6, 0}, {"PAN", "Panoramic x-ray", 36, 7, 0},
};

// ------------------------------------------------------------------ alert codes
// PEN is INTO's ALP (same text, other case); DIA is a prefix of INTO's text
// under the same code; HBP means something else in INTO; PAC, HEP, EPI, PRG
// and BIS are new to INTO.

constexpr AlertDef kFromAlerts[] = {
    {"PEN", "Penicillin allergy", 3},
    {"LAT", "Latex allergy", 3},
    {"DIA", "Diabetes", 2},
    {"HBP", "High blood pressure", 2},
    {"ANT", "Anticoagulant therapy", 3},
    {"PRE", "Premedication required", 3},
    {"ASM", "Asthma", 1},
    {"PAC", "Pacemaker", 3},
    {"HEP", "Hepatitis", 2},
    {"EPI", "Epilepsy", 2},
    {"PRG", "Pregnant", 1},
    {"BIS", "Bisphosphonates", 2},
};

constexpr AlertDef kIntoAlerts[] = {
    {"ALP", "PENICILLIN ALLERGY", 3},
    {"LTX", "Latex allergy", 3},
    {"DIA", "Diabetes type 2", 2},
    {"HBP", "Heart bypass", 3},
    {"BLT", "Anticoagulant therapy", 3},
    {"PRM", "Premedication required", 3},
    {"ASM", "Asthma", 1},
    {"HRT", "Heart murmur", 2},
    {"SMK", "Smoker", 1},
    {"KID", "Kidney disease", 2},
};

// ------------------------------------------------------------------ chart alert definitions
// Matched by description ignoring case; MDPAC is taken in INTO by another
// description; BHGAG and FNBAL are new to INTO.

constexpr ChartAlertDef kFromChartAlerts[] = {
    {"ALPEN", "Allergy - Penicillin", 3, "A"},
    {"ALLAT", "Allergy - Latex", 3, "A"},
    {"MDDIA", "Diabetic", 2, "M"},
    {"MDANT", "Blood thinners", 3, "M"},
    {"MDPRE", "Antibiotic premedication", 3, "M"},
    {"MDPAC", "Pacemaker", 3, "M"},
    {"BHANX", "Anxious patient", 1, "B"},
    {"BHGAG", "Strong gag reflex", 1, "B"},
    {"FNBAL", "Outstanding balance", 1, "F"},
};

constexpr ChartAlertDef kIntoChartAlerts[] = {
    {"PENIC", "ALLERGY - PENICILLIN", 3, "A"},
    {"LATEX", "allergy - latex", 3, "A"},
    {"DIAB", "Diabetic", 2, "M"},
    {"ANTI", "Blood thinners", 3, "M"},
    {"PREMED", "Antibiotic premedication", 3, "M"},
    {"ANXIO", "Anxious patient", 1, "B"},
    {"MDPAC", "Cardiac device", 3, "M"},
    {"WHEEL", "Wheelchair access", 1, "B"},
};

// ------------------------------------------------------------------ chart procedures
// category: 1 diagnostic, 2 preventive, 3 restorative, 4 endodontic,
// 5 periodontic, 6 prosthodontic, 7 surgery, 8 orthodontic.
// type: 0 mouth, 1 film, 2 tooth, 3 surfaces. zone: 0 mouth, 1 tooth,
// 2 surfaces, 3 quadrant. INTO has 23312 in another zone and lacks 33121,
// 42311 and 80602.

constexpr ProcedureDef kFromProcedures[] = {
    {"01202", 1, 0, 0, "Recall examination", 4810},
    {"01103", 1, 0, 0, "Complete examination", 10560},
    {"02142", 1, 1, 0, "Bitewings two films", 3930},
    {"02601", 1, 1, 0, "Panoramic film", 8290},
    {"11101", 2, 0, 3, "Scaling one unit", 5780},
    {"11102", 2, 0, 3, "Scaling two units", 11560},
    {"12101", 2, 0, 0, "Polishing", 3120},
    {"12111", 2, 0, 0, "Fluoride varnish", 2450},
    {"13401", 2, 2, 1, "Pit and fissure sealant", 3470},
    {"21211", 3, 3, 2, "Amalgam one surface", 10420},
    {"21212", 3, 3, 2, "Amalgam two surfaces", 13350},
    {"23311", 3, 3, 2, "Composite one surface", 12960},
    {"23312", 3, 3, 1, "Composite two surfaces", 16880},
    {"23111", 3, 3, 2, "Composite anterior", 11840},
    {"27211", 6, 2, 1, "Porcelain crown", 98500},
    {"33111", 4, 2, 1, "Root canal one canal", 71280},
    {"33121", 4, 2, 1, "Root canal two canals", 92460},
    {"42311", 5, 0, 3, "Gingivectomy", 38100},
    {"71101", 7, 2, 1, "Extraction single tooth", 14350},
    {"80602", 8, 0, 0, "Ortho adjustment", 9500},
};

constexpr ProcedureDef kIntoProcedures[] = {
    {"01202", 1, 0, 0, "Recall exam", 4900},
    {"01103", 1, 0, 0, "Complete exam", 10700},
    {"02102", 1, 1, 0, "Single film", 2210},
    {"02142", 1, 1, 0, "Bitewings 2 films", 4000},
    {"02601", 1, 1, 0, "Panoramic", 8400},
    {"11101", 2, 0, 3, "Scaling 1 unit", 5900},
    {"11102", 2, 0, 3, "Scaling 2 units", 11800},
    {"12101", 2, 0, 0, "Polish", 3200},
    {"12111", 2, 0, 0, "Fluoride", 2500},
    {"13401", 2, 2, 1, "Sealant", 3550},
    {"21211", 3, 3, 2, "Amalgam 1 surface", 10600},
    {"21212", 3, 3, 2, "Amalgam 2 surfaces", 13600},
    {"23311", 3, 3, 2, "Composite 1 surface", 13200},
    {"23312", 3, 3, 2, "Composite 2 surfaces", 17200},
    {"23111", 3, 3, 2, "Composite anterior", 12000},
    {"27211", 6, 2, 1, "PFM crown", 99800},
    {"33111", 4, 2, 1, "Root canal 1 canal", 72500},
    {"39201", 4, 2, 1, "Pulpotomy", 21900},
    {"71101", 7, 2, 1, "Extraction", 14600},
};

// ------------------------------------------------------------------ carriers
// The same carriers carry other codes in the two practices; the EDI code is
// what they share. Desjardins is only known to FROM.

constexpr CarrierDef kFromCarriers[] = {
    {"SUN", "Sun Life Financial", "000016", "(800) 361-6212"},
    {"MAN", "Manulife Financial", "000094", "(800) 268-6195"},
    {"GWL", "Canada Life", "000011", "(800) 957-9777"},
    {"PBC", "Pacific Blue Cross", "000064", "(877) 722-2583"},
    {"DES", "Desjardins Insurance", "000051", "(800) 463-7843"},
    {"GSC", "Green Shield Canada", "000102", "(888) 711-1119"},
};

constexpr CarrierDef kIntoCarriers[] = {
    {"SUNL", "Sun Life Financial", "000016", "(800) 361-6212"},
    {"MANU", "Manulife", "000094", "(800) 268-6195"},
    {"CLIFE", "Canada Life", "000011", "(800) 957-9777"},
    {"PBC", "Pacific Blue Cross", "000064", "(877) 722-2583"},
    {"GSC", "Green Shield Canada", "000102", "(888) 711-1119"},
    {"CHAMB", "Chambers of Commerce Plan", "000090", "(800) 267-2587"},
};

// ------------------------------------------------------------------ employers
// The first six are in both practices with the same name and street; BC
// Public Service has another street in INTO.

constexpr EmployerDef kFromEmployers[] = {
    {"Interior Health", "505 Doyle Ave", "Kelowna", "V1Y 0C5", "(250) 862-4200"},
    {"School District 22", "1401 15 St", "Vernon", "V1T 8S8", "(250) 542-3331"},
    {"FortisBC", "1975 Springfield Rd", "Kelowna", "V1Y 7V7", "(250) 469-8000"},
    {"City of Vernon", "3400 30 St", "Vernon", "V1T 5E6", "(250) 545-1361"},
    {"Okanagan College", "1000 KLO Rd", "Kelowna", "V1Y 4X8", "(250) 762-5445"},
    {"Tolko Industries", "3000 28 St", "Vernon", "V1T 9W9", "(250) 545-4411"},
    {"BC Public Service", "3400 Davison Rd", "Vernon", "V1H 1A1", "(250) 549-5400"},
    {"Kal Tire", "2501 48 Ave", "Vernon", "V1T 3R6", "(250) 542-2366"},
    {"Silver Star Mountain Resort", "123 Shortt St", "Vernon", "V1B 3M1", "(250) 542-0224"},
    {"Safeway Vernon", "4300 32 St", "Vernon", "V1T 9H1", "(250) 545-2121"},
};

constexpr EmployerDef kIntoEmployers[] = {
    {"Interior Health", "505 Doyle Ave", "Kelowna", "V1Y 0C5", "(250) 862-4200"},
    {"School District 22", "1401 15 St", "Vernon", "V1T 8S8", "(250) 542-3331"},
    {"FortisBC", "1975 Springfield Rd", "Kelowna", "V1Y 7V7", "(250) 469-8000"},
    {"City of Vernon", "3400 30 St", "Vernon", "V1T 5E6", "(250) 545-1361"},
    {"Okanagan College", "1000 KLO Rd", "Kelowna", "V1Y 4X8", "(250) 762-5445"},
    {"Tolko Industries", "3000 28 St", "Vernon", "V1T 9W9", "(250) 545-4411"},
    {"BC Public Service", "1450 KLO Rd", "Kelowna", "V1W 3Z4", "(250) 861-7500"},
    {"City of Kelowna", "1435 Water St", "Kelowna", "V1Y 1J4", "(250) 469-8500"},
    {"UBC Okanagan", "3333 University Way", "Kelowna", "V1V 1V7", "(250) 807-8000"},
    {"KF Aerospace", "5655 Airport Way", "Kelowna", "V1V 1S1", "(250) 491-5500"},
    {"Kelowna Toyota", "1090 Leathead Rd", "Kelowna", "V1X 2K2", "(250) 491-8400"},
    {"Mission Group", "1000 Clement Ave", "Kelowna", "V1Y 7E3", "(250) 448-8810"},
};

// ------------------------------------------------------------------ plans and policies

constexpr PlanDef kPlans[] = {
    {"100/80/50", {100, 100, 80, 80, 80, 50, 0}},     {"100/80/50/50", {100, 100, 80, 80, 80, 50, 50}},
    {"100/90/50/50", {100, 100, 90, 80, 80, 50, 50}}, {"80/60", {80, 80, 60, 60, 60, 0, 0}},
    {"100/100/60", {100, 100, 100, 60, 60, 0, 0}},
};

// The first six policies are the same plan in both practices (INTO reuses
// them); Tolko's has other ranges in INTO, so it is not reused.
constexpr PolicyDef kFromPolicies[] = {
    {"Interior Health", "IH-20455", "001", "000064", 0, 0, 150000, 2500, 'C', 1, 12, 0, "Union staff"},
    {"School District 22", "88210", "TEACH", "000016", 0, 0, 200000, 0, 'B', 9, 12, 1, ""},
    {"FortisBC", "G-41007", "02", "000094", 500000, 5000, 250000, 0, 'C', 1, 12, 2, ""},
    {"City of Vernon", "CV1190", "", "000011", 0, 0, 125000, 2500, 'A', 1, 12, 0, ""},
    {"Okanagan College", "OC-3050", "A", "000102", 0, 0, 150000, 0, 'C', 1, 24, 4, "Faculty"},
    {"BC Public Service", "BCPS-100", "40", "000064", 0, 0, 175000, 0, 'C', 1, 12, 1, ""},
    {"Tolko Industries", "TK-5521", "1", "000094", 0, 0, 150000, 5000, 'C', 1, 12, 1, ""},
    {"Interior Health", "IH-20455", "002", "000064", 0, 0, 100000, 2500, 'C', 1, 12, 3, "Casual staff"},
    {"Kal Tire", "KT-7781", "", "000051", 0, 0, 100000, 5000, 'C', 1, 12, 3, ""},
    {"Silver Star Mountain Resort", "SSMR-20", "", "000016", 0, 0, 75000, 0, 'A', 1, 12, 3, "Seasonal"},
    {"Safeway Vernon", "SW-4410", "BC", "000094", 300000, 10000, 150000, 0, 'C', 1, 12, 0, ""},
};

constexpr PolicyDef kIntoPolicies[] = {
    {"Interior Health", "IH-20455", "001", "000064", 0, 0, 150000, 2500, 'C', 1, 12, 0, "Union staff"},
    {"School District 22", "88210", "TEACH", "000016", 0, 0, 200000, 0, 'B', 9, 12, 1, ""},
    {"FortisBC", "G-41007", "02", "000094", 500000, 5000, 250000, 0, 'C', 1, 12, 2, ""},
    {"City of Vernon", "CV1190", "", "000011", 0, 0, 125000, 2500, 'A', 1, 12, 0, ""},
    {"Okanagan College", "OC-3050", "A", "000102", 0, 0, 150000, 0, 'C', 1, 24, 4, "Faculty"},
    {"BC Public Service", "BCPS-100", "40", "000064", 0, 0, 175000, 0, 'C', 1, 12, 1, ""},
    {"Tolko Industries", "TK-5521", "1", "000094", 0, 0, 150000, 5000, 'C', 1, 12, 2, ""},
    {"City of Kelowna", "COK-500", "", "000011", 0, 0, 150000, 0, 'C', 1, 12, 1, ""},
    {"UBC Okanagan", "UBC-7700", "STAFF", "000016", 0, 0, 200000, 0, 'B', 7, 12, 2, ""},
    {"KF Aerospace", "KFA-12", "", "000102", 0, 0, 120000, 2500, 'C', 1, 12, 0, ""},
    {"Kelowna Toyota", "KT-1200", "", "000090", 0, 0, 100000, 5000, 'A', 1, 12, 3, ""},
    {"Mission Group", "MG-330", "2", "000064", 400000, 0, 200000, 0, 'C', 1, 12, 4, ""},
};

// ------------------------------------------------------------------ document tabs
// "X-rays" is INTO's "X-Rays" in another case; Lab Reports, Ortho Photos and
// Correspondence are new to INTO; a tab without a name sends its documents
// to the default tab.

constexpr TabDef kFromTabs[] = {
    {"General", 1, "DefaultTab"}, {"X-rays", 0, ""},         {"Insurance", 0, ""}, {"Lab Reports", 0, ""},
    {"Ortho Photos", 0, ""},      {"Correspondence", 0, ""}, {"", 0, ""},
};

constexpr TabDef kIntoTabs[] = {
    {"General", 1, "DefaultTab"}, {"X-Rays", 0, ""},    {"Insurance", 0, ""},
    {"Consent Forms", 0, ""},     {"Referrals", 0, ""},
};

const PracticeCodes kFrom = {
    "FROM",
    "Clinora Dental - Hillcrest",
    "Vernon",
    "3105 30 Ave",
    "V1T 2C2",
    "(250) 545-7710",
    6,
    // Went from 15- to 10-minute units in 2019.
    {15, 10, 20190701},
    10001,
    4101,
    kFromSites,
    kFromProducers,
    kFromRecallCodes,
    kFromAlerts,
    kFromChartAlerts,
    kFromProcedures,
    kFromCarriers,
    kFromEmployers,
    kFromPolicies,
    kFromTabs,
};

const PracticeCodes kInto = {
    "INTO",
    "Clinora Dental - Lakeside",
    "Kelowna",
    "1630 Pandosy St",
    "V1Y 1P7",
    "(250) 762-3344",
    8,
    // Goes from 10- to 15-minute units three months after the sample's today,
    // so FROM's bookings move onto either grid.
    {10, 15, 20270301},
    501,
    12001,
    kIntoSites,
    kIntoProducers,
    kIntoRecallCodes,
    kIntoAlerts,
    kIntoChartAlerts,
    kIntoProcedures,
    kIntoCarriers,
    kIntoEmployers,
    kIntoPolicies,
    kIntoTabs,
};

}  // namespace

const PracticeCodes& FromCodes() { return kFrom; }
const PracticeCodes& IntoCodes() { return kInto; }
std::span<const PlanDef> Plans() { return kPlans; }
std::span<const ProducerMapEntry> ProducerMap() { return kProducerMap; }
std::span<const ChairMapEntry> ChairMap() { return kChairMap; }

const char* MapProducer(const char* fromCode) {
  for (const ProducerMapEntry& entry : kProducerMap) {
    if (std::strcmp(entry.from, fromCode) == 0) return entry.into;
  }
  return "";
}

int MapChair(int fromChair) {
  for (const ChairMapEntry& entry : kChairMap) {
    if (entry.from == fromChair) return entry.into;
  }
  return fromChair;
}

}  // namespace tessel::sample
