// SyncMOS SM59R09A5 (64 KB) over its two-wire in-circuit interface, a whole
// byte per programmer command through the I2C byte engine (0x3A b, then 0x1F
// for the ninth clock; 0x3B reads one): in DIP40, on the 44 and 48-pin
// placements or, below model 800, on the in-circuit cable. The chip answers
// the entry key with 00 01 01 00, sampled by 0x03. A write skips the 256-byte
// pages from ln1= up to ln2=; verify compares exactly the pages written.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <span>
#include <vector>

#include "catalogue/device_keys.h"
#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/i2c_engine.h"
#include "modules/mcs51/syncmos_icp.h"
#include "shell/pictures.h"

namespace {

struct SM59R09A5Row {
  const char* name;
  const char* configuration;
  int32_t gndPin;
  int32_t vccPin;
  int32_t optionPin;  // pulsed in the entry frames: the chip's answer
  int32_t clockPin;   // XTAL1: the programmer's 8 MHz
  int32_t lastAddress;
  uint64_t contactMask;
};

constexpr uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}

// Rows 0 and 1 have no pins. Pin 19 is the 48-pin placement's ground: its
// clock goes to XTAL1 beside it.
constexpr SM59R09A5Row kSM59R09A5Rows[] = {
    {"0: ", nullptr, 0, 0, 0, 0, 0, 0},
    {"1: SM89D????", nullptr, 0, 0, 0, 0, 0, 0},
    {"2:DIP40", "sm59r09a5icp_40pin.bit", 20, 40, 31, 19, 0xFFFF, Pins({9, 20, 29, 31, 40})},
    {"3:Pin44", "sm59r09a5icp_44pin.bit", 20, 42, 33, 19, 0xFFFF, Pins({8, 20, 30, 33, 42})},
    {"4:Pin48", "sm59r09a5icp_48pin.bit", 19, 43, 34, 18, 0xFFFF, Pins({7, 19, 31, 34, 43})},
};
constexpr size_t kRowCount = std::size(kSM59R09A5Rows);
SM59R09A5Row SM59R09A5_Table[kRowCount];
constexpr int32_t kLqfp48Row = 4;

constexpr const char* kCableConfiguration = "sm39r_59r_icp.bit";
constexpr int32_t kCableVccPin = 21;
constexpr int32_t kCableOptionPin = 23;
constexpr int32_t kCableModelsBelow = 800;

struct SM59R09A5State : FrameState {
  const SM59R09A5Row* row = nullptr;
  uint32_t skipFrom = 0;  // ln1=: pages from here up to ln2= are not written
  uint32_t skipTo = 0;    // ln2=
  int32_t vccMv = 0;
};
SM59R09A5State SM59R09A5_State;

constexpr int32_t kDefaultVccMv = 5000;
constexpr uint32_t kWritePage = 256;
constexpr uint8_t kDataLine = 1;
constexpr uint8_t kClockLine = 2;
constexpr uint8_t kClockParameter = 0x17;
constexpr int kAnswerWaits = 20;
constexpr uint8_t kAnswer[] = {0x00, 0x01, 0x01, 0x00};
constexpr int kLoggedOptions = 12;
constexpr uint8_t kLockRegister = 2;

constexpr const char* kHardwareTooOld = kTextHardwareTooOld;
constexpr const char* kNoDevice = "Устр-во отсутствует!*未连接器件！";

constexpr DeviceKey kSM59R09A5Keys[] = {
    {"ln1=", KeyKind::kVariant, 0, 0, 0x10000, false},
    {"ln2=", KeyKind::kVariant, 0, 0, 0x10000, false},
    {"vdd=", KeyKind::kVoltage, kDefaultVccMv, 0, 5500, false},  // 0: 5000
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

// The configuration is written by its own item, before the lock.
const char* const kSM59R09A5List[] = {
    "$Fonc:",           "21 Стир.",         "22 Пров.",         "23 Зпс. ",           "24 Сверка",
    "25 Зп.Кфг",        "26 Защ.",          "$DisTool:",        "28,30,31,",          "$Radio1:00,System clock",
    "(0) XTAL",         "(1) XTAL",         "(2) XTAL",         "(3) XTAL",           "(4) XTAL",
    "(5) XTAL",         "(6) XTAL",         "(7) XTAL",         "(8) PR_24MГц",       "(9) PR_20MГц",
    "(10)PR_16MГц",     "(11)PR_12MГц",     "(12)PR_8MГц",      "(13)PR_4MГц",        "(14)PR_2MГц",
    "(15)PR_1MГц",      "$Radio2:07,Reset time", "(0) 4мс",     "(1) 4мс",            "(2) 8мс",
    "(3) 16мс",         "(4) 50мс",         "(5) 100мс",        "(6) 200мс",          "(7) 25мс",
    "$Radio3:15,Lock bit N. ISP", "(0)No ISP servic", "(1)FF00~FFFF", "(2)FE00~FFFF", "(3)FD00~FFFF",
    "(4)FC00~FFFF",     "(5)FB00~FFFF",     "(6)FA00~FFFF",     "(7)F900~FFFF",       "(8)F800~FFFF",
    "(9)F700~FFFF",     "(10)F600~FFFF",    "(11)F500~FFFF",    "(12)F400~FFFF",      "(13)F300~FFFF",
    "(14)F200~FFFF",    "(15)F100~FFFF",    "(16)F000~FFFF",    "$Gridw:Информ.байт", "OP8: ISP entry",
    "FF",               "OP11:Inverse of SFR", "FF",            "$end"};

const char* const kSM59R09A5Grid[] = {"0: ",
                                      "n=WDTEN,v=1,a=3,b=7,0=En*允许看门狗,1=Dis*禁止看门狗",
                                      "n=RTCCLK,v=1,a=4,b=4",
                                      "n=OCI_SCL,v=1,a=5,b=0",
                                      "n=ALE,v=1,a=5,b=1",
                                      "n=OCI_SDA,v=1,a=5,b=2",
                                      "n=RESET,v=1,a=5,b=3",
                                      "n=PFSEN0,v=1,a=5,b=4",
                                      "n=PFSEN1,v=1,a=5,b=5",
                                      "n=PFSEN2,v=1,a=5,b=6",
                                      "n=PFSEN3,v=1,a=5,b=7",
                                      "$end"};

const char* const kCableLegend[] = {"1----SCL(P4.4)", "3----SDA(P4.6)", "5----XTAL1(8MГц)", "7----VCC",
                                    "2----VSS(GND)", "end"};

// --- Selection ---------------------------------------------------------------

bool Serves(const SM59R09A5Row& row) { return row.configuration != nullptr; }

bool SM59R09A5_Choose(SM59R09A5State& s) {
  if (FirmwareMajor() < '6') return Refuse(s, kHardwareTooOld);
  SM59R09A5Row* row = SelectRow(s, SM59R09A5_Table, kSM59R09A5Rows, Serves);
  if (row == nullptr) return false;
  if (Model() < kCableModelsBelow) {
    row->configuration = kCableConfiguration;
    row->gndPin = 0;
    row->vccPin = kCableVccPin;
    row->optionPin = kCableOptionPin;
    row->clockPin = 19;
    row->contactMask = 0;
  }
  if (std::string why; !SmModelFeeds(row->vccPin, why)) return Refuse(s, why);
  s.row = row;
  s.skipFrom = static_cast<uint32_t>(s.Key("ln1="));
  s.skipTo = static_cast<uint32_t>(s.Key("ln2="));
  s.vccMv = s.Key("vdd=") == 0 ? kDefaultVccMv : s.Key("vdd=");
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void IdleLines() {
  SetPullUps(0);
  SetControlLine(kDataLine);
  SetControlLine(kClockLine);
  SetClockPin(0);
}

void SM59R09A5_Init(SM59R09A5State& s) {
  if (Model() < kCableModelsBelow) {
    ShowIspPicture(kCableLegend);
  } else if (s.row == &SM59R09A5_Table[kLqfp48Row]) {
    ShowPlacePicture("LQFP48.bmp");
  } else {
    ShowPackage51();
  }
  LoadFpgaBitstream(s.row->configuration);
  GndPin = s.row->gndPin;
  SocketVccPin = s.row->vccPin;
  SocketVppPin = 0;
  PinMask = s.row->contactMask;
  I2cEngineSetUp();
  SetVppLevel(kDefaultVccMv);
  SetVccLevel(s.vccMv);
  SetGndPin(s.row->gndPin);
  IdleLines();
}

ChipDescription SM59R09A5_Chip(const SM59R09A5State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.row->lastAddress;
  chip.gndPin = 20;
  chip.contactMask = s.row->contactMask;
  return chip;
}

// --- Frames --------------------------------------------------------------------

void Send(uint8_t b) {
  I2cSend(b);
  I2cAck();
}

void Frame(std::initializer_list<uint8_t> bytes) {
  I2cStart();
  for (uint8_t b : bytes) Send(b);
  I2C_Stop();
}

// The clock after each byte read: acknowledged.
void ReadClock() {
  SetControlLine(kDataLine);
  ClearControlLine(kClockLine);
  SetControlLine(kClockLine);
}

void ReadBytes(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    I2cReceive();
    ReadClock();
  }
}

void OpenReadStream() {
  I2cStart();
  Send(kSmReadData);
  PutCmd1(kSmStreamWait);
}

void EntryFrame(uint8_t key, int optionPin) {
  I2cStart();
  PutCmd2(kI2cSend, key);
  ClearControlLine(kDataLine);
  ClearControlLine(kClockLine);
  SetPinOption(optionPin, 1);
  PutCmd1(kSmSampleAnswer);
  SetPinOption(optionPin, 0);
  SetControlLine(kClockLine);
  I2C_Stop();
  PutCmd1(0x00);
  PutCmd1(0x00);
}

void PowerOff() {
  PowerDown();
  IdleLines();
  FlushCommands();
}

// Supply on, clock on XTAL1, the key; the chip must answer 00 01 01 00. False
// (supply off, ErrorFlag 1) when the supply is weak or the answer is another.
bool Enter(const SM59R09A5State& s) {
  IdleLines();
  PutCmd1(kSmLongWait);
  LeavePinTestMode();
  QueueVccPin(s.row->vccPin);
  ClearControlLine(kDataLine);
  ClearControlLine(kClockLine);
  PutCmd4(0x0E, kClockParameter, static_cast<uint8_t>(s.row->clockPin), 0);
  PutCmd1(kSmByteWait);
  for (uint8_t key : kSmEntryKey) EntryFrame(key, s.row->optionPin);
  FlushCommands();
  uint8_t reply[kSmReadPage];
  ReadReply64(reply);
  for (int i = 0; i < kAnswerWaits; ++i) PutCmd1(kSmLongWait);
  FlushCommands();
  if (!CheckPower()) {
    PowerOff();
    return false;
  }
  if (std::equal(std::begin(kAnswer), std::end(kAnswer), reply)) return true;
  LogLine(kNoDevice);
  ErrorFlag = 1;
  PowerOff();
  return false;
}

bool Written(const SM59R09A5State& s, uint32_t page) { return !(page >= s.skipFrom && page < s.skipTo); }

enum class Pass { kRead, kBlankCheck, kVerify, kErased };

// One read stream from address 0, a reply per 64 bytes. Blank check and the
// erase's check compare the whole array, verify the pages a write writes.
// True when nothing differed.
bool Pages(SM59R09A5State& s, Pass pass) {
  Frame({kSmCommand, kSmSetAddress, 0x00, 0x00});
  OpenReadStream();
  uint8_t page[kSmReadPage];
  const auto last = static_cast<uint32_t>(s.row->lastAddress);
  for (uint32_t p = 0; p < last; p += kSmReadPage) {
    ShowProgress(static_cast<int32_t>(p));
    ReadBytes(kSmReadPage);
    ReadReply64(pass == Pass::kRead ? s.buffer + p : page);
    if (pass == Pass::kRead || (pass == Pass::kVerify && !Written(s, p & ~(kWritePage - 1)))) continue;
    for (uint32_t i = 0; i < kSmReadPage; ++i) {
      const uint8_t wanted = pass == Pass::kVerify ? s.buffer[p + i] : 0xFF;
      if (page[i] == wanted) continue;
      I2C_Stop();
      ShowProgress(static_cast<int32_t>(p + i));
      FailAt(p + i, page[i]);
      if (pass == Pass::kErased) LogLine(kSmEraseFailed);
      PowerOff();
      return false;
    }
  }
  I2C_Stop();
  ShowProgress(-1);
  PowerOff();
  return true;
}

void ReadOptions(uint8_t* out) {
  I2cStart();
  Send(kSmCommand);
  Send(kSmReadOptions);
  Send(0x00);
  OpenReadStream();
  ReadBytes(kSmOptionBytes);
  I2C_Stop();
  FlushCommands();
  ReadReply64(out);
}

void WriteOptions(std::span<const SmOption> options) {
  FlushCommands();
  for (const SmOption& o : options) {
    Frame({kSmCommand, kSmWriteOption, o.reg});
    Frame({kSmWriteData, o.value});
    FlushCommands();
  }
}

// Written options are read back: a register the chip did not take fails.
void WriteAndCheck(const std::vector<SmOption>& options) {
  WriteOptions(options);
  uint8_t readBack[kSmReadPage];
  ReadOptions(readBack);
  PowerOff();
  SmOptionsTaken(readBack, options);
}

// --- Operations ----------------------------------------------------------------

// Option register 2 with bit 0 clear protects the code, which then reads 0x00.
bool Protected(SM59R09A5State& s, uint8_t& option2) {
  if (!Enter(s)) return false;
  uint8_t bytes[kSmReadPage];
  ReadOptions(bytes);
  PowerOff();
  option2 = bytes[kLockRegister];
  return SmProtects(option2);
}

// A pass that read what a protected chip answers asks the options: a
// protected chip fails with the protection's message.
void Check(SM59R09A5State& s, Pass pass, Mcs51Pass frame) {
  if (!Enter(s)) return;
  const bool passed = Pages(s, pass);
  const bool shown =
      PassShowsHidden(s.buffer, static_cast<size_t>(s.row->lastAddress), frame, passed, kSmProtectedRead);
  Mcs51PassNotLocked(s, shown, Protected);
}

void SM59R09A5_Read(SM59R09A5State& s) { Check(s, Pass::kRead, Mcs51Pass::kRead); }
void SM59R09A5_BlankCheck(SM59R09A5State& s) { Check(s, Pass::kBlankCheck, Mcs51Pass::kBlankCheck); }
void SM59R09A5_Verify(SM59R09A5State& s) { Check(s, Pass::kVerify, Mcs51Pass::kVerify); }

// The chip gives no status: the pages written are read back.
void SM59R09A5_Write(SM59R09A5State& s) {
  if (!Enter(s)) return;
  PutCmd1(kSmStreamWait);
  for (uint32_t p = 0; p < static_cast<uint32_t>(s.row->lastAddress); p += kWritePage) {
    if (!Written(s, p)) continue;
    ShowProgress(static_cast<int32_t>(p));
    Frame({kSmCommand, kSmWritePage, static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
    I2cStart();
    Send(kSmWriteData);
    for (uint32_t i = 0; i < kWritePage; ++i) {
      Send(s.buffer[p + i]);
      PutCmd1(kSmByteWait);
    }
    I2C_Stop();
    FlushCommands();
  }
  I2C_Stop();
  ShowProgress(-1);
  PowerOff();
  SM59R09A5_Verify(s);
}

// The erase gives no status: every cell is read back.
void SM59R09A5_Erase(SM59R09A5State& s) {
  if (!Enter(s)) return;
  Frame({kSmCommand, kSmEraseCode});
  PutCmd1(kSmEraseWait);
  Pages(s, Pass::kErased);
}

void SM59R09A5_Lock(SM59R09A5State& s) {
  if (Enter(s)) WriteAndCheck({{kLockRegister, 0x00}});
}

void SM59R09A5_WriteConfig(SM59R09A5State& s) {
  const int32_t* o = s.arg;
  const auto byte = [](int32_t v) { return static_cast<uint8_t>(v); };
  const std::vector<SmOption> options = {
      {3, byte(o[3])},   {4, byte((o[4] & 0x10) | o[128])}, {5, byte(o[5])},  {6, byte(o[129])},
      {7, byte(o[130])}, {8, byte(o[64])},                  {11, byte(o[65])},
  };
  if (Enter(s)) WriteAndCheck(options);
}

// Logs the option bytes and takes them into the grid and the boxes.
void SM59R09A5_ReadConfig(SM59R09A5State& s) {
  if (!Enter(s)) return;
  uint8_t b[kSmReadPage];
  ReadOptions(b);
  PowerOff();
  SmLogOptions("Option:  ", b, kLoggedOptions);
  int32_t* o = s.arg;
  o[3] = b[3];
  o[128] = b[4] & 0x0F;
  o[4] = b[4] & 0x10;
  o[5] = b[5];
  o[129] = b[6];
  o[130] = b[7];
  o[64] = b[8];
  o[65] = b[11];
}

constexpr FamilyOp<SM59R09A5State> kSM59R09A5Ops[] = {
    {kOpErase, SM59R09A5_Erase},   {kOpBlankCheck, SM59R09A5_BlankCheck}, {kOpWrite, SM59R09A5_Write},
    {kOpVerify, SM59R09A5_Verify}, {kOpWriteConfig, SM59R09A5_WriteConfig}, {kOpProtect, SM59R09A5_Lock},
    {kOpRead, SM59R09A5_Read},     {kOpReadConfig, SM59R09A5_ReadConfig},
};
constexpr Family<SM59R09A5State> kSM59R09A5Family{
    .keys = kSM59R09A5Keys,
    .choose = SM59R09A5_Choose,
    .setUp = SM59R09A5_Init,
    .chip = SM59R09A5_Chip,
    .lists = {.fixedList = kSM59R09A5List, .configSets = kSM59R09A5Grid},
    .ops = kSM59R09A5Ops,
};

}  // namespace

const FamilyFacts SM59R09A5_Facts{2, static_cast<int32_t>(kRowCount - 1), kSM59R09A5Keys};

int32_t SM59R09A5_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SM59R09A5_State, kSM59R09A5Family, op, buffer, arg, directives);
}
