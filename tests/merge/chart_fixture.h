#pragma once
// A merge of one FROM patient with a chart (TIERS 1 to 3), added as new or
// matched to an INTO patient with a chart of its own, and the chart rows the
// chart, claim, plan and perio tests give it.

#include <string>

#include "tests/merge/merge_fixture.h"

namespace tessel::test {

class ChartMergeTest : public MergeTest {
 protected:
  // TIERS 1 to 3; producer D01 maps to D05, a chart provider of each side
  // with different numbers.
  ChartMergeTest();

  // A FROM patient (chart number F1) with its FROM chart patient; the merge
  // adds it as new (chart number 000001).
  void NewPatient();
  // The same patient, and an INTO patient (chart number 000500) with an INTO
  // chart patient that patient matching finds for it.
  void MatchedPatient();
  // The INTO chart patient the moved patient's chart rows go to (after Run()
  // for a new patient).
  int64_t IntoChart();
  // The chart number the moved patient's log lines carry.
  std::string Prefix() const { return matched ? "F1" : "000001"; }

  int64_t AddProcedure(GenDB& db, const std::string& code, int category, int type, int zone,
                       const std::string& description = "PROC");
  // A chart treatment of `chartPatient`; the other columns carry numbers of
  // their own (100 + column), so a test sees which are copied.
  int64_t AddChartTreatment(GenDB& db, int64_t chartPatient, int64_t procedure, int status, long days = 20240101,
                            int site = 11);
  int64_t AddChartMark(GenDB& db, int64_t chartPatient, int64_t treatment, int tooth = 11);

  bool matched = false;
  int64_t fromAccount = 0, fromPatient = 0, fromChart = 0;
  int64_t intoPatient = 0, intoChart = 0;
  int64_t fromProvider = 0, intoProvider = 0;
};

}  // namespace tessel::test
