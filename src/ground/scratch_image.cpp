/*
 * Gathers a load's bytes in pages made on first use, each with a bitmap of the bytes stored, and
 * copies them to CodeBuffer only in Commit. Store sets bits and raises highest_; Take clears bits
 * and has FindHighest work it out again. Holds and Stored use highest_ as their upper limit, and
 * Empty is derived from it, so a change to the bitmaps must keep it exact. Fills are kept apart as
 * ranges and do not make an image non-empty.
 */
#include "ground/scratch_image.h"

#include <algorithm>
#include <cstring>

#include "ground/shell_state.h"

namespace {

constexpr int64_t kLastOffset = int64_t(kCodeBufferSize) - 1;
constexpr int64_t kPageSize = 4096;
constexpr int64_t kWordBits = 64;
// Rounded up, because the buffer is one byte longer than 8192 full pages: that byte needs page
// 8193.
constexpr size_t kPageCount = (kCodeBufferSize + kPageSize - 1) / kPageSize;

}  // namespace

// One page of the buffer: its stored bytes and, bit by bit, which they are.
struct ScratchImage::Page {
  uint8_t bytes[kPageSize];
  uint64_t stored[kPageSize / kWordBits];
};

ScratchImage::ScratchImage() = default;
ScratchImage::~ScratchImage() = default;

void ScratchImage::Fill(int64_t first, int64_t last, uint8_t value) {
  first = std::max<int64_t>(first, 0);
  last = std::min(last, kLastOffset);
  // Commit applies fills in the order they were added, so where two overlap the later one wins.
  if (first <= last) fills_.push_back({first, last - first + 1, value});
}

void ScratchImage::Store(int64_t offset, const uint8_t* bytes, int64_t count) {
  // The readers check first; this keeps the buffer safe whatever they pass.
  if (count <= 0 || offset < 0 || offset > kLastOffset - (count - 1)) return;
  if (pages_.empty()) pages_.resize(kPageCount);
  highest_ = std::max(highest_, offset + count - 1);
  while (count > 0) {
    std::unique_ptr<Page>& page = pages_[size_t(offset / kPageSize)];
    // make_unique zeroes the page, so no byte starts out marked as stored.
    if (!page) page = std::make_unique<Page>();
    const int64_t at = offset % kPageSize;
    const int64_t n = std::min(count, kPageSize - at);
    // One bitmap word per round: 10 bytes from position 60 give a mask of 4 bits at the top of the
    // first word, then 0x3F in the second.
    for (int64_t bit = at; bit < at + n;) {
      const int64_t inWord = std::min(kWordBits - bit % kWordBits, at + n - bit);
      // A full word is a case of its own, since shifting a 64-bit value by 64 is undefined.
      const uint64_t mask = inWord == kWordBits ? ~uint64_t{0} : ((uint64_t{1} << inWord) - 1) << (bit % kWordBits);
      uint64_t& stored = page->stored[bit / kWordBits];
      // A byte stored again: a record overlapping an earlier one. The later wins.
      for (uint64_t again = stored & mask; again != 0; again &= again - 1) {
        const int64_t position = bit / kWordBits * kWordBits + __builtin_ctzll(again);
        if (page->bytes[position] == bytes[position - at]) continue;
        const int64_t differing = offset - at + position;
        // The first difference sets the offset, later ones can only lower it. An offset changed
        // twice counts twice.
        if (differing_++ == 0 || differing < firstDiffering_) firstDiffering_ = differing;
      }
      stored |= mask;
      bit += inWord;
    }
    std::memcpy(page->bytes + at, bytes, size_t(n));
    offset += n;
    bytes += n;
    count -= n;
  }
}

// A page returned here does not prove that the byte at `offset` is stored: callers still test its
// bit.
const ScratchImage::Page* ScratchImage::StoredPage(int64_t offset) const {
  if (pages_.empty() || offset < 0 || offset > kLastOffset) return nullptr;
  return pages_[size_t(offset / kPageSize)].get();
}

static bool IsStored(const uint64_t* stored, int64_t at) { return stored[at / kWordBits] >> (at % kWordBits) & 1; }

std::vector<std::optional<uint8_t>> ScratchImage::Take(int64_t first, int64_t count) {
  std::vector<std::optional<uint8_t>> taken(size_t(std::max<int64_t>(count, 0)));
  for (int64_t k = 0; k < int64_t(taken.size()); ++k) {
    const int64_t offset = first + k;
    Page* page = const_cast<Page*>(StoredPage(offset));
    if (!page) continue;
    const int64_t at = offset % kPageSize;
    if (!IsStored(page->stored, at)) continue;
    taken[size_t(k)] = page->bytes[at];
    // Only the mark goes; the old value stays in the page, where nothing reads it while the bit is
    // clear.
    page->stored[at / kWordBits] &= ~(uint64_t{1} << (at % kWordBits));
  }
  // The highest byte may be among those taken.
  FindHighest();
  return taken;
}

bool ScratchImage::Holds(int64_t first, int64_t last) const {
  first = std::max<int64_t>(first, 0);
  // In an empty image highest_ is -1, so the loop does not run.
  last = std::min(last, highest_);
  for (int64_t offset = first; offset <= last; ++offset) {
    const Page* page = StoredPage(offset);
    if (!page) {
      // The loop's own increment then reaches the next page: from 5000 this sets 8191, and the
      // search goes on at 8192.
      offset = (offset / kPageSize + 1) * kPageSize - 1;  // the rest of an empty page
      continue;
    }
    if (IsStored(page->stored, offset % kPageSize)) return true;
  }
  return false;
}

void StoredBytes::Add(const StoredBytes& other) {
  if (other.count == 0) return;
  // While count is 0 the offsets are -1, which std::min would wrongly keep as the lowest.
  first = count == 0 ? other.first : std::min(first, other.first);
  last = count == 0 ? other.last : std::max(last, other.last);
  count += other.count;
}

StoredBytes ScratchImage::Stored(int64_t first, int64_t last) const {
  StoredBytes bytes;
  first = std::max<int64_t>(first, 0);
  last = std::min(last, highest_);
  for (int64_t offset = first; offset <= last;) {
    const Page* page = StoredPage(offset);
    const int64_t pageStart = offset / kPageSize * kPageSize;
    const int64_t pageLast = std::min(pageStart + kPageSize - 1, last);
    if (page != nullptr) {
      // Word by word, masked to the part of the range each word holds.
      for (int64_t at = offset - pageStart; at <= pageLast - pageStart;) {
        const int64_t bit = at % kWordBits;
        const int64_t n = std::min(kWordBits - bit, pageLast - pageStart - at + 1);
        const uint64_t mask = n == kWordBits ? ~uint64_t{0} : ((uint64_t{1} << n) - 1) << bit;
        const uint64_t stored = page->stored[at / kWordBits] & mask;
        // The bit scans below are undefined for 0. For 0x28 in the word at 64 they give 2 bytes,
        // lowest 67, highest 69.
        if (stored != 0) {
          const int64_t word = pageStart + at / kWordBits * kWordBits;
          const int64_t lowest = word + __builtin_ctzll(stored), highest = word + 63 - __builtin_clzll(stored);
          bytes.Add({__builtin_popcountll(stored), lowest, highest});
        }
        at += n;
      }
    }
    offset = pageLast + 1;
  }
  return bytes;
}

// Scans down from the top and stops at the first word with a bit set: page 1, word 2, bit 5 is
// 4096 + 128 + 5 = 4229.
void ScratchImage::FindHighest() {
  highest_ = -1;
  for (size_t p = pages_.size(); p-- > 0;) {
    const Page* page = pages_[p].get();
    if (!page) continue;
    for (int64_t w = kPageSize / kWordBits; w-- > 0;) {
      const uint64_t stored = page->stored[w];
      if (stored == 0) continue;
      highest_ = int64_t(p) * kPageSize + w * kWordBits + (63 - __builtin_clzll(stored));
      return;
    }
  }
}

LoadResult ScratchImage::Commit() const {
  // Tested before the fills, so a load that stored nothing leaves even the filled ranges alone.
  if (Empty()) return LoadResult::kEmpty;
  for (const FillRange& fill : fills_) std::memset(CodeBuffer + fill.first, fill.value, size_t(fill.count));
  for (size_t p = 0; p < pages_.size(); ++p) {
    const Page* page = pages_[p].get();
    if (!page) continue;
    uint8_t* base = CodeBuffer + p * size_t(kPageSize);
    for (int64_t w = 0; w < kPageSize / kWordBits; ++w) {
      const uint64_t stored = page->stored[w];
      const int64_t first = w * kWordBits;
      if (stored == 0) continue;
      if (stored == ~uint64_t{0}) {
        std::memcpy(base + first, page->bytes + first, size_t(kWordBits));
      } else {
        // A partly stored word goes byte by byte, so the gaps keep the fill or what the buffer
        // held before.
        for (int64_t b = 0; b < kWordBits; ++b)
          if (stored >> b & 1) base[first + b] = page->bytes[first + b];
      }
    }
  }
  return LoadResult::kLoaded;
}
