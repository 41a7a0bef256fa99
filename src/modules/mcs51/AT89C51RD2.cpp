// The P89C51RA2 to RD2 flash parts by the page method (mcs51_page.h), the
// other way of driving it: a power-off pause and a 0x69 load at entry, reads
// by 64-byte strobe replies, two program strobes per page, an erase that
// leaves the HSB alone, and a status write of the six bytes alone.
#include <cstdio>
#include <iterator>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_page.h"

namespace {

constexpr size_t kRowCount = std::size(kMcs51PageRows);
Mcs51PageRow AT89C51RD2_Table[kRowCount];

constexpr Mcs51Bus kBus{kPageAddress, kPageModePins};
constexpr int kP31 = Pin51::P3(1);
constexpr uint8_t kEntryLoad = 0x69;
constexpr const char* kEntryLoadMode = "HHLLH";

// VCC off over a pause, the standard pins, then 0x69 strobed in its own mode.
// Ground stays as the selection set it.
void AT89C51RD2_Enter(Mcs51PageState& s) {
  LeavePinTestMode();
  SetClockPin(0);
  SetVccPin(0);
  PutCmd1(kCmd51Wait1C);
  SetPortMode(kPortModeRead51);
  SetPinOption(Pin51::kXtal2, 1);
  SetPinOption(Pin51::kXtal1, 1);
  SetClockPin(Pin51::kXtal1);
  SetVccPin(SocketVccPin);
  SetPinHigh(SocketVppPin);
  SetMcs51ModePins(s, page_mode::kRead);
  SetPinHigh(Pin51::kRst);
  SetPinLow(Pin51::kPsen);
  SetPinHigh(Pin51::kEa);
  SetPinHigh(Pin51::P3(0));
  SetPinHigh(kP31);
  PageSetAddress(s, 0);
  SetPinHigh(Pin51::kProg);
  SetPinLow(kPageModePins[1]);
  SetMcs51ModePins(s, kEntryLoadMode);
  PageLoadByte(kEntryLoad);
  FlushCommands();
}

constexpr Mcs51PageWay kWay{.vppMv = 12000, .enter = AT89C51RD2_Enter, .strobeReads = true, .programStrobes = 2,
                            .p35High = false};
Mcs51PageState AT89C51RD2_State{kBus, kWay};

constexpr DeviceKey kAT89C51RD2Keys[] = {kMcs51GridKey};

// Verify runs before the status page: its HSB may hold lock bits.
const char* const kAT89C51RD2List[] = {"$Fonc:",
                                      "21 Стир.",
                                      "22 Пров.",
                                      "23 Зпс. ",
                                      "24 Сверка",
                                      "25 Зп.Конф.",
                                      "26 Защита  ",
                                      "$DisTool:",
                                      "30,31,",
                                      "$Gridw:Опции:",
                                      "BSB(复位设置)",
                                      "00",
                                      "BSV(复位矢量)",
                                      "0FC",
                                      "SSB(软加密)",
                                      "0FF",
                                      "$end"};
const char* const kAT89C51RD2Grid[] = {"0: (只有一种类型)",
                                      "n=LB0(No ext movc),v=1,a=0,b=0",
                                      "n=LB1(加密),v=1,a=0,b=1",
                                      "n=LB2(ExtCode),v=1,a=0,b=2",
                                      "n=XRAM(Enable/Dis),v=1,a=0,b=3",
                                      "n=No used,v=1,a=0,b=4",
                                      "n=OSC,v=1,a=0,b=5",
                                      "n=BLJB,v=1,a=0,b=6",
                                      "n=X2 (12/6 colock),v=1,a=0,b=7",
                                      "$end"};

bool AT89C51RD2_Choose(Mcs51PageState& s) { return ChoosePageRow(s, AT89C51RD2_Table, kMcs51PageRows); }

// The erase strobe alone: the HSB keeps its bits.
void AT89C51RD2_Erase(Mcs51PageState& s) {
  if (PageEraseStrobe(s)) PageEraseTook(s);
}

void AT89C51RD2_WriteHsb(Mcs51PageState& s) {
  if (!PagePowerUp(s)) return;
  s.hsb = PageOption(s, kOptionHsb);
  PageSetAddress(s, 0);
  SetPortMode(kPortModeDrive51);
  PageSendPrefix(s);
  SetMcs51ModePins(s, page_mode::kHsb);
  PageLoadByte(s.hsb);
  SetMcs51ModePins(s, page_mode::kStatusLoad);
  PageProgramStrobe();
  uint8_t expected[kPageBytes];
  expected[kStatusHsb] = s.hsb;
  if (!PageStatusTook(s, expected, true)) return;
  char text[16];
  std::snprintf(text, sizeof text, "HSB=%02x OK", s.hsb);
  LogLine(text);
}

// The six status bytes alone, loaded at addresses 0 to 5.
void AT89C51RD2_WriteConfig(Mcs51PageState& s) {
  s.hsb = PageOption(s, kOptionHsb);
  if (!PagePowerUp(s)) return;
  uint8_t page[6] = {PageOption(s, kOptionBsb), PageOption(s, kOptionBsv), 0xFF, 0xFF, s.hsb,
                     PageOption(s, kOptionSsb)};
  SetPortMode(kPortModeDrive51);
  PageSetAddress(s, 0);
  PageSendPrefix(s);
  SetMcs51ModePins(s, page_mode::kPageLoad);
  for (uint8_t b : page) {
    PageLoadByte(b);
    Mcs51NextAddress(s);
  }
  SetMcs51ModePins(s, page_mode::kStatusProgram);
  PageProgramStrobe();
  PageProgramStrobe();
  PageStatusTook(s, page, false);
}

void AT89C51RD2_ReadConfig(Mcs51PageState& s) { PageReadConfig(s, "Config"); }

constexpr FamilyOp<Mcs51PageState> kAT89C51RD2Ops[] = {
    {kOpErase, AT89C51RD2_Erase},         {kOpBlankCheck, PageBlankCheck},   {kOpWrite, PageWrite},
    {kOpVerify, PageVerify},             {kOpWriteConfig, AT89C51RD2_WriteConfig},
    {kOpProtect, AT89C51RD2_WriteHsb},    {kOpRead, PageRead},               {kOpReadId, PageReadId},
    {kOpReadConfig, AT89C51RD2_ReadConfig},
};
constexpr Family<Mcs51PageState> kAT89C51RD2Family{
    .keys = kAT89C51RD2Keys,
    .choose = AT89C51RD2_Choose,
    .setUp = SetUpPage,
    .chip = PageChip,
    .lists = {.fixedList = kAT89C51RD2List, .configSets = kAT89C51RD2Grid},
    .ops = kAT89C51RD2Ops,
};

}  // namespace

const FamilyFacts AT89C51RD2_Facts{1, static_cast<int32_t>(kRowCount - 1), kAT89C51RD2Keys};

int32_t AT89C51RD2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT89C51RD2_State, kAT89C51RD2Family, op, buffer, arg, directives);
}
