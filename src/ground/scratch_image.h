// What a file load stores, kept apart from CodeBuffer until the whole file has
// been read: a file that turns out bad half-way changes nothing. Holds the
// fills the load starts with and the bytes it stores, in pages of the buffer
// that keep which of their bytes were stored; Commit puts them into CodeBuffer.
// A byte stored again takes the place of the earlier one, so the memory a load
// takes is bounded by the buffer, not by the length of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Outcome of a read: the buffer changed only for kLoaded. kFailed has been
// reported to the operator; kEmpty (a file that stores no byte) is for the caller
// to report.
enum class LoadResult { kLoaded, kEmpty, kFailed };

// Some of the bytes a load stored: how many, the lowest and the highest offset
// (or file address) among them; -1 when there are none.
struct StoredBytes {
  int64_t count = 0;
  int64_t first = -1;
  int64_t last = -1;
  void Add(const StoredBytes& other);
};

class ScratchImage {
 public:
  ScratchImage();
  ~ScratchImage();
  ScratchImage(const ScratchImage&) = delete;
  ScratchImage& operator=(const ScratchImage&) = delete;

  // Offsets first..last (clipped to the buffer) will hold `value` before any stored byte.
  void Fill(int64_t first, int64_t last, uint8_t value);
  // Bytes from an offset on, all inside the buffer; a later byte at the same
  // offset wins.
  void Store(int64_t offset, const uint8_t* bytes, int64_t count);
  void Store(int64_t offset, uint8_t byte) { Store(offset, &byte, 1); }

  // The bytes stored at offsets first .. first + count - 1 (at each offset the
  // last one stored), which leave the image; an offset nothing was stored at
  // gives nothing. Fills stay.
  std::vector<std::optional<uint8_t>> Take(int64_t first, int64_t count);
  // Whether a byte is stored at any offset from first to last.
  bool Holds(int64_t first, int64_t last) const;
  // The bytes stored at offsets first..last.
  StoredBytes Stored(int64_t first, int64_t last) const;

  // Bytes stored over an earlier stored byte of another value, and the lowest
  // offset among them (-1 when none): records of a file that overlap.
  int64_t Differing() const { return differing_; }
  int64_t FirstDiffering() const { return firstDiffering_; }

  bool Empty() const { return highest_ < 0; }
  // Highest offset a byte was stored at (-1 when none).
  int64_t Highest() const { return highest_; }

  // Fills, then the stored bytes, into CodeBuffer; kEmpty, with the buffer
  // untouched, when no byte was stored.
  LoadResult Commit() const;

 private:
  struct FillRange {
    int64_t first;
    int64_t count;
    uint8_t value;
  };
  struct Page;
  // The stored byte at an offset inside the buffer, if any.
  const Page* StoredPage(int64_t offset) const;
  void FindHighest();
  std::vector<FillRange> fills_;
  std::vector<std::unique_ptr<Page>> pages_;  // made at the first store
  int64_t highest_ = -1;
  int64_t differing_ = 0;
  int64_t firstDiffering_ = -1;
};
