#include "modules/avr/avr_hv_passes.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/avr/avr_kit.h"
#include "modules/family_frame.h"

namespace {

constexpr uint32_t kReplyBytes = 64;
constexpr uint8_t kErased = 0xFF;
constexpr uint8_t kLockModeBits = 0x03;  // LB1, LB2: 11 = no lock mode

// A block the chip answered, copied or compared at buffer offset `at`; a
// difference shows progress at `progressAt` when `showAgain`.
bool TakeBlock(uint8_t* buffer, uint32_t at, uint32_t progressAt, uint32_t count, AvrHvPass pass,
               const char* mismatch, bool showAgain = true) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t got = ReplyBuffer[i];
    if (pass == AvrHvPass::kRead) {
      buffer[at + i] = got;
      continue;
    }
    const uint8_t expected = pass == AvrHvPass::kBlankCheck ? kErased : buffer[at + i];
    if (got == expected) continue;
    if (showAgain) ShowProgress(static_cast<int32_t>(progressAt));
    if (mismatch != nullptr) LogLine(mismatch);
    FailAt(at + i, got);
    return false;
  }
  return true;
}

// Fails with `failed` at `address` and the chip's byte.
bool Failed(const char* failed, uint32_t address, uint8_t got) {
  LogLine(failed);
  FailAt(address, got);
  return false;
}

// The byte-per-page check of a flash write. Add queues the read of the page's
// first byte that is not 0xFF and loads the write-flash command again; Check
// compares what was queued. Both are false at the first byte that did not
// take its value.
class PageCheck {
 public:
  PageCheck(const AvrHvBus& bus, const uint8_t* buffer, const char* failed)
      : bus_(bus), buffer_(buffer), failed_(failed) {}

  bool Add(uint32_t page, uint32_t bytes) {
    uint32_t a = page;
    while (a < page + bytes && buffer_[a] == kErased) ++a;
    if (a == page + bytes) return true;  // an erased page: nothing to see
    if (n_ == kWords && !Check()) return false;
    AvrHvQueueFlashRead(bus_, a, 1);
    addresses_[n_++] = a;
    AvrHvLoadCommand(bus_, kAvrHvWriteFlash);
    return true;
  }

  bool Check() {
    if (n_ == 0) return true;
    ReadReply64(ReplyBuffer);
    const uint32_t n = n_;
    n_ = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t a = addresses_[i];
      const uint8_t got = ReplyBuffer[2 * i + (a & 1)];  // a word read gives two captures
      if (got == buffer_[a]) continue;
      ShowProgress(static_cast<int32_t>(a));
      return Failed(failed_, a, got);
    }
    return true;
  }

 private:
  static constexpr uint32_t kWords = 32;
  const AvrHvBus& bus_;
  const uint8_t* buffer_;
  const char* failed_;
  uint32_t addresses_[kWords] = {};
  uint32_t n_ = 0;
};

}  // namespace

bool AvrHvPageTiles(uint32_t page, uint32_t size, bool words) {
  return page != 0 && page <= size && size % page == 0 && (!words || page % 2 == 0) && (words || 256 % page == 0);
}

ChipDescription AvrHvChipOf(const AvrHvImage& image, int gndPin, uint64_t contacts) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(image.flashSize) - 1;
  chip.dataStart = static_cast<int32_t>(image.flashSize);
  chip.dataSize = static_cast<int32_t>(image.eepromSize);
  chip.gndPin = gndPin;
  chip.contactMask = contacts;
  return chip;
}

void AvrHvEndOperation() {
  ShowProgress(-1);
  PowerDown();
}

bool AvrHvFlashPass(const AvrHvBus& bus, const AvrHvImage& image, uint32_t block, AvrHvPass pass,
                    const char* mismatch, uint32_t stride) {
  block = std::clamp<uint32_t>(block, 2, kReplyBytes);
  const uint32_t step = stride != 0 ? stride : block;
  for (uint32_t at = 0; at < image.flashSize; at += step) {
    ShowProgress(static_cast<int32_t>(at));
    const uint32_t count = std::min(block, image.flashSize - at);
    AvrHvQueueFlashRead(bus, at, count);
    ReadReply64(ReplyBuffer);
    if (!TakeBlock(image.buffer, at, at, count, pass, mismatch)) return false;
  }
  return true;
}

bool AvrHvEepromPass(const AvrHvBus& bus, const AvrHvImage& image, AvrHvPass pass, const char* mismatch,
                     AvrHvEepromProgress progress) {
  const int32_t scale = progress.scaled ? AvrEepromScale(image.flashSize, image.eepromSize) : 1;
  for (uint32_t at = 0; at < image.eepromSize; at += kReplyBytes) {
    const uint32_t shown = at * static_cast<uint32_t>(scale);
    ShowProgress(static_cast<int32_t>(shown));
    const uint32_t count = std::min(kReplyBytes, image.eepromSize - at);
    AvrHvQueueEepromRead(bus, at, count);
    ReadReply64(ReplyBuffer);
    if (!TakeBlock(image.buffer, image.flashSize + at, shown, count, pass, mismatch, progress.againAtDifference))
      return false;
  }
  if (progress.closeAtLast) ShowProgress(static_cast<int32_t>(image.eepromSize - 1));
  return true;
}

bool AvrHvProgramFlash(const AvrHvBus& bus, const AvrHvImage& image, const char* failed, AvrHvFlashCheck check) {
  const bool perPage = check == AvrHvFlashCheck::kBytePerPage;
  AvrHvRelease(bus, false);
  AvrHvLine(bus, bus.lines.oe, true);
  AvrHvLoadCommand(bus, kAvrHvWriteFlash);
  PageCheck pages(bus, image.buffer, failed);
  for (uint32_t a = 0; a < image.flashSize; a += image.flashPage) {
    AvrHvWriteFlashPage(bus, image.buffer, a, image.flashPage);
    ShowProgress(static_cast<int32_t>(a));
    if (perPage && !pages.Add(a, image.flashPage)) return false;
    FlushCommands();
  }
  // The page check finds a page that never took early; only the whole read
  // shows that every byte did.
  if (perPage && !pages.Check()) return false;
  return AvrHvFlashPass(bus, image, kReplyBytes, AvrHvPass::kVerify, failed);
}

bool AvrHvProgramEeprom(const AvrHvBus& bus, const AvrHvImage& image, const char* failed) {
  const int32_t scale = AvrEepromScale(image.flashSize, image.eepromSize);
  AvrHvRelease(bus, false);
  AvrHvLine(bus, bus.lines.oe, true);
  for (uint32_t a = 0; a < image.eepromSize; a += image.eepromPage) {
    ShowProgress(static_cast<int32_t>(a * static_cast<uint32_t>(scale)));
    AvrHvWriteEepromPage(bus, image.buffer + image.flashSize, a, image.eepromPage);
    FlushCommands();
  }
  return AvrHvEepromPass(bus, image, AvrHvPass::kVerify, failed);
}

uint8_t AvrHvReadLock(const AvrHvBus& bus) {
  AvrHvQueueFuseRead(bus, AvrHvFuse::kLock);
  ReadReply64(ReplyBuffer);
  return ReplyBuffer[0];
}

bool AvrHvReadable(const AvrHvBus& bus) {
  const uint8_t lock = AvrHvReadLock(bus);
  if (!AvrLockHidesMemory(lock)) return true;
  FailLocked(lock);
  return false;
}

bool AvrHvEraseChecked(const AvrHvBus& bus, const char* failed) {
  AvrHvRelease(bus, false);
  AvrHvLine(bus, bus.lines.oe, true);
  AvrHvLoadCommand(bus, kAvrHvChipErase);
  AvrHvStrobe(bus, bus.erase);
  const uint8_t lock = AvrHvReadLock(bus);
  if ((lock & kLockModeBits) == kLockModeBits) return true;
  return Failed(failed, 0, lock);
}

bool AvrHvProgramFuses(const AvrHvBus& bus, std::span<const AvrHvFuse> fuses, const uint8_t* values,
                       const uint8_t* named, bool pause, const char* failed) {
  for (size_t f = 0; f < fuses.size(); ++f) {
    if (pause) PutCmd1(kAvrHvFusePause);
    AvrHvWriteFuse(bus, fuses[f], values[f]);
  }
  for (AvrHvFuse fuse : fuses) AvrHvQueueFuseRead(bus, fuse);
  ReadReply64(ReplyBuffer);
  for (size_t f = 0; f < fuses.size(); ++f) {
    if (((ReplyBuffer[f] ^ values[f]) & named[f]) != 0) return Failed(failed, static_cast<uint32_t>(f), ReplyBuffer[f]);
  }
  return true;
}

bool AvrHvProgramLock(const AvrHvBus& bus, uint8_t value, const char* failed) {
  AvrHvWriteFuse(bus, AvrHvFuse::kLock, value);
  const uint8_t lock = AvrHvReadLock(bus);
  if (((lock ^ value) & kLockModeBits) == 0) return true;
  return Failed(failed, 0, lock);
}

void AvrHvReadSignature(const AvrHvBus& bus, uint8_t* out) {
  for (uint8_t n = 0; n < kAvrSignatureBytes; ++n) AvrHvQueueSignatureRead(bus, n, false);
  ReadReply64(ReplyBuffer);
  std::copy(ReplyBuffer, ReplyBuffer + kAvrSignatureBytes, out);
}

void AvrHvReadId(const AvrHvBus& bus) {
  AvrHvReadSignature(bus, LastReadId);
  PowerDown();
  char line[40];
  std::snprintf(line, sizeof line, "ID: %02x,%02x,%02x", LastReadId[0], LastReadId[1], LastReadId[2]);
  LogLine(line);
}
