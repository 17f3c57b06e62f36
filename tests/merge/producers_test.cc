// The producers of the producer map, added to INTO before the first account.
#include <gtest/gtest.h>

#include "tests/merge/merge_fixture.h"

namespace tessel::test {
namespace {

// Checks that mapped FROM producers reach INTO with the records that hang on them. The constructor
// fills both practices and the producer map anew for each test, so a test only picks tasks, calls
// Run and reads INTO and the log. The helpers put nonzero values in the fields that must not be
// carried over, because a zero in INTO proves a reset only if FROM held something else. The first
// test runs with chart providers and report lines, the second without either.
class ProducersTest : public MergeTest {
 protected:
  ProducersTest() {
    AddProducer(from(), "D01", "DANA", "DENT", "B-D01");
    AddProducer(from(), "H02", "HANK", "HYG", "B-H02");
    AddProducer(from(), "A03", "AMY", "ASSIST", "B-A03");
    AddProducer(into(), "D77", "OLD", "DENTIST", "B-D77");
    // Billing numbers are expected per INTO carrier, so these two codes turn one new dentist into
    // two billing rows.
    for (const char* code : {"SUN", "LIFE"}) {
      Record carrier(Kind::Carrier);
      carrier.Set(col::INS_CODE, code);
      Insert(into(), carrier);
    }
    AddProvider(from(), 0, "D01", "Dana F", "Dent L", 4242);
    AddProvider(from(), 3, "H02", "other", "kind", 1);  // type 3 is never copied
    // Three of the nine entries add a producer: D05, H09 and A04. D77 is already in INTO, D99 is
    // no FROM producer, the second H02 entry repeats H09, and one entry has no target. A55 stands
    // after the wholly blank entry and must not be added either.
    const ProdMapEntry entries[] = {{"D01", "D05"}, {"H02", "H09"}, {"A03", "A04"}, {"D01", "D77"}, {"D99", "D50"},
                                    {"H02", "H09"}, {"D01", ""},    {"", ""},       {"A03", "A55"}};
    size_t i = 0;
    for (const ProdMapEntry& entry : entries) ctx().ProdMap[i++] = entry;
  }

  static void AddProducer(GenDB& db, const std::string& code, const std::string& fname, const std::string& lname,
                          const std::string& billNo) {
    Record producer(Kind::Producer);
    producer.Set(col::PROD_CODE, code);
    producer.Set(col::PROD_FNAME, fname);
    producer.Set(col::PROD_LNAME, lname);
    producer.Set(col::PROD_BILLNO, billNo);
    producer.Set(col::PROD_LICENCE, "LIC");
    producer.Set(col::PROD_FLAGS, 7);
    // Walks the ten totals by column index, so PROD_TOTAL01 to PROD_TOTAL10 must stay next to each
    // other in the column list.
    for (size_t i = col::PROD_TOTAL01; i <= col::PROD_TOTAL10; ++i) producer.SetAt(i, int64_t{5});
    producer.Set(col::PROD_LASTUSED, 20240101);
    Insert(db, producer);
  }

  static void AddProvider(GenDB& db, int type, const std::string& code, const std::string& first,
                          const std::string& second, int value22) {
    Record provider(Kind::ChartProvider);
    provider.Set(col::PROVIDE2_TYPE, type);
    provider.Set(col::PROVIDE2_CODE, code);
    provider.Set(col::PROVIDE2_FName, first);
    provider.Set(col::PROVIDE2_LName, second);
    provider.Set(col::PROVIDE2_FIELD06, 66);  // not copied
    provider.Set(col::PROVIDE2_Colour, value22);
    Insert(db, provider);
  }
};

TEST_F(ProducersTest, AddsEachMissingMappedProducerOnceWithBillingNumbersAndChartProviders) {
  Choose({Task::Tier1, Task::Tier3, Task::ReportInfo});
  Run();

  // D77 was in INTO before the run, so it is filtered out here and counted by itself below, where
  // a count of 1 shows it was not added a second time.
  const auto producers = Rows(into(), Kind::Producer, "PROD_CODE <> 'D77'");
  ASSERT_EQ(producers.size(), 3u);
  EXPECT_EQ(producers[0].Text(col::PROD_CODE), "D05");
  EXPECT_EQ(producers[1].Text(col::PROD_CODE), "H09");
  EXPECT_EQ(producers[2].Text(col::PROD_CODE), "A04");
  const Record& dentist = producers[0];
  EXPECT_EQ(dentist.Text(col::PROD_FNAME), "DANA");
  EXPECT_EQ(dentist.Text(col::PROD_BILLNO), "B-D01");
  EXPECT_EQ(dentist.Text(col::PROD_LICENCE), "LIC");
  EXPECT_EQ(dentist.Long(col::PROD_FLAGS), 0);
  for (size_t i = col::PROD_TOTAL01; i <= col::PROD_TOTAL10; ++i) EXPECT_EQ(dentist.LongAt(i), 0);
  EXPECT_EQ(dentist.Long(col::PROD_LASTUSED), 0);
  EXPECT_EQ(CountRows(into(), "PRODCD", "PROD_CODE = 'D77'"), 1);

  // Only the new dentist gets billing numbers, one per INTO carrier.
  const auto billing = Rows(into(), Kind::BillingNumber);
  ASSERT_EQ(billing.size(), 2u);
  EXPECT_EQ(billing[0].Text(col::BILL_INSCODE), "SUN");
  EXPECT_EQ(billing[1].Text(col::BILL_INSCODE), "LIFE");
  for (const Record& number : billing) {
    EXPECT_EQ(number.Text(col::BILL_PRODCODE), "D05");
    EXPECT_EQ(number.Text(col::BILL_NUMBER), "B-D01");
  }

  const auto providers = Rows(into(), Kind::ChartProvider);
  // H02 does have a chart provider in FROM, but of type 3, so H09 is built from its producer like
  // A04. That is why its colour is 0 and not the 1 stored in FROM.
  ASSERT_EQ(providers.size(), 3u);
  EXPECT_EQ(providers[0].Text(col::PROVIDE2_CODE), "D05");
  EXPECT_EQ(providers[0].Long(col::PROVIDE2_TYPE), 0);
  EXPECT_EQ(providers[0].Text(col::PROVIDE2_FName), "Dana F");
  EXPECT_EQ(providers[0].Text(col::PROVIDE2_LName), "Dent L");
  EXPECT_EQ(providers[0].Long(col::PROVIDE2_Colour), 4242);
  EXPECT_EQ(providers[0].Long(col::PROVIDE2_FIELD06), 0);
  // Without a FROM chart provider: typed by the code's letter, named as the producer.
  EXPECT_EQ(providers[1].Text(col::PROVIDE2_CODE), "H09");
  EXPECT_EQ(providers[1].Long(col::PROVIDE2_TYPE), 1);
  EXPECT_EQ(providers[1].Text(col::PROVIDE2_FName), "HANK");
  EXPECT_EQ(providers[1].Text(col::PROVIDE2_LName), "HYG");
  EXPECT_EQ(providers[1].Long(col::PROVIDE2_Colour), 0);
  EXPECT_EQ(providers[2].Text(col::PROVIDE2_CODE), "A04");
  EXPECT_EQ(providers[2].Long(col::PROVIDE2_TYPE), 2);

  EXPECT_TRUE(Logged("PRODUCER ADD : D05 DENT DANA"));
  EXPECT_TRUE(Logged("PRODUCER ADD : H09 HYG HANK"));
  EXPECT_FALSE(Logged("PRODUCER ADD : D77"));
  EXPECT_FALSE(Logged("PRODUCER ADD : A55"));
}

// The same map with no tasks chosen: the three producers still arrive beside D77, which makes 4,
// but no chart provider and no log line.
TEST_F(ProducersTest, WithoutTierThreeNoChartProviderAndWithoutReportInfoNoLine) {
  Run();
  EXPECT_EQ(CountRows(into(), "PRODCD"), 4);
  EXPECT_EQ(CountRows(into(), "PROVIDE2"), 0);
  EXPECT_FALSE(Logged("PRODUCER ADD"));
}

}  // namespace
}  // namespace tessel::test
