/*
 * Builds the SQL of the insurance lookups and runs those that need only a first column. The
 * builders touch no cursor: they return the text with its parameters in the order of the question
 * marks, and the caller chooses where to run it. FirstLong and AllLongs open, read and close
 * within one call, so a cursor number is free again for the next lookup. Because FirstLong keeps
 * just the first row, the ORDER BY of a builder decides which of several matches wins.
 */
#include "merge/insurance/insurance_queries.h"

#include <string>

#include "platform/util/sql_text.h"
#include "platform/util/text.h"

namespace tessel {

int64_t FirstLong(GenDB& db, int cursor, const SqlQuery& query) {
  if (!db.dbOpenQuery(query.sql, cursor, query.params)) return 0;
  // A stored 0 looks the same as no row, which suits id lookups where 0 means none.
  const int64_t value = db.dbFetch(Fetch::First, cursor) == 0 ? db.dbGetLong(1, cursor) : 0;
  db.dbCloseQuery(cursor);
  return value;
}

std::vector<int64_t> AllLongs(GenDB& db, int cursor, const SqlQuery& query) {
  std::vector<int64_t> values;
  if (!db.dbOpenQuery(query.sql, cursor, query.params)) return values;
  // Any nonzero code ends the loop, so a fetch that fails midway returns the values read so far.
  for (int rc = db.dbFetch(Fetch::First, cursor); rc == 0; rc = db.dbFetch(Fetch::Next, cursor)) {
    values.push_back(db.dbGetLong(1, cursor));
  }
  db.dbCloseQuery(cursor);
  return values;
}

SqlQuery CarrierEdiQuery(const GenDB& from, std::string_view carrierCode) {
  return {from.Prefixed("SELECT INS_EDI_CODE FROM %sINSCO where INS_CODE = ? ORDER BY INS_ID"),
          {std::string(carrierCode)}};
}

SqlQuery IntoPolicyQuery(const GenDB& into, const Record& fromPolicy, bool nameContained) {
  SqlQuery query;
  // The join leaves out a policy whose carrier code has no INSCO row and repeats one whose code
  // has several: policy 12 with carriers 3 and 7 gives two adjacent rows. The FROM carrier code is
  // not compared here; the carrier columns are returned for the caller to judge.
  query.sql = into.Prefixed(
      "SELECT EPOL_ID, EPOL_CVG_SUM, EPOL_INSURANCE, EPOL_EMPNAME, INS_EDI_CODE FROM %sEMPPOL, %sINSCO "
      "where EPOL_GROUPNO = ? AND INS_CODE = EPOL_INSURANCE and EPOL_DIVISIONNO = ? AND EPOL_FREQ_CAL = ? "
      "AND EPOL_PATLIMIT = ? AND EPOL_PATDEDUCT = ? AND EPOL_FAMLIMIT = ? AND EPOL_FAMDEDUCT = ?");
  query.params = {fromPolicy.Text(col::EPOL_GROUPNO),   fromPolicy.Text(col::EPOL_DIVISIONNO),
                  fromPolicy.Text(col::EPOL_FREQ_CAL),  fromPolicy.Long(col::EPOL_PATLIMIT),
                  fromPolicy.Long(col::EPOL_PATDEDUCT), fromPolicy.Long(col::EPOL_FAMLIMIT),
                  fromPolicy.Long(col::EPOL_FAMDEDUCT)};
  if (nameContained) {
    // Through CAST, so that SQLite keeps one prepared statement for every name.
    query.sql += " AND UPPER(EPOL_EMPNAME) LIKE CAST(? AS TEXT) ESCAPE '\\'";
    // Escaped before the outer wildcards are added, which must stay active. "Smith_Co" becomes
    // "%SMITH\_CO%", which matches "THE SMITH_CO LTD" but not "SMITHXCO". An empty name gives
    // "%%", which matches any name that is not null. This parameter goes last, as its condition
    // does.
    query.params.emplace_back("%" + EscapeLikePattern(UpperAsciiAZ(fromPolicy.Text(col::EPOL_EMPNAME))) + "%");
  }
  query.sql += " ORDER BY EPOL_ID, INS_ID";
  return query;
}

SqlQuery PolicyCopyQuery(const GenDB& into, const Record& fromPolicy) {
  // Stricter than IntoPolicyQuery: the carrier code and the whole employer name must be equal.
  // Without a join, a policy whose carrier is not in INSCO is found as well.
  return {into.Prefixed("SELECT EPOL_ID FROM %sEMPPOL WHERE EPOL_GROUPNO = ? AND EPOL_INSURANCE = ? AND "
                        "EPOL_DIVISIONNO = ? AND EPOL_EMPNAME = ? AND EPOL_FREQ_CAL = ? AND EPOL_PATLIMIT = ? AND "
                        "EPOL_PATDEDUCT = ? AND EPOL_FAMLIMIT = ? AND EPOL_FAMDEDUCT = ? ORDER BY EPOL_ID"),
          {fromPolicy.Text(col::EPOL_GROUPNO), fromPolicy.Text(col::EPOL_INSURANCE),
           fromPolicy.Text(col::EPOL_DIVISIONNO), fromPolicy.Text(col::EPOL_EMPNAME),
           fromPolicy.Text(col::EPOL_FREQ_CAL), fromPolicy.Long(col::EPOL_PATLIMIT),
           fromPolicy.Long(col::EPOL_PATDEDUCT), fromPolicy.Long(col::EPOL_FAMLIMIT),
           fromPolicy.Long(col::EPOL_FAMDEDUCT)}};
}

SqlQuery MovedPatientQuery(const GenDB& into, std::string_view oldHscNumber) {
  return {into.Prefixed("SELECT PAT_ID FROM %sPATIENT where PAT_OLDHSCNUM = ? ORDER BY PAT_ID"),
          {std::string(oldHscNumber)}};
}

SqlQuery EmployerQuery(const GenDB& into, std::string_view name, std::string_view street) {
  SqlQuery query;
  // Each PrefixCondition call adds its parameters to the query, so name and street stay in
  // separate statements: within one expression C++ would not fix which call runs first, and the
  // values could swap places.
  std::string condition = PrefixCondition("UPPER(EMP_NAME)", UpperAsciiAZ(name), &query.params);
  condition += " AND " + PrefixCondition("UPPER(EMP_STREET1)", UpperAsciiAZ(street), &query.params);
  query.sql = "SELECT EMP_ID FROM " + into.dbTablePrefix() + "employr WHERE " + condition + " ORDER BY EMP_ID";
  return query;
}

// A policy or an employer has thousands of family insurances or links, a
// patient a few: "+ 0" keeps SQLite's planner, which has no statistics, off
// the index of the policy or employer column (the server's planner has them).
SqlQuery FamilyInsuranceQuery(const GenDB& db, int64_t holderId, int64_t policyId, std::string_view certificate) {
  return {db.Prefixed("SELECT FINS_ID FROM %sFAMINS WHERE FINS_HOLDERID = ? AND FINS_EPOLID + 0 = ? AND "
                      "FINS_CERTNO = ? ORDER BY FINS_ID"),
          {holderId, policyId, std::string(certificate)}};
}

SqlQuery EmployerLinkQuery(const GenDB& db, int64_t employerId, int64_t patientId) {
  // The patient is bound first, although the function takes the employer first.
  return {db.Prefixed("SELECT PEMP_ID FROM %sPATEMP WHERE PEMP_PATID = ? AND PEMP_EMPID + 0 = ? ORDER BY PEMP_ID"),
          {patientId, employerId}};
}

SqlQuery DependentLinkQuery(const GenDB& db, int64_t insuranceId, int64_t patientId) {
  return {db.Prefixed("SELECT PDEP_ID FROM %sPATDEP WHERE PDEP_FINSID = ? AND PDEP_PATID = ? ORDER BY PDEP_ID"),
          {insuranceId, patientId}};
}

SqlQuery CoveredPersonsQuery(const GenDB& from, int64_t insuranceId) {
  // A link whose patient row is missing yields no row, and a person with two links on the
  // insurance appears twice.
  return {from.Prefixed("SELECT PDEP_ID,PAT_PNAME,PAT_LNAME FROM %sPATIENT,%sPATDEP WHERE PDEP_FINSID = ? AND "
                        "PAT_ID = PDEP_PATID ORDER BY PDEP_ID, PAT_ID"),
          {insuranceId}};
}

SqlQuery PolicyCategoriesQuery(const GenDB& db, int64_t policyId) {
  // Ranges of category 3 at 80, 80 and 50 percent give two rows, (3, 50) and (3, 80).
  return {db.Prefixed("SELECT PRGE_CATEGORY, PRGE_PERCENT FROM %spolrge WHERE PRGE_EPOLID = ? "
                      "GROUP BY PRGE_CATEGORY, PRGE_PERCENT ORDER BY 1, 2"),
          {policyId}};
}

}  // namespace tessel
