#pragma once
// The score of a possible match: a Fellegi-Sunter record-linkage model whose
// weights come from the two practices themselves.
//
// For each field f and each level l of its comparison (field_comparisons.h)
//   m(f, l) = the share of pairs of records of the same person at level l,
//   u(f, l) = the share of pairs of records of two different people at l,
// and a pair's score is the sum over its fields of log2(m / u): the log-odds
// by which its comparisons make "the same person" more (or less) likely
// than it was before looking (the fields counted as independent).
//
// u is measured on random pairs: sampled FROM patients against sampled INTO
// patients, nearly all of them two different people.
//
// m is measured on sure pairs, one field at a time: among the candidates of
// sampled FROM patients (of every FROM patient, whatever the matching rules
// made of it), the pairs whose other fields all agree exactly (names as
// written, birth date, sex, and a phone or the address) where both sides
// recorded them, at least three of the names, birth date and contact among
// them, are the same person but for a freak; how the field left out compares among them is how it
// compares for the same person. No pair is ever labelled by hand, and no
// field's m is measured on pairs chosen by that field itself.
//
// Both are smoothed towards defaults (the usual typing slips of an office)
// so that a small practice, or a level never seen, still gets a finite
// weight. A value missing on either side weighs 0. Names that agree only
// with first and last name swapped are weighed by the name order's level
// alone (its u is already the chance that two people's names agree
// crosswise), not by the name levels again.
//
// Fields are not independent among two different people of one household:
// they share a phone or the address, most of them the last name, and often
// a birth year. Where the phone or the address agrees, every other field is
// weighed with its u measured on pairs of two INTO patients that share one
// (the household pairs: two records of one practice are two people, unless
// names and birth date all agree, which may be one person recorded twice,
// so those are left out), not on random pairs; its m stays (a person's
// typing slips do not follow the household). So a relative of the same
// address counts the address once and the shared last name for what it is
// in a household, little.
//
// The prior: the share of FROM patients found in INTO, measured on the
// sampled FROM patients with the weights (each counted with the chance its
// candidates give it, until the share settles). Before looking, a FROM
// patient is one given INTO patient with the chance share / (INTO patients);
// a candidate is listed when its score makes the posterior chance at least
// one half, the cut: score >= log2(INTO patients / share - 1).

#include <array>
#include <vector>

#include "identity/review/field_comparisons.h"

namespace tessel {

// What the practices showed.
struct ModelEvidence {
  std::vector<Comparison> randomPairs;
  // The comparisons with every candidate of each sampled FROM patient.
  std::vector<std::vector<Comparison>> calibration;
  // The comparisons of sampled INTO patients with their candidates in INTO
  // (themselves left out).
  std::vector<Comparison> intoPairs;
  // The INTO patients a FROM patient could be (about).
  long intoPatients = 0;
};

struct MatchModel {
  std::array<std::vector<double>, kFieldCount> m;
  std::array<std::vector<double>, kFieldCount> u;
  std::array<std::vector<double>, kFieldCount> weight;  // log2(m / u)
  std::array<long, kFieldCount> surePairs{};            // the pairs each field's m was measured on
  long randomPairs = 0;
  // The same where the phone or the address agrees: u among the household
  // pairs (the contact's own as above).
  std::array<std::vector<double>, kFieldCount> householdU;
  std::array<std::vector<double>, kFieldCount> householdWeight;
  long householdPairs = 0;
  double foundShare = 0;  // FROM patients found in INTO (the prior), 0..1
  double cut = 0;

  double Weight(Field field, uint8_t level) const { return weight[static_cast<size_t>(field)][level]; }
  // The weight of the field's level in `comparison`, from the household
  // weights where its phone or address agrees.
  double WeightIn(const Comparison& comparison, Field field) const;
  // The sum of the weights of the comparison's levels.
  double Score(const Comparison& comparison) const;
  // The best score a pair can reach whose birth date, sex and contact compare
  // as in `comparison`, whatever its names.
  double BestWithAnyNames(const Comparison& comparison) const;
};

// Measures u, m, the prior and the cut from `evidence`.
MatchModel EstimateModel(const ModelEvidence& evidence);

}  // namespace tessel
