#pragma once
// The SQL of the insurance lookups: policies, carriers, employers, holders,
// family insurances and links, and the range rows a policy note reads. Every
// value goes in bound; every lookup whose first row decides is ordered; an
// index serves each of them (see the query-plan test).

#include <cstdint>
#include <string_view>
#include <vector>

#include "identity/patient_queries.h"
#include "platform/records/record.h"

namespace tessel {

// Column 1 of the first row of `query` run on `cursor` (closed again), as a
// number; 0 when there is no row or the query fails.
int64_t FirstLong(GenDB& db, int cursor, const SqlQuery& query);
// Column 1 of every row, in order.
std::vector<int64_t> AllLongs(GenDB& db, int cursor, const SqlQuery& query);

// The EDI code of a carrier code (INSCO).
SqlQuery CarrierEdiQuery(const GenDB& from, std::string_view carrierCode);

// INTO policies that may be the same plan as FROM policy `fromPolicy`: same
// group and division number, frequency and the four amounts, with the EDI
// code of their carrier; columns EPOL_ID, EPOL_CVG_SUM, EPOL_INSURANCE,
// EPOL_EMPNAME, INS_EDI_CODE. With `nameContained` the INTO employer name
// must contain the FROM one (a-z ignoring case; '%', '_' and '\' as
// themselves). Oldest policy first.
SqlQuery IntoPolicyQuery(const GenDB& into, const Record& fromPolicy, bool nameContained);

// INTO policies that are a copy of FROM policy `fromPolicy` as a merge adds
// it: the same group and division number, carrier code, employer name,
// frequency and amounts. Oldest first.
SqlQuery PolicyCopyQuery(const GenDB& into, const Record& fromPolicy);

// The INTO patients a merge brought in from the FROM patient whose
// PAT_OLDHSCNUM is `oldHscNumber`, oldest first.
SqlQuery MovedPatientQuery(const GenDB& into, std::string_view oldHscNumber);

// INTO employers whose name and first street line begin with `name` and
// `street` (a-z ignoring case; '%', '_' and '\' as themselves), oldest first.
SqlQuery EmployerQuery(const GenDB& into, std::string_view name, std::string_view street);

// The family insurances of `holderId` on `policyId` with this certificate
// number, oldest first.
SqlQuery FamilyInsuranceQuery(const GenDB& db, int64_t holderId, int64_t policyId, std::string_view certificate);

// The patient-employer links between `employerId` and `patientId`, oldest first.
SqlQuery EmployerLinkQuery(const GenDB& db, int64_t employerId, int64_t patientId);

// The dependent links of `patientId` on family insurance `insuranceId`,
// oldest first.
SqlQuery DependentLinkQuery(const GenDB& db, int64_t insuranceId, int64_t patientId);

// PDEP_ID, PAT_PNAME and PAT_LNAME of the patient of each dependent link on
// family insurance `insuranceId`, by link.
SqlQuery CoveredPersonsQuery(const GenDB& from, int64_t insuranceId);

// PRGE_CATEGORY and PRGE_PERCENT of the ranges of `policyId`, each distinct
// pair once, by category and percent.
SqlQuery PolicyCategoriesQuery(const GenDB& db, int64_t policyId);

}  // namespace tessel
