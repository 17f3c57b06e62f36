#pragma once
// The cursor numbers of the program, in one place. A number names one open
// query on one connection; two queries open at the same time on the same
// connection need different numbers, the same number on FROM and INTO never
// meet. The numbers are the practice system's own, so a run that logs them
// reads like the original; several tasks share a number where their queries
// are never open at once.

namespace tessel::cursor {

constexpr int kAccounts = 1;           // the FROM account walk of a run (and the repairs)
constexpr int kDuplicatePatients = 2;  // the duplicate report's walk over INTO patients
constexpr int kRecallDuplicate = 8;    // a matched patient's recall duplicate test
constexpr int kCoverage = 11;          // a patient's coverages read ahead, covered persons of a policy note
constexpr int kIntoProviders = 12;     // INTO's chart providers
constexpr int kFromProviders = 25;     // FROM's chart providers
constexpr int kClaimCounter = 43;      // INTO's claim-number counter
constexpr int kNotes = 65;             // notes and the chart notes behind them
constexpr int kChairs = 80;            // chairs, units and folders checked before a run
constexpr int kRepairRows = 80;        // the repairs: an INTO patient by its trace, a FROM chart patient's alerts
constexpr int kDocuments = 102;        // a patient's documents
constexpr int kChartInUse = 106;       // chart and claim numbers INTO already carries
constexpr int kRows = 107;             // one walk over rows: matching, counters, chart rows of a patient
constexpr int kLookup = 108;           // one lookup by key while a kRows walk may be open
constexpr int kEmployer = 109;         // employers and the links of a coverage
constexpr int kFromPolicy = 110;       // a FROM policy's ranges
constexpr int kIntoPolicy = 111;       // an INTO policy's ranges
constexpr int kCandidates = 112;       // the possible-matches list: candidates and sampled patients
constexpr int kAccountIds = 113;       // the ids of the account walk, read at its start to read accounts ahead
constexpr int kRunRows = 114;          // rows a run added or changed, read for its journal and its undo

// Internal to the platform: single statements that open and close within
// one call, so they never meet a caller's cursor.
constexpr int kRecordIo = 990;
constexpr int kRecordList = 991;
constexpr int kSchema = 992;
constexpr int kNextId = 993;

}  // namespace tessel::cursor
