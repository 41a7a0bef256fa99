#include "modules/memory/memory_frame.h"

#include <algorithm>

#include "catalogue/contract.h"
#include "catalogue/device_list.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/shell_state.h"
#include "shell/ui_services.h"

namespace {

// Said at a refused selection and by every operation until a good one.
constexpr const char* kChipRefused = "Эта ИМС не поддерживается!";
constexpr const char* kOutOfRange = "Превышен диапазон!";
constexpr const char* kShortBlock = "Ошибка чтения USB!";

constexpr int kRangeStart = 64;
constexpr int kRangeEnd = 65;
constexpr int kRangeBufferStart = 66;

void Fail(const char* text) {
  LogLine(text);
  ErrorFlag = 1;
}

void PowerOff() {
  SetVppPin(0);
  SetVccPin(0);
}

// The chip must fit the code buffer in whole blocks, reads included.
bool FitsBuffer(uint32_t lastAddress) {
  uint64_t blocks = (uint64_t{lastAddress} + kMemBlock) / kMemBlock;
  return blocks * kMemBlock <= kCodeBufferSize;
}

}  // namespace

int32_t RunFamilyEntry(ModuleState& s, const FamilyHandlers& family, int32_t op, uint8_t* buffer, int32_t* arg,
                       const char** directives) {
  s.buffer = buffer;
  s.arg = arg;
  if (op == 1) {
    s.selected = false;
    s.row = nullptr;
    family.select(s);
  } else if (op == 2) {
    if (arg != nullptr && directives != nullptr) family.describe(s, arg, directives);
  } else {
    for (const FamilyOp& handler : family.ops) {
      if (handler.op != op) continue;
      ErrorFlag = 0;
      if (!s.selected) {
        Fail(kChipRefused);
      } else if (buffer == nullptr || arg == nullptr) {
        ErrorFlag = 1;
      } else {
        handler.run(s);
      }
      break;
    }
  }
  return ErrorFlag;
}

const ChipRow* SelectRow(ModuleState& s, std::span<const ChipRow> table) {
  // Row 0 is the placeholder; a variant past the table names no chip.
  if (ChipIndex < 1 || static_cast<size_t>(ChipIndex) >= table.size()) {
    RefuseSelection(s);
    return nullptr;
  }
  const ChipRow& row = table[static_cast<size_t>(ChipIndex)];
  if (row.lastAddress == 0 || !FitsBuffer(row.lastAddress)) {
    RefuseSelection(s);
    return nullptr;
  }
  s.row = &row;
  s.lastAddress = row.lastAddress;
  s.selected = true;
  return &row;
}

void RefuseSelection(ModuleState& s) {
  s.selected = false;
  s.row = nullptr;
  s.lastAddress = 0;
  ShowMsg(kChipRefused);
}

int32_t DescribeMemory(const ModuleState& s, int32_t* info, const char** directives, const char* const* fixedList,
                       bool addressRange, const char* const* configSets) {
  const ChipRow* row = s.selected ? s.row : nullptr;
  info[lastCodeAddress] = row ? static_cast<int32_t>(row->lastAddress) : 0;
  info[dataStart] = 0;
  info[dataSize] = 0;
  info[bufferKind] = 8;
  info[noStamp] = 0;
  info[gndPin] = kMemGroundPin;
  PackPinMask(row ? row->contactMask : 0, info);

  DirectiveBuilder list(directives);
  list.CopyFixed(fixedList);
  // A refused chip keeps its operations, each of which then says why it refuses.
  if (addressRange && row) list.AddValueList(static_cast<int32_t>(row->lastAddress));
  if (configSets) list.AddConfigSet(configSets, DeviceParam("cfg="));
  return list.End();
}

uint8_t ReverseBits(uint8_t v) {
  uint8_t r = 0;
  for (int b = 0; b < 8; ++b) r = static_cast<uint8_t>(r | (((v >> b) & 1) << (7 - b)));
  return r;
}

void DriveAddress(ModuleState& s, uint32_t address, std::span<const int8_t> highPins) {
  uint32_t a = address | (s.row ? s.row->forcedHigh : 0);
  s.port1 = ReverseBits(static_cast<uint8_t>(a));
  WritePort(1, s.port1);
  for (size_t k = 0; k < highPins.size(); ++k) SetPin(static_cast<int>((a >> (8 + k)) & 1), highPins[k]);
}

bool TakeAddressRange(const ModuleState& s, AddressRange& range) {
  range.start = static_cast<uint32_t>(s.arg[kRangeStart]);
  range.end = static_cast<uint32_t>(s.arg[kRangeEnd]);
  range.bufferStart = static_cast<uint32_t>(s.arg[kRangeBufferStart]);
  if (range.end > s.lastAddress) range.end = s.lastAddress;
  if (range.start > range.end || uint64_t{range.bufferStart} + (range.end - range.start) >= kCodeBufferSize) {
    Fail(kOutOfRange);
    return false;
  }
  return true;
}

uint8_t& RangeByte(const ModuleState& s, const AddressRange& range, uint32_t a) {
  return s.buffer[range.bufferStart + (a - range.start)];
}

bool PowerUp(int vccPin) {
  SetVccPin(vccPin);
  return PowerStillGood();
}

bool PowerStillGood() {
  if (CheckPower()) return true;
  PowerOff();
  return false;
}

bool FetchBlock(uint32_t address, uint8_t* dest) {
  PutCmd1(kCmdBlockRead);
  FlushCommands();
  if (ReceiveBulk(dest, kMemBlock) == kMemBlock) return true;
  // Whatever the block holds now is not the chip's: nothing may be compared or kept as read.
  PowerOff();
  Fail(kShortBlock);
  ErrorAddress = static_cast<int32_t>(address);
  ErrorValue = 0;
  return false;
}

void ReportMismatch(uint32_t address, uint8_t chipValue) {
  PowerOff();
  ErrorFlag = 1;
  ErrorAddress = static_cast<int32_t>(address);
  ErrorValue = chipValue;
}

bool CompareBlock(const ModuleState& s, const AddressRange& range, uint32_t block) {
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

bool BlankCheckBlocks(ModuleState& s, void (*setAddress)(ModuleState&, uint32_t), uint32_t start) {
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
      const uint64_t count = std::min<uint64_t>(kMemBlock - done, size - at);
      for (uint32_t i = 0; i < count; ++i) {
        if (ReplyBuffer[i] == 0xFF) continue;
        ReportMismatch(at + i, ReplyBuffer[i]);
        return false;
      }
      done += count;
    }
  }
  return true;
}
