/*
 * Clocks serial EEPROMs pin by pin through queued programmer commands and builds read, verify,
 * blank check, write and erase on that. The selected row gives the pins, address length and width,
 * the member gives the buffer layout and wiring variants, and both must be set before an operation
 * runs. An operation powers the chip, starts its instructions by raising CS, then samples DO for
 * data or gathers ready samples that are judged in batches. Programming is enabled before the
 * first write or erase and disabled after the last. A failure on the powered chip is reported
 * where it is found; the report switches the supplies off, so callers simply return.
 */
#include "modules/memory/microwire.h"

#include <iterator>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

namespace {

constexpr uint32_t kRead = 2;   // 1 10
constexpr uint32_t kWrite = 1;  // 1 01
constexpr uint32_t kErase = 3;  // 1 11
constexpr int kRelease = 1;
constexpr int kDrive = 0;
constexpr int kDelayBox = 1;
constexpr int kSupplyBox = 2;
// Indexed by the item of the delay box, so the order must match MICROWIRE_DELAY_ITEMS: item 3
// gives 10 short waits.
constexpr int32_t kDelayWaits[] = {1, 2, 5, 10, 20, 50};
// Same order as the "5V", "3.3V", "2.5V" entries of kMicrowireList; item 1 selects 3300 mV.
constexpr int32_t kSupplyMv[] = {5000, 3300, 2500};
constexpr uint8_t kEraseAllWaits = 3;  // 0x1C each

const MicrowirePins& Pins(const MicrowireState& s) { return s.row->pins; }

// Width 8 gives 0xFF and 16 gives 0xFFFF. Width 32 is handled apart because shifting a 32-bit
// value by 32 is undefined.
uint32_t Mask(int32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

// The buffer's value of a location: a word from two bytes, or one byte.
uint32_t BufferValue(const MicrowireState& s, uint32_t location) {
  // With a word buffer, location 5 lies at offset 10: bytes 0x34, 0x12 there give 0x1234.
  const uint32_t o = MicrowireOffset(s, location);
  if (s.member->wordBuffer) return s.buffer[o] | (uint32_t{s.buffer[o + 1]} << 8);
  return s.buffer[o];
}

// What the buffer keeps of a location read.
uint32_t Kept(const MicrowireState& s, uint32_t value) { return s.member->wordBuffer ? value : value & 0xFF; }

void Store(const MicrowireState& s, uint32_t location, uint32_t value) {
  const uint32_t o = MicrowireOffset(s, location);
  s.buffer[o] = static_cast<uint8_t>(value);
  if (s.member->wordBuffer) s.buffer[o + 1] = static_cast<uint8_t>(value >> 8);
}

// ORG again before an access (P93C853X16).
void Org(const MicrowireState& s) {
  if (s.member->orgEachAccess) SetPinHigh(Pins(s).pin6);
}

// WRITE of one location, or ERASE.
void ProgramLocation(const MicrowireState& s, uint32_t location, MicrowireProgram what) {
  const MicrowirePins& p = Pins(s);
  Org(s);
  // PE must be high before the instruction is clocked in and stays high until the ready sample has
  // been queued.
  if (s.member->protectRegister) SetPinHigh(p.pin6);  // PE
  const bool erase = what == MicrowireProgram::kErase;
  MicrowireInstruction(s, erase ? kErase : kWrite, location);
  // All ones are cut to the row's width below, so an 8-bit location gets 0xFF. ERASE carries no
  // data bits and ignores this value.
  const uint32_t value = what == MicrowireProgram::kBuffer ? BufferValue(s, location) : 0xFFFF;
  if (!erase) ShiftOutPins(value & Mask(s.row->width), s.row->width, p.di, p.sk);
  MicrowireEndProgramming(s, s.writeWaits);
  if (s.member->protectRegister) SetPinLow(p.pin6);
}

}  // namespace

bool MicrowireProgramAll(MicrowireState& s, MicrowireProgram what) {
  const uint32_t count = MicrowireLocations(s);
  uint32_t first = 0;
  for (uint32_t n = 0; n < count; ++n) {
    if (what == MicrowireProgram::kBuffer) ShowProgress(static_cast<int32_t>(MicrowireOffset(s, n)));
    ProgramLocation(s, n, what);
    FlushCommands();
    // Each location queues one ready sample, so a batch closes when a reply is full; the second
    // condition collects a shorter last batch. `first` is the location of the batch's sample 0 and
    // moves on only after the whole batch was ready.
    if (n + 1 - first == kSamplesPerReply || n + 1 == count) {
      if (!MicrowireAllReady(s, first, n + 1 - first)) return false;
      first = n + 1;
    }
  }
  return true;
}

// The three lists share these labels so that their item numbers all fit kDelayWaits.
#define MICROWIRE_DELAY_ITEMS "1  мс/байт", "2  мс/байт", "5  мс/байт ", "10 мс/байт", "20 мс/байт", "50 мс/байт "
const char* const kMicrowireList[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                      "25,26,28,29,30,31,", "$Radio1:03,Задержка", MICROWIRE_DELAY_ITEMS,
                                      "$Radio2:00,Vсс(电压)", "5V", "3.3V", "2.5V", "$end"};
const char* const kMicrowire853List[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                         "25,26,28,29,30,31,", "$Radio1:03,Задержка", MICROWIRE_DELAY_ITEMS,
                                         "$end"};
const char* const kMicrowire853X16List[] = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:",
                                            "25,26,28,29,30,31,", "$Radio1:03,选择写速度", MICROWIRE_DELAY_ITEMS,
                                            "$end"};
#undef MICROWIRE_DELAY_ITEMS

void MicrowireSetUp(MicrowireState&) {
  SetVccLevel(5000);
  LoadFpgaBitstream("p93cxxx.bit");
  ShowChipPins(8);
}

// Model 853 carries the VCC level on a VPP switch while the VPP level is 0 mV:
// that is how its members feed the chip.
void Microwire853SetUp(MicrowireState&) {
  SetPortMode(kWritePortMode);
  SetVppLevel(0);
  SetVccLevel(5000);
  ShowChipInSocket(15, 8, 0, 0);
}

// lastAddress counts buffer bytes for a word-buffer member: 127 means 128 bytes, hence 64
// locations. Otherwise it is the last location itself.
uint32_t MicrowireLocations(const MicrowireState& s) {
  const uint32_t bytes = s.lastAddress + 1;
  return s.member->wordBuffer ? bytes / 2 : bytes;
}

uint32_t MicrowireOffset(const MicrowireState& s, uint32_t location) {
  return s.member->wordBuffer ? 2 * location : location;
}

ChipDescription MicrowireChip(const MicrowireState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.row->lastAddress;
  return chip;
}

bool TakeWriteDelay(MicrowireState& s) {
  int32_t item;
  if (!ItemChosen(s, kDelayBox, static_cast<int32_t>(std::size(kDelayWaits)), item)) return false;
  s.writeWaits = kDelayWaits[item];
  return true;
}

bool MicrowirePowerUp(MicrowireState& s) {
  const MicrowirePins& p = Pins(s);
  if (s.member->supplyBox) {
    int32_t item;
    // Without a chosen supply this returns before any pin is touched.
    if (!ItemChosen(s, kSupplyBox, static_cast<int32_t>(std::size(kSupplyMv)), item)) return false;
    s.vccMv = kSupplyMv[item];
    SetVccLevel(s.vccMv);
  }
  SetVppPin(0);
  SetAllPins(1);
  SetPinOption(p.di, kDrive);
  SetPinOption(p.dout, kRelease);  // the chip's DO is read there
  if (s.member->protectRegister) {
    SetPinLow(p.pin7);  // PRE
    SetPinLow(p.pin6);  // PE
  } else {
    SetPinHigh(p.pin7);
    // The level on ORG must agree with the row's width, or the chip would expect a different
    // number of address and data bits.
    SetPin(s.row->width == 16 ? 1 : 0, p.pin6);  // ORG
  }
  SetPinLow(p.sk);
  SetPinLow(p.cs);
  if (!s.member->model853) SetGndPin(p.gnd);
  SetPinLow(p.gnd);
  // The pin levels are sent before the supply is switched on, so that CS and SK are already low
  // when the chip gets power.
  FlushCommands();
  if (s.member->model853) {
    // The supply comes through the VPP switch here, so PowerUp, which switches VCC, is not used:
    // after a wait the supply is only checked.
    SetVppPin(p.vcc);
    PutCmd1(kCmdLongWait);
    return PowerStillGood();
  }
  return PowerUp(p.vcc);
}

// The leading 4 is the start bit: a READ is 4 | 2 = 110. With 7 address bits, location 5 follows
// as 0000101, ten clocks in all.
void MicrowireInstruction(const MicrowireState& s, uint32_t opcode, uint32_t address) {
  const MicrowirePins& p = Pins(s);
  SetPinHigh(p.cs);
  ShiftOutPins(4 | opcode, 3, p.di, p.sk);
  ShiftOutPins(address, s.row->addressBits, p.di, p.sk);
}

// For EWEN with 7 address bits the field is 3 << 5 = 1100000.
void MicrowireCommandBits(const MicrowireState& s, uint32_t code) {
  // The opcode 00 and the code in the top two address bits, zeros after.
  MicrowireInstruction(s, 0, code << (s.row->addressBits - 2));
}

// For instructions that start no programming cycle, so no ready sample is taken. ERAL uses
// MicrowireCommandBits instead, because MicrowireEndProgramming lowers CS itself.
void MicrowireCommand(const MicrowireState& s, uint32_t code) {
  MicrowireCommandBits(s, code);
  SetPinLow(Pins(s).cs);
}

// Queues exactly one sample per call, which MicrowireAllReady relies on to match samples with
// locations. The waits must cover the chip's cycle, since the signal is looked at once and not
// polled.
void MicrowireEndProgramming(const MicrowireState& s, int32_t waits, uint8_t longWaits) {
  const MicrowirePins& p = Pins(s);
  SetPinLow(p.cs);
  for (int32_t w = 0; w < waits; ++w) PutCmd1(kCmdShortWait);
  for (uint8_t w = 0; w < longWaits; ++w) PutCmd1(0x1C);
  SetPinHigh(p.cs);
  Sample(s.member->sampler);
  SetPinLow(p.cs);
}

// Sample k belongs to location first + k, so the reply must hold only this batch's samples. With a
// word buffer, first 64 and k 3 are reported at offset 134.
bool MicrowireAllReady(const MicrowireState& s, uint32_t first, uint32_t count) {
  FlushCommands();
  ReadReply64(ReplyBuffer);
  for (uint32_t k = 0; k < count; ++k) {
    if (SampledBit(s.member->sampler, k) == 1) continue;
    LogLine(kMicrowireNotDone);
    FailAt(MicrowireOffset(s, first + k), 0);
    return false;
  }
  return true;
}

uint32_t MicrowireReadLocation(const MicrowireState& s, uint32_t location) {
  const MicrowirePins& p = Pins(s);
  Org(s);
  MicrowireInstruction(s, kRead, location);
  for (int32_t b = 0; b < s.row->width; ++b) {
    // The clock comes before the sample because the chip puts each data bit on DO at a clock edge.
    ClockPulse(p.sk);
    Sample(s.member->sampler);
  }
  SetPinLow(p.cs);
  // Fetching the reply for each location keeps its samples starting at index 0.
  ReadReply64(ReplyBuffer);
  return SampledValue(s.member->sampler, 0, s.row->width);
}

void MicrowireRead(MicrowireState& s) {
  if (!MicrowirePowerUp(s)) return;
  for (uint32_t n = 0; n < MicrowireLocations(s); ++n) {
    ShowProgress(static_cast<int32_t>(MicrowireOffset(s, n)));
    Store(s, n, MicrowireReadLocation(s, n));
  }
  ShowProgress(-1);
  PowerDown();
}

namespace {

// Every location against the buffer, with the chip powered; false after
// reporting the first byte that differs, at its own buffer offset.
bool ChipHoldsBuffer(const MicrowireState& s) {
  for (uint32_t n = 0; n < MicrowireLocations(s); ++n) {
    const uint32_t o = MicrowireOffset(s, n);
    ShowProgress(static_cast<int32_t>(o));
    // The chip's value is cut to what the buffer can hold, so that a 16-bit location kept in one
    // byte compares on its low byte.
    const uint32_t chip = Kept(s, MicrowireReadLocation(s, n));
    const uint32_t want = BufferValue(s, n);
    if (chip == want) continue;
    // If the low bytes agree, the difference is in the high one: chip 0x1234 against buffer 0x5634
    // is reported at o + 1 with 0x12.
    const bool high = s.member->wordBuffer && (chip & 0xFF) == (want & 0xFF);
    FailAt(o + (high ? 1 : 0), static_cast<uint8_t>(high ? chip >> 8 : chip));
    return false;
  }
  return true;
}

}  // namespace

void MicrowireVerify(MicrowireState& s) {
  if (!MicrowirePowerUp(s) || !ChipHoldsBuffer(s)) return;
  ShowProgress(-1);
  PowerDown();
}

void MicrowireBlankCheck(MicrowireState& s) {
  if (!MicrowirePowerUp(s)) return;
  const uint32_t blank = s.member->wordBuffer ? 0xFFFF : 0xFF;
  for (uint32_t n = 0; n < MicrowireLocations(s); ++n) {
    const uint32_t o = MicrowireOffset(s, n);
    ShowProgress(static_cast<int32_t>(o));
    const uint32_t chip = Kept(s, MicrowireReadLocation(s, n));
    if (chip == blank) continue;
    FailAt(o, 0);
    // Must come after FailAt, which records a single byte as the chip's value and would overwrite
    // the word.
    ErrorValue = static_cast<int32_t>(chip);  // the whole word of a word buffer
    return;
  }
  ShowProgress(-1);
  PowerDown();
}

void MicrowireWrite(MicrowireState& s) {
  // The delay is taken first, so a box without a choice leaves the chip unpowered.
  if (!TakeWriteDelay(s) || !MicrowirePowerUp(s)) return;
  MicrowireWritePowered(s);
}

// Expects the chip powered and writeWaits set by the caller. A failed location returns without
// EWDS, as its report has already cut the power.
void MicrowireWritePowered(MicrowireState& s) {
  MicrowireCommand(s, kMicrowireEwen);
  if (!MicrowireProgramAll(s, MicrowireProgram::kBuffer)) return;
  MicrowireCommand(s, kMicrowireEwds);
  FlushCommands();
  // A ready signal is no proof that a location took its value: every one is read back.
  if (!ChipHoldsBuffer(s)) return;
  ShowProgress(-1);
  PowerDown();
}

void MicrowireErase(MicrowireState& s) {
  if (!TakeWriteDelay(s)) return;
  if (!MicrowirePowerUp(s)) return;
  MicrowireCommand(s, kMicrowireEwen);
  // At 5000 mV one ERAL clears the chip; at 3300 or 2500 mV each location gets its own ERASE,
  // paced by writeWaits.
  if (s.vccMv >= kEraseAllMv) {
    Org(s);
    MicrowireCommandBits(s, kMicrowireEral);
    // No short waits: the chosen delay is meant for one location, so the whole-chip cycle gets its
    // own fixed long waits.
    MicrowireEndProgramming(s, 0, kEraseAllWaits);
    // ERAL leaves one sample, read as a batch of one; a chip still busy is therefore reported at
    // offset 0.
    if (!MicrowireAllReady(s, 0, 1)) return;
  } else if (!MicrowireProgramAll(s, MicrowireProgram::kErase)) {
    return;
  }
  MicrowireCommand(s, kMicrowireEwds);
  FlushCommands();
  PowerDown();
}
