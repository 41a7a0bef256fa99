#include "modules/memory/adapter_eprom.h"

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/memory/ee_eprom.h"
#include "modules/memory/parallel_shared.h"
#include "shell/apply_chip.h"
#include "shell/pictures.h"

namespace {

constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr int kRangeStartWord = 64;
constexpr uint8_t kCmdPulseGap = 0x1D;  // 10 us

// Below firmware 5 the configuration steps its address register on 0x46; from
// firmware 5 on, on a write to port 0.
void NextAddress() {
  if (FirmwareMajor() < '5')
    PutCmd1(kAdapterNextAddress);
  else
    WritePort(0, 0);
}

void EndOperation() {
  ShowProgress(-1);
  PowerDown();
}

// VCC while programming: the row's published level, else vcc=.
int32_t ProgramVccMv(const AdapterEpromState& s) {
  return s.eprom->programVccMv != 0 ? s.eprom->programVccMv : s.vcc;
}

bool PowerUp(AdapterBusState& base) {
  auto& s = static_cast<AdapterEpromState&>(base);
  LeavePinTestMode();
  SetVccPin(0);
  SetVccLevel(s.programming ? ProgramVccMv(s) : s.vcc);
  PutCmd1(kCmdLongWait);
  SetVccPin(s.bus->vccPin);
  PutCmd1(s.variant->settleWait);
  if (!PowerStillGood()) return false;
  SelectBusMode(0);
  SignalHigh(kSignalChipEnable);
  SignalHigh(kSignalWrite);
  SignalLow(kSignalOutputEnable);
  SignalHigh(kSignalPower);
  SignalLow(kSignalMode);
  AdapterSetAddress(0);
  SignalHigh(kSignalDirection);
  SetPortMode(0);
  FlushCommands();
  return true;
}

// The byte to program at chip address a: 0xFF (programs nothing) outside the
// range, as in the other half of a word at the range's ends.
uint8_t ProgramByte(const AdapterEpromState& s, const AddressRange& range, uint32_t a) {
  return range.Holds(a) ? RangeByte(s, range, a) : 0xFF;
}

// The programming level of the row's part.
int32_t ProgramMv(const AdapterEpromState& s) {
  if (AdapterEpromErasable(s)) return kAdapterEeEpromProgramMv;
  return s.eprom->programVppMv != 0 ? s.eprom->programVppMv : kAdapterEpromProgramMv;
}

// Pulses a word or byte gets: one, or what option box 1 says.
bool PulsesPerWord(const AdapterEpromState& s, int& pulses) {
  pulses = 1;
  if (!s.variant->pulseBox) return true;
  int32_t item = 0;
  if (!ItemChosen(s, 1, 2, item)) return false;
  pulses = item + 1;
  return true;
}

}  // namespace

bool ServesAdapterEpromRow(const AdapterEpromRow& row) { return row.bus.bitstream != nullptr; }

bool TakeAdapterEpromRow(AdapterEpromState& s, const AdapterEpromRow* row, const AdapterEpromVariant& variant) {
  s.eprom = row;
  s.bus = &row->bus;
  s.variant = &variant;
  s.powerUp = PowerUp;
  s.mem = s.Key("mem=");
  s.vcc = s.Key("vcc=");
  s.lastAddress = row->lastAddress[static_cast<size_t>(s.mem)];
  // Every loop would end at once and report done.
  if (s.lastAddress == 0) return Refuse(s, KeyRefusal("mem=", s.mem, "нет такого размера", "无此容量"));
  return true;
}

bool AdapterEpromErasable(const AdapterEpromState& s) {
  return s.selected && s.eprom != nullptr && s.variant->erases && s.eprom->erasePin != 0;
}

void AdapterEpromInit(AdapterEpromState& s) {
  LoadFpgaBitstream(s.bus->bitstream);
  if (s.eprom->package != nullptr)
    ShowPackagePicture(s.eprom->package);
  else
    ShowChipPins(s.eprom->pinCount);
  SetVppLevel(ProgramMv(s));
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
  SetVccLevel(s.vcc);
  SetGndPin(s.bus->gndPin);
}

ChipDescription AdapterEpromChip(const AdapterEpromState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.lastAddress);
  chip.gndPin = s.bus->gndPin;
  chip.contactMask = s.bus->contactMask[static_cast<size_t>(s.mem)];
  return chip;
}

void AdapterEpromErase(AdapterEpromState& s) {
  // A UV-erased or one-time part: the erase voltage would do it no good.
  if (!AdapterEpromErasable(s)) {
    FailNotSupported();
    return;
  }
  if (!SecondHighVoltageServed() || !s.powerUp(s)) return;
  SignalHigh(kSignalChipEnable);
  PutCmd1(kCmdWait1C);
  SetVppLevel(kAdapterEpromEraseMv);
  FlushCommands();
  SetVppPin(s.bus->vppPin);
  SetVppPin(s.eprom->erasePin | kSecondVppPin);
  if (!PowerStillGood()) {
    SetVppLevel(ProgramMv(s));  // a write after this must not run at the erase level
    return;
  }
  SignalHigh(kSignalOutputEnable);
  SignalLow(kSignalChipEnable);
  PutCmd1(kCmdWait1C);
  SignalHigh(kSignalChipEnable);
  SetVppPin(0);
  SetVppLevel(ProgramMv(s));
  // The erase is proven by the chip reading blank, never by the pulse alone.
  if (!AdapterBlankCheck(s)) {
    LogLine(kEraseFailed);
    return;
  }
  EndOperation();
}

void AdapterEpromBlankCheck(AdapterEpromState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !s.powerUp(s)) return;
  if (!AdapterBlankRange(s, range)) return;
  EndOperation();
}

void AdapterEpromWrite(AdapterEpromState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  if (s.variant->evenStart && !CheckStartAlignment(&s.arg[kRangeStartWord], 2)) return;
  int pulses = 1;
  if (!PulsesPerWord(s, pulses)) return;
  s.programming = true;
  const bool up = s.powerUp(s);
  s.programming = false;
  if (!up) return;
  ErrorFlag = 0;
  const int line = s.eprom->programLine;
  SignalLow(kSignalDirection);
  SignalLow(kSignalChipEnable);
  SignalHigh(line);
  SignalHigh(kSignalOutputEnable);
  SetVppPin(s.bus->vppPin);
  if (!PowerStillGood()) return;
  const uint32_t unit = s.Wide() ? 2 : 1;
  uint32_t a = range.start - range.start % unit;
  AdapterSetAddress(s.BusAddress(a));
  for (; a <= range.end; a += unit) {
    if (a % s.variant->progressStep == 0) ShowProgress(static_cast<int32_t>(a));
    if (s.Wide())
      PutCmd3(kAdapterDriveWord, ProgramByte(s, range, a), ProgramByte(s, range, a + 1));
    else
      WritePort(3, ProgramByte(s, range, a));
    for (int p = 0; p < pulses; ++p) {
      SignalLow(line);
      PutCmd1(kCmdWait19);
      SignalHigh(line);
      if (s.variant->pulseBox) PutCmd1(kCmdPulseGap);
    }
    NextAddress();
    if ((a + unit) % 256 == 0) FlushCommands();
  }
  FlushCommands();
  SetVppPin(0);
  EndOperation();
  if (ProgramVccMv(s) != s.vcc) SetVccLevel(s.vcc);
  // Nothing was read while programming: the range is read back at the reading level.
  AdapterEpromVerify(s);
}

void AdapterEpromVerify(AdapterEpromState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !s.powerUp(s)) return;
  if (!AdapterCompareRange(s, range)) return;
  EndOperation();
}

void AdapterEpromRead(AdapterEpromState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !s.powerUp(s)) return;
  if (!AdapterReadRange(s, range)) return;
  EndOperation();
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

const FamilyOp<AdapterEpromState> kAdapterEpromOps[5] = {
    {kOpErase, AdapterEpromErase}, {kOpBlankCheck, AdapterEpromBlankCheck}, {kOpWrite, AdapterEpromWrite},
    {kOpVerify, AdapterEpromVerify}, {kOpRead, AdapterEpromRead},
};
