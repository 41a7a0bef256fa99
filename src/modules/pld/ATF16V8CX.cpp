// The ATF16V8C in DIP20 under "atf16v8c" (firmware 6 and later): the same edit
// mode as the 16V8 GALs, driven through the FPGA's control lines. Line 1 is the
// shift clock, 2 the data in, 3 the strobe and 4 P/V, each low when set and
// high when cleared; port 0 carries the row address; capture 0x02 samples the
// chip's data out.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "ground/contract.h"
#include "ground/texts.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pld/gal_ops.h"
#include "shell/pictures.h"

namespace {

struct Atf16v8cRow {
  char name[20];
  int8_t vppPin, vccPin;
  int32_t fuseCount;
  int8_t rows;   // R
  int16_t bits;  // B
};
constexpr Atf16v8cRow kAtf16v8cRows[] = {{"0:   ", 0, 0, 0, 0, 0}, {"1: 16V8C(DIP20)", 12, 30, 2195, 32, 64}};
constexpr size_t kAtf16v8cRowCount = std::size(kAtf16v8cRows);
constexpr uint64_t kAtf16v8cContacts = SocketPins(11, 22) | SocketPins(28, 30);

Atf16v8cRow ATF16V8CX_Table[kAtf16v8cRowCount];
GalState ATF16V8CX_State;

constexpr DeviceKey kAtf16v8cKeys[] = {kFuseGridSetKey};

constexpr int32_t kAtf16v8cVppMv = 12000;
constexpr char kFirstFirmware = '6';
constexpr const char* kHardwareTooOld = kTextHardwareTooOld;
constexpr uint8_t kClockLine = 1, kDataLine = 2, kStrobeLine = 3, kProgramLine = 4;
constexpr uint8_t kAddressPort = 0;
constexpr uint8_t kCmdShortWait = 0x1A;
constexpr uint8_t kCmdLongWait = 0x1B;
constexpr uint8_t kCmdCaptureDataOut = 0x02;
constexpr int32_t kReplyBits = 64;
// The power-down cell (row 59) after the 2194 fuses of the 16V8 map; files of
// 2194 fuses fit too.
constexpr int32_t kPowerDownFuse = 2194;

// A line low (set) or high (cleared).
void Low(uint8_t line) { SetControlLine(line); }
void High(uint8_t line) { ClearControlLine(line); }

bool Atf16v8c_PowerUp(GalState& s) {
  LeavePinTestMode();
  High(kStrobeLine);
  High(kProgramLine);
  Low(kClockLine);
  WritePort(kAddressPort, 0);
  if (!FusePowerUp(s.vccPin)) return false;
  SetVppPin(s.vppPin);
  FlushCommands();
  return true;
}

void Atf16v8c_WriteRow(GalState&, int32_t row, int32_t bits) {
  High(kStrobeLine);
  Low(kClockLine);
  Low(kProgramLine);
  PutCmd1(kCmdShortWait);
  High(kProgramLine);
  WritePort(kAddressPort, uint8_t(row));
  FlushCommands();
  for (int32_t i = 0; i < bits; ++i) {
    FuseRowBits[i] & 1 ? High(kDataLine) : Low(kDataLine);
    High(kClockLine);
    if (i + 1 < bits) Low(kClockLine);
  }
  Low(kDataLine);
  Low(kStrobeLine);  // the program pulse, P/V high
  PutCmd1(kCmdLongWait);
  PutCmd1(kCmdLongWait);
  FlushCommands();
}

void Atf16v8c_ReadRow(GalState&, int32_t row, int32_t bits) {
  // A row write leaves its program pulse standing: it ends before the address
  // moves, and the verify strobe below then starts with P/V low, which loads.
  High(kStrobeLine);
  Low(kClockLine);  // a row write leaves it high: the first position needs its rising edge
  WritePort(kAddressPort, uint8_t(row));
  Low(kProgramLine);
  Low(kStrobeLine);
  High(kStrobeLine);  // the verify strobe loads the row
  High(kProgramLine);
  FlushCommands();
  for (int32_t first = 0; first < bits; first += kReplyBits) {
    const int32_t n = std::min(kReplyBits, bits - first);
    for (int32_t i = 0; i < n; ++i) {
      PutCmd1(kCmdCaptureDataOut);
      High(kClockLine);
      Low(kClockLine);
    }
    ReadReply64(ReplyBuffer);
    for (int32_t i = 0; i < n; ++i) FuseRowBits[first + i] = char('0' + (ReplyBuffer[i] & 1));
  }
}

constexpr GalRowIo kAtf16v8cIo{Atf16v8c_PowerUp, Atf16v8c_WriteRow, Atf16v8c_ReadRow};

// Below firmware 6 the programmer has no control-line configuration: refused
// before anything is sent, and every operation says so.
bool ATF16V8CX_Choose(GalState& s) {
  const Atf16v8cRow* chip = SelectRow(s, ATF16V8CX_Table, kAtf16v8cRows);
  if (chip == nullptr) return false;
  if (FirmwareMajor() < kFirstFirmware) return Refuse(s, kHardwareTooOld);
  s.io = &kAtf16v8cIo;
  s.vppPin = chip->vppPin;
  s.vccPin = chip->vccPin;
  s.vppMv = kAtf16v8cVppMv;
  s.contacts = kAtf16v8cContacts;
  s.pins = ChipPins{SocketPins(11, 30), kGalGndPin, s.vccPin};
  s.powerDownFuse = kPowerDownFuse;
  SetFuseGeometry(s, {chip->fuseCount, chip->rows, chip->bits, kPowerDownFuse});
  return true;
}

void ATF16V8CX_Init(GalState& s) {
  LoadFpgaBitstream("atf16v8c.bit");
  ShowChipByCode(s.vccPin);
  SetGndPin(kGalGndPin);
  SetVccLevel(kGalVccMv);
  SetVppLevel(s.vppMv);
  PublishFuseMap(s);
}

constexpr Family<GalState> kAtf16v8cFamily{
    .keys = kAtf16v8cKeys,
    .choose = ATF16V8CX_Choose,
    .setUp = ATF16V8CX_Init,
    .chip = Gal_Chip,
    .lists = {.fixedList = kFuseList, .configSets = kFuseGridSets},
    .ops = kGalOps,
};

}  // namespace

const FamilyFacts ATF16V8CX_Facts{1, static_cast<int32_t>(kAtf16v8cRowCount - 1), kAtf16v8cKeys};

int32_t ATF16V8CX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATF16V8CX_State, kAtf16v8cFamily, op, buffer, arg, directives);
}
