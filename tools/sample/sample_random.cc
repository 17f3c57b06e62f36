/*
 * Produces the repeatable number sequence behind the sample: the constructor spreads one seed over
 * four state words, Next advances them, and the other draws are built on Next, so an added or
 * dropped draw shifts all later ones.
 */
#include "tools/sample/sample_random.h"

namespace tessel::sample {

namespace {

uint64_t SplitMix64(uint64_t& x) {
  x += 0x9e3779b97f4a7c15ULL;
  uint64_t z = x;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// k must be from 1 to 63, since a shift by 64 is undefined.
uint64_t RotateLeft(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

SampleRandom::SampleRandom(uint64_t seed) {
  uint64_t x = seed;
  for (uint64_t& word : state_) word = SplitMix64(x);
}

uint64_t SampleRandom::Next() {
  const uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
  const uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = RotateLeft(state_[3], 45);
  return result;
}

uint64_t SampleRandom::Below(uint64_t n) {
  if (n == 0) return 0;
  // Values from `limit` on would make the low results more likely.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  // For n = 100 the limit ends in 600, so the top 16 raw values are drawn again.
  uint64_t value = Next();
  while (value >= limit) value = Next();
  return value % n;
}

int SampleRandom::Between(int low, int high) {
  if (high <= low) return low;
  // Widening first avoids int overflow; Between(1, 6) gives a span of 6.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
  return static_cast<int>(low + static_cast<int64_t>(Below(span)));
}

bool SampleRandom::Percent(int percent) { return static_cast<int>(Below(100)) < percent; }

SampleRandom SampleRandom::Split(uint64_t stream) { return SampleRandom(Next() ^ (stream * 0xd1b54a32d192ed03ULL)); }

}  // namespace tessel::sample
