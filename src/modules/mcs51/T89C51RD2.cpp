// The P89C51RA2 to RD2 flash parts by the page method (mcs51_page.h), in the
// socket or on the 44-pin adapter: the status page written whole after a read
// of it, the HSB by its own strobe, and a chip erase that ends with HSB 0x7F.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_page.h"

namespace {

// Counts the placeholder in row 0 too, so the last part that can be chosen has index kRowCount -
// 1.
constexpr size_t kRowCount = std::size(kMcs51PageRows);
Mcs51PageRow T89C51RD2_Table[kRowCount];

constexpr Mcs51Bus kBus{kPageAddress, kPageModePins};
// The 32 KB sibling pairs kPageAddress32K with p35High = true. This one pairs kPageAddress with
// false, so the address setter and this flag change together.
constexpr Mcs51PageWay kWay{.vppMv = 10000, .enter = PageEnterStandard, .strobeReads = false, .programStrobes = 1,
                            .p35High = false};
// One object serves every call of the entry below, so whatever an operation stores in it, such as
// hsb, stays there until something overwrites it.
Mcs51PageState T89C51RD2_State{kBus, kWay};

constexpr DeviceKey kT89C51RD2Keys[] = {kMcs51GridKey};

// Verify runs before the status page: its HSB may hold lock bits.
const char* const kT89C51RD2List[] = {"$Fonc:",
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
                                      "SSB(软加密)",
                                      "0FF",
                                      "$end"};
// Unlike the RC2 grid, which holds only the type line, this one lets the operator set lock and
// boot bits. T89C51RD2_WriteHsb and the status page write both depend on those choices.
const char* const kT89C51RD2Grid[] = {"0: (只有一种类型)",
                                      "n=LB0(No ext movc),v=1,a=0,b=0",
                                      "n=LB1(加密),v=1,a=0,b=1",
                                      "n=LB2(ExtCode),v=1,a=0,b=2",
                                      "n=BLLB(ISP保护Boot),v=1,a=0,b=5",
                                      "n=BLJB(Boot FC03H),v=1,a=0,b=6",
                                      "$end"};

bool T89C51RD2_Choose(Mcs51PageState& s) { return ChoosePageRow(s, T89C51RD2_Table, kMcs51PageRows); }

// The erase strobe, then 0x7F into the HSB.
void T89C51RD2_Erase(Mcs51PageState& s) {
  // If the strobe step reports failure, the HSB is left untouched.
  if (!PageEraseStrobe(s)) return;
  SetMcs51ModePins(s, page_mode::kHsb);
  // The value has to be on the data port, with the HSB mode pins set, before the program strobe.
  // The long wait then comes before the result is checked.
  PutCmd2(kCmd51DataPort, kHsbAfterErase);
  PageProgramStrobe();
  PutCmd1(kCmd51LongWait);
  PageEraseTook(s);
}

// Serves the protect operation. The byte comes from the options, so it can leave lock bits
// unprogrammed, whereas the RC2 protect forces 0x00.
void T89C51RD2_WriteHsb(Mcs51PageState& s) {
  if (!PagePowerUp(s)) return;
  s.hsb = PageOption(s, kOptionHsb);
  PageSetAddress(s, 0);
  SetPortMode(kPortModeDrive51);
  PageSendPrefix(s);
  SetMcs51ModePins(s, page_mode::kHsb);
  PutCmd2(kCmd51DataPort, s.hsb);
  PageProgramStrobe();
  PutCmd1(kCmd51LongWait);
  // Only the HSB entry is filled in and the other bytes stay uninitialised, so the check must
  // compare no byte but that one.
  uint8_t expected[kPageBytes];
  expected[kStatusHsb] = s.hsb;
  if (!PageStatusTook(s, expected, true)) return;
  // An HSB of 0x7F gives "HSB=7f OK", ten bytes with the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "HSB=%02x OK", s.hsb);
  LogLine(text);
}

// False means the HSB and SSB come from the options even when no configuration read came first. A
// zero HSB there would set every lock bit.
void T89C51RD2_WriteConfig(Mcs51PageState& s) { PageWriteStatusPage(s, false); }

void T89C51RD2_ReadConfig(Mcs51PageState& s) { PageReadConfig(s, "HSB"); }

constexpr FamilyOp<Mcs51PageState> kT89C51RD2Ops[] = {
    {kOpErase, T89C51RD2_Erase},         {kOpBlankCheck, PageBlankCheck},   {kOpWrite, PageWrite},
    {kOpVerify, PageVerify},             {kOpWriteConfig, T89C51RD2_WriteConfig},
    {kOpProtect, T89C51RD2_WriteHsb},    {kOpRead, PageRead},               {kOpReadId, PageReadId},
    {kOpReadConfig, T89C51RD2_ReadConfig},
};
constexpr Family<Mcs51PageState> kT89C51RD2Family{
    .keys = kT89C51RD2Keys,
    .choose = T89C51RD2_Choose,
    .setUp = SetUpPage,
    .chip = PageChip,
    .lists = {.fixedList = kT89C51RD2List, .configSets = kT89C51RD2Grid},
    .ops = kT89C51RD2Ops,
};

}  // namespace

// Selection starts at 1, which keeps the placeholder row out of the range.
const FamilyFacts T89C51RD2_Facts{1, static_cast<int32_t>(kRowCount - 1), kT89C51RD2Keys};

int32_t T89C51RD2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(T89C51RD2_State, kT89C51RD2Family, op, buffer, arg, directives);
}
