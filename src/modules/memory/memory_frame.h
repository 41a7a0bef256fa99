// The frame every memory module is built from: the state record, the chip-row
// core of the byte-wide families, the entry switch, the select and describe
// steps, the address setter of the standard placement, the block loops of read,
// verify and blank check, and the error report. A family file keeps its own
// table and state and states only what differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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
constexpr uint8_t kCmdLatchData = 0x03;  // data port into the next reply byte
constexpr uint8_t kCmdBlockRead = 0x27;  // 1024 bytes from the driven address on
constexpr uint8_t kCmdNextAddress = 0x28;
constexpr uint8_t kReadPortMode = 12;
constexpr uint8_t kWritePortMode = 15;

constexpr uint32_t kMemBlock = 1024;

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

// One per module, static, zero at start.
struct ModuleState {
  uint8_t* buffer = nullptr;  // CodeBuffer of the last call
  int32_t* arg = nullptr;     // DeviceInfo at select and describe, Options after
  // False until a selection the module can serve; operations then refuse.
  bool selected = false;
  const ChipRow* row = nullptr;  // the selected row (byte-wide families)
  uint8_t readMode = kReadPortMode;
  uint8_t writeMode = kWritePortMode;
  uint8_t port1 = 0;  // the low-address byte last sent to port 1
  uint32_t lastAddress = 0;
};

using StateHandler = void (*)(ModuleState&);
using DescribeHandler = int32_t (*)(ModuleState&, int32_t* info, const char** directives);

struct FamilyOp {
  int32_t op;
  StateHandler run;
};

struct FamilyHandlers {
  StateHandler select;
  DescribeHandler describe;
  std::span<const FamilyOp> ops;
};

// The body of every memory module's FamilyEntry: keeps buffer and arg, runs
// select (1), describe (2) or the handler of a supported operation, and returns
// ErrorFlag. ErrorFlag is cleared before each handled operation; after a refused
// selection each one fails with the refusal. Other codes do nothing.
int32_t RunFamilyEntry(ModuleState& s, const FamilyHandlers& family, int32_t op, uint8_t* buffer, int32_t* arg,
                       const char** directives);

// Select: the row of ChipIndex when the table has one the frame can serve, else
// the chip is refused with a message (and nullptr).
const ChipRow* SelectRow(ModuleState& s, std::span<const ChipRow> table);
// Refuses the selection (for a family's own checks of device-line values).
void RefuseSelection(ModuleState& s);

// Describe: DeviceInfo of a byte-wide chip in the standard placement, then the
// directive list: the fixed list, the address range (when asked), the
// configuration set chosen by cfg= (when the family has sets), "$end".
int32_t DescribeMemory(const ModuleState& s, int32_t* info, const char** directives, const char* const* fixedList,
                       bool addressRange, const char* const* configSets);

// The low address byte as port 1 takes it: bit 0 on port bit 7.
uint8_t ReverseBits(uint8_t v);
// Drives address | forced-high bits: the low byte on port 1, bits 8 and up on
// highPins (A8 first), every pin at every call.
void DriveAddress(ModuleState& s, uint32_t address, std::span<const int8_t> highPins);

// The word grid's range (Options [64], [65], [66]) with its end held to the chip.
struct AddressRange {
  uint32_t start;
  uint32_t end;  // inclusive, at most the chip's last address
  uint32_t bufferStart;
  bool Holds(uint32_t a) const { return a >= start && a <= end; }
};
// False, with "Превышен диапазон!" and ErrorFlag, when the range holds no byte of
// the chip or its buffer bytes run past the code buffer.
bool TakeAddressRange(const ModuleState& s, AddressRange& range);
// The code-buffer byte of chip address a (a within the range).
uint8_t& RangeByte(const ModuleState& s, const AddressRange& range, uint32_t a);

// Switches VCC on and checks the supply; a weak supply switches VPP, then VCC,
// off and returns false (CheckPower has logged it and set ErrorFlag).
bool PowerUp(int vccPin);
// The same check once more, with power already on.
bool PowerStillGood();

// 0x27 and the 1024 bytes it sends, into dest. A short block fails the operation:
// power off, "Ошибка чтения USB!", ErrorFlag with the block's address.
bool FetchBlock(uint32_t address, uint8_t* dest);

// The first mismatch: VPP, then VCC, off; ErrorFlag 1, the chip address and the
// chip's byte.
void ReportMismatch(uint32_t address, uint8_t chipValue);

// Compares the in-range bytes of block (just fetched into ReplyBuffer) with their
// buffer bytes; false after reporting the first difference.
bool CompareBlock(const ModuleState& s, const AddressRange& range, uint32_t block);

// Blank check from `start` over as many 1024-byte blocks as the chip holds;
// addresses past the chip's end come round to its beginning (read by a block of
// their own). False after reporting the first byte that is not 0xFF at its chip
// address.
bool BlankCheckBlocks(ModuleState& s, void (*setAddress)(ModuleState&, uint32_t), uint32_t start);
