/*
 * Gathers fills and stored bytes aside, so that CodeBuffer changes only when Commit runs. Each run
 * names its place in the buffer and where its bytes begin in the shared bytes_ store. Runs stay in
 * the order they were stored, because where two overlap the later one wins, in Take as in Commit.
 */
#include "shell/scratch_image.h"

#include <algorithm>
#include <cstring>

#include "shell/shell_state.h"

namespace {
constexpr int64_t kLastOffset = int64_t(kCodeBufferSize) - 1;
}  // namespace

// Both ends are inclusive and clipped to the buffer; a range wholly outside adds nothing. highest_
// follows stored bytes only.
void ScratchImage::Fill(int64_t first, int64_t last, uint8_t value) {
  first = std::max<int64_t>(first, 0);
  last = std::min(last, kLastOffset);
  if (first <= last) fills_.push_back({first, last - first + 1, value});
}

void ScratchImage::Store(int64_t offset, const uint8_t* bytes, int64_t count) {
  // The readers check first; this keeps the buffer safe whatever they pass.
  if (count <= 0 || offset < 0 || offset > kLastOffset - (count - 1)) return;
  // A run grows only where both its offsets and its bytes go on (Take may
  // have left a run whose bytes do not end the store).
  if (runs_.empty() || runs_.back().first + runs_.back().count != offset ||
      runs_.back().data + size_t(runs_.back().count) != bytes_.size()) {
    runs_.push_back({offset, 0, bytes_.size()});
  }
  bytes_.insert(bytes_.end(), bytes, bytes + count);
  runs_.back().count += count;
  highest_ = std::max(highest_, offset + count - 1);
}

// Moves stored bytes out; offsets no run covers come back empty, even if filled.
std::vector<std::optional<uint8_t>> ScratchImage::Take(int64_t first, int64_t count) {
  std::vector<std::optional<uint8_t>> taken(size_t(std::max<int64_t>(count, 0)));
  const int64_t end = first + int64_t(taken.size());
  std::vector<Range> kept;
  highest_ = -1;
  for (const Range& run : runs_) {
    const int64_t from = std::max(run.first, first);
    const int64_t to = std::min(run.first + run.count, end);
    if (from >= to) {
      kept.push_back(run);
    } else {
      for (int64_t at = from; at < to; ++at) taken[size_t(at - first)] = bytes_[run.data + size_t(at - run.first)];
      // Taking 13 to 16 from a run over 10 to 19 keeps 10 to 12 and 17 to 19, the latter seven
      // bytes further into the store.
      if (run.first < from) kept.push_back({run.first, from - run.first, run.data});
      if (to < run.first + run.count) kept.push_back({to, run.first + run.count - to, run.data + size_t(to - run.first)});
    }
  }
  runs_ = std::move(kept);
  for (const Range& run : runs_) highest_ = std::max(highest_, run.first + run.count - 1);
  return taken;
}

bool ScratchImage::Holds(int64_t first, int64_t last) const {
  for (const Range& run : runs_) {
    if (run.first <= last && run.first + run.count - 1 >= first) return true;
  }
  return false;
}

LoadResult ScratchImage::Commit() const {
  if (Empty()) return LoadResult::kEmpty;
  // Fills go first, so stored bytes win whatever the call order.
  for (const Range& fill : fills_) std::memset(CodeBuffer + fill.first, int(fill.data), size_t(fill.count));
  for (const Range& run : runs_) std::memcpy(CodeBuffer + run.first, bytes_.data() + run.data, size_t(run.count));
  return LoadResult::kLoaded;
}
