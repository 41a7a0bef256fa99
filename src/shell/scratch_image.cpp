#include "shell/scratch_image.h"

#include <algorithm>
#include <cstring>

#include "shell/shell_state.h"

namespace {
constexpr int64_t kLastOffset = int64_t(kCodeBufferSize) - 1;
}  // namespace

void ScratchImage::Fill(int64_t first, int64_t last, uint8_t value) {
  first = std::max<int64_t>(first, 0);
  last = std::min(last, kLastOffset);
  if (first <= last) fills_.push_back({first, last - first + 1, value});
}

void ScratchImage::Store(int64_t offset, const uint8_t* bytes, int64_t count) {
  // The readers check first; this keeps the buffer safe whatever they pass.
  if (count <= 0 || offset < 0 || offset > kLastOffset - (count - 1)) return;
  if (runs_.empty() || runs_.back().first + runs_.back().count != offset) {
    runs_.push_back({offset, 0, bytes_.size()});
  }
  bytes_.insert(bytes_.end(), bytes, bytes + count);
  runs_.back().count += count;
  highest_ = std::max(highest_, offset + count - 1);
}

LoadResult ScratchImage::Commit() const {
  if (Empty()) return LoadResult::kEmpty;
  for (const Range& fill : fills_) std::memset(CodeBuffer + fill.first, int(fill.data), size_t(fill.count));
  for (const Range& run : runs_) std::memcpy(CodeBuffer + run.first, bytes_.data() + run.data, size_t(run.count));
  return LoadResult::kLoaded;
}
