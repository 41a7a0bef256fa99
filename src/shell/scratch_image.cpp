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

void ScratchImage::Store(int64_t offset, uint8_t byte) {
  if (offset < 0 || offset > kLastOffset) return;  // the readers check first; this keeps the buffer safe
  if (runs_.empty() || runs_.back().first + runs_.back().count != offset) {
    runs_.push_back({offset, 0, bytes_.size()});
  }
  bytes_.push_back(byte);
  ++runs_.back().count;
  highest_ = std::max(highest_, offset);
}

LoadResult ScratchImage::Commit() const {
  if (Empty()) return LoadResult::kEmpty;
  for (const Range& fill : fills_) std::memset(CodeBuffer + fill.first, int(fill.data), size_t(fill.count));
  for (const Range& run : runs_) std::memcpy(CodeBuffer + run.first, bytes_.data() + run.data, size_t(run.count));
  return LoadResult::kLoaded;
}
