/*
 * Reads, programs, erases and configures page-programmed 8051 flash parts by sending pin and port
 * commands. A session starts at PagePowerUp, puts a level pattern on the five mode pins and moves
 * bytes over port 0: out through PageLoadByte, back through PageFetch256 or Mcs51ReadBlocks.
 * PageEraseTook and PageStatusTook instead go on in a session whose power is still on. Status and
 * signature reads land in the shared ReplyBuffer, so a byte needed beyond the next read has to be
 * copied out first.
 */
#include "modules/mcs51/mcs51_page.h"

#include <cstdio>
#include <cstring>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

namespace {

constexpr int32_t kVccMv = 5000;
constexpr int kP31 = Pin51::P3(1);
// Offsets into the 256-byte status block, used as indexes into ReplyBuffer. The first entry is the
// maker code that StatusBlockAnswered tests.
constexpr uint32_t kSignatureAt[] = {0x30, 0x31, 0x60};
constexpr uint32_t kSignatureLast = 0x61;
constexpr const char* kStatusNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

// One byte of a strobe read: the address settles, then P0 is latched.
void LatchByte(Mcs51State&) {
  PutCmd1(0x00);
  PutCmd1(kCmd51LatchData);
}

Mcs51Reads ReadsOf(const Mcs51PageState& s) {
  Mcs51Reads how;
  // Strobed parts get one LatchByte per byte and 64-byte replies; for the others the defaults of
  // Mcs51Reads stand.
  if (s.way->strobeReads) {
    how.blockSize = 64;
    how.strobe = LatchByte;
  }
  return how;
}

// Code read mode: P2.7 goes low after ALE/PROG is high.
void EnterCodeRead(Mcs51PageState& s) {
  SetPortMode(kPortModeRead51);
  SetMcs51ModePins(s, page_mode::kRead);
  SetPinHigh(Pin51::kProg);
  // The kRead pattern drives P2.7 high, so this has to follow it: set earlier, the low level would
  // be overwritten.
  SetPinLow(kPageModePins[1]);
}

}  // namespace

void SetUpPage(Mcs51PageState& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVppLevel(s.way->vppMv);
  SetVccLevel(kVccMv);
}

ChipDescription PageChip(const Mcs51PageState& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

uint8_t PageOption(const Mcs51PageState& s, int word) { return static_cast<uint8_t>(s.arg[word]); }

void PageSetAddress(Mcs51PageState& s, uint32_t a) {
  Mcs51SetAddress(s, a);
  // The 32 KB address list ends at bit 14 and has no line for P3.5, so the level is put on here
  // after the address.
  if (s.way->p35High) SetPinHigh(kPageP35);
}

// The data is on P0 before ALE/PROG falls, and PROG is left high, ready for the next load or
// strobe. Callers select the drive port mode first.
void PageLoadByte(uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinLow(Pin51::kProg);
  SetPinHigh(Pin51::kProg);
}

void PageProgramStrobe() {
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51LongWait);
  SetPinHigh(Pin51::kProg);
}

void PageSendPrefix(Mcs51PageState& s) {
  SetMcs51ModePins(s, page_mode::kPrefix);
  PageLoadByte(0x55);
  PageLoadByte(0xAA);
}

void PageEnterStandard(Mcs51PageState& s) {
  LeavePinTestMode();
  SetGndPin(GndPin);
  SetPinOption(Pin51::kXtal2, 1);
  SetPinOption(Pin51::kXtal1, 1);
  SetClockPin(Pin51::kXtal1);
  SetPortMode(kPortModeRead51);
  // VCC goes off and on again at each entry, so both entries made by PagePowerUp start the chip
  // from a power cycle.
  SetVccPin(0);
  SetVccPin(SocketVccPin);
  SetPinHigh(SocketVppPin);  // EA as a logic level, on the adapter's pin too
  SetMcs51ModePins(s, page_mode::kRead);
  SetPinHigh(Pin51::kRst);
  SetPinLow(Pin51::kPsen);
  SetPinHigh(Pin51::kEa);
  SetPinHigh(Pin51::P3(0));
  SetPinHigh(kP31);
  PageSetAddress(s, 0);
  SetPinHigh(Pin51::kProg);
  // Comes last because the kRead pattern above has set P2.7 high.
  SetPinLow(kPageModePins[1]);
  FlushCommands();
}

// Enters program mode twice, with the row's oscillator pin options set in between, so the second
// start follows that change. Needs a row chosen by ChoosePageRow, as s.page is null before. On
// false the supplies are already off, which is why callers return without a PowerDown.
bool PagePowerUp(Mcs51PageState& s) {
  s.way->enter(s);
  SetVccPin(SocketVccPin);
  SetPinOption(s.page->oscA, 0);
  SetPinOption(s.page->oscB, 1);
  s.way->enter(s);
  // The chip takes nothing on a weak supply: every operation stops here.
  return Mcs51SupplyHolds();
}

// Starts at the address already on the pins. In the strobed form the address is stepped here after
// each latch, and four 64-byte replies are joined: byte 5 of part 2 lands at dest[133].
void PageFetch256(Mcs51PageState& s, uint8_t* dest) {
  if (!s.way->strobeReads) {
    ReadReply256(dest);
    return;
  }
  for (uint32_t part = 0; part < 4; ++part) {
    for (uint32_t i = 0; i < 64; ++i) {
      LatchByte(s);
      Mcs51NextAddress(s);
    }
    ReadReply64(dest + part * 64);
  }
}

// Called with kStatus or kSignature. The block is read from address 0, so the kStatus... offsets
// and kSignatureAt index ReplyBuffer directly. The bytes stay there after PowerDown, until the
// next read overwrites them.
void PageReadStatusBlock(Mcs51PageState& s, const char* pattern) {
  SetPortMode(kPortModeRead51);
  SetMcs51ModePins(s, pattern);
  SetPinHigh(Pin51::kProg);
  PageSetAddress(s, 0);
  SetPinLow(kPageModePins[1]);
  PageFetch256(s, ReplyBuffer);
}

namespace {

// Whether the status block just read came from a chip: its signature's maker
// code is neither 0x00 nor 0xFF, which a bus no chip drives reads.
bool StatusBlockAnswered() {
  const uint8_t maker = ReplyBuffer[kSignatureAt[0]];
  return maker != 0x00 && maker != 0xFF;
}

// The HSB's lock bits LB1 and LB2 (bits 1 and 2, 0 when programmed) make the
// code read 0xFF; the status block stays readable.
bool PageLocked(Mcs51State& base, uint8_t& hsb) {
  // The cast holds because this callback is handed over together with a Mcs51PageState. The check
  // powers the chip up afresh, so it belongs after the pass has ended.
  auto& s = static_cast<Mcs51PageState&>(base);
  if (!PagePowerUp(s)) return false;
  PageReadStatusBlock(s, page_mode::kStatus);
  PowerDown();
  hsb = ReplyBuffer[kStatusHsb];
  constexpr uint8_t kReadLocks = 0x06;
  // An HSB of 0xFF or 0x7F leaves 0x06 under the mask: not locked. 0xFD leaves 0x04, so LB1 is
  // programmed. The answer check comes first because a bus stuck at 0x00 would otherwise look
  // locked.
  return StatusBlockAnswered() && (hsb & kReadLocks) != kReadLocks;
}

// A pass that read what a locked chip answers asks the HSB: a locked chip
// fails with the protection's message.
void PagePass(Mcs51PageState& s, Mcs51Pass pass) {
  if (!PagePowerUp(s)) return;
  if (pass != Mcs51Pass::kRead) SetPinOption(Pin51::P3(4), 0);
  EnterCodeRead(s);
  const bool passed = Mcs51ReadBlocks(s, pass, ReadsOf(s));
  Mcs51PassNotLocked(s, Mcs51PassShowsHidden(s, pass, passed), PageLocked);
}

}  // namespace

void PageRead(Mcs51PageState& s) { PagePass(s, Mcs51Pass::kRead); }
void PageBlankCheck(Mcs51PageState& s) { PagePass(s, Mcs51Pass::kBlankCheck); }
void PageVerify(Mcs51PageState& s) { PagePass(s, Mcs51Pass::kVerify); }

void PageWrite(Mcs51PageState& s) {
  if (!PagePowerUp(s)) return;
  SetPortMode(kPortModeDrive51);
  PageSetAddress(s, 0);
  PageSendPrefix(s);
  FlushCommands();
  // lastAddress is inclusive: 0x1FFF gives 64 pages, the last at 0x1F80. The 32-bit counter lets a
  // 64 KB part end the loop at 0x10000 instead of wrapping to 0.
  for (uint32_t p = 0; p <= s.lastAddress; p += kPageBytes) {
    ShowProgress(static_cast<int32_t>(p));
    PageSetAddress(s, p);
    SetMcs51ModePins(s, page_mode::kPageLoad);
    for (uint32_t j = 0; j < kPageBytes; ++j) {
      PageLoadByte(s.buffer[p + j]);
      Mcs51NextAddress(s);
    }
    SetMcs51ModePins(s, page_mode::kPageProgram);
    // Loading has stepped the address 128 times, to the start of the next page; the strobe needs
    // the page's own address back on the pins.
    PageSetAddress(s, p);
    for (int k = 0; k < s.way->programStrobes; ++k) PageProgramStrobe();
    FlushCommands();  // one bulk write per page
  }
  ShowProgress(-1);
  // The chip gives no status: the pages are read back.
  EnterCodeRead(s);
  const bool passed = Mcs51ReadBlocks(s, Mcs51Pass::kVerify, ReadsOf(s));
  Mcs51PassNotLocked(s, Mcs51PassShowsHidden(s, Mcs51Pass::kVerify, passed), PageLocked);
}

// Continues in the session that PageEraseStrobe leaves powered.
bool PageEraseTook(Mcs51PageState& s) {
  FlushCommands();
  EnterCodeRead(s);
  return Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck, ReadsOf(s));
}

void PageReadId(Mcs51PageState& s) {
  if (!PagePowerUp(s)) return;
  PageReadStatusBlock(s, page_mode::kSignature);
  KeepMcs51Id(ReplyBuffer, kSignatureAt);
  SetPinHigh(kPageModePins[1]);
  PowerDown();
  char text[40];
  std::snprintf(text, sizeof text, "MFA = %02x,%02x,%02x,%02x", ReplyBuffer[kSignatureAt[0]],
                ReplyBuffer[kSignatureAt[1]], ReplyBuffer[kSignatureAt[2]], ReplyBuffer[kSignatureLast]);
  LogLine(text);
}

void PageReadConfig(Mcs51PageState& s, const char* hsbName) {
  if (!PagePowerUp(s)) return;
  PageReadStatusBlock(s, page_mode::kStatus);
  PowerDown();
  const uint8_t* b = ReplyBuffer;
  // These words are what PageOption later takes its low bytes from, so a configuration write after
  // this read sends the same values unless they are edited in between.
  s.arg[kOptionBsb] = b[kStatusBsb];
  s.arg[kOptionBsv] = b[kStatusBsv];
  s.arg[kOptionHsb] = b[kStatusHsb];
  s.arg[kOptionSsb] = b[kStatusSsb];
  s.optionsRead = true;
  char text[96];
  std::snprintf(text, sizeof text, "BSB=%02x,BSV=%02x,%s=%02x,SSB=%02x; ID=%02x,%02x,%02x", b[kStatusBsb],
                b[kStatusBsv], hsbName, b[kStatusHsb], b[kStatusSsb], b[kSignatureAt[0]], b[kSignatureAt[1]],
                b[kSignatureAt[2]]);
  LogLine(text);
}

// `expected` is laid out like the status block and is indexed up to 5, or at 4 alone with hsbOnly.
// Power must still be on at the call and is off on return, whatever the result.
bool PageStatusTook(Mcs51PageState& s, const uint8_t* expected, bool hsbOnly) {
  FlushCommands();
  PageReadStatusBlock(s, page_mode::kStatus);
  PowerDown();
  // A bus no chip drives could read as the bytes written.
  if (!StatusBlockAnswered()) {
    FailWith(kMcs51NoAnswer);
    return false;
  }
  bool took = ReplyBuffer[kStatusHsb] == expected[kStatusHsb];
  if (!hsbOnly) {
    for (uint32_t i : {kStatusBsb, kStatusBsv, kStatusSsb}) took = took && ReplyBuffer[i] == expected[i];
  }
  if (!took) FailWith(kStatusNotTaken);
  return took;
}

// True leaves the chip powered, with the erase commands possibly still queued; the caller flushes
// and reads back.
bool PageEraseStrobe(Mcs51PageState& s) {
  if (!PagePowerUp(s)) return false;
  PageSetAddress(s, 0);
  SetPortMode(kPortModeDrive51);
  SetPinHigh(Pin51::kProg);
  PageSendPrefix(s);
  SetMcs51ModePins(s, page_mode::kPageLoad);
  for (uint32_t j = 0; j < kPageBytes; ++j) {
    PageLoadByte(0xFF);
    Mcs51NextAddress(s);
  }
  SetMcs51ModePins(s, page_mode::kChipErase);
  PageProgramStrobe();
  // A second long wait, now with PROG high, before anything else reaches the chip.
  PutCmd1(kCmd51LongWait);
  return true;
}

void PageWriteStatusPage(Mcs51PageState& s, bool chipLocks) {
  if (!PagePowerUp(s)) return;
  PageReadStatusBlock(s, page_mode::kSignature);
  PowerDown();
  uint8_t page[kPageBytes];
  // A copy is needed: PageStatusTook reads the block into ReplyBuffer again and compares it with
  // this page.
  std::memcpy(page, ReplyBuffer, kPageBytes);
  page[kStatusBsb] = PageOption(s, kOptionBsb);
  page[kStatusBsv] = PageOption(s, kOptionBsv);
  // Bytes 2 and 3 go out as 0xFF whatever the chip held there.
  page[2] = 0xFF;
  page[3] = 0xFF;
  if (!chipLocks) {
    page[kStatusHsb] = PageOption(s, kOptionHsb);
    page[kStatusSsb] = PageOption(s, kOptionSsb);
  }

  // Power was cut after the read, so the chip enters program mode again, and the supply is checked
  // again before anything is loaded.
  s.way->enter(s);
  if (!Mcs51SupplyHolds()) return;
  SetPortMode(kPortModeDrive51);
  PageSetAddress(s, 0);
  PageSendPrefix(s);
  FlushCommands();
  SetMcs51ModePins(s, page_mode::kStatusLoad);
  for (uint8_t b : page) {
    PageLoadByte(b);
    Mcs51NextAddress(s);
  }
  SetMcs51ModePins(s, page_mode::kStatusProgram);
  // The 128 loads have moved the address on; the program strobe is given at address 0.
  PageSetAddress(s, 0);
  PageProgramStrobe();
  // The result can be dropped, as a failure has already been reported through FailWith.
  PageStatusTook(s, page, false);
}
