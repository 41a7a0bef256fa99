#include "modules/mcs51/tp280x.h"

#include <cstring>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

namespace {

constexpr Mcs51Bus kTpBus{};  // no address pins of its own: ports 0 and 1
constexpr uint8_t kAddressLowPort = 0;
constexpr uint8_t kAddressHighPort = 1;
constexpr uint8_t kControlPort = 2;
constexpr uint8_t kCmdPause = 0x00;
constexpr uint8_t kCmdStrobeWait = 0x1D;
constexpr uint32_t kPage = 64;
constexpr uint32_t kBank = 0x10000;

// Control bits.
constexpr int kPowerBit = 0;   // as the last operation left it at the next power-on
constexpr int kStrobeBit = 1;  // per byte
constexpr int kA16Bit = 6;     // TP2808

constexpr uint32_t kTopByte = 0xFFFF;          // written unprogrammed on TP2804
constexpr uint32_t kA16Byte = 0x10000;         // TP2808: decides the rule below
constexpr uint32_t kA16TopFrom = 0x1FF80;      // TP2808: written unprogrammed
constexpr uint32_t kA16TopTo = 0x1FFFF;

uint8_t Controls[2];  // 0 at process start, kept from one operation to the next

uint8_t& Control(const TpState& s) { return Controls[s.design->index]; }

void WriteControl(TpState& s, uint8_t value) {
  Control(s) = value;
  WritePort(kControlPort, value);
}

// The value with bit 0 as the last operation left it.
uint8_t WithPowerBit(const TpState& s, uint8_t value) {
  return static_cast<uint8_t>((value & ~(1u << kPowerBit)) | (Control(s) & (1u << kPowerBit)));
}

// One control line set or cleared; the byte is written only when it changes.
void SetFlag(TpState& s, int bit, bool on) {
  const uint8_t value = static_cast<uint8_t>(on ? Control(s) | (1u << bit) : Control(s) & ~(1u << bit));
  if (value != Control(s)) WriteControl(s, value);
}

void SetAddress(TpState& s, uint32_t a) {
  s.addressLow = static_cast<uint8_t>(a);
  WritePort(kAddressLowPort, s.addressLow);
  WritePort(kAddressHighPort, static_cast<uint8_t>(a >> 8));
}

void NextAddress(TpState& s) {
  ++s.addressLow;
  WritePort(kAddressLowPort, s.addressLow);
}

void SetUpLines() {
  LeavePinTestMode();
  SetPortMode(kPortModeRead51);
  SetClockPin(Pin51::kXtal1);
}

void PowerOn(TpState& s) {
  WriteControl(s, WithPowerBit(s, 0xAE));
  SetVccPin(SocketVccPin);
  WriteControl(s, 0xAE);
  PutCmd1(kCmdStrobeWait);
  WriteControl(s, 0xAF);
  WriteControl(s, 0xBF);
  if (s.design->a16) {
    for (int k = 0; k < 3; ++k) PutCmd1(kCmdPause);
    WriteControl(s, 0xFF);
    for (int k = 0; k < 3; ++k) PutCmd1(kCmdPause);
    WriteControl(s, 0xAF);
    PutCmd1(kCmdStrobeWait);
  } else {
    WriteControl(s, 0xFF);
    WriteControl(s, 0xEF);
    WriteControl(s, 0xAF);
  }
  FlushCommands();
}

// The high address byte of each block; on TP2808 bit 16 once, at 0x10000.
void AtBlock(Mcs51State& base, Mcs51Block& block) {
  TpState& s = static_cast<TpState&>(base);
  WritePort(kAddressHighPort, static_cast<uint8_t>(block.chip >> 8));
  if (s.design->a16 && block.chip >= kBank) SetFlag(s, kA16Bit, true);
}

// Set-up, power-on and the supply checked; false (VPP, VCC off) when weak.
bool EnterRead(TpState& s) {
  SetUpLines();
  PowerOn(s);
  if (!Mcs51SupplyHolds()) return false;
  SetAddress(s, 0);
  FlushCommands();
  return true;
}

bool Blocks(TpState& s, Mcs51Pass pass) {
  if (!EnterRead(s)) return false;
  return Mcs51ReadBlocks(s, pass, {.atBlock = AtBlock});
}

// The bytes the chip's top must hold unprogrammed: verify compares them too.
void PrepareBuffer(TpState& s) {
  if (!s.design->a16) {
    s.buffer[kTopByte] = 0xFF;
  } else if (s.buffer[kA16Byte] == 0xFF || s.buffer[kA16Byte] == 0x00) {
    std::memset(s.buffer + kA16TopFrom, 0xFF, kA16TopTo - kA16TopFrom + 1);
  }
}

void WritePage(TpState& s, uint32_t page) {
  FlushCommands();
  ShowProgress(static_cast<int32_t>(page));
  if (s.design->a16 && page == kBank) SetFlag(s, kA16Bit, true);
  SetAddress(s, page);
  // Bits 2, 7 and 5 open the page...
  SetFlag(s, 2, true);
  SetFlag(s, 7, false);
  SetFlag(s, 5, false);
  const uint8_t idle = Control(s);
  for (uint32_t i = 0; i < kPage; ++i) {
    PutCmd2(kCmd51DataPort, s.buffer[page + i]);
    WriteControl(s, static_cast<uint8_t>(idle | (1u << kStrobeBit)));
    PutCmd1(kCmdPause);
    WriteControl(s, idle);
    NextAddress(s);
  }
  // ...and close it.
  SetFlag(s, 7, true);
  SetFlag(s, 2, false);
  SetFlag(s, 5, true);
}

}  // namespace

TpState::TpState(const TpDesign& d) : Mcs51State(kTpBus), design(&d) {}

bool ServesTpRow(const TpRow& row) {
  return row.lastAddress > 0 && Mcs51FitsBuffer(static_cast<uint32_t>(row.lastAddress));
}

void SetUpTp(TpState& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVccLevel(s.Key("vcc="));
  if (s.design->a16) SetVppLevel(0);
}

ChipDescription TpChip(const TpState& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

void TpRead(TpState& s) { Blocks(s, Mcs51Pass::kRead); }

void TpBlankCheck(TpState& s) { Blocks(s, Mcs51Pass::kBlankCheck); }

void TpVerify(TpState& s) { Blocks(s, Mcs51Pass::kVerify); }

// The erase's control sequence; the chip gives no status, so the row's range
// is read back blank.
void TpErase(TpState& s) {
  SetUpLines();
  SetPortMode(kPortModeDrive51);
  WriteControl(s, WithPowerBit(s, 0x64));
  SetVccPin(SocketVccPin);
  WriteControl(s, 0x64);
  PutCmd1(kCmdStrobeWait);
  FlushCommands();
  if (!Mcs51SupplyHolds()) return;
  WriteControl(s, 0x65);
  SetAddress(s, 0xFFFF);
  PutCmd2(kCmd51DataPort, 0xFF);
  for (uint8_t v : {0x61, 0xE1, 0xE5, 0x65, 0x45}) WriteControl(s, v);
  PutCmd1(kCmd51Wait1C);
  PutCmd1(kCmd51Wait1C);
  for (uint8_t v : {0xC5, 0xE1, 0xC5}) WriteControl(s, v);
  FlushCommands();
  PowerDown();
  TpBlankCheck(s);
}

// Every 64-byte page of the whole array, whatever the row; the chip gives no
// status, so the whole array is read back.
void TpWrite(TpState& s) {
  PrepareBuffer(s);
  SetUpLines();
  SetPortMode(kPortModeDrive51);
  SetAddress(s, 0);
  PutCmd2(kCmd51DataPort, 0xFF);
  WriteControl(s, 0xEF);
  SetVccPin(SocketVccPin);
  PutCmd1(kCmd51LongWait);
  WriteControl(s, 0xAF);
  WriteControl(s, 0xAE);
  PutCmd1(kCmdPause);
  // Bit 6 stays clear on TP2808 (address bit 16) and is set on TP2804.
  WriteControl(s, s.design->a16 ? 0xA1 : 0xE1);
  SetFlag(s, 4, true);
  SetFlag(s, 2, true);
  SetFlag(s, 7, false);
  SetFlag(s, 5, false);
  FlushCommands();
  if (!Mcs51SupplyHolds()) return;
  for (uint32_t page = 0; page < s.design->arrayLast; page += kPage) WritePage(s, page);
  FlushCommands();
  ShowProgress(-1);
  PowerDown();
  const uint32_t rowLast = s.lastAddress;
  s.lastAddress = s.design->arrayLast;
  TpVerify(s);
  s.lastAddress = rowLast;
}

void ResetTpControl() {
  Controls[0] = 0;
  Controls[1] = 0;
}
