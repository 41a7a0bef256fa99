/*
 * Compares what ScratchImage reports for a range with a plain ordered set of the offsets that were
 * stored. The same offsets go into both, first singly and then as one run, and fixed and random
 * ranges are asked of each.
 */
#include "ground/scratch_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "ground/shell_state.h"

namespace {

// What a load stored in a range, counted byte by byte: the count and the
// first and last offset, over page and word edges and the buffer's ends.
TEST(ScratchImage, StoredCountsTheBytesOfARangeAndItsFirstAndLast) {
  const int64_t lastOffset = int64_t(kCodeBufferSize) - 1;
  std::set<int64_t> offsets;
  for (int64_t at : {int64_t{0}, int64_t{63}, int64_t{64}, int64_t{4095}, int64_t{4096}, int64_t{8191},
                     int64_t{0x10000}, lastOffset - 64, lastOffset})
    offsets.insert(at);
  // A fixed seed gives the same offsets and ranges on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) offsets.insert(int64_t(random() % 0x12000));
  ScratchImage image;
  for (int64_t at : offsets) image.Store(at, uint8_t(at));
  image.Store(0x3000, std::vector<uint8_t>(5000, 1).data(), 5000);  // a run over a page edge
  // The set keeps an offset once, so a byte stored singly and again by the run may count only once
  // in the image.
  for (int64_t at = 0x3000; at < 0x3000 + 5000; ++at) offsets.insert(at);

  const auto expected = [&](int64_t first, int64_t last) {
    StoredBytes bytes;
    for (auto it = offsets.lower_bound(first); it != offsets.end() && *it <= last; ++it)
      bytes.Add({1, *it, *it});
    return bytes;
  };
  // The last two ranges are the odd ones: one starts below offset 0, the other is reversed and
  // must report nothing stored.
  std::vector<std::pair<int64_t, int64_t>> ranges = {
      {0, lastOffset}, {1, 62}, {63, 64}, {65, 4095}, {4095, 4096}, {4097, 0x2FFF}, {0x3001, 0x3FFF},
      {0x12000, lastOffset - 65}, {lastOffset - 64, lastOffset}, {-5, 0}, {100, 99}};
  for (int i = 0; i < 200; ++i) {
    const int64_t first = int64_t(random() % 0x13000);
    ranges.push_back({first, first + int64_t(random() % 0x3000)});
  }
  for (const auto& [first, last] : ranges) {
    SCOPED_TRACE(testing::Message() << std::hex << first << ".." << last);
    const StoredBytes got = image.Stored(first, last), want = expected(first, last);
    EXPECT_EQ(got.count, want.count);
    EXPECT_EQ(got.first, want.first);
    EXPECT_EQ(got.last, want.last);
  }
}

}  // namespace
