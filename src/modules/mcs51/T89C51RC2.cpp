// The P89C51RA2, RB2 and RC2 by the page method (mcs51_page.h) on the 32 KB
// address setter (P3.5 held high): the erase strobe timed in two halves and
// HSB 0x7F after it, the status page written whole after a read of the
// signature block, and a protect that programs every lock bit.
#include <cstring>
#include <iterator>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_page.h"

namespace {

// The placeholder and the 32 KB parts, rows 1 to 3 of the page table.
constexpr Mcs51PageRow kT89C51RC2Rows[] = {kMcs51PageRows[0], kMcs51PageRows[1], kMcs51PageRows[2],
                                           kMcs51PageRows[3]};
constexpr size_t kRowCount = std::size(kT89C51RC2Rows);
Mcs51PageRow T89C51RC2_Table[kRowCount];

constexpr Mcs51Bus kBus{kPageAddress32K, kPageModePins};
constexpr Mcs51PageWay kWay{.vppMv = 4500, .enter = PageEnterStandard, .strobeReads = false, .programStrobes = 1,
                            .p35High = true};
Mcs51PageState T89C51RC2_State{kBus, kWay};

constexpr DeviceKey kT89C51RC2Keys[] = {kMcs51GridKey};
constexpr uint8_t kHsbLocked = 0x00;

// Verify runs before the status page: its HSB may hold lock bits.
const char* const kT89C51RC2List[] = {"$Fonc:",
                                      "21 Стир.",
                                      "22 Пров.",
                                      "23 Зпс. ",
                                      "24 Сверка",
                                      "25 Зп.Конф.",
                                      "26 Защита  ",
                                      "$DisTool:",
                                      "30,31,",
                                      "$Gridw:Опции:",
                                      "Устан. сброса:",
                                      "00",
                                      "Вектор сброса:",
                                      "0FC",
                                      "$end"};
const char* const kT89C51RC2Grid[] = {"0: (只有一种类型)", "$end"};

bool T89C51RC2_Choose(Mcs51PageState& s) { return ChoosePageRow(s, T89C51RC2_Table, kT89C51RC2Rows); }

// The erase strobe over two long waits, then 0x7F into the HSB.
void T89C51RC2_Erase(Mcs51PageState& s) {
  ShowProgress(0);
  if (!PagePowerUp(s)) return;
  PageSetAddress(s, 0);
  SetPortMode(kPortModeDrive51);
  PageSendPrefix(s);
  SetMcs51ModePins(s, page_mode::kChipErase);
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51LongWait);
  FlushCommands();
  ShowProgress(static_cast<int32_t>(s.lastAddress / 4));
  SetPinHigh(Pin51::kProg);
  PutCmd1(kCmd51LongWait);
  FlushCommands();
  ShowProgress(static_cast<int32_t>(s.lastAddress / 2));
  SetMcs51ModePins(s, page_mode::kHsb);
  PutCmd2(kCmd51DataPort, kHsbAfterErase);
  PageProgramStrobe();
  PutCmd1(kCmd51LongWait);
  PageEraseTook(s);
}

// Every lock bit, whatever the options hold: the operator's explicit last step.
void T89C51RC2_Protect(Mcs51PageState& s) {
  if (!PagePowerUp(s)) return;
  s.hsb = kHsbLocked;
  PageSetAddress(s, 0);
  SetPortMode(kPortModeDrive51);
  PageSendPrefix(s);
  SetMcs51ModePins(s, page_mode::kHsb);
  PutCmd2(kCmd51DataPort, s.hsb);
  PageProgramStrobe();
  PutCmd1(kCmd51LongWait);
  uint8_t expected[kPageBytes];
  expected[kStatusHsb] = s.hsb;
  PageStatusTook(s, expected, true);
}

// HSB and SSB have no grid rows: until the configuration read has put the
// chip's into Options, the chip's own go back (zeros there would set every
// lock bit).
void T89C51RC2_WriteConfig(Mcs51PageState& s) { PageWriteStatusPage(s, !s.optionsRead); }

void T89C51RC2_ReadConfig(Mcs51PageState& s) { PageReadConfig(s, "HSB"); }

constexpr FamilyOp<Mcs51PageState> kT89C51RC2Ops[] = {
    {kOpErase, T89C51RC2_Erase},         {kOpBlankCheck, PageBlankCheck},   {kOpWrite, PageWrite},
    {kOpVerify, PageVerify},             {kOpWriteConfig, T89C51RC2_WriteConfig},
    {kOpProtect, T89C51RC2_Protect},    {kOpRead, PageRead},               {kOpReadId, PageReadId},
    {kOpReadConfig, T89C51RC2_ReadConfig},
};
constexpr Family<Mcs51PageState> kT89C51RC2Family{
    .keys = kT89C51RC2Keys,
    .choose = T89C51RC2_Choose,
    .setUp = SetUpPage,
    .chip = PageChip,
    .lists = {.fixedList = kT89C51RC2List, .configSets = kT89C51RC2Grid},
    .ops = kT89C51RC2Ops,
};

}  // namespace

const FamilyFacts T89C51RC2_Facts{1, static_cast<int32_t>(kRowCount - 1), kT89C51RC2Keys};

int32_t T89C51RC2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(T89C51RC2_State, kT89C51RC2Family, op, buffer, arg, directives);
}
