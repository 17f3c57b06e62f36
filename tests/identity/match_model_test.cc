#include "identity/review/match_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessel {
namespace {

Comparison Levels(LastLevel last, FirstLevel first, DateLevel date, SexLevel sex, ContactLevel contact,
                  OrderLevel order = OrderLevel::AsWritten) {
  Comparison c;
  c.Set(Field::LastName, last);
  c.Set(Field::FirstName, first);
  c.Set(Field::NameOrder, order);
  c.Set(Field::BirthDate, date);
  c.Set(Field::Sex, sex);
  c.Set(Field::Contact, contact);
  return c;
}

Comparison Sure() {
  return Levels(LastLevel::Exact, FirstLevel::Exact, DateLevel::Exact, SexLevel::Same, ContactLevel::Phone);
}

Comparison Stranger() {
  return Levels(LastLevel::Differs, FirstLevel::Differs, DateLevel::Differs, SexLevel::Differs, ContactLevel::None);
}

ModelEvidence Evidence() {
  ModelEvidence evidence;
  evidence.intoPatients = 10000;
  for (int i = 0; i < 4000; ++i) evidence.randomPairs.push_back(Stranger());
  for (int i = 0; i < 40; ++i) {
    Comparison sameName = Stranger();
    sameName.Set(Field::LastName, LastLevel::Exact);
    evidence.randomPairs.push_back(sameName);
  }
  // 100 sampled FROM patients: 20 found (16 exact, 4 with the day and month
  // of the birth date swapped), each with a stranger among the candidates.
  for (int i = 0; i < 100; ++i) {
    std::vector<Comparison>& candidates = evidence.calibration.emplace_back();
    candidates.push_back(Stranger());
    if (i < 16) candidates.push_back(Sure());
    if (i >= 16 && i < 20) {
      Comparison slipped = Sure();
      slipped.Set(Field::BirthDate, DateLevel::DayMonthSwapped);
      candidates.push_back(slipped);
    }
  }
  return evidence;
}

TEST(MatchModelTest, UComesFromRandomPairsAndMFromPairsSureInEveryOtherField) {
  const MatchModel model = EstimateModel(Evidence());
  const auto at = [](Field f) { return static_cast<size_t>(f); };
  // u of an exact last name: 40 of 4040 random pairs, smoothed (100 pairs of
  // defaults, half a pair more at each of the five levels).
  EXPECT_NEAR(model.u[at(Field::LastName)][0], (40 + 100 * 0.005 + 0.5) / (4040 + 100 + 2.5), 1e-12);
  // m of the birth date: the 20 pairs whose other fields are all sure, 4 of
  // them swapped; 20 pairs of defaults.
  EXPECT_EQ(model.surePairs[at(Field::BirthDate)], 20);
  EXPECT_NEAR(model.m[at(Field::BirthDate)][static_cast<size_t>(DateLevel::DayMonthSwapped)], (4 + 20 * 0.01) / 40,
              1e-12);
  // The swapped pairs are not sure for the other fields.
  EXPECT_EQ(model.surePairs[at(Field::LastName)], 16);
  EXPECT_NEAR(model.weight[at(Field::LastName)][0],
              std::log2(model.m[at(Field::LastName)][0] / model.u[at(Field::LastName)][0]), 1e-12);
  // Missing weighs nothing.
  EXPECT_EQ(model.Weight(Field::LastName, static_cast<uint8_t>(LastLevel::Missing)), 0.0);
  EXPECT_EQ(model.Weight(Field::Contact, static_cast<uint8_t>(ContactLevel::Missing)), 0.0);
  // The prior: 16 of 100 sampled patients have a pair sure in every field.
  EXPECT_NEAR(model.foundShare, 16.5 / 101, 1e-12);
  EXPECT_NEAR(model.cut, std::log2(10000 / model.foundShare - 1), 1e-12);
}

TEST(MatchModelTest, ScoresSumTheWeightsAndSwappedNamesCountOnce) {
  const MatchModel model = EstimateModel(Evidence());
  const Comparison sure = Sure();
  double sum = 0;
  for (size_t i = 0; i < kFieldCount; ++i) sum += model.weight[i][sure.levels[i]];
  EXPECT_DOUBLE_EQ(model.Score(sure), sum);
  EXPECT_GT(model.Score(sure), model.cut);
  EXPECT_LT(model.Score(Stranger()), 0);

  Comparison swapped = sure;
  swapped.Set(Field::NameOrder, OrderLevel::Swapped);
  EXPECT_DOUBLE_EQ(model.Score(swapped), sum - model.Weight(Field::LastName, 0) - model.Weight(Field::FirstName, 0) -
                                             model.Weight(Field::NameOrder, 0) + model.Weight(Field::NameOrder, 1));
  // No names can lift a stranger's other fields to the cut; a sure pair's can.
  EXPECT_LT(model.BestWithAnyNames(Stranger()), model.cut);
  EXPECT_GE(model.BestWithAnyNames(sure), model.Score(sure));
}

}  // namespace
}  // namespace tessel
