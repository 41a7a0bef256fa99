/*
 * Gives byte-wide memory modules their common steps: accept a chip row, take a range from the
 * arguments, raise the supply, then fetch and check blocks. The address must be driven before each
 * fetch, since the fetch sends none. The compare and the blank check both work on ReplyBuffer, so
 * a block has to be checked before the next one is fetched into it.
 */
#include "modules/memory/memory_frame.h"

#include <algorithm>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_failure.h"
#include "link/link_state.h"
#include "link/power_pins.h"

namespace {

constexpr const char* kOutOfRange = "Превышен диапазон!";
constexpr const char* kShortBlock = "Ошибка чтения USB!";

constexpr int kRangeStart = 64;
constexpr int kRangeEnd = 65;
constexpr int kRangeBufferStart = 66;

// The chip must fit the code buffer in whole blocks, reads included.
bool FitsBuffer(uint32_t lastAddress) {
  // Adding a full kMemBlock to the last address, which is one below the size, rounds up to whole
  // blocks; 64 bits keep the sum from wrapping.
  uint64_t blocks = (uint64_t{lastAddress} + kMemBlock) / kMemBlock;
  return blocks * kMemBlock <= kCodeBufferSize;
}

}  // namespace

const char* const kOneEmptyGridSet[] = {"0: (只有一种类型)", "$end"};

bool ServesByteWide(const ChipRow& row) { return row.lastAddress != 0 && FitsBuffer(row.lastAddress); }

ChipPins StandardPlacement(const ChipRow& row) {
  // A chip of n pins sits from socket pin 21 - n/2 to its VCC pin, 20 + n/2.
  const int first = 2 * kMemGroundPin + 1 - row.vccPin;
  return ChipPins{SocketPins(first, row.vccPin), kMemGroundPin, row.vccPin};
}

ChipDescription ByteWideChip(const MemoryState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.row->lastAddress);
  chip.gndPin = kMemGroundPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

uint8_t ReverseBits(uint8_t v) {
  uint8_t r = 0;
  for (int b = 0; b < 8; ++b) r = static_cast<uint8_t>(r | (((v >> b) & 1) << (7 - b)));
  return r;
}

void DriveAddress(MemoryState& s, uint32_t address, std::span<const int8_t> highPins) {
  uint32_t a = address | (s.row ? s.row->forcedHigh : 0);
  s.port1 = ReverseBits(static_cast<uint8_t>(a));
  WritePort(1, s.port1);
  // highPins[0] carries A8, the next A9, and so on. Address 0x12345 with nothing forced puts 0x45
  // reversed, 0xA2, on port 1 and raises entries 0, 1, 5 and 8.
  for (size_t k = 0; k < highPins.size(); ++k) SetPin(static_cast<int>((a >> (8 + k)) & 1), highPins[k]);
}

bool TakeAddressRange(const MemoryState& s, AddressRange& range) {
  range.start = static_cast<uint32_t>(s.arg[kRangeStart]);
  range.end = static_cast<uint32_t>(s.arg[kRangeEnd]);
  range.bufferStart = static_cast<uint32_t>(s.arg[kRangeBufferStart]);
  if (range.end > s.lastAddress) range.end = s.lastAddress;
  // Start is tested against end first, so the subtraction cannot wrap. The sum is the last byte's
  // buffer offset, hence >=, and is taken in 64 bits so that a large buffer start cannot wrap past
  // the test.
  if (range.start > range.end || uint64_t{range.bufferStart} + (range.end - range.start) >= kCodeBufferSize) {
    FailWith(kOutOfRange);
    return false;
  }
  return true;
}

uint8_t& RangeByte(const MemoryState& s, const AddressRange& range, uint32_t a) {
  // Valid only for addresses the range holds: below range.start the unsigned difference wraps.
  // Start 0x100, buffer start 0x40 and a = 0x105 give offset 0x45.
  return s.buffer[range.bufferStart + (a - range.start)];
}

bool PowerUp(int vccPin) {
  SetVccPin(vccPin);
  return PowerStillGood();
}

bool PowerStillGood() {
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

bool FetchBlock(uint32_t /*address*/, uint8_t* dest) {
  PutCmd1(kCmdBlockRead);
  FlushCommands();
  if (ReceiveBulk(dest, kMemBlock) == kMemBlock) return true;
  // A block cut short is a link that no longer answers, not a chip byte:
  // supplies off and the work kept, as every lost link ends.
  EndOnLinkFailure(kShortBlock);
}

bool CompareBlock(const MemoryState& s, const AddressRange& range, uint32_t block) {
  for (uint32_t i = 0; i < kMemBlock; ++i) {
    uint32_t a = block + i;
    if (!range.Holds(a)) continue;
    if (RangeByte(s, range, a) != ReplyBuffer[i]) {
      ReportMismatch(a, ReplyBuffer[i]);
      return false;
    }
  }
  return true;
}

bool BlankCheckBlocks(MemoryState& s, void (*setAddress)(MemoryState&, uint32_t), uint32_t start,
                      const char* mismatchCause) {
  const uint64_t size = uint64_t{s.lastAddress} + 1;
  const uint64_t passes = (size + kMemBlock - 1) / kMemBlock;
  for (uint64_t k = 0; k < passes; ++k) {
    const uint64_t first = start + k * kMemBlock;
    ShowProgress(static_cast<int32_t>(first));
    // The programmer's address counter stops at its top: the part of a pass
    // past the chip's end is fetched again from the chip's beginning.
    for (uint64_t done = 0; done < kMemBlock;) {
      const auto at = static_cast<uint32_t>((first + done) % size);
      setAddress(s, at);
      if (!FetchBlock(at, ReplyBuffer)) return false;
      // With 1024-byte blocks, a 0x800-byte chip and start 0x200, the second pass begins at 0x600:
      // 512 bytes are checked up to the chip's end, then the address wraps to 0 for the other 512.
      const uint64_t count = std::min<uint64_t>(kMemBlock - done, size - at);
      for (uint32_t i = 0; i < count; ++i) {
        if (ReplyBuffer[i] == 0xFF) continue;
        if (mismatchCause != nullptr) LogLine(mismatchCause);
        ReportMismatch(at + i, ReplyBuffer[i]);
        return false;
      }
      done += count;
    }
  }
  return true;
}
