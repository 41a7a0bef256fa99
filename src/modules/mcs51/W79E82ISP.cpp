// Winbond W79E82x and W79E2051 by their in-circuit interface: a clock, a data
// line and VPP on RST, the entry key 5A A5, then each run opened by a header
// of a 16-bit address and a 7-bit command after which bytes follow with the
// chip's address counting up. The chip sits on a board at the in-circuit
// cable (row 1), in the socket (DIP20, DIP40) or on a 44 or 48-pin adapter.
// Every operation that reads or writes the flash first checks that a Winbond
// part answers (first identification byte 0xDA), then enters again.
#include <cstdio>
#include <initializer_list>
#include <iterator>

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
#include "modules/list_join.h"
#include "modules/mcs51/mcs51_frame.h"
#include "modules/mcs51/winbond_lines.h"
#include "shell/pictures.h"

namespace {

struct W79E82ISPRow {
  char name[24];
  const char* configuration;
  int32_t vccPin;
  int32_t vppPin;
  int32_t gndPin;
  uint64_t contactMask;
};

constexpr uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}

constexpr W79E82ISPRow Row(const char* name, const char* configuration, int32_t vcc, int32_t vpp, int32_t gnd,
                           uint64_t mask) {
  W79E82ISPRow row{{}, configuration, vcc, vpp, gnd, mask};
  CopyName(row.name, name);
  return row;
}

// Row 3 names no configuration: refused.
constexpr W79E82ISPRow kW79E82ISPRows[] = {
    Row("Exit", nullptr, 0, 0, 0, 0),
    Row("1: ISP", "w79e82iw.bit", 21, 22, 0, 0),
    Row("2: W79e82xxDIP20", "w79e82iw20.bit", 25, 14, 15, Pins({14, 15, 25, 26, 27})),
    Row("3: W79e2051DIP20", nullptr, 30, 11, 20, 0),
    Row("4: W79E2051DIP20", "w79e82iw20.bit", 25, 14, 15, Pins({14, 15, 25, 26, 27})),
    Row("5: DIP40", "w79e82iw40.bit", 40, 9, 20, Pins({7, 8, 9, 20, 40})),
    Row("6: 44 pin", "w79e82iw44.bit", 42, 8, 20, Pins({6, 7, 8, 20, 42})),
    Row("7: 48 pin", "w79e875iw48.bit", 38, 17, 22, Pins({17, 21, 22, 25, 26, 38, 39})),
    Row("8: DIP40", "w79e82iw366dip40.bit", 40, 9, 20, Pins({7, 8, 9, 20, 40})),
};
constexpr size_t kRowCount = std::size(kW79E82ISPRows);
W79E82ISPRow W79E82ISP_Table[kRowCount];

struct W79E82ISPState : FrameState {
  const W79E82ISPRow* row = nullptr;
  int32_t index = 0;
  uint32_t codeSize = 0;       // len=
  uint32_t dataSize = 0;       // ee=
  uint32_t configAddress = 0;  // cfa=
};
W79E82ISPState W79E82ISP_State;

constexpr uint32_t kDataStart = kW79e82DataStart;
constexpr uint32_t kDefaultConfigAddress = kW79e82DefaultConfigAddress;
constexpr int32_t kSecondGround = 0x80 | 20;  // pin 20 beside a ground on 15
constexpr int32_t kFirstRefusedModel = 853;
constexpr int32_t kLastRefusedModel = 2006;
constexpr const char* kModelRefused = "Программатор не поддерживает эту ИМС!!*这个型号的编程器不能支持！";
constexpr const char* kNoContact = "Неконтакт ножки!";
constexpr uint8_t kWinbondId = 0xDA;

constexpr uint8_t kEngineSetUp = 0x4A;
constexpr uint8_t kEngineArg = 8;
constexpr uint8_t kShiftByte = 0x66;
constexpr uint8_t kAppendByte = 0x01;
constexpr uint8_t kDataHigh = 0x65;
constexpr uint8_t kClockLow = 0x62;
constexpr uint8_t kClockHigh = 0x63;
constexpr uint8_t kShortWait = 0x1A;
constexpr uint8_t kLongWait = 0x1B;
constexpr uint8_t kStroke = 0x19;
constexpr uint8_t kEraseWait = 0x1C;
constexpr uint8_t kEntryKey[] = {0x5A, 0xA5};
constexpr uint32_t kPage = 64;
constexpr uint32_t kWriteFlush = 16;

constexpr DeviceKey kW79E82ISPKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, static_cast<int32_t>(kDataStart), true},
    {"ee=", KeyKind::kVariant, 0, 0, 0x400, false},   // 0: no data area
    {"cfa=", KeyKind::kVariant, 0, 0, 0xFFFF, false},  // 0: 0xFD00
    {"vcc=", KeyKind::kVoltage, 5000, 2400, 5500, false},  // erase and writes
    {"rvc=", KeyKind::kVoltage, 5000, 2400, 5500, false},  // reads
    {"pkg=", KeyKind::kVariant, 0, 0, 48, false},      // the cable's legend
    {"cfg=", KeyKind::kVariant, 0, 0, 3, false},
};

// The configuration runs last: C6 and C7 lock the chip.
constexpr auto kW79E82ISPList = JoinLists({"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "32 ЗпДанн",
                                           "25 Зп.Кфг", "$DisTool:", "26,30,"}, kW79e82OscillatorBox);
constexpr auto kW79E82ISPListNoData = JoinLists({"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг",
                                                 "$DisTool:", "26,30,32,"}, kW79e82OscillatorBox);
constexpr auto kW79E82ISPGrid = JoinLists({"0: (82xxx)"}, kW79e82Set0Rows,
                                          {"1:    79e2051",
                                           "n=FOSC0,v=1,c=1,m=01,b=0",
                                           "n=FOSC1,v=1,c=1,m=02,b=1",
                                           "n=BPFR ,l=1,v=1,b=2",
                                           "n=CBOV0,v=1,b=5",
                                           "n=CBOV1,v=1,b=6",
                                           "n=WDTCK,l=1,v=1,b=7",
                                           "n=FS1(RC10/20M),l=1,v=1,a=1,b=5",
                                           "n=C6 (加密数据),v=1,a=1,b=6",
                                           "n=C7 (加密代码),v=1,a=1,b=7",
                                           "2:    8213/9311/342",
                                           "n=FOSC0,c=1,m=01,b=0",
                                           "n=FOSC1,c=1,m=02,b=1",
                                           "n=BPFR,l=1,v=1,b=2",
                                           "n=CBOD ,v=1,b=3",
                                           "n=BOV  ,v=1,b=4",
                                           "n=PRHI ,v=1,b=5",
                                           "n=RPD  ,v=1,b=6",
                                           "n=WDTCK,v=1,b=7",
                                           "n=NVMS0(保护EE),v=1,a=1,b=0",
                                           "n=NVMS1(保护EE),v=1,a=1,b=1",
                                           "n=HS1,v=1,a=1,b=2",
                                           "n=FS1(RC10/20M),v=1,a=1,b=5",
                                           "n=C6 (加密数据),v=1,a=1,b=6",
                                           "n=C7 (加密代码),v=1,a=1,b=7",
                                           "3:    352",
                                           "n=FOSC0,c=1,m=01,b=0",
                                           "n=FOSC1,c=1,m=02,b=1",
                                           "n=BPFR,l=1,v=1,b=2",
                                           "n=CBOD ,v=1,b=3",
                                           "n=PRHI ,v=1,b=5",
                                           "n=RMODE  ,v=1,b=6",
                                           "n=WDTCK,v=1,b=7",
                                           "n=C1(禁止MOVC),v=1,a=1,b=1",
                                           "n=CBOV0(电压级别),v=1,a=1,b=2,0=.,1=.",
                                           "n=CBOV1(电压级别),v=1,a=1,b=3,0=.,1=.",
                                           "n=FS1(RC10/20M),v=1,a=1,b=5",
                                           "n=C6 (加密数据),v=1,a=1,b=6",
                                           "n=C7 (加密代码),v=1,a=1,b=7",
                                           "$end"});

// The cable's legends by pkg=.
const char* const kLegendPkg0[] = {"1----Такт. на пин16(P0.5)", "9----Данн. на пин17(P0.4)",
                                   "7----VDD   на пин15(VDD)", "8----VPP   на пин4(RST/P1.5) ",
                                   "2----GND   на пин5/10(VSS)", "end"};
const char* const kLegendPkg1[] = {"1----Такт. на пин19(P1.7)", "9----Данн. на пин18(P1.6)",
                                   "7----VDD   на пин20(VDD)", "8----VPP   на пин1(MODE/RST) ",
                                   "2----GND   на пин10(VSS)", "end"};
const char* const kLegendPkg28[] = {"1----Такт. на пин22(P0.5)", "9----Данн. на пин23(P0.4)",
                                    "7----VDD   на пин21(VDD)", "8----VPP   на пин6(RST/P1.5) ",
                                    "2----GND   на пин7(VSS)", "end"};
const char* const kLegendPkg48[] = {"1----Такт. на P0.5", "9----Данн. на P0.4", "7----VDD   на VDD",
                                    "8----VPP   на RST ", "2----GND   на VSS", "end"};
const char* const kLegendPkg40[] = {"1----Такт. на (P1.7)", "9----Данн. на (P1.6)", "7----VDD   на (VDD)",
                                    "8----VPP   на (MODE/RST) ", "2----GND   на (VSS)", "end"};

// --- Selection ---------------------------------------------------------------

bool Serves(const W79E82ISPRow& row) { return row.configuration != nullptr; }

bool W79E82ISP_Choose(W79E82ISPState& s) {
  if (Model() >= kFirstRefusedModel && Model() <= kLastRefusedModel) return Refuse(s, kModelRefused);
  const W79E82ISPRow* row = SelectRow(s, W79E82ISP_Table, kW79E82ISPRows, Serves);
  if (row == nullptr) return false;
  s.row = row;
  s.index = static_cast<int32_t>(row - W79E82ISP_Table);
  s.codeSize = static_cast<uint32_t>(s.Key("len="));
  s.dataSize = static_cast<uint32_t>(s.Key("ee="));
  const int32_t cfa = s.Key("cfa=");
  s.configAddress = cfa > 0 ? static_cast<uint32_t>(cfa) : kDefaultConfigAddress;
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

const char* const* Legend(int32_t pkg) {
  switch (pkg) {
    case 0: return kLegendPkg0;
    case 1: return kLegendPkg1;
    case 28: return kLegendPkg28;
    case 40: return kLegendPkg40;
    case 48: return kLegendPkg48;
    default: return nullptr;
  }
}

void ShowPicture(const W79E82ISPState& s) {
  if (s.index == 1) {
    if (const char* const* legend = Legend(s.Key("pkg=")); legend != nullptr) ShowIspPicture(legend);
  } else if (s.index == 2 || s.index == 4) {
    ShowChipPins(20);
  } else if (s.index == 5) {
    ShowChipPins(40);
  } else if (s.index == 6 || s.index == 7) {
    ShowPackage51();
  }
}

void W79E82ISP_Init(W79E82ISPState& s) {
  LoadFpgaBitstream(s.row->configuration);
  PutCmd2(kEngineSetUp, kEngineArg);
  FlushCommands();
  ShowPicture(s);
  W79e82RoutePins(s.row->gndPin, s.row->vccPin, s.row->vppPin, s.row->contactMask, s.Key("rvc="));
}

ChipDescription W79E82ISP_Chip(const W79E82ISPState& s) {
  return W79e82Chip(s.codeSize, s.dataSize, s.row->gndPin, s.row->contactMask);
}

const char* const* W79E82ISP_PickList(const W79E82ISPState& s) {
  return s.Key("ee=") != 0 ? kW79E82ISPList.data() : kW79E82ISPListNoData.data();
}

// --- In-circuit mode -----------------------------------------------------------

enum class Supply { kRead, kWrite };

// The level of the operation, ground (pin 20 too beside 15), the lines high,
// VCC on and checked before VPP reaches RST, then the key. False (power off,
// ErrorFlag 1) on a weak supply.
bool Enter(const W79E82ISPState& s, Supply supply) {
  SetVccLevel(s.Key(supply == Supply::kWrite ? "vcc=" : "rvc="));
  LeavePinTestMode();
  SetGndPin(s.row->gndPin);
  if (s.row->gndPin == 15) SetGndPin(kSecondGround);
  PutCmd2(kEngineSetUp, kEngineArg);
  PutCmd1(kDataHigh);
  PutCmd1(kClockHigh);
  SetVccPin(s.row->vccPin);
  if (!Mcs51SupplyHolds()) return false;
  SetVppPin(s.row->vppPin);
  FlushCommands();
  PutCmd1(kShortWait);
  for (uint8_t b : kEntryKey) PutCmd2(kShiftByte, b);
  PutCmd1(kStroke);
  FlushCommands();
  return true;
}

// A Winbond part answers: its three identification bytes into LastReadId,
// power off. False (ErrorFlag 1) on a weak supply or, said in the log, when
// the first byte is not 0xDA; `read` says whether the bytes came at all.
bool CheckId(const W79E82ISPState& s, bool* read = nullptr) {
  if (read != nullptr) *read = false;
  if (!Enter(s, Supply::kRead)) return false;
  IcpHeader(0, kIcpReadId0);
  PutCmd2(kShiftByte, 0xFF);
  PutCmd1(kAppendByte);
  IcpHeader(0, kIcpReadId);
  IcpReadByte();
  IcpHeader(1, kIcpReadId);
  IcpReadByte();
  uint8_t reply[kPage];
  ReadReply64(reply);
  PowerDown();
  if (read != nullptr) *read = true;
  for (int i = 0; i < 3; ++i) LastReadId[i] = reply[i];
  LastReadId[3] = 0;
  if (reply[0] == kWinbondId) return true;
  FailWith(kNoContact);
  return false;
}

// The chip checked, then in-circuit mode again.
bool Open(const W79E82ISPState& s, Supply supply) { return CheckId(s) && Enter(s, supply); }

void ReadPage(uint32_t n, uint8_t* out) {
  for (uint32_t i = 0; i < n; ++i) IcpReadByte();
  FlushCommands();
  ReadReply64(out);
}

WbArea Code(const W79E82ISPState& s) { return {0, s.codeSize, kPage}; }
WbArea Data(const W79E82ISPState& s) { return {kDataStart, s.dataSize, kPage, false}; }

// The code from address 0 in the mode entered; power off at the end.
bool CodePass(W79E82ISPState& s, WbPass pass) {
  IcpHeader(0, kIcpReadCode);
  if (!WbReadArea(s.buffer, pass, Code(s), ReadPage)) return false;
  PowerDown();
  if (pass != WbPass::kRead) ShowProgress(-1);
  return true;
}

bool ReadConfig(const W79E82ISPState& s, uint8_t (&config)[2]);

// C7 programmed locks the code.
constexpr WbCodeLock kCodeLock{1, 0x80};

bool Locked(W79E82ISPState& s, uint8_t& config) {
  uint8_t read[2];
  if (!ReadConfig(s, read)) return false;
  config = read[kCodeLock.byte];
  return WbLocked(read, kCodeLock);
}

// A pass that read what a locked chip answers asks the configuration: a
// locked chip fails with the protection's message.
void Check(W79E82ISPState& s, WbPass pass, bool passed) {
  Mcs51PassNotLocked(s, PassShowsHidden(s.buffer, s.codeSize, Mcs51PassOf(pass), passed), Locked);
}

bool HasData(const W79E82ISPState& s) {
  if (s.dataSize != 0) return true;
  FailNotSupported();
  return false;
}

// --- Operations ----------------------------------------------------------------

void W79E82ISP_BlankCheck(W79E82ISPState& s) {
  if (Open(s, Supply::kRead)) Check(s, WbPass::kBlankCheck, CodePass(s, WbPass::kBlankCheck));
}

void W79E82ISP_Verify(W79E82ISPState& s) {
  if (Open(s, Supply::kRead)) Check(s, WbPass::kVerify, CodePass(s, WbPass::kVerify));
}

// The code, then the data area after it.
void W79E82ISP_Read(W79E82ISPState& s) {
  if (!Open(s, Supply::kRead)) return;
  IcpHeader(0, kIcpReadCode);
  const bool passed = WbReadArea(s.buffer, WbPass::kRead, Code(s), ReadPage);
  if (s.dataSize != 0) {
    IcpHeader(kDataStart, kIcpReadCode);
    WbReadArea(s.buffer, WbPass::kRead, Data(s), ReadPage);
  }
  ShowProgress(-1);
  PowerDown();
  Check(s, WbPass::kRead, passed);
}

void W79E82ISP_ReadData(W79E82ISPState& s) {
  if (!HasData(s) || !Open(s, Supply::kRead)) return;
  ShowProgress(0);
  IcpHeader(kDataStart, kIcpReadData);
  WbReadArea(s.buffer, WbPass::kRead, Data(s), ReadPage);
  ShowProgress(-1);
  PowerDown();
}

// The chip gives no status: the code is read back.
void W79E82ISP_Write(W79E82ISPState& s) {
  if (!Open(s, Supply::kWrite)) return;
  IcpHeader(0, kIcpProgramCode);
  WbWriteArea(s.buffer, Code(s), kWriteFlush, IcpWriteByte);
  ShowProgress(-1);
  PowerDown();
  W79E82ISP_Verify(s);
}

// The data area goes in one bulk write, and is read back.
void W79E82ISP_WriteData(W79E82ISPState& s) {
  if (!HasData(s) || !Open(s, Supply::kWrite)) return;
  ShowProgress(0);
  IcpHeader(kDataStart, kIcpProgramData);
  WbWriteArea(s.buffer, Data(s), s.dataSize, IcpWriteByte);
  PowerDown();
  if (!Open(s, Supply::kRead)) return;
  IcpHeader(kDataStart, kIcpReadData);
  if (WbReadArea(s.buffer, WbPass::kVerify, Data(s), ReadPage)) PowerDown();
  ShowProgress(-1);
}

// The chip says nothing about its erase: the code is read back blank.
// The chip answers first, as before a write: the erase clears a chip of another
// maker as readily. A lock leaves the identification readable.
void W79E82ISP_Erase(W79E82ISPState& s) {
  if (!Open(s, Supply::kWrite)) return;
  IcpHeader(0, kIcpErase);
  PutCmd2(kShiftByte, 0xFF);
  PutCmd1(kClockLow);
  PutCmd1(kEraseWait);
  PutCmd1(kClockHigh);
  FlushCommands();
  PowerDown();
  if (Enter(s, Supply::kRead)) CodePass(s, WbPass::kBlankCheck);
}

bool ReadConfig(const W79E82ISPState& s, uint8_t (&config)[2]) {
  if (!Enter(s, Supply::kRead)) return false;
  IcpHeader(static_cast<uint16_t>(s.configAddress), kIcpReadCode);
  IcpReadByte();
  IcpReadByte();
  FlushCommands();
  uint8_t reply[kPage];
  ReadReply64(reply);
  PowerDown();
  config[0] = reply[0];
  config[1] = reply[1];
  return true;
}

// Configuration bytes 1 and 2 from the grid, read back; a line no chip drives
// can read as the bytes asked, so the chip answers first.
void W79E82ISP_WriteConfig(W79E82ISPState& s) {
  const uint8_t wanted[2] = {static_cast<uint8_t>(s.arg[0]), static_cast<uint8_t>(s.arg[1])};
  if (!Open(s, Supply::kWrite)) return;
  IcpHeader(static_cast<uint16_t>(s.configAddress), kIcpProgramCode);
  IcpWriteByte(wanted[0]);
  IcpWriteByte(wanted[1]);
  PutCmd1(kLongWait);
  FlushCommands();
  PowerDown();
  uint8_t read[2];
  if (!ReadConfig(s, read)) return;
  if (read[0] != wanted[0] || read[1] != wanted[1]) FailWith(kWinbondConfigNotTaken);
}

void W79E82ISP_ReadConfig(W79E82ISPState& s) {
  uint8_t config[2];
  if (!ReadConfig(s, config)) return;
  WbTakeConfig(config, s.arg);
}

// The bytes are logged whether or not the chip passed.
void W79E82ISP_ReadId(W79E82ISPState& s) {
  bool read = false;
  CheckId(s, &read);
  if (!read) return;
  char text[32];
  std::snprintf(text, sizeof text, "MFA=%02x,%02x,%02x", LastReadId[0], LastReadId[1], LastReadId[2]);
  LogLine(text);
}

constexpr FamilyOp<W79E82ISPState> kW79E82ISPOps[] = {
    {kOpErase, W79E82ISP_Erase},         {kOpBlankCheck, W79E82ISP_BlankCheck},
    {kOpWrite, W79E82ISP_Write},         {kOpVerify, W79E82ISP_Verify},
    {kOpWriteConfig, W79E82ISP_WriteConfig}, {kOpRead, W79E82ISP_Read},
    {kOpReadId, W79E82ISP_ReadId},       {kOpReadConfig, W79E82ISP_ReadConfig},
    {kOpReadData, W79E82ISP_ReadData},   {kOpWriteData, W79E82ISP_WriteData},
};
constexpr Family<W79E82ISPState> kW79E82ISPFamily{
    .keys = kW79E82ISPKeys,
    .choose = W79E82ISP_Choose,
    .setUp = W79E82ISP_Init,
    .chip = W79E82ISP_Chip,
    .lists = {.fixedList = kW79E82ISPList.data(), .configSets = kW79E82ISPGrid.data()},
    .pickList = W79E82ISP_PickList,
    .ops = kW79E82ISPOps,
};

}  // namespace

const FamilyFacts W79E82ISP_Facts{1, static_cast<int32_t>(kRowCount - 1), kW79E82ISPKeys};

int32_t W79E82ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(W79E82ISP_State, kW79E82ISPFamily, op, buffer, arg, directives);
}
