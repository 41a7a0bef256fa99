// The frame every memory module is built from, on the family frame
// (modules/family_frame.h: entry, selection, key table, describe): the state
// record of the memory modules, the chip-row core of the byte-wide families and
// their standard placement, the address setter, the block loops of read,
// verify and blank check, and the keys several memory families read alike. A
// family file keeps its own table and key table and states only what differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "modules/family_frame.h"

// Socket pins of byte-wide chips in the standard placement: ground on pin 20,
// chip pin n on socket pin n + 8, n + 6 or n + 4 for 24-, 28- and 32-pin chips.
constexpr int kMemGroundPin = 20;
constexpr int kMemCePin = 26;
constexpr int kMemOePin = 28;
// A8..A17; families add A18 and A19.
constexpr int8_t kStandardHighPins[10] = {31, 30, 27, 29, 8, 32, 33, 7, 6, 34};

// Programmer commands of the memory configuration.
constexpr uint8_t kCmdWait19 = 0x19;  // shortest wait
constexpr uint8_t kCmdShortWait = 0x1A;
constexpr uint8_t kCmdLongWait = 0x1B;
constexpr uint8_t kCmdWait1C = 0x1C;  // the longest wait
constexpr uint8_t kCmdLatchData = 0x03;  // data port into the next reply byte
constexpr uint8_t kCmdBlockRead = 0x27;  // 1024 bytes from the driven address on
constexpr uint8_t kCmdNextAddress = 0x28;
constexpr uint8_t kReadPortMode = 12;
constexpr uint8_t kWritePortMode = 15;

constexpr uint32_t kMemBlock = 1024;

// A chip that has not finished its program or erase when the module's wait ran out.
constexpr const char* kMemChipStillBusy = "ИМС занята: время ожидания истекло!*芯片忙: 等待超时!";

// The row core of the byte-wide families.
struct ChipRow {
  char name[16];
  uint32_t lastAddress;  // size - 1
  uint32_t forcedHigh;   // every address bit at and above the size: OR-ed into each driven address
  int8_t vccPin;         // also the placement code of the socket picture
  int8_t vppPin;
  int8_t programPin;  // program or write-enable strobe, 0 = none
  int32_t vppMv;
  uint64_t contactMask;  // bit k-1 = socket pin k
};

// A byte-wide row: all address bits from the size up are forced high.
constexpr ChipRow MemoryRow(const char* name, uint32_t last, int vccPin, int vppPin, int programPin, int32_t vppMv,
                            uint64_t mask) {
  ChipRow row{};
  CopyName(row.name, name);
  row.lastAddress = last;
  row.forcedHigh = ~last;
  row.vccPin = static_cast<int8_t>(vccPin);
  row.vppPin = static_cast<int8_t>(vppPin);
  row.programPin = static_cast<int8_t>(programPin);
  row.vppMv = vppMv;
  row.contactMask = mask;
  return row;
}

// What every memory module keeps: the frame's state, the selected row of a
// byte-wide table, the port modes, the port-1 image and the chip's last byte
// address. A family adds its own fields in a state derived from this one.
struct MemoryState : FrameState {
  const ChipRow* row = nullptr;  // the selected row (byte-wide families)
  uint8_t readMode = kReadPortMode;
  uint8_t writeMode = kWritePortMode;
  uint8_t port1 = 0;  // the low-address byte last sent to port 1
  uint32_t lastAddress = 0;
};

// Keys several memory families read alike.
// vcc= of the 5 V parallel parts: a lower supply where the part takes one.
constexpr DeviceKey kParallelVccKey{"vcc=", KeyKind::kVoltage, 5000, 1800, 5500, false};
// vcc= of the serial memories: their supply, which no default can guess.
constexpr DeviceKey kSerialVccKey{"vcc=", KeyKind::kVoltage, 0, 1800, 5500, true};
// cfg= of the families whose only grid set is the empty "0:".
constexpr DeviceKey kOneGridSetKey{"cfg=", KeyKind::kVariant, 0, 0, 0, false};
// isp= 1: the chip is reached in circuit through the cable.
constexpr DeviceKey kInCircuitKey{"isp=", KeyKind::kVariant, 0, 0, 1, false};

// The grid sets of the families with one empty set.
extern const char* const kOneEmptyGridSet[];

// A byte-wide row names a chip that the code buffer holds in whole blocks.
bool ServesByteWide(const ChipRow& row);
// The socket pins of a byte-wide chip in the standard placement (its VCC pin
// tells 24, 28 or 32 pins): every pin from its first to its VCC pin, ground 20.
ChipPins StandardPlacement(const ChipRow& row);

// Choose of the byte-wide families: the row of ChipIndex (refused when it names
// no chip), its pins in the standard placement and its last address.
template <size_t N>
bool ChooseByteWideRow(MemoryState& s, ChipRow (&table)[N], const ChipRow (&rows)[N]) {
  const ChipRow* row = SelectRow(s, table, rows, ServesByteWide);
  if (row == nullptr) return false;
  s.row = row;
  s.lastAddress = row->lastAddress;
  s.pins = StandardPlacement(*row);
  return true;
}

// DeviceInfo of a byte-wide chip in the standard placement.
ChipDescription ByteWideChip(const MemoryState& s);

// The low address byte as port 1 takes it: bit 0 on port bit 7.
uint8_t ReverseBits(uint8_t v);
// Drives address | forced-high bits: the low byte on port 1, bits 8 and up on
// highPins (A8 first), every pin at every call.
void DriveAddress(MemoryState& s, uint32_t address, std::span<const int8_t> highPins);

// The word grid's range (Options [64], [65], [66]) with its end held to the chip.
struct AddressRange {
  uint32_t start;
  uint32_t end;  // inclusive, at most the chip's last address
  uint32_t bufferStart;
  bool Holds(uint32_t a) const { return a >= start && a <= end; }
};
// False, with "Превышен диапазон!" and ErrorFlag, when the range holds no byte of
// the chip or its buffer bytes run past the code buffer.
bool TakeAddressRange(const MemoryState& s, AddressRange& range);
// The code-buffer byte of chip address a (a within the range).
uint8_t& RangeByte(const MemoryState& s, const AddressRange& range, uint32_t a);

// Switches VCC on and checks the supply; a weak supply switches VPP, then VCC,
// off and returns false (CheckPower has logged it and set ErrorFlag).
bool PowerUp(int vccPin);
// The same check once more, with power already on.
bool PowerStillGood();

// 0x27 and the 1024 bytes it sends, into dest. A short block is a link that no
// longer answers: the process ends as on every lost link (supplies off, the
// work kept, exit code 1).
bool FetchBlock(uint32_t address, uint8_t* dest);

// The first mismatch: VPP, then VCC, off; ErrorFlag 1, the chip address and the
// chip's byte (the frame's FailAt).
inline void ReportMismatch(uint32_t address, uint8_t chipValue) { FailAt(address, chipValue); }

// Compares the in-range bytes of block (just fetched into ReplyBuffer) with their
// buffer bytes; false after reporting the first difference.
bool CompareBlock(const MemoryState& s, const AddressRange& range, uint32_t block);

// Blank check from `start` over as many 1024-byte blocks as the chip holds;
// addresses past the chip's end come round to its beginning (read by a block of
// their own). False after reporting the first byte that is not 0xFF at its chip
// address, after logging mismatchCause when one is given.
bool BlankCheckBlocks(MemoryState& s, void (*setAddress)(MemoryState&, uint32_t), uint32_t start,
                      const char* mismatchCause = nullptr);
