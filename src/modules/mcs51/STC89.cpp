// STC89C51RC to STC89C516RC+ in parallel mode, in the socket or on the 44-pin
// adapter: the code area and the 4 KB data flash behind a gap (row 1: code at
// 0-0x0FFF, data flash at 0x2C00-0x3BFF, each byte at its chip address), the
// two option bytes. Only parts of the 2006 to 2008 date codes take this mode;
// the later silicon is STC89_09's.
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_frame.h"
#include "modules/mcs51/stc_parallel.h"
#include "shell/pictures.h"

namespace {

struct Stc89Row {
  char name[28];
  int32_t codeEnd;    // first address after the code area
  int32_t dataStart;  // first address of the data flash
  int32_t last;       // inclusive
};

constexpr Stc89Row MakeStc89Row(const char* name, int32_t codeEnd, int32_t dataStart, int32_t last) {
  Stc89Row row{};
  CopyName(row.name, name);
  row.codeEnd = codeEnd;
  row.dataStart = dataStart;
  row.last = last;
  return row;
}

// Row 0 reaches the whole 64 KB in one piece.
constexpr Stc89Row kStc89Rows[] = {
    MakeStc89Row("0: ", 0, 0, 0xFFFF),
    MakeStc89Row("1: STC89C51RC (4K+4K)", 0x1000, 0x2C00, 0x3BFF),
    MakeStc89Row("2: STC89C52RC (8K+4K)", 0x2000, 0x2C00, 0x3BFF),
    MakeStc89Row("3: STC89C53RC (12K+4K)", 0x2C00, 0x2C00, 0x3BFF),
    MakeStc89Row("4: STC89C54RC+ (16K+4K)", 0x4000, 0xEC00, 0xFBFF),
    MakeStc89Row("5: STC89C58RC+ (32K+4K)", 0x8000, 0xEC00, 0xFBFF),
    MakeStc89Row("6: STC89C516RC+ (60K+4K)", 0xEC00, 0xEC00, 0xFBFF),
};
constexpr size_t kStc89RowCount = std::size(kStc89Rows);
Stc89Row STC89_Table[kStc89RowCount];

// Address bits 8-15 on P2.0-P2.7; the operation is chosen on P3.7 to P3.0.
constexpr AddressLine kStc89Address[] = {{8, 21},  {9, 22},  {10, 23}, {11, 24},
                                         {12, 25}, {13, 26}, {14, 27}, {15, 28}};
constexpr int8_t kStc89ModePins[] = {17, 16, 15, 14, 13, 12, 11, 10};
constexpr Mcs51Bus kStc89Bus{kStc89Address, kStc89ModePins};

struct Stc89State : Mcs51State {
  using Mcs51State::Mcs51State;
  const Stc89Row* chip = nullptr;
};
Stc89State STC89_State{kStc89Bus};

constexpr int kP30Read = Pin51::P3(0);  // low while the chip is read
constexpr int kP31Strobe = Pin51::P3(1);
constexpr int kP32Strobe = Pin51::P3(2);
constexpr int kP33Erase = Pin51::P3(3);
constexpr uint8_t kCmdByteWait = 0x1D;

constexpr int32_t kPowerUpVccMv = 4400;
constexpr int32_t kProgramVccMv = 5000;
constexpr int32_t kEaHighMv = 5000;  // EA/VPP is driven from the VPP supply as a logic high

// Levels of P3.7 to P3.0.
constexpr const char* kIdleMode = "HHHLLHHH";
constexpr const char* kEraseMode = "HLLLLLHH";
constexpr const char* kWriteMode = "HLHHLLHH";
constexpr const char* kOptionMode = "LHLHLLHH";

constexpr const char* kOnlyDated = "Внимание! Только для ИМС\nс отметкой 2006,07,08 года!";

#define STC89_FIXED_LIST                                                                                 \
  "$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг", "$DisTool:", "26,28,29,30,31,", \
      "$Grid1:", STC89_OPTION_GRID

// The boot-area box follows the part's size: below 0x3DFF the data flash at 0x2C00.
const char* const kStc89LowerList[] = {STC89_FIXED_LIST,  "$Radio1:00,ISP адрес", "2C00~3BFF(4K)",
                                       "3400~3BFF(2K)",   "3800~3BFF(1K)",        "НетISP",
                                       "$end"};
const char* const kStc89UpperList[] = {STC89_FIXED_LIST,  "$Radio1:00,ISP адрес", "EC00~FBFF(4K)",
                                       "F400~FBFF(2K)",   "F800~FBFF(1K)",        "НетISP",
                                       "$end"};
constexpr uint32_t kUpperListFrom = 0x3DFF;

bool ServesStc89Row(const Stc89Row& row) { return row.last > 0 && Mcs51FitsBuffer(static_cast<uint32_t>(row.last)); }

bool STC89_Choose(Stc89State& s) {
  const Stc89Row* row = SelectRow(s, STC89_Table, kStc89Rows, ServesStc89Row, RowRule{.firstRow = 0});
  if (row == nullptr) return false;
  s.chip = row;
  s.lastAddress = static_cast<uint32_t>(row->last);
  return ChooseMcs51Placement(s);
}

void STC89_Init(Stc89State& s) {
  if (DeviceHasOption("STC89") != 0) ShowMsg(kOnlyDated);
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetGndPin(Pin51::kGnd);
  SetVppLevel(kEaHighMv);
  SetVccLevel(kProgramVccMv);
}

ChipDescription STC89_Chip(const Stc89State& s) { return Mcs51Chip(s, Mcs51Contact::kSocket40); }

const char* const* STC89_PickList(const Stc89State& s) {
  return s.selected && s.lastAddress >= kUpperListFrom ? kStc89UpperList : kStc89LowerList;
}

// Supply on, clock stopped, PSEN low, ALE high, EA low, RST high, the idle
// pattern on port 3.
void STC89_PowerUp(Stc89State& s) {
  LeavePinTestMode();
  SetVccLevel(kPowerUpVccMv);
  SetVccPin(SocketVccPin);
  SetClockPin(0);
  SetPinOption(Pin51::kXtal2, 0);
  SetPinOption(Pin51::kXtal1, 0);
  SetPortMode(kPortModeRead51);
  SetPinLow(Pin51::kXtal1);
  SetPinLow(Pin51::kPsen);
  SetPinHigh(Pin51::kProg);
  SetPinLow(Pin51::kEa);
  SetMcs51ModePins(s, kIdleMode);
  SetPinHigh(Pin51::kRst);
  FlushCommands();
  SetPortMode(kPortModeRead51);
}

// Past the code area the next block is the data flash's first.
void STC89_SkipGap(Mcs51State& base, Mcs51Block& block) {
  const Stc89Row& row = *static_cast<Stc89State&>(base).chip;
  if (block.buffer >= static_cast<uint32_t>(row.codeEnd) && block.buffer < static_cast<uint32_t>(row.dataStart))
    block.buffer = static_cast<uint32_t>(row.dataStart);
}

void STC89_ProgramByte(Mcs51State&, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinLow(kP31Strobe);
  SetPinHigh(kP32Strobe);
  PutCmd1(kCmdByteWait);
  SetPinLow(kP32Strobe);
  SetPinHigh(kP31Strobe);
}

// Read mode: P3.0 low and EA high from the VPP supply, the supply checked.
bool STC89_EnterRead(Stc89State& s) {
  STC89_PowerUp(s);
  if (!Mcs51SupplyHolds()) return false;
  SetPinLow(kP30Read);
  if (!Mcs51ApplyVpp()) return false;
  FlushCommands();
  return true;
}

bool STC89_Pass(Stc89State& s, Mcs51Pass pass) {
  return STC89_EnterRead(s) && Mcs51ReadBlocks(s, pass, {.atBlock = STC89_SkipGap});
}

void STC89_Read(Stc89State& s) { STC89_Pass(s, Mcs51Pass::kRead); }
void STC89_BlankCheck(Stc89State& s) { STC89_Pass(s, Mcs51Pass::kBlankCheck); }
void STC89_Verify(Stc89State& s) { STC89_Pass(s, Mcs51Pass::kVerify); }

// Program mode at 5 V with the operation's pattern on port 3 and the data port driven.
bool STC89_EnterProgram(Stc89State& s, const char* mode) {
  STC89_PowerUp(s);
  SetVccLevel(kProgramVccMv);
  if (!Mcs51SupplyHolds()) return false;
  SetPortMode(kPortModeDrive51);
  SetMcs51ModePins(s, mode);
  return true;
}

// The whole chip, no VPP; the chip says nothing of its erase, so the cells are
// read back blank.
void STC89_Erase(Stc89State& s) {
  ShowProgress(0);
  if (!STC89_EnterProgram(s, kEraseMode)) return;
  Mcs51SetAddress(s, 0xFFFF);
  PutCmd2(kCmd51DataPort, 0xFF);
  FlushCommands();
  SetPinHigh(kP33Erase);
  SetPinLow(kP31Strobe);
  PutCmd1(kCmd51Wait1C);
  PutCmd1(kCmd51Wait1C);
  SetPinLow(kP33Erase);
  SetPinHigh(kP31Strobe);
  FlushCommands();
  PowerDown();
  STC89_BlankCheck(s);
}

// Erased bytes are stepped over; the full address goes out every 32 bytes.
// The chip gives no status: the code is read back.
void STC89_Write(Stc89State& s) {
  if (!STC89_EnterProgram(s, kWriteMode)) return;
  s.addressLow = 0;
  Mcs51SetAddress(s, 0);
  FlushCommands();
  Mcs51WriteBytes(s, {.flushEvery = 32, .program = STC89_ProgramByte, .skipErased = true, .atBlock = STC89_SkipGap});
  if (ErrorFlag == 0) STC89_Verify(s);
}

// Option bytes 0 and 1 at addresses 0 and 1 of the option space. The part has
// no read of them in this mode: verify cannot see them, and the result line
// says so.
void STC89_WriteConfig(Stc89State& s) {
  const uint8_t b0 = static_cast<uint8_t>(s.arg[0]);
  const uint8_t b1 = static_cast<uint8_t>(s.arg[1]);
  if (!STC89_EnterProgram(s, kOptionMode)) return;
  Mcs51SetAddress(s, 0);
  FlushCommands();
  STC89_ProgramByte(s, b0);
  Mcs51NextAddress(s);
  STC89_ProgramByte(s, b1);
  FlushCommands();
  PowerDown();
  NoteResult(kConfigNotChecked);
}

constexpr FamilyOp<Stc89State> kStc89Ops[] = {
    {kOpErase, STC89_Erase},   {kOpBlankCheck, STC89_BlankCheck},     {kOpWrite, STC89_Write},
    {kOpVerify, STC89_Verify}, {kOpWriteConfig, STC89_WriteConfig}, {kOpRead, STC89_Read},
};
constexpr Family<Stc89State> kStc89Family{
    .keys = {},
    .choose = STC89_Choose,
    .setUp = STC89_Init,
    .chip = STC89_Chip,
    .lists = {},
    .pickList = STC89_PickList,
    .ops = kStc89Ops,
};

}  // namespace

const FamilyFacts STC89_Facts{0, static_cast<int32_t>(kStc89RowCount - 1), {}};

int32_t STC89_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STC89_State, kStc89Family, op, buffer, arg, directives);
}
