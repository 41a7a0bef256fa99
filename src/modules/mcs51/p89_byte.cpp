/*
 * Programs, erases and checks Philips 8051 flash parts one strobe at a time, as building blocks
 * for the modules that own the chip tables. P89VppOn guards the programming voltage,
 * P89ProgramByte and P89ErasePulse queue the timed pulses, and P89WriteStatusAndVector joins them.
 * The identity and lock checks work on the signature, the lock byte and Options[0], and report a
 * refusal before a lock is started.
 */
#include "modules/mcs51/p89_byte.h"

#include <cstdio>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

void SetUpP89(P89State& s, int32_t vppMv, int32_t vccMv) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  if (vppMv > 0) SetVppLevel(vppMv);
  if (vccMv > 0) SetVccLevel(vccMv);
}

ChipDescription P89Chip(const P89State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

void P89Pattern(const P89State& s, const char* levels) { SetMcs51ModePins(s, levels); }

bool P89VppOn(int pin) {
  // Queued commands go out first, so that the supply is measured with the chip's pins and VCC as
  // they were asked for.
  FlushCommands();
  if (!Mcs51SupplyHolds()) return false;
  SetVppPin(pin);
  return Mcs51SupplyHolds();
}

void P89ProgramByte(const P89Strobe& strobe, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  if (strobe.p33Low) SetPinLow(kP89P33);
  SetPinLow(Pin51::kProg);
  for (int k = 0; k < strobe.waits; ++k) PutCmd1(strobe.wait);
  SetPinHigh(Pin51::kProg);
  if (strobe.p33Low) SetPinHigh(kP89P33);
}

void P89ErasePulse(uint8_t wait, int waits) {
  SetPinHigh(kP89P27);
  SetPinLow(kP89P33);
  SetPinLow(Pin51::kProg);
  for (int k = 0; k < waits; ++k) PutCmd1(wait);
  SetPinHigh(Pin51::kProg);
  for (int k = 0; k < waits; ++k) PutCmd1(wait);
  SetPinHigh(kP89P33);
}

// One pulse erases both bytes, so both are programmed again even if one alone was to change. On
// true VPP and VCC are still on, and the caller has to end the session.
bool P89WriteStatusAndVector(P89State& s, const P89Strobe& strobe, int eraseWaits) {
  SetPortMode(kPortModeDrive51);
  if (!P89VppOn(SocketVppPin)) return false;
  P89Pattern(s, "HLLL");
  P89ErasePulse(kCmd51LongWait, eraseWaits);
  FlushCommands();
  SetPinHigh(kP89P27);
  SetPinLow(kP89P33);
  P89Pattern(s, "HLHL");
  Mcs51SetAddress(s, 0);
  P89ProgramByte(strobe, P89Option(s, kP89OptionStatus));
  Mcs51SetAddress(s, 1);
  P89ProgramByte(strobe, P89Option(s, kP89OptionVector));
  FlushCommands();
  return true;
}

bool CheckP89Id(P89State& s, bool (*readId)(P89State&), bool (*alsoAccepts)(const P89State&)) {
  // Without a signature there is nothing to compare: a stale one would pass.
  if (!readId(s)) {
    ErrorFlag = 1;
    return false;
  }
  char text[64];
  std::snprintf(text, sizeof text, "R=(%02x,%02x,%02x)  S=(%02x,%02x,%02x)", LastReadId[0], LastReadId[1],
                LastReadId[2], ExpectedId[0], ExpectedId[1], ExpectedId[2]);
  LogLine(text);
  // `alsoAccepts` is asked first, so an answer it takes never reaches Mcs51IdAccepted.
  if ((alsoAccepts != nullptr && alsoAccepts(s)) || Mcs51IdAccepted(3)) return true;
  ErrorFlag = 1;
  return false;
}

uint8_t P89Option(const P89State& s, int word) { return static_cast<uint8_t>(s.arg[word]); }

bool P89ChipAnswers(P89State& s, bool (*readId)(P89State&)) {
  if (!readId(s)) {
    ErrorFlag = 1;
    return false;
  }
  if (Mcs51MakerAnswered()) return true;
  FailWith(kMcs51NoAnswer);
  return false;
}

bool P89Asks(const P89State& s, int bit) { return ((s.arg[kP89OptionLocks] >> bit) & 1) != 0; }

// One asked cell that still reads unprogrammed is enough to start. With bits 0 and 1 asked, a lock
// byte of 0x06 passes through bit 1, while 0x04 shows both programmed already and is refused.
bool P89LockCanStart(const P89State& s, uint8_t lockBefore, bool clockCell, bool clockBefore) {
  constexpr int kLockBits = 3;
  constexpr int kClockBit = 3;
  const bool clockAsked = clockCell && P89Asks(s, kClockBit);
  bool asked = clockAsked;
  bool shows = clockAsked && !clockBefore;
  for (int k = 0; k < kLockBits; ++k) {
    if (!P89Asks(s, k)) continue;
    asked = true;
    if (((lockBefore >> k) & 1) != 0) shows = true;
  }
  if (!asked) {
    FailWith(kMcs51NoLockChosen);
    return false;
  }
  if (shows) return true;
  FailWith(kMaybeLocked);
  return false;
}

bool P89LocksTook(const P89State& s, uint8_t lockByte, int bits) {
  // Bits not asked for are ignored. With bit 1 asked, 0x05 passes and 0x07 fails; with none asked
  // the result is true.
  for (int k = 0; k < bits; ++k) {
    if (P89Asks(s, k) && ((lockByte >> k) & 1) != 0) return false;
  }
  return true;
}
