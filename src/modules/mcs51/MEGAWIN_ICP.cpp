// Megawin flash 8051s over their two-wire in-circuit interface (SCL, SDA): on
// a board at the in-circuit cable or in the socket (DIP40, 44, 48 and 28-pin
// placements). Every transaction is a start, 9-bit words (eight bits shifted
// out, then a ninth clock: bit 8 set holds SDA low, clear samples the chip's
// acknowledge) and a stop. The module works on one range of the 64 KB flash
// chosen by three option boxes (the program area, the data area from the word
// grid, the boot loader's size); the five configuration bytes live on their
// own page at 0xFFF000.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>

#include "catalogue/device_keys.h"
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/mcs51/two_wire_lines.h"
#include "shell/pictures.h"

namespace {

struct MegawinRow {
  char name[16];
  const char* configuration;
  int32_t vccPin;
  int32_t gndPin;
  uint64_t contactMask;
};

constexpr uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}

constexpr MegawinRow Row(const char* name, const char* configuration, int32_t vcc, int32_t gnd, uint64_t mask) {
  MegawinRow row{{}, configuration, vcc, gnd, mask};
  CopyName(row.name, name);
  return row;
}

// Rows 0 and 1 are both the cable.
constexpr MegawinRow kMegawinRows[] = {
    Row("Exit", "Megawin_icp_x.bit", 21, 0, 0),
    Row("1: ISP", "Megawin_icp_x.bit", 21, 0, 0),
    Row("2: DIP40", "Megawin_icp_40pin.bit", 40, 20, Pins({20, 29, 30, 40})),
    Row("3: 44pin", "Megawin_icp_44pin.bit", 42, 20, Pins({8, 19, 20, 30, 31, 42})),
    Row("4: 48pin", "Megawin_icp_48pin.bit", 43, 19, Pins({18, 19, 31, 32, 43})),
    Row("4: 28pin", "Megawin_icp_28pin.bit", 34, 20, Pins({12, 19, 26, 27, 34})),
};
constexpr size_t kRowCount = std::size(kMegawinRows);
MegawinRow MEGAWIN_ICP_Table[kRowCount];
constexpr int32_t kLastCableRow = 1;

struct MegawinState : FrameState {
  const MegawinRow* row = nullptr;
  uint32_t codeSize = 0;  // len=
  int32_t group = 0;      // cfg=
  uint32_t start = 0;     // the working range, inclusive; set at every operation
  uint32_t end = 0;
};
MegawinState MEGAWIN_ICP_State;

constexpr uint32_t kPage = 512;
constexpr uint32_t kBlock = 64;  // bytes to a reply
constexpr uint32_t kTop = 0x10000;
constexpr uint32_t kConfigPage = 0xFFF000;
constexpr int kConfigBytes = 5;
constexpr int32_t kDataAreaStart = 0xFC00;
constexpr int32_t kSupplyMv = 5000;
constexpr char kFirstFirmware = '2';
constexpr int kPageEraseWaits = 20;

// Words and transactions of the interface.
constexpr uint16_t kReadNext = 0x1FF;  // a byte read, the stream goes on
constexpr uint16_t kReadLast = 0x0FF;
constexpr uint16_t kSetAddress = 0x080;
constexpr uint16_t kControl = 0x084;
constexpr uint16_t kDataByte = 0x088;
constexpr uint16_t kReadStream = 0x047;
constexpr uint16_t kEntryRead = 0x05B;

// Where each item of the boot-loader box starts the boot loader (0x10000: none).
constexpr uint32_t kBootStarts0[] = {0xF000, 0xF800, 0xFC00, kTop};
// Group 1's items by their labels.
constexpr uint32_t kBootStarts1[] = {0xE000, 0xE800, 0xEC00, 0xF000, 0xF400, 0xF800, 0xFC00, kTop};
constexpr int32_t kAreaItems = 5;

constexpr const char* kFirmwareTooOld = "Ошибка: Для этой ИМС версия аппаратуры д.б.>=2.00!";
constexpr const char* kNoDevice = "Не найдено устройство!";
constexpr const char* kEmptyRange = "Пустой диапазон адресов!*地址范围为空!";
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kConfigNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

constexpr DeviceKey kMegawinKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, static_cast<int32_t>(kTop), true},
    {"cfg=", KeyKind::kVariant, 0, 0, 1, false},
};

#define MEGAWIN_FIXED                                                                                            \
  "$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг", "$DisTool:", "28,30,31,32,",          \
      "$Radio2:00,HWPS(看门狗分频)", "(0)   2(分频)", "(1)   4(分频)", "(2)   8(分频)", "(3)  16(分频)",             \
      "(4)  32(分频)", "(5)  64(分频)", "(6) 128(分频)", "(7) 256(分频)", "$Radio3:00,Pro Area(有效区域)",           \
      "AP(主程序)", "IAP(数据)", "ISP(下载引导)", "AP+IAP", "AP+IAP+ISP",                                           \
      "$Gridw:IAP Space(xxxx to FFFF,by page modu):", "IAP Start from(HEX):", "0FF00"
const char* const kMegawinList0[] = {MEGAWIN_FIXED,          "$Radio1:00,ISP(下载引导)", "E000~FFFF(4K)",
                                     "F800~FFFF(2K)",        "FC00~FFFF(1K)",            "No SIP(不用)",
                                     "$end"};
const char* const kMegawinList1[] = {MEGAWIN_FIXED,   "$Radio1:00,ISP(下载引导)", "E000~FFFF(8K)", "E800~FFFF(6K)",
                                     "EC00~FFFF(5K)", "F000~FFFF(4K)",            "F400~FFFF(3K)", "F800~FFFF(2K)",
                                     "FC00~FFFF(1K)", "No SIP(不用)",             "$end"};
#undef MEGAWIN_FIXED

const char* const kMegawinGrid[] = {"0:",
                                    "n=Lock(加锁),v=0,b=0,",
                                    "n=SB(加密),v=0,b=1,",
                                    "n=HWBS(复位地址),v=1,b=3,0=From ISP,1=From 0000",
                                    "n=ISP0,v=0,c=1,m=01,a=0,b=4",
                                    "n=ISP1,v=1,c=1,m=02,a=0,b=5",
                                    "n=ENLVRC,v=1,b=6",
                                    "n=LVFWP,v=1,b=7",
                                    "n=OSCDN,v=1,a=3,b=6",
                                    "n=HWBS2,v=1,a=3,b=5",
                                    "n=ENLVR0,v=1,a=3,b=2",
                                    "n=ENROSC,v=1,a=3,b=1,0=in RC Osc,1=ext Osc",
                                    "n=WDSFWP,v=1,a=4,b=7",
                                    "n=HWENW(看门狗),v=1,a=4,b=5",
                                    "n=HWWIDL(看门狗),v=1,a=4,b=3,1=Keep in IDLE ,0=Stop in IDLE",
                                    "n=HWPS0(看门狗),v=1,c=2,m=01,a=4,b=0",
                                    "n=HWPS1(看门狗),v=1,c=2,m=02,a=4,b=1",
                                    "n=HWPS2(看门狗),v=1,c=2,m=04,a=4,b=2",
                                    "1:",
                                    "n=Lock(加锁),v=0,b=0,",
                                    "n=SB(加密),v=0,b=1,",
                                    "n=HWBS2(复位地址),v=1,b=2,0=From ISP,1=From 0000",
                                    "n=HWBS(复位地址),v=1,b=3,0=From ISP,1=From 0000",
                                    "n=ISP0,v=0,c=1,m=01,a=0,b=5",
                                    "n=ISP1,v=1,c=1,m=02,a=0,b=6",
                                    "n=ISP2,v=1,c=1,m=04,a=0,b=7",
                                    "n=LVFWP,v=1,a=2,b=7",
                                    "n=ENLVR1,v=1,a=2,b=6",
                                    "n=ENLVR1,v=1,a=2,b=5",
                                    "n=FAPD,v=1,a=2,b=4",
                                    "n=ENRCO,v=1,a=2,b=1",
                                    "n=WDTRCO,v=1,a=2,b=0",
                                    "n=WDTCR_WP,v=1,a=3,b=7",
                                    "n=HWENW(看门狗),v=1,a=3,b=5",
                                    "n=HWWIDL(看门狗),v=1,a=3,b=3,1=Keep in IDLE ,0=Stop in IDLE",
                                    "n=HWPS0(看门狗),v=1,c=2,m=01,a=3,b=0",
                                    "n=HWPS1(看门狗),v=1,c=2,m=02,a=3,b=1",
                                    "n=HWPS2(看门狗),v=1,c=2,m=04,a=3,b=2",
                                    "$end"};

// The configuration bytes each group writes, besides byte 1 from the word grid.
constexpr int kConfigWrites0[] = {0, 3, 4};
constexpr int kConfigWrites1[] = {0, 2, 3};
constexpr int kIapByte = 1;

const char* const kCableLegend[] = {"1----to SCL", "9----to SDA", "4----to Vcc(or on board)", "2----to GND", "end"};

// --- Selection ---------------------------------------------------------------

bool MEGAWIN_ICP_Choose(MegawinState& s) {
  if (FirmwareMajor() < kFirstFirmware) return Refuse(s, kFirmwareTooOld);
  constexpr bool (*kEveryRow)(const MegawinRow&) = nullptr;
  const MegawinRow* row = SelectRow(s, MEGAWIN_ICP_Table, kMegawinRows, kEveryRow, RowRule{.firstRow = 0});
  if (row == nullptr) return false;
  s.row = row;
  s.codeSize = static_cast<uint32_t>(s.Key("len="));
  s.group = s.Key("cfg=");
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void MEGAWIN_ICP_Init(MegawinState& s) {
  LoadFpgaBitstream(s.row->configuration);
  if (s.row - MEGAWIN_ICP_Table <= kLastCableRow) {
    ShowIspPicture(kCableLegend);
  } else {
    ShowPackage51();
  }
  GndPin = s.row->gndPin;
  SocketVccPin = s.row->vccPin;
  SocketVppPin = 0;
  PinMask = s.row->contactMask;
  SetVppLevel(kSupplyMv);
  SetVppPin(0);
  SetGndPin(s.row->gndPin);
  SetVccLevel(kSupplyMv);
}

ChipDescription MEGAWIN_ICP_Chip(const MegawinState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.codeSize - 1);
  chip.dataStart = kDataAreaStart;  // the data area is reached through the range: its size is 0
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

const char* const* MEGAWIN_ICP_PickList(const MegawinState& s) {
  return s.Key("cfg=") == 1 ? kMegawinList1 : kMegawinList0;
}

// --- Working range -----------------------------------------------------------

// The range of the option boxes and the data start of the word grid. False
// (ErrorFlag 1, said in the log) for an item outside its box or a range with
// nothing in it; nothing has been sent then. Only the code operations use it.
bool ComputeRange(MegawinState& s) {
  const std::span<const uint32_t> starts =
      s.group == 1 ? std::span<const uint32_t>(kBootStarts1) : std::span<const uint32_t>(kBootStarts0);
  int32_t bootItem = 0;
  int32_t area = 0;
  if (!ItemChosen(s, 1, static_cast<int32_t>(starts.size()), bootItem) || !ItemChosen(s, 3, kAreaItems, area))
    return false;
  const uint32_t boot = starts[static_cast<size_t>(bootItem)];
  const auto word = static_cast<uint32_t>(s.arg[64]);
  const uint32_t data = (word & 0xFF00) == 0xFF00 ? kTop : word & 0xFE00;
  const uint32_t below = std::min(data, boot);
  const uint32_t first[] = {0, data, boot, 0, 0};
  const uint32_t past[] = {below, kTop, kTop, boot, kTop};
  s.start = first[area];
  if (past[area] <= s.start) {
    FailWith(kEmptyRange);
    return false;
  }
  s.end = past[area] - 1;
  return true;
}

// --- Transactions ------------------------------------------------------------

void Word(uint32_t w) { TwFrame(static_cast<uint8_t>(w), (w & 0x100) != 0 ? TwNinth::kHoldLow : TwNinth::kSample); }

void Transaction(std::initializer_list<uint32_t> words) {
  TwStart();
  for (uint32_t w : words) Word(w);
  TwStop();
}

// Each word takes the whole shifted value: its ninth clock follows the next
// address bit up.
void SetAddress(uint32_t a) { Transaction({kSetAddress, a, a >> 8, a >> 16}); }

void WriteByte(uint8_t b) {
  Transaction({kDataByte, b});
  Transaction({kControl, kDataByte});
  Transaction({kControl, 0x0C9});
  Transaction({kControl, 0x000});
}

void ErasePage(uint32_t a) {
  SetAddress(a);
  Transaction({kControl, 0x084});
  Transaction({kControl, 0x085});
  TwWaits(kTwShortWait, kPageEraseWaits);
  FlushCommands();
}

void ReadByte() {
  Word(kReadNext);
  TwCapture();
}

// Lines released, then VPP and VCC off.
void Release() {
  WritePort(0, 0);
  PowerDown();
}

void FailReleased(uint32_t address, uint8_t value) {
  WritePort(0, 0);
  FailAt(address, value);
}

// The supply, the lines' wake-up, then the chip's answer: byte 0 not
// acknowledged, byte 1 acknowledged. False (lines released, power off,
// ErrorFlag 1) when the supply is weak or the chip silent.
bool EnterIcp(const MegawinState& s) {
  WritePort(0, 0);
  PutCmd1(kTwDataHigh);
  PutCmd1(kTwClockHigh);
  SetVccPin(s.row->vccPin);
  WritePort(0, 3);
  WritePort(0, 2);
  FlushCommands();
  if (!CheckPower()) {
    Release();
    return false;
  }
  for (int i = 0; i < 10; ++i) {
    PutCmd1(kTwDataLow);
    PutCmd1(kTwDataHigh);
    PutCmd1(kTwClockLow);
    PutCmd1(kTwClockHigh);
  }
  PutCmd1(0x00);
  TwStart();

  TwStart();
  Word(kReadLast);
  TwCaptureStatus();
  TwStop();
  TwStart();
  Word(0x0A4);
  TwCaptureStatus();
  Word(0x0C0);
  TwStop();
  Transaction({0x0A8, 0x080});
  TwStart();
  Word(kEntryRead);
  ReadByte();
  ReadByte();
  Word(kReadLast);
  TwCapture();
  TwStop();
  uint8_t reply[kBlock];
  ReadReply64(reply);
  if ((reply[0] & 1) == 0 || (reply[1] & 1) != 0) {
    Release();
    FailWith(kNoDevice);
    return false;
  }
  Transaction({kControl, 0x000});
  Transaction({0x0A4, 0x0C0});
  Transaction({0x0A8, 0x0C0});
  Transaction({0x0A4, 0x0C1});
  Transaction({0x0A8, 0x001});
  return true;
}

// The read stream from `a` on; `pause` before it (not for the configuration page).
void ReadSetUp(uint32_t a, bool pause) {
  SetAddress(a);
  Transaction({kControl, 0x0F0});
  if (pause) PutCmd1(kTwPause);
  TwStart();
  Word(kReadStream);
}

void ReadBlock(uint8_t* out) {
  for (uint32_t i = 0; i < kBlock; ++i) ReadByte();
  ReadReply64(out);
}

void WriteSetUp() {
  Transaction({kEntryRead, 0x110, 0x1F4, 0x005});
  PutCmd1(kTwPause);
  Transaction({kControl, 0x084});
  Transaction({kControl, 0x085});
  TwWaits(kTwShortWait, kPageEraseWaits);
}

enum class Pass { kRead, kBlankCheck, kVerify };

// The range in blocks of 64: stored in the buffer, or compared with 0xFF or
// the buffer (the first difference fails at its address with the chip's
// byte). Power stays on when nothing differed.
bool RangePass(MegawinState& s, Pass pass) {
  ReadSetUp(s.start, true);
  uint8_t block[kBlock];
  for (uint32_t a = s.start; a < s.end; a += kBlock) {
    ShowProgress(static_cast<int32_t>(a));
    ReadBlock(block);
    const uint32_t n = std::min(kBlock, s.end + 1 - a);
    if (pass == Pass::kRead) {
      std::copy(block, block + n, s.buffer + a);
      continue;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t wanted = pass == Pass::kBlankCheck ? 0xFF : s.buffer[a + i];
      if (block[i] == wanted) continue;
      ShowProgress(static_cast<int32_t>(a + i));
      FailReleased(a + i, block[i]);
      return false;
    }
  }
  if (pass == Pass::kVerify) TwStop();
  return true;
}

void RangeOp(MegawinState& s, Pass pass) {
  if (!ComputeRange(s) || !EnterIcp(s) || !RangePass(s, pass)) return;
  ShowProgress(-1);
  Release();
}

// The five configuration bytes from the page at 0xFFF000, power off after.
bool ReadConfig(const MegawinState& s, uint8_t (&reply)[kBlock]) {
  if (!EnterIcp(s)) return false;
  ReadSetUp(kConfigPage, false);
  ReadBlock(reply);
  ShowProgress(-1);
  Release();
  return true;
}

void ProgramConfigByte(int k, int32_t value) {
  SetAddress(kConfigPage + static_cast<uint32_t>(k));
  WriteByte(static_cast<uint8_t>(value));
}

// --- Operations ----------------------------------------------------------------

void MEGAWIN_ICP_BlankCheck(MegawinState& s) { RangeOp(s, Pass::kBlankCheck); }
void MEGAWIN_ICP_Verify(MegawinState& s) { RangeOp(s, Pass::kVerify); }
void MEGAWIN_ICP_Read(MegawinState& s) { RangeOp(s, Pass::kRead); }

// The configuration page first, then the range's pages. The chip says nothing
// about an erase, so the range is read back blank.
void MEGAWIN_ICP_Erase(MegawinState& s) {
  if (!ComputeRange(s) || !EnterIcp(s)) return;
  char text[64];
  std::snprintf(text, sizeof text, "Адр. блок от:  %04x до %04x", s.start, s.end);
  LogLine(text);
  ErasePage(kConfigPage);
  for (uint32_t a = s.start; a < s.end; a += kPage) {
    ShowProgress(static_cast<int32_t>(a));
    ErasePage(a);
  }
  ShowProgress(-1);
  Release();
  if (!EnterIcp(s)) return;
  if (!RangePass(s, Pass::kBlankCheck)) {
    LogLine(kEraseFailed);
    return;
  }
  ShowProgress(-1);
  Release();
}

// Pages that are all 0xFF in the buffer are not written; every other byte
// costs an address and four byte transactions.
void MEGAWIN_ICP_Write(MegawinState& s) {
  if (!ComputeRange(s) || !EnterIcp(s)) return;
  WriteSetUp();
  for (uint32_t a = s.start; a < s.end; a += kPage) {
    ShowProgress(static_cast<int32_t>(a));
    const uint8_t* page = s.buffer + a;
    if (std::all_of(page, page + kPage, [](uint8_t b) { return b == 0xFF; })) continue;
    Transaction({kControl, 0x000});
    for (uint32_t k = 0; k < kPage; ++k) {
      SetAddress(a + k);
      WriteByte(page[k]);
    }
    FlushCommands();
  }
  ShowProgress(-1);
  Release();
  // The chip gives no status: the range is read back.
  MEGAWIN_ICP_Verify(s);
}

// The page erased, then the group's bytes and the data start's byte 1 (its
// bit 0 cleared) when the word grid gives one; read back after.
void MEGAWIN_ICP_WriteConfig(MegawinState& s) {
  if (!EnterIcp(s)) return;
  ErasePage(kConfigPage);
  Release();
  if (!EnterIcp(s)) return;
  WriteSetUp();
  Transaction({kControl, 0x000});
  uint8_t wanted[kConfigBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::span<const int> writes =
      s.group == 1 ? std::span<const int>(kConfigWrites1) : std::span<const int>(kConfigWrites0);
  for (int k : writes) {
    wanted[k] = static_cast<uint8_t>(s.arg[k]);
    ProgramConfigByte(k, s.arg[k]);
  }
  const auto d = static_cast<uint8_t>(s.arg[64] >> 8);
  if (d != 0 && d != 0xFF) {
    wanted[kIapByte] = static_cast<uint8_t>(d & 0xFE);
    ProgramConfigByte(kIapByte, wanted[kIapByte]);
  }
  FlushCommands();
  Release();
  uint8_t got[kBlock];
  if (!ReadConfig(s, got)) return;
  if (!std::equal(wanted, wanted + kConfigBytes, got)) FailWith(kConfigNotTaken);
}

// Bytes 0 to 4 into Options 0 to 4, byte 1 as the data start of the word grid.
void MEGAWIN_ICP_ReadConfig(MegawinState& s) {
  uint8_t reply[kBlock];
  if (!ReadConfig(s, reply)) return;
  for (int k = 0; k < kConfigBytes; ++k) s.arg[k] = reply[k];
  s.arg[64] = reply[kIapByte] << 8;
  std::string line;
  char text[8];
  for (int k = 0; k < 8; ++k) {
    std::snprintf(text, sizeof text, "%02x,", reply[k]);
    line += text;
  }
  LogLine(line);
}

constexpr FamilyOp<MegawinState> kMegawinOps[] = {
    {kOpErase, MEGAWIN_ICP_Erase},   {kOpBlankCheck, MEGAWIN_ICP_BlankCheck},
    {kOpWrite, MEGAWIN_ICP_Write},   {kOpVerify, MEGAWIN_ICP_Verify},
    {kOpWriteConfig, MEGAWIN_ICP_WriteConfig}, {kOpRead, MEGAWIN_ICP_Read},
    {kOpReadConfig, MEGAWIN_ICP_ReadConfig},
};
constexpr Family<MegawinState> kMegawinFamily{
    .keys = kMegawinKeys,
    .choose = MEGAWIN_ICP_Choose,
    .setUp = MEGAWIN_ICP_Init,
    .chip = MEGAWIN_ICP_Chip,
    .lists = {.fixedList = kMegawinList0, .configSets = kMegawinGrid},
    .pickList = MEGAWIN_ICP_PickList,
    .ops = kMegawinOps,
};

}  // namespace

const FamilyFacts MEGAWIN_ICP_Facts{0, static_cast<int32_t>(kRowCount - 1), kMegawinKeys};

int32_t MEGAWIN_ICP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MEGAWIN_ICP_State, kMegawinFamily, op, buffer, arg, directives);
}
