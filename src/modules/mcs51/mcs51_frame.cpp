#include "modules/mcs51/mcs51_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"

namespace {

constexpr uint32_t kBigBlock = 256;
constexpr uint32_t kSmallBlock = 64;
constexpr int kLockBox = 1;

// Whether the connected model can switch a supply onto `pin` (its table of
// `at`, read until its end).
bool ModelRoutes(int (*at)(int), int pin) {
  for (int i = 0; i < 64; ++i) {
    const int p = at(i);
    if (p == 0) return false;
    if (p == pin) return true;
  }
  return false;
}

std::string RoutingRefusal(const char* supply, int pin) {
  const std::string model = std::to_string(Model());
  const std::string what = std::string(supply) + " " + std::to_string(pin);
  return Refusal(what + " (модель " + model + ")", what + " (型号 " + model + ")");
}

// One block of the chip into ReplyBuffer, from the address on the pins.
void FetchBlock(Mcs51State& s, const Mcs51Reads& how) {
  if (how.blockSize != kSmallBlock || how.strobe == nullptr) {
    ReadReply256(ReplyBuffer);
    return;
  }
  for (uint32_t i = 0; i < kSmallBlock; ++i) {
    how.strobe(s);
    Mcs51NextAddress(s);
    if (how.afterStep != nullptr) how.afterStep(s);
  }
  ReadReply64(ReplyBuffer);
}

// The hook's view of the block at `a`: a block it moves on and gives no other
// chip address keeps buffer and chip address together.
Mcs51Block HookedBlock(Mcs51State& s, Mcs51BlockHook hook, uint64_t a) {
  Mcs51Block block{static_cast<uint32_t>(a), static_cast<uint32_t>(a)};
  if (hook == nullptr) return block;
  hook(s, block);
  block.buffer = std::max(block.buffer, static_cast<uint32_t>(a));
  if (block.chip == a) block.chip = block.buffer;
  return block;
}

// A flush group of the write loop: a power of two from 1 to 256, so that every
// group starts on a block and a hook sees each block's start.
uint32_t FlushGroup(uint32_t n) {
  uint32_t g = 1;
  while (g < n && g < kBigBlock) g <<= 1;
  return g;
}

}  // namespace

bool Mcs51FitsBuffer(uint32_t last) {
  const uint64_t blocks = (uint64_t{last} + kBigBlock) / kBigBlock;
  return blocks * kBigBlock <= kCodeBufferSize;
}

bool ServesMcs51Row(const Mcs51Row& row) {
  return row.lastAddress > 0 && Mcs51FitsBuffer(static_cast<uint32_t>(row.lastAddress));
}

bool Mcs51OnAdapter() { return DeviceHasOption("*P44") != 0 || DeviceHasOption("*Q44") != 0; }

bool ChooseMcs51Placement(Mcs51State& s, const Mcs51Placement& dip, const Mcs51Placement& adapter) {
  s.placement = Mcs51OnAdapter() ? adapter : dip;
  // A supply the programmer cannot switch onto the package's pin would leave the
  // chip unpowered, or put the high voltage on another pin.
  if (!ModelRoutes(VccPinAt, s.placement.vccPin)) return Refuse(s, RoutingRefusal("VCC", s.placement.vccPin));
  if (!ModelRoutes(VppPinAt, s.placement.vppPin)) return Refuse(s, RoutingRefusal("VPP", s.placement.vppPin));
  s.pins = ChipPins{s.placement.contactMask, s.placement.gndPin, s.placement.vccPin};
  return true;
}

void SetUpMcs51Placement(const Mcs51State& s) {
  LoadFpgaBitstream(s.placement.configuration);
  GndPin = s.placement.gndPin;
  SocketVccPin = s.placement.vccPin;
  SocketVppPin = s.placement.vppPin;
  PinMask = s.placement.contactMask;
  SetGndPin(GndPin);
}

void Mcs51EaHigh() {
  SetPinHigh(Pin51::kEa);
  SetPinHigh(SocketVppPin);
}

bool Mcs51SupplyHolds() {
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

bool Mcs51EnterProgramMode(int32_t vccMv, int32_t vppMv) {
  LeavePinTestMode();
  SetGndPin(GndPin);
  if (!SetVccLevel(vccMv) || !SetVppLevel(vppMv)) return false;
  SetPortMode(kPortModeDrive51);
  SetVccPin(SocketVccPin);
  SetPortMode(kPortModeRead51);
  SetPinOption(Pin51::kXtal2, 1);
  SetPinOption(Pin51::kXtal1, 1);
  SetClockPin(Pin51::kXtal1);
  SetVppPin(0);
  SetPinHigh(Pin51::kRst);
  SetPinLow(Pin51::kPsen);
  SetPinHigh(Pin51::kProg);
  SetPinHigh(Pin51::kEa);
  FlushCommands();
  return Mcs51SupplyHolds();
}

bool Mcs51ApplyVpp() {
  SetVppPin(SocketVppPin);
  return Mcs51SupplyHolds();
}

void SetMcs51ModePins(const Mcs51State& s, const char* levels) {
  const std::span<const int8_t> pins = s.bus->modePins;
  for (size_t i = 0; i < pins.size() && levels[i] != '\0'; ++i) {
    if (levels[i] == 'H') SetPinHigh(pins[i]);
    if (levels[i] == 'L') SetPinLow(pins[i]);
  }
}

void SetMcs51Mode(const Mcs51State& s, const Mcs51Mode& mode) {
  SetPortMode(mode.portMode);
  for (int8_t pin : mode.options) {
    if (pin != 0) SetPinOption(pin, 1);
  }
  SetMcs51ModePins(s, mode.levels);
}

void Mcs51SetAddress(Mcs51State& s, uint32_t a) {
  s.addressLow = static_cast<uint8_t>(a);
  WritePort(0, s.addressLow);
  for (const AddressLine& line : s.bus->address) SetPin(static_cast<int>((a >> line.bit) & 1), line.pin);
}

void Mcs51NextAddress(Mcs51State& s) {
  ++s.addressLow;
  WritePort(0, s.addressLow);
}

bool Mcs51ReadBlocks(Mcs51State& s, Mcs51Pass pass, const Mcs51Reads& how) {
  const uint32_t size = how.blockSize == kSmallBlock && how.strobe != nullptr ? kSmallBlock : kBigBlock;
  for (uint64_t a = 0; a <= s.lastAddress;) {
    const Mcs51Block block = HookedBlock(s, how.atBlock, a);
    if (block.buffer > s.lastAddress) break;
    ShowProgress(static_cast<int32_t>(block.buffer));
    Mcs51SetAddress(s, block.chip);
    FetchBlock(s, how);
    // A last block that runs past the chip compares and keeps only the chip's bytes.
    const uint32_t count = std::min<uint32_t>(size, s.lastAddress - block.buffer + 1);
    if (pass == Mcs51Pass::kRead) {
      std::memcpy(s.buffer + block.buffer, ReplyBuffer, count);
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t expected = pass == Mcs51Pass::kBlankCheck ? 0xFF : s.buffer[block.buffer + i];
        if (ReplyBuffer[i] == expected) continue;
        ShowProgress(static_cast<int32_t>(block.buffer + i));
        FailAt(block.buffer + i, ReplyBuffer[i]);
        return false;
      }
    }
    a = uint64_t{block.buffer} + size;
  }
  ShowProgress(-1);
  PowerDown();
  return true;
}

void Mcs51SayIfHidden(Mcs51State& s, Mcs51Pass pass, bool passed, bool (*readId)(Mcs51State&)) {
  constexpr uint8_t kHidden = 0xFF;
  if (passed) {
    // A read or verify that passed over nothing but 0xFF is all a locked chip shows.
    if (pass != Mcs51Pass::kBlankCheck && !Mcs51AllAre(s.buffer, size_t{s.lastAddress} + 1, kHidden)) return;
  } else if (pass != Mcs51Pass::kVerify || ErrorFlag == 0 || ErrorValue != kHidden) {
    return;
  }
  // The signature read is no part of the pass's result.
  const uint8_t flag = ErrorFlag;
  const int32_t address = ErrorAddress;
  const int32_t value = ErrorValue;
  const int32_t kind = ErrorKind;
  const bool read = readId(s);
  ErrorFlag = flag;
  ErrorAddress = address;
  ErrorValue = value;
  ErrorKind = kind;
  if (!read || LastReadId[0] != kHidden || LastReadId[1] != kHidden) return;
  FailWith(kMaybeLocked);
}

bool Mcs51AllAre(const uint8_t* from, size_t n, uint8_t value) {
  return std::all_of(from, from + n, [value](uint8_t b) { return b == value; });
}

bool PassShowsHidden(const uint8_t* buffer, size_t size, Mcs51Pass pass, bool passed, uint8_t hidden) {
  if (passed) {
    // A blank check that passed read nothing but 0xFF.
    if (pass == Mcs51Pass::kBlankCheck) return hidden == 0xFF;
    // A verify that passed read the buffer: nothing but `hidden` there is all
    // a locked chip would have shown too.
    return Mcs51AllAre(buffer, size, hidden);
  }
  if (ErrorKind != kFailureAtAddress || ErrorValue != hidden) return false;
  // A blank check fails at its first byte on a chip that hides behind another
  // value than 0xFF; what a verify read before its difference was the buffer.
  if (pass == Mcs51Pass::kBlankCheck) return ErrorAddress == 0;
  return pass == Mcs51Pass::kVerify && static_cast<size_t>(ErrorAddress) < size &&
         Mcs51AllAre(buffer, static_cast<size_t>(ErrorAddress), hidden);
}

void Mcs51SayMaybeLocked(Mcs51Pass pass, bool shown) {
  if (!shown) return;
  LogLine(kMaybeLocked);
  // A read or verify that ends done says it over what it read.
  if (pass != Mcs51Pass::kBlankCheck && ErrorFlag == 0) NoteResult(kMaybeLocked);
}

Mcs51ErrorReport KeepErrorReport() { return {ErrorFlag, ErrorAddress, ErrorValue, ErrorKind}; }

void PutBackErrorReport(const Mcs51ErrorReport& report) {
  ErrorFlag = report.flag;
  ErrorAddress = report.address;
  ErrorValue = report.value;
  ErrorKind = report.kind;
}

void FailLockedPass(uint8_t lock) {
  ErrorKind = kFailureOther;
  ErrorAddress = 0;
  FailLocked(lock);
}

void Mcs51WriteBytes(Mcs51State& s, const Mcs51Writes& how) {
  const uint32_t group = FlushGroup(how.flushEvery);
  uint32_t chipOffset = 0;  // chip address - buffer address, from the block's hook
  for (uint64_t a = 0; a <= s.lastAddress; ++a) {
    if (a % group == 0) {
      FlushCommands();
      const Mcs51Block block = HookedBlock(s, how.atBlock, a);
      a = block.buffer;
      if (a > s.lastAddress) break;
      chipOffset = block.chip - block.buffer;
      ShowProgress(static_cast<int32_t>(a));
      Mcs51SetAddress(s, static_cast<uint32_t>(a) + chipOffset);
    }
    const uint8_t byte = s.buffer[a];
    if (!how.skipErased || byte != 0xFF) how.program(s, byte);
    Mcs51NextAddress(s);
  }
  FlushCommands();
  ShowProgress(-1);
  if (how.ready != nullptr && !how.ready(s)) ErrorFlag = 1;
  PowerDown();
}

void KeepMcs51Id(const uint8_t* reply, std::span<const uint32_t> offsets) {
  std::fill(std::begin(LastReadId), std::end(LastReadId), 0);
  for (size_t k = 0; k < offsets.size() && k < std::size(LastReadId); ++k) LastReadId[k] = reply[offsets[k]];
}

void LogMcs51Id() {
  char text[40];
  std::snprintf(text, sizeof text, "MFA = %02x,%02x,%02x", LastReadId[0], LastReadId[1], LastReadId[2]);
  LogLine(text);
}

bool Mcs51IdAccepted(int bytes) {
  if (!LineCarriesId()) return true;
  return IdAccepted(LastReadId, static_cast<size_t>(std::clamp(bytes, 1, 4)));
}

bool CheckMcs51Id(Mcs51State& s, bool (*readId)(Mcs51State&), const Mcs51IdCheck& check) {
  // Without a signature there is nothing to compare: a stale one would pass.
  if (!readId(s)) {
    ErrorFlag = 1;
    return false;
  }
  ErrorFlag = 0;
  if (check.logPairs) {
    char text[48];
    std::snprintf(text, sizeof text, "R=(%02x,%02x)  S=(%02x,%02x)", LastReadId[0], LastReadId[1], ExpectedId[0],
                  ExpectedId[1]);
    LogLine(text);
  }
  if (Mcs51IdAccepted(check.bytes)) return true;
  if (check.refusal != nullptr) LogLine(check.refusal);
  ErrorFlag = 1;
  return false;
}

bool CheckMcs51IdBeforeErase(Mcs51State& s, bool (*readId)(Mcs51State&), int bytes, bool* compareAfter) {
  *compareAfter = false;
  if (!readId(s)) {
    ErrorFlag = 1;
    return false;
  }
  ErrorFlag = 0;
  if (!LineCarriesId()) return true;
  constexpr uint8_t kHidden = 0xFF;
  if (IdAcceptedBeforeErase(LastReadId, static_cast<size_t>(std::clamp(bytes, 1, 4)), kHidden, compareAfter))
    return true;
  ErrorFlag = 1;
  return false;
}

bool Mcs51IdAcceptedAfterErase(Mcs51State& s, bool (*readId)(Mcs51State&), int bytes) {
  // The erase's own result is kept unless the compare stops it.
  if (!readId(s)) {
    ErrorFlag = 1;
    return false;
  }
  if (Mcs51IdAccepted(bytes)) return true;
  ErrorFlag = 1;
  return false;
}

bool Mcs51MakerAnswered() {
  return std::any_of(LastReadId, LastReadId + 2, [](uint8_t b) { return b != 0x00 && b != 0xFF; });
}

bool Mcs51ChipAnswers(Mcs51State& s, bool (*readId)(Mcs51State&), bool lockHidesId) {
  if (!readId(s)) {
    ErrorFlag = 1;
    return false;
  }
  if (Mcs51MakerAnswered()) return true;
  FailWith(lockHidesId ? kMaybeLocked : kMcs51NoAnswer);
  return false;
}

bool Mcs51ChipIsTheLines(Mcs51State& s, bool (*readId)(Mcs51State&), int bytes, bool lockHidesId) {
  if (!Mcs51ChipAnswers(s, readId, lockHidesId)) return false;
  if (Mcs51IdAccepted(bytes)) return true;
  ErrorFlag = 1;
  return false;
}

bool RunMcs51Lock(Mcs51State& s, const Mcs51Lock& lock) {
  int32_t item;
  // A choice without cycles would program nothing and still pass.
  if (!ItemChosen(s, kLockBox, static_cast<int32_t>(lock.choices.size()), item)) return false;
  if (lock.chipFirst != nullptr && !lock.chipFirst(s)) return false;
  if (!lock.enter(s)) return false;
  const Mcs51LockChoice& choice = lock.choices[static_cast<size_t>(item)];
  for (size_t k = 0; k < choice.count && k < choice.patterns.size(); ++k) {
    if (!lock.cycle(s, choice.patterns[k])) {
      ErrorFlag = 1;
      return false;
    }
  }
  const bool ready = lock.ready == nullptr || lock.ready(s);
  PowerDown();
  if (!ready) ErrorFlag = 1;
  return ready;
}

ChipDescription Mcs51Chip(const Mcs51State& s, Mcs51Contact contact) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.lastAddress);
  if (contact == Mcs51Contact::kSocket40) {
    chip.gndPin = Pin51::kGnd;
    chip.contactMask = SocketPins(1, 40);
  } else if (contact == Mcs51Contact::kPlacement) {
    chip.gndPin = s.placement.gndPin;
    chip.contactMask = s.placement.contactMask;
  }
  return chip;
}
