// One-time-programmable PIC18C microcontrollers (PIC18C242/252/442/452) over
// the PIC18 serial protocol in the socket: blank check, one programming pass
// (each word a table write and a pulse of dly=), verify,
// read, configuration bytes. No erase: the parts are one-time programmable.
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/pic18f_units.h"

namespace {

constexpr int32_t kSupplyMv = 5000;
// The maker's VIHH for these parts is 12.75 to 13.25 V; 12 V would not enter
// program mode.
constexpr int32_t kVppMv = 13000;
constexpr uint8_t kModeLine = 3;
constexpr uint32_t kFlushWords = 128;

// Contact masks of pm= (bit k-1 = socket pin k).
constexpr uint64_t kContactMasks[] = {0, 0x1FFFFFFC0, 0x7FFFFFFFFF, 0xBEFFFE77FF7, 0, 0, 0, 0, 0};

constexpr Pic18Flash kOtp{
    .erases = {},
    .erase16 = false,
    .singlePanel = false,
    .checksId = false,
    .gotoBeforeConfig = false,
    .configWaits = false,
    .dataNopFrame = false,
    .dataUnlock = false,
    .logsRead = true,
    .idLog = "",
};

constexpr DeviceKey kKeys[] = {
    kPic18CodeKey,
    kPic18DelayKey,
    kPic18PackageKey,
    {"pm=", KeyKind::kVariant, 0, 0, 8, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 2, false},
    {"vcc=", KeyKind::kVoltage, kSupplyMv, 4500, 5500, false},
};

// No QFP44: its position routes no supply.
constexpr PicPackage kPackages[] = {
    {44, 0, 0, {.file = "p44b.bmp"}, "pic18plcc44.bit", 22, 11, 10, 0},
    {40, 0, 0, PicByCode(40), "pic18dip40.bit", 1, 32, 31, 0},
    {28, 0, 0, PicByCode(34), "pic18dip28.bit", 7, 26, 25, 0},
    {29, 0, 0, PicByCode(34), "pic18f2331dip28.bit", 7, 26, 25, 0},
    {18, 0, 0, PicByCode(29), "pic18dip18.bit", 15, 25, 16, 0},
};

constexpr const char* kList[] = {"$Fonc:",    "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг",
                                 "$DisTool:", "21,26,28,30,31,", "$end"};

const char* const kP18cxxxGroups[] = {
    "0: 18cxx2",
    "n=CP (加密),v=1,a=0,b=0",
    "n=CP (加密),v=1,a=0,b=1",
    "n=CP (加密),v=1,a=0,b=2",
    "n=CP (加密),v=1,a=0,b=3",
    "n=CP (加密),v=1,a=0,b=4",
    "n=CP (加密),v=1,a=0,b=5",
    "n=CP (加密),v=1,a=0,b=6",
    "n=CP (加密),v=1,a=0,b=7",
    "n=OSCSEN,v=1,a=1,b=2",
    "n=FOSC2,v=1,a=1,b=5",
    "n=FOSC1,v=1,a=1,b=6",
    "n=FOSC0,v=1,a=1,b=7",
    "n=BORV1,v=1,a=2,b=4",
    "n=BORV0,v=1,a=2,b=5",
    "n=BOREN,v=1,a=2,b=6",
    "n=PWRTEN,v=1,a=2,b=7",
    "n=WDTPS2,v=1,a=3,b=4",
    "n=WDTPS1,v=1,a=3,b=5",
    "n=WDTPS0,v=1,a=3,b=6",
    "n=WDTEN (看门狗),l=1,v=1,a=3,b=7",
    "n=CCP2MX (加密),v=1,a=5,b=7",
    "n=STVREN,v=1,a=6,b=7",
    "1: 18cxx8",
    "n=CP (加密),v=1,a=0,b=0",
    "n=CP (加密),v=1,a=0,b=1",
    "n=CP (加密),v=1,a=0,b=2",
    "n=CP (加密),v=1,a=0,b=3",
    "n=CP (加密),v=1,a=0,b=4",
    "n=CP (加密),v=1,a=0,b=5",
    "n=CP (加密),v=1,a=0,b=6",
    "n=CP (加密),v=1,a=0,b=7",
    "n=OSCSEN,v=1,a=1,b=2",
    "n=FOSC2,v=1,a=1,b=5",
    "n=FOSC1,v=1,a=1,b=6",
    "n=FOSC0,v=1,a=1,b=7",
    "n=BORV1,v=1,a=2,b=4",
    "n=BORV0,v=1,a=2,b=5",
    "n=BOREN,v=1,a=2,b=6",
    "n=PWRTEN,v=1,a=2,b=7",
    "n=WDTPS2,v=1,a=3,b=4",
    "n=WDTPS1,v=1,a=3,b=5",
    "n=WDTPS0,v=1,a=3,b=6",
    "n=WDTEN (看门狗),l=1,v=1,a=3,b=7",
    "n=rSTVREN,v=1,a=6,b=6",
    "2: 18c601",
    "n=CP (加密),v=1,a=0,b=0",
    "n=CP (加密),v=1,a=0,b=1",
    "n=CP (加密),v=1,a=0,b=2",
    "n=CP (加密),v=1,a=0,b=3",
    "n=CP (加密),v=1,a=0,b=4",
    "n=CP (加密),v=1,a=0,b=5",
    "n=CP (加密),v=1,a=0,b=6",
    "n=CP (加密),v=1,a=0,b=7",
    "n=FOSC1,v=1,a=1,b=6",
    "n=FOSC0,v=1,a=1,b=7",
    "n=BW,v=1,a=2,b=1",
    "n=PWRTEN,v=1,a=2,b=7",
    "n=WDTPS2,v=1,a=3,b=4",
    "n=WDTPS1,v=1,a=3,b=5",
    "n=WDTPS0,v=1,a=3,b=6",
    "n=WDTEN (看门狗),l=1,v=1,a=3,b=7",
    "n=STVREN,v=1,a=6,b=7",
    "$end",
};

Pic18Row P18CXXX_Table[kPic18RowCount];
Pic18FlashState P18CXXX_State;

bool P18CXXX_Choose(Pic18FlashState& s) {
  s.row = SelectRow(s, P18CXXX_Table, kPic18Rows);
  if (s.row == nullptr || !TakePic18Chip(s, kPackages, false)) return false;
  s.row->contactMask = kContactMasks[s.Key("pm=")];
  s.pins.pins = s.row->contactMask;
  s.row->dataBytes = 0;
  s.flash = &kOtp;
  s.protocol = kP18CxxxProtocol;
  s.writeSupply = s.readSupply = s.Key("vcc=");
  s.vppLevel = kVppMv;
  return true;
}

void P18CXXX_Init(Pic18FlashState& s) { SetUpPic18(s); }

ChipDescription P18CXXX_Chip(const Pic18FlashState& s) { return Pic18Chip(s); }

// Each word: a table write (it moves the pointer one byte and holds the
// word), its pulse of dly=, then a table write of 0xFFFF that moves on to the
// next word. No read-back between pulses.
void ProgramWords(const Pic18State& s, const uint8_t* bytes, uint32_t size) {
  for (uint32_t i = 0; i < size; i += 2) {
    const uint8_t high = i + 1 < size ? bytes[i + 1] : 0xFF;
    Pic18SendFrame(s, kPic18TableWriteInc2, static_cast<uint16_t>(high << 8 | bytes[i]));
    Pic18ProgramHold(s);
    Pic18SendFrame(s, kPic18TableWriteInc2, 0xFFFF);
    if ((i / 2) % kFlushWords == 0) {
      ShowProgress(static_cast<int32_t>(i));
      FlushCommands();
    }
  }
  FlushCommands();
}

void P18CXXX_Write(Pic18FlashState& s) {
  if (!StartPic18Cycle(s, s.writeSupply)) return;
  ClearControlLine(kModeLine);
  FlushCommands();
  Pic18SetTablePointer(s, 0);
  ProgramWords(s, s.buffer, static_cast<uint32_t>(s.row->lastCodeAddress + 1));
  PowerDown();
  // One pulse a word and no check between: the write is read back as verify
  // reads it, and the first byte that did not take fails at its address.
  Pic18fReadBack(s);
}

// The configuration bytes 0x300000..0x30000D from Options, word by word.
void P18CXXX_WriteConfig(Pic18FlashState& s) {
  if (!StartPic18Cycle(s, s.writeSupply)) return;
  ClearControlLine(kModeLine);
  Pic18SetTablePointer(s, kPic18ConfigAddress);
  uint8_t bytes[kPic18ConfigBytes];
  for (uint32_t k = 0; k < kPic18ConfigBytes; ++k) bytes[k] = static_cast<uint8_t>(s.arg[k] & 0xFF);
  ProgramWords(s, bytes, kPic18ConfigBytes);
  PowerDown();
  Pic18ConfigTook(s, bytes, nullptr);
}

constexpr FamilyOp<Pic18FlashState> kOps[] = {
    {kOpConfigFromBuffer, Pic18fConfigFromBuffer},
    {kOpBlankCheck, Pic18fBlankCheck},
    {kOpWrite, P18CXXX_Write},
    {kOpVerify, Pic18fVerify},
    {kOpWriteConfig, P18CXXX_WriteConfig},
    {kOpRead, Pic18fRead},
    {kOpReadConfig, Pic18fReadConfig},
};

constexpr Family<Pic18FlashState> kP18cxxx{
    .keys = kKeys,
    .choose = P18CXXX_Choose,
    .setUp = P18CXXX_Init,
    .chip = P18CXXX_Chip,
    .lists = {.fixedList = kList, .configSets = kP18cxxxGroups},
    .ops = kOps,
};

}  // namespace

const FamilyFacts P18CXXX_Facts{1, static_cast<int32_t>(kPic18RowCount) - 1, kKeys};

int32_t P18CXXX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P18CXXX_State, kP18cxxx, op, buffer, arg, directives);
}
