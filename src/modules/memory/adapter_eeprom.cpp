#include "modules/memory/adapter_eeprom.h"

#include <algorithm>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/memory/parallel_shared.h"
#include "shell/apply_chip.h"
#include "shell/pictures.h"

namespace {

constexpr const char* kOutOfRange = "Превышен диапазон!";
constexpr int32_t kSupplyMv = 5000;
constexpr int kRangeStart = 64;
constexpr int kRangeBufferStart = 66;
constexpr uint32_t kReadUnit = 64;  // 0x41 reads whole 64-byte units
constexpr uint8_t kLine7 = 7;       // set before each byte
constexpr int kLastSignal = 6;
constexpr int kPageItems = 7;       // "2 мс" .. "8 мс"
constexpr int32_t kFirstPageWaits = 2;
constexpr int kChecks = 20;         // read-backs of a write, 1 ms apart
constexpr uint32_t kByteBlock = 256;

// Bus sequences of the configuration's command table: the protection off
// (AA 55 80 AA 55 20).
constexpr uint8_t kProtectionOff[] = {1, 2, 4, 1, 2, 8};

// The range no word grid shows: from Options [64] to the chip's end, its bytes
// from buffer offset [66]; refused when it holds no byte or runs past the buffer.
bool TakeChipTail(const AdapterEepromState& s, AddressRange& range) {
  range.start = static_cast<uint32_t>(s.arg[kRangeStart]);
  range.end = s.lastAddress;
  range.bufferStart = static_cast<uint32_t>(s.arg[kRangeBufferStart]);
  if (range.start <= range.end && uint64_t{range.bufferStart} + (range.end - range.start) < kCodeBufferSize)
    return true;
  FailWith(kOutOfRange);
  return false;
}

void EndOperation() {
  ShowProgress(-1);
  PowerDown();
}

bool PowerUp(AdapterBusState& base) {
  auto& s = static_cast<AdapterEepromState&>(base);
  LeavePinTestMode();
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  if (s.variant->byteWrites) {
    QueueVccPin(s.bus->vccPin);
  } else {
    SetVccPin(s.bus->vccPin);
    PutCmd1(kCmdLongWait);
  }
  if (!PowerStillGood()) return false;
  SelectBusMode(0);
  for (int n = kSignalChipEnable; n <= kLastSignal; ++n) SignalHigh(n);
  AdapterSetAddress(0);
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  SetPortMode(0);
  if (!s.variant->byteWrites) {
    FlushCommands();
    return true;
  }
  SignalLow(kSignalPower);
  PutCmd1(kCmdWait19);
  SignalHigh(kSignalPower);
  return true;
}

// Powers the chip for writing: the write level, VCC on and checked.
bool PowerUpToWrite(AdapterEepromState& s) {
  SetVccLevel(kSupplyMv);
  if (!s.powerUp(s)) return false;
  SetVccPin(s.bus->vccPin);
  return PowerStillGood();
}

// Chip enabled with its outputs off, the data lines driven by the module.
void StartWriting() {
  SignalHigh(kSignalMode);
  SignalLow(kSignalDirection);
  SignalHigh(kSignalOutputEnable);
  SignalLow(kSignalChipEnable);
  SignalHigh(kSignalWrite);
}

// Pages of pag= bytes (the first from the range's start to its page's end),
// each opened by the protected-write sequence, loaded byte by byte on the
// write strobe and read back after the chosen wait.
void WritePages(AdapterEepromState& s, const AddressRange& range) {
  int32_t item = 0;
  if (!ItemChosen(s, 1, kPageItems, item) || !PowerUpToWrite(s)) return;
  ErrorFlag = 0;
  StartWriting();
  const auto n = static_cast<uint32_t>(s.page);
  for (uint64_t p = range.start; p <= range.end;) {
    const auto first = static_cast<uint32_t>(p);
    const uint32_t last = std::min(range.end, first - first % n + n - 1);
    ShowProgress(static_cast<int32_t>(first));
    const uint8_t* bytes = &RangeByte(s, range, first);
    AdapterLoadPage(first, bytes, last - first + 1);
    for (int32_t k = 0; k < item + kFirstPageWaits; ++k) PutCmd1(kCmdShortWait);
    FlushCommands();
    if (!AdapterWrittenBytesRead(first, last, bytes, kChecks)) return;
    p = uint64_t{last} + 1;
  }
  SignalLow(kSignalOutputEnable);
  SignalHigh(kSignalChipEnable);
  EndOperation();
}

// Byte by byte, each given the chip's longest write time; every 256 bytes the address
// register is set again and the bytes are read back.
void WriteBytes(AdapterEepromState& s, const AddressRange& range) {
  if (!PowerUpToWrite(s)) return;
  ErrorFlag = 0;
  StartWriting();
  uint32_t blockFirst = range.start;
  for (uint64_t a = range.start; a <= range.end; ++a) {
    const auto at = static_cast<uint32_t>(a);
    if (at == range.start || at % kByteBlock == 0) {
      ShowProgress(static_cast<int32_t>(at));
      AdapterSetAddress(at);
      blockFirst = at;
    }
    SetControlLine(kLine7);
    WritePort(3, RangeByte(s, range, at));
    SignalLow(kSignalChipEnable);
    SignalLow(kSignalWrite);
    SignalHigh(kSignalWrite);
    SignalHigh(kSignalChipEnable);
    WritePort(0, 0xFF);
    // The chip's 10 ms write starts after its load window: one more short wait.
    PutCmd1(kCmdLongWait);
    PutCmd1(kCmdShortWait);
    if ((at + 1) % kByteBlock != 0 && at != range.end) continue;
    SignalLow(kSignalChipEnable);  // enabled for the read-back
    if (!AdapterWrittenBytesRead(blockFirst, at, &RangeByte(s, range, blockFirst), kChecks)) return;
  }
  SignalLow(kSignalOutputEnable);
  SignalHigh(kSignalChipEnable);
  EndOperation();
}

}  // namespace

bool ServesAdapterEepromRow(const AdapterEepromRow& row) { return row.bus.bitstream != nullptr; }

bool TakeAdapterEepromRow(AdapterEepromState& s, const AdapterEepromRow* row, const AdapterEepromVariant& variant) {
  s.eeprom = row;
  s.bus = &row->bus;
  s.variant = &variant;
  s.powerUp = PowerUp;
  const int32_t len = s.Key("len=");
  // The block reads move whole 64-byte units: a chip of another size would
  // be read short.
  if (len % static_cast<int32_t>(kReadUnit) != 0)
    return Refuse(s, KeyRefusal("len=", len, "не кратно 64", "不是64的倍数"));
  s.lastAddress = static_cast<uint32_t>(len) - 1;
  if (variant.byteWrites) return true;
  s.page = s.Key("pag=");
  if (s.page > len) return Refuse(s, KeyRefusal("pag=", s.page, "больше ИМС", "大于芯片"));
  return true;
}

void AdapterEepromInit(AdapterEepromState& s) {
  LoadFpgaBitstream(s.bus->bitstream);
  ShowChipByCode(s.bus->vccPin);
  SetVppLevel(0);
  SetVccLevel(kSupplyMv);
  SetGndPin(s.bus->gndPin);
}

ChipDescription AdapterEepromChip(const AdapterEepromState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.lastAddress);
  chip.gndPin = s.bus->gndPin;
  chip.contactMask = s.bus->contactMask[0];
  return chip;
}

void AdapterEepromUnprotect(AdapterEepromState& s) {
  SetVccLevel(kSupplyMv);
  if (!s.powerUp(s)) return;
  SignalLow(kSignalDirection);
  SignalHigh(kSignalOutputEnable);
  SignalLow(kSignalChipEnable);
  for (uint8_t code : kProtectionOff) SelectBusMode(code);
  // The sequence is written like a byte: the chip's longest write time, and
  // the load window before it, pass before VCC goes.
  PutCmd1(kCmdLongWait);
  PutCmd1(kCmdLongWait);
  FlushCommands();
  PowerDown();
}

void AdapterEepromWrite(AdapterEepromState& s) {
  AddressRange range;
  if (!TakeChipTail(s, range)) return;
  if (s.variant->byteWrites)
    WriteBytes(s, range);
  else
    WritePages(s, range);
}

void AdapterEepromVerify(AdapterEepromState& s) {
  AddressRange range;
  SetVccLevel(kSupplyMv);
  if (!TakeChipTail(s, range) || !s.powerUp(s)) return;
  if (!AdapterCompareRange(s, range)) return;
  EndOperation();
}

void AdapterEepromRead(AdapterEepromState& s) {
  AddressRange range;
  SetVccLevel(kSupplyMv);
  if (!TakeChipTail(s, range) || !s.powerUp(s)) return;
  if (!AdapterReadRange(s, range)) return;
  EndOperation();
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

const FamilyOp<AdapterEepromState> kAdapterEepromOps[4] = {
    {kOpUnprotect, AdapterEepromUnprotect},
    {kOpWrite, AdapterEepromWrite},
    {kOpVerify, AdapterEepromVerify},
    {kOpRead, AdapterEepromRead},
};
