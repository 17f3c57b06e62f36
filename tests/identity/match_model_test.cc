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
  // defaults, half a pair more at each of the six levels).
  EXPECT_NEAR(model.u[at(Field::LastName)][0], (40 + 100 * 0.005 + 0.5) / (4040 + 100 + 3.0), 1e-12);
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
  // The prior: 20 of 100 sampled patients are found, the 4 with a slip too
  // (16 have a pair sure in every field).
  EXPECT_NEAR(model.foundShare, 20.5 / 101, 1e-3);
  EXPECT_NEAR(model.cut, std::log2(10000 / model.foundShare - 1), 1e-12);
}

// A field nobody recorded (every sex unknown, or no contact) neither makes
// nor breaks a sure pair, and weighs nothing.
TEST(MatchModelTest, AFieldMissingEverywhereLeavesTheOthersToLearnFrom) {
  const MatchModel known = EstimateModel(Evidence());
  struct Case {
    const char* what;
    Field missing;
    uint8_t level;
    Field measured;  // a field whose sure pairs are as many as with the missing one recorded
  };
  const Case cases[] = {
      {"sex", Field::Sex, static_cast<uint8_t>(SexLevel::Missing), Field::BirthDate},
      {"contact", Field::Contact, static_cast<uint8_t>(ContactLevel::Missing), Field::Sex},
  };
  for (const Case& c : cases) {
    ModelEvidence evidence = Evidence();
    for (Comparison& pair : evidence.randomPairs) pair.levels[static_cast<size_t>(c.missing)] = c.level;
    for (std::vector<Comparison>& candidates : evidence.calibration) {
      for (Comparison& pair : candidates) pair.levels[static_cast<size_t>(c.missing)] = c.level;
    }
    const MatchModel model = EstimateModel(evidence);
    EXPECT_EQ(model.surePairs[static_cast<size_t>(c.measured)], known.surePairs[static_cast<size_t>(c.measured)])
        << c.what;
    EXPECT_EQ(model.Weight(c.missing, c.level), 0.0) << c.what;
    EXPECT_NEAR(model.foundShare, known.foundShare, 0.01) << c.what;
    EXPECT_LT(model.cut, known.cut + 0.1) << c.what;
  }
  // Two fields missing leave too little for a pair to be sure.
  ModelEvidence evidence = Evidence();
  for (std::vector<Comparison>& candidates : evidence.calibration) {
    for (Comparison& pair : candidates) {
      pair.Set(Field::Sex, SexLevel::Missing);
      pair.Set(Field::Contact, ContactLevel::Missing);
    }
  }
  EXPECT_EQ(EstimateModel(evidence).surePairs[static_cast<size_t>(Field::BirthDate)], 0);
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

// Where the phone or the address agrees the other fields are weighed with u
// from pairs of two INTO patients that share one: a relative's shared last
// name counts for little there, and the contact itself as everywhere.
TEST(MatchModelTest, PairsOfAHouseholdAreWeighedByHowHouseholdsCompare) {
  ModelEvidence evidence = Evidence();
  const MatchModel independent = EstimateModel(evidence);
  // Without household pairs the weights are those of all pairs.
  for (size_t i = 0; i < kFieldCount; ++i) EXPECT_EQ(independent.householdWeight[i], independent.weight[i]) << i;

  const Comparison relative =
      Levels(LastLevel::Exact, FirstLevel::Differs, DateLevel::Differs, SexLevel::Differs, ContactLevel::PhoneAndAddress);
  for (int i = 0; i < 30; ++i) evidence.intoPairs.push_back(relative);
  // Names and birth date agree: perhaps one person twice, no household pair.
  for (int i = 0; i < 10; ++i) evidence.intoPairs.push_back(Sure());
  // Not sharing a phone or the address: no household pair either.
  for (int i = 0; i < 10; ++i) evidence.intoPairs.push_back(Stranger());
  const MatchModel model = EstimateModel(evidence);
  const auto at = [](Field f) { return static_cast<size_t>(f); };
  EXPECT_EQ(model.householdPairs, 30);
  // 30 of 30 exact last names, smoothed towards u of all pairs (20 pairs of
  // it, half a pair more at each of the six levels).
  EXPECT_NEAR(model.householdU[at(Field::LastName)][0], (30 + 20 * model.u[at(Field::LastName)][0] + 0.5) / (30 + 20 + 3.0),
              1e-12);
  EXPECT_EQ(model.householdU[at(Field::Contact)], model.u[at(Field::Contact)]);
  EXPECT_LT(model.householdWeight[at(Field::LastName)][0], model.weight[at(Field::LastName)][0] - 5);
  EXPECT_EQ(model.householdWeight[at(Field::Sex)][static_cast<size_t>(SexLevel::Missing)], 0.0);

  double household = 0, apart = 0;
  Comparison elsewhere = relative;
  elsewhere.Set(Field::Contact, ContactLevel::None);
  for (size_t i = 0; i < kFieldCount; ++i) {
    household += model.householdWeight[i][relative.levels[i]];
    apart += model.weight[i][elsewhere.levels[i]];
  }
  EXPECT_DOUBLE_EQ(model.Score(relative), household);
  EXPECT_DOUBLE_EQ(model.Score(elsewhere), apart);
  EXPECT_LT(model.Score(relative), independent.Score(relative) - 5);
  EXPECT_GE(model.BestWithAnyNames(relative), model.Score(relative));
  EXPECT_GE(model.BestWithAnyNames(Sure()), model.Score(Sure()));
}

}  // namespace
}  // namespace tessel
