// Winbond W79E2051 in 20, 16 and 14 pins and the W79E9311 over the nibble
// bus: the serial key on lines 1 and 2 with VPP on the chip's RST, a 16-bit
// address and a command in nibbles on port 1 strobed by line 3, each byte
// programmed as two nibbles, reads pulsed byte by byte and collected 32 bytes
// (64 samples) to a reply. The two configuration bytes sit at chip address
// 0xFB00. The data area at 0xFC00 is described but no operation serves it.
#include <cstdio>
#include <iterator>

#include "catalogue/device_keys.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/mcs51/mcs51_frame.h"
#include "modules/mcs51/winbond_lines.h"
#include "shell/pictures.h"

namespace {

// One selectable part: the FPGA configuration to load and the socket pins its supplies go to. A
// null configuration marks a row that Serves turns down, as with "Exit".
struct W79E2051Row {
  char name[24];
  const char* configuration;
  int32_t vccPin;
  int32_t vppPin;
  int32_t gndPin;
  // Bit n-1 stands for socket pin n. 0x3FFF'FC00 sets bits 10 to 29, so pins 11 to 30; the 16-pin
  // mask 0x3FC3'FC00 leaves out bits 18 to 21, so pins 19 to 22.
  uint64_t contactMask;
};

// The name starts zero-filled and is then copied into the row's own array, so a row can be copied
// whole without pointing at outside text.
constexpr W79E2051Row Row(const char* name, const char* configuration, int32_t vcc, int32_t vpp, int32_t gnd,
                          uint64_t mask) {
  W79E2051Row row{{}, configuration, vcc, vpp, gnd, mask};
  CopyName(row.name, name);
  return row;
}

// The 20-pin parts sit at the socket's foot (chip pin 1 on socket pin 11).
constexpr W79E2051Row kW79E2051Rows[] = {
    Row("Exit", nullptr, 0, 0, 0, 0),
    Row("1: W79E2051-PIN20", "w79e2051dip20.bit", 30, 11, 20, 0x3FFF'FC00),
    Row("2: W79E2051-PIN16", "w79e2051dip16.bit", 30, 11, 18, 0x3FC3'FC00),
    Row("3: W79E2051-PIN14", "w79e2051dip14.bit", 30, 11, 17, 0x3F81'FC00),
    Row("4: W79E9311-PIN20", "w79e82xp20.bit", 25, 14, 15, 0x3FFE'6400),
};
constexpr size_t kRowCount = std::size(kW79E2051Rows);
// The writable copy that SelectRow works on. W79E2051_Choose subtracts its start from the chosen
// row to get the index, so the selected row has to point in here and not into the constant rows.
W79E2051Row W79E2051_Table[kRowCount];

// Filled by W79E2051_Choose and read by everything after it; row is dereferenced without a test,
// so nothing else may run before a successful choice.
struct W79E2051State : FrameState {
  const W79E2051Row* row = nullptr;
  int32_t index = 0;
  uint32_t codeSize = 0;  // len=
};
W79E2051State W79E2051_State;

// Also the upper bound of len= in the key table, which keeps the code area below the configuration
// bytes.
constexpr uint32_t kConfigAddress = 0xFB00;
constexpr uint32_t kDataStart = 0xFC00;
constexpr int32_t kVppMv = 10500;

constexpr DeviceKey kW79E2051Keys[] = {
    {"len=", KeyKind::kSize, 0, 1, static_cast<int32_t>(kConfigAddress), true},
    {"ee=", KeyKind::kVariant, 0, 0, 0x400, false},  // described only
    // Without vcc= the chip would be run at 0 mV.
    {"vcc=", KeyKind::kVoltage, 5000, 2400, 5500, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 1, false},
};

constexpr uint8_t kBusPort = 1;
constexpr uint8_t kKeyData = 1;
constexpr uint8_t kKeyClock = 2;
// PowerUp, ReadPulse and W79E2051_Erase drive this same line as a bare 3, and kProgramLine as a
// bare 4; a change of number has to reach them too.
constexpr uint8_t kNibbleStrobe = 3;
constexpr uint8_t kProgramLine = 4;
constexpr uint8_t kSampleCmd = 0x02;
constexpr uint8_t kProgramPulse = 0x1D;
constexpr uint8_t kEraseWait = 0x1C;
// Bound to the reply size: each byte costs two samples, so 32 bytes fill the 64 samples
// CollectBytes has room for. A larger block would not fit one reply.
constexpr uint32_t kReadBlock = 32;
constexpr uint32_t kWriteFlush = 16;

constexpr uint8_t kRead = 0x0;
constexpr uint8_t kProgram = 0x1;
constexpr uint8_t kErase = 0x6;
constexpr uint8_t kReadId0 = 0xB;
constexpr uint8_t kReadId = 0xC;

// The configuration runs last: C6 and C7 lock the chip.
const char* const kW79E2051List[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",  "23 Зпс. ",
                                     "24 Сверка", "25 Зп.Кфг", "$DisTool:", "26,30",
                                     "$Radio1:03,Генератор", "4MГц~20MГц", "Внутренн.RC", "Зарезерв",
                                     "Внешн. на XTAL1", "$end"};
// In the first set C7 stands at a=1, b=7, which is the bit kCodeLock tests: byte 1, mask 1 << 7 =
// 0x80. Keep the two in step.
const char* const kW79E2051Grid[] = {"0:    79e2051",
                                     "n=FOSC0,v=1,c=1,m=0x01,b=0",
                                     "n=FOSC1,v=1,c=1,m=0x02,b=1",
                                     "n=BPFR ,l=1,v=1,b=2",
                                     "n=CBOV0,v=1,b=5",
                                     "n=CBOV1,v=1,b=6",
                                     "n=WDTCK,l=1,v=1,b=7",
                                     "n=FS1(RC10/20M),l=1,v=1,a=1,b=5",
                                     "n=C6 (加密数据),v=1,a=1,b=6",
                                     "n=C7 (加密代码),v=1,a=1,b=7",
                                     "1:    8213/9311/342",
                                     "n=FOSC0,c=1,m=0x01,b=0",
                                     "n=FOSC1,c=1,m=0x02,b=1",
                                     "n=BPFR ,l=1,v=1,b=2",
                                     "n=CBOD ,v=1,b=3",
                                     "n=BOV  ,v=1,b=4",
                                     "n=PRHI ,v=1,b=5",
                                     "n=RPD  ,v=1,b=6",
                                     "n=WDTCK,v=1,b=7",
                                     "n=NVMS0,v=1,a=1,b=0",
                                     "n=NVMS1,v=1,a=1,b=1",
                                     "n=HS1,v=1,a=1,b=2",
                                     "n=FS1(RC10/20M),v=1,a=1,b=5",
                                     "n=C6 (加密数据),v=1,a=1,b=6",
                                     "n=C7 (加密代码),v=1,a=1,b=7",
                                     "$end"};

// --- Selection ---------------------------------------------------------------

bool Serves(const W79E2051Row& row) { return row.configuration != nullptr; }

bool W79E2051_Choose(W79E2051State& s) {
  const W79E2051Row* row = SelectRow(s, W79E2051_Table, kW79E2051Rows, Serves);
  if (row == nullptr) return false;
  s.row = row;
  s.index = static_cast<int32_t>(row - W79E2051_Table);
  // A len= of at least 1 is needed, since W79E2051_Chip takes codeSize - 1 as the last address:
  // 0x1000 gives 0xFFF.
  s.codeSize = static_cast<uint32_t>(s.Key("len="));
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

// Loads the configuration and sets levels and ground only. VCC and VPP get their pins in PowerUp,
// anew for each run.
void W79E2051_Init(W79E2051State& s) {
  LoadFpgaBitstream(s.row->configuration);
  // The 16 and 14-pin parts are drawn from socket pin 11, where their pin 1 sits. Row 4 has no
  // case and so gets no picture.
  switch (s.index) {
    case 1: ShowChipPins(20); break;
    case 2: ShowChipInSocket(11, 16, 0, 0); break;
    case 3: ShowChipInSocket(11, 14, 0, 0); break;
    default: break;
  }
  GndPin = s.row->gndPin;
  SocketVccPin = s.row->vccPin;
  SocketVppPin = s.row->vppPin;
  PinMask = s.row->contactMask;
  SetVppLevel(kVppMv);
  SetVppPin(0);
  SetGndPin(s.row->gndPin);
  SetVccLevel(s.Key("vcc="));
}

ChipDescription W79E2051_Chip(const W79E2051State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.codeSize - 1);
  chip.dataStart = kDataStart;
  chip.dataSize = s.Key("ee=");
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

// --- Nibble bus ----------------------------------------------------------------

void PutNibble(uint32_t v) {
  // The cast keeps eight bits, not four; the nibble meant is the low one. Address 0xFB00 puts
  // 0x00, 0xB0, 0xFB and 0x0F on the port, for the nibbles 0, 0, B and F.
  WritePort(kBusPort, static_cast<uint8_t>(v));
  ClearControlLine(kNibbleStrobe);
  SetControlLine(kNibbleStrobe);
}

// Writer mode: the lines idle, VCC on and checked before VPP reaches RST, the
// key. False (power off, ErrorFlag 1) on a weak supply.
bool PowerUp(const W79E2051State& s) {
  // VCC goes off first, so each run enters writer mode from an unpowered chip whatever the last
  // one left behind.
  SetVccPin(0);
  for (uint8_t line : {7, 6, 1, 2}) SetControlLine(line);
  ClearControlLine(3);
  SetControlLine(4);
  SetControlLine(5);
  SetVccPin(s.row->vccPin);
  if (!Mcs51SupplyHolds()) return false;
  SetVppPin(s.row->vppPin);
  WinbondKey(kKeyData, kKeyClock);
  SetControlLine(3);
  ClearControlLine(4);
  ClearControlLine(5);
  FlushCommands();
  return true;
}

void SetAddress(uint32_t a) {
  SetControlLine(1);
  SetControlLine(2);
  SetControlLine(8);
  PutNibble(a);
  FlushCommands();
  ClearControlLine(8);
  PutNibble(a >> 4);
  FlushCommands();
  ClearControlLine(1);
  SetControlLine(8);
  PutNibble(a >> 8);
  FlushCommands();
  ClearControlLine(8);
  PutNibble(a >> 12);
  FlushCommands();
}

void SetCommand(uint8_t k) {
  SetControlLine(1);
  ClearControlLine(2);
  PutNibble(k);
  ClearControlLine(1);
}

void ReadPulse() {
  ClearControlLine(7);
  SetControlLine(4);
  SetControlLine(5);
  SetControlLine(8);
  PutCmd1(kSampleCmd);
  ClearControlLine(8);
  PutCmd1(kSampleCmd);
  ClearControlLine(5);
  ClearControlLine(4);
  SetControlLine(5);
  ClearControlLine(3);
  SetControlLine(3);
  ClearControlLine(5);
  SetControlLine(7);
}

// Takes a whole 64-sample reply even when n is 2 or 3; only the first 2 * n samples count. n must
// not exceed 32.
void CollectBytes(uint32_t n, uint8_t* out) {
  uint8_t samples[64];
  ReadReply64(samples);
  DecodeNibbles(samples, n, out);
}

// The block reader handed to WbReadArea. It sets no address, so blocks follow on from the one
// given to Open.
void ReadBlock(uint32_t n, uint8_t* out) {
  for (uint32_t i = 0; i < n; ++i) ReadPulse();
  FlushCommands();
  CollectBytes(n, out);
}

// For 0xA5 the port first carries 0xA5, whose low nibble 5 is strobed in, then 0x0A. It sends no
// address, so consecutive calls fill consecutive bytes.
void ProgramByte(uint8_t b) {
  SetControlLine(8);
  WritePort(kBusPort, b);
  ClearControlLine(kNibbleStrobe);
  SetControlLine(kNibbleStrobe);
  ClearControlLine(8);
  // This nibble gets no strobe before the pulse; it must stay on the port while the program line
  // is high.
  WritePort(kBusPort, static_cast<uint8_t>(b >> 4));
  SetControlLine(kProgramLine);
  PutCmd1(kProgramPulse);
  ClearControlLine(kProgramLine);
  SetControlLine(5);
  ClearControlLine(kNibbleStrobe);
  SetControlLine(kNibbleStrobe);
  ClearControlLine(5);
}

// Starts a run with a full power-up. On false the power is already off and the error set, so
// callers simply return.
bool Open(const W79E2051State& s, uint32_t address, uint8_t command) {
  if (!PowerUp(s)) return false;
  SetAddress(address);
  SetCommand(command);
  return true;
}

WbArea Code(const W79E2051State& s) { return {0, s.codeSize, kReadBlock}; }

bool CompareCode(W79E2051State& s, WbPass pass) {
  if (!Open(s, 0, kRead)) return false;
  if (!WbReadArea(s.buffer, pass, Code(s), ReadBlock)) return false;
  PowerDown();
  ShowProgress(-1);
  return true;
}

// Declared ahead because Locked needs it; the array reference holds callers to exactly two bytes.
bool ReadConfig(const W79E2051State& s, uint8_t (&config)[2]);

// C7 programmed locks the code.
constexpr WbCodeLock kCodeLock{1, 0x80};

// Runs its own power cycle, so the pass before it must be finished. When the configuration cannot
// be read it answers false and leaves config untouched.
bool Locked(W79E2051State& s, uint8_t& config) {
  uint8_t read[2];
  if (!ReadConfig(s, read)) return false;
  config = read[kCodeLock.byte];
  return WbLocked(read, kCodeLock);
}

// A pass that read what a locked chip answers asks the configuration: a
// locked chip fails with the protection's message.
void Check(W79E2051State& s, WbPass pass, bool passed) {
  Mcs51PassNotLocked(s, PassShowsHidden(s.buffer, s.codeSize, Mcs51PassOf(pass), passed), Locked);
}

// --- Operations ----------------------------------------------------------------

void W79E2051_BlankCheck(W79E2051State& s) { Check(s, WbPass::kBlankCheck, CompareCode(s, WbPass::kBlankCheck)); }
// CompareCode runs first, as an argument, so the chip is no longer being read when Check may open
// it for the configuration.
void W79E2051_Verify(W79E2051State& s) { Check(s, WbPass::kVerify, CompareCode(s, WbPass::kVerify)); }

void W79E2051_Read(W79E2051State& s) {
  if (!Open(s, 0, kRead)) return;
  const bool passed = WbReadArea(s.buffer, WbPass::kRead, Code(s), ReadBlock);
  ShowProgress(-1);
  PowerDown();
  // Comes after PowerDown because the lock question enters writer mode again.
  Check(s, WbPass::kRead, passed);
}

// The chip gives no status: the code is read back.
void W79E2051_Write(W79E2051State& s) {
  if (!Open(s, 0, kProgram)) return;
  WbWriteArea(s.buffer, Code(s), kWriteFlush, ProgramByte);
  ShowProgress(-1);
  // The program run has to end here: the verify enters afresh with the read command.
  PowerDown();
  W79E2051_Verify(s);
}

// The chip says nothing about its erase: the code is read back blank.
void W79E2051_Erase(W79E2051State& s) {
  if (!Open(s, 0, kErase)) return;
  WritePort(kBusPort, 0xFF);
  SetControlLine(3);
  SetControlLine(4);
  PutCmd1(kEraseWait);
  ClearControlLine(4);
  // The erase and its wait are only queued until now; they must go out before the power is cut.
  FlushCommands();
  PowerDown();
  // Calls the bare comparison and not W79E2051_BlankCheck, so no lock question follows.
  CompareCode(s, WbPass::kBlankCheck);
}

bool ReadConfig(const W79E2051State& s, uint8_t (&config)[2]) {
  if (!Open(s, kConfigAddress, kRead)) return false;
  ReadPulse();
  ReadPulse();
  FlushCommands();
  // The samples were taken by the flushed pulses, so the chip can be off while the reply is
  // collected.
  PowerDown();
  uint8_t got[kReadBlock];
  CollectBytes(2, got);
  config[0] = got[0];
  config[1] = got[1];
  return true;
}

// The company code and the two device code bytes; false on a weak supply.
bool ReadIdBytes(const W79E2051State& s, uint8_t (&id)[kReadBlock]) {
  if (!Open(s, kConfigAddress, kReadId0)) return false;
  ReadPulse();
  // The second command needs its address sent again. The three pulses still share one reply, six
  // samples in all: id[0] comes from the first command, id[1] and id[2] from the second, and the
  // rest of id stays unset.
  SetAddress(kConfigAddress);
  SetCommand(kReadId);
  ReadPulse();
  ReadPulse();
  FlushCommands();
  PowerDown();
  CollectBytes(3, id);
  return true;
}

// The two bytes from the grid, read back. A bus no chip drives can read as
// the bytes asked: the chip answers its company code first.
void W79E2051_WriteConfig(W79E2051State& s) {
  const uint8_t wanted[2] = {static_cast<uint8_t>(s.arg[0]), static_cast<uint8_t>(s.arg[1])};
  uint8_t id[kReadBlock];
  if (!ReadIdBytes(s, id)) return;
  if (id[0] != kWinbondCompanyId) return FailWith(kMcs51NoAnswer);
  // ReadIdBytes powered the chip down, so programming needs a new entry.
  if (!Open(s, kConfigAddress, kProgram)) return;
  ProgramByte(wanted[0]);
  ProgramByte(wanted[1]);
  FlushCommands();
  PowerDown();
  uint8_t read[2];
  if (!ReadConfig(s, read)) return;
  // Either byte differing fails the operation; a weak supply during the read-back has already
  // returned above.
  if (read[0] != wanted[0] || read[1] != wanted[1]) FailWith(kWinbondConfigNotTaken);
}

// The caller's two values change only after a successful read.
void W79E2051_ReadConfig(W79E2051State& s) {
  uint8_t config[2];
  if (!ReadConfig(s, config)) return;
  s.arg[0] = config[0];
  s.arg[1] = config[1];
  char text[40];
  std::snprintf(text, sizeof text, "Config0=%02x, Config1=%02x", config[0], config[1]);
  LogLine(text);
}

// Logs whatever came back without comparing the company code, unlike W79E2051_WriteConfig.
void W79E2051_ReadId(W79E2051State& s) {
  uint8_t id[kReadBlock];
  if (!ReadIdBytes(s, id)) return;
  char text[40];
  std::snprintf(text, sizeof text, "Mfg=%02x,%02x,%02x", id[0], id[1], id[2]);
  LogLine(text);
}

constexpr FamilyOp<W79E2051State> kW79E2051Ops[] = {
    {kOpErase, W79E2051_Erase},   {kOpBlankCheck, W79E2051_BlankCheck},   {kOpWrite, W79E2051_Write},
    {kOpVerify, W79E2051_Verify}, {kOpWriteConfig, W79E2051_WriteConfig}, {kOpRead, W79E2051_Read},
    {kOpReadId, W79E2051_ReadId}, {kOpReadConfig, W79E2051_ReadConfig},
};
constexpr Family<W79E2051State> kW79E2051Family{
    .keys = kW79E2051Keys,
    .choose = W79E2051_Choose,
    .setUp = W79E2051_Init,
    .chip = W79E2051_Chip,
    .lists = {.fixedList = kW79E2051List, .configSets = kW79E2051Grid},
    .ops = kW79E2051Ops,
};

}  // namespace

// The last row is 5 - 1 = 4, since kRowCount includes "Exit" at row 0.
const FamilyFacts W79E2051_Facts{1, static_cast<int32_t>(kRowCount - 1), kW79E2051Keys};

int32_t W79E2051_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(W79E2051_State, kW79E2051Family, op, buffer, arg, directives);
}
