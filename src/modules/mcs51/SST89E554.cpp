// SST's two-block flash 8051s by the 64 KB method (sst89.h), in the socket or
// on the 44-pin adapter: the walk over 0 to 0xFFFF skipping the gap between the
// blocks (the 564RD's second block, behind the block select, is not reached),
// bytes written in groups of 64, security bits SB1-SB3 and the configuration
// bits SC0, SC1 and the clock bit from one grid word.
#include <iterator>

#include "modules/family_entries.h"
#include "modules/mcs51/sst89.h"

namespace {

// ChipIndex k is row k: no placeholder.
constexpr Sst89Row kSST89E554Rows[] = {
    MakeSst89Row("0: SST89E51RD", 0x0FFF, 0xE000),   MakeSst89Row("1: SST89E52RD", 0x1FFF, 0xE000),
    MakeSst89Row("2: SST89E54RD", 0x3FFF, 0xE000),   MakeSst89Row("3: SST89E554RC", 0x7FFF, 0xE000),
    MakeSst89Row("4: SST89E564RD", 0xFFFF, 0x8000),  MakeSst89Row("5: SST89V554RC", 0x7FFF, 0xE000, true),
    MakeSst89Row("6: SST89V564RD", 0xFFFF, 0x8000, true),
};
constexpr size_t kRowCount = std::size(kSST89E554Rows);
Sst89Row SST89E554_Table[kRowCount];

constexpr int32_t kVccMv = 5000;
constexpr uint8_t kEraseAfter[] = {kCmd51LongWait, kCmd51Wait1C, kCmd51Wait1C};

constexpr Sst89ConfigBit kConfigBits[] = {
    {3, sst89_mode::kSelect, 0x5A00, 0x60, 0x08},  // SC0
    {4, sst89_mode::kSelect, 0xAA00, 0, 0},        // SC1: the chip does not show it
    {5, sst89_mode::kClock, 0x5500, 0x61, 0x02},   // the clock bit
};

constexpr DeviceKey kSST89E554Keys[] = {kMcs51GridKey, kSst89VccKey};

// The configuration bits (op 25) go before the write, the security bits last,
// after verify.
const char* const kSST89E554List[] = {"$Fonc:",    "21 Стир.", "22 Пров.", "25 Зп.Кфг", "23 Зпс. ",
                                      "24 Сверка", "26 Защ.",  "$DisTool:", "29,30,31,", "$end"};
const char* const kSST89E554Grid[] = {"0: (只有一种类型)",
                                      "n=SB1(加密位1),l=1,v=1,a=0,b=0",
                                      "n=SB2(加密位2),l=1,v=1,a=0,b=1",
                                      "n=SB3(加密位3),l=1,v=1,a=0,b=2",
                                      "n=SC0 (User/ISP),l=1,v=1,a=0,b=3",
                                      "n=SC1 (User/ISP),l=1,v=1,a=0,b=4",
                                      "n=Clock,l=1,v=0,a=0,b=5,0=12 Clock,1=6 Clock",
                                      "$end"};

constexpr Sst89Way kSST89E554Way{
    .signatureAddress = 0x30,
    .banks = false,
    .writeGroup = 64,
    .readShown = Sst89Shown::kLow15,
    .blankShown = Sst89Shown::kLow15,
    .verifyShown = Sst89Shown::kPlain,
    .writeShown = Sst89Shown::kLow16,
    .enter = Sst89PowerUp,
};
Sst89State SST89E554_State{kSST89E554Way};

bool SST89E554_Choose(Sst89State& s) {
  if (!ChooseSst89Row(s, SST89E554_Table, kSST89E554Rows, RowRule{.firstRow = 0})) return false;
  return ChooseSst89Supply(s, kVccMv) && ChooseMcs51Placement(s);
}

void SST89E554_Read(Sst89State& s) { Sst89Pass(s, Mcs51Pass::kRead); }
void SST89E554_BlankCheck(Sst89State& s) { Sst89Pass(s, Mcs51Pass::kBlankCheck); }
void SST89E554_Verify(Sst89State& s) { Sst89Pass(s, Mcs51Pass::kVerify); }
void SST89E554_Erase(Sst89State& s) { Sst89Erase(s, {.inPulse = {}, .after = kEraseAfter, .addressZero = false}); }
void SST89E554_Protect(Sst89State& s) { Sst89Protect(s, nullptr, 0); }
void SST89E554_WriteConfig(Sst89State& s) { Sst89WriteConfig(s, kConfigBits, std::size(kConfigBits)); }

constexpr FamilyOp<Sst89State> kSST89E554Ops[] = {
    {kOpErase, SST89E554_Erase},   {kOpBlankCheck, SST89E554_BlankCheck}, {kOpWrite, Sst89Write},
    {kOpVerify, SST89E554_Verify}, {kOpWriteConfig, SST89E554_WriteConfig}, {kOpProtect, SST89E554_Protect},
    {kOpRead, SST89E554_Read},     {kOpReadId, Sst89ReadId},
};
constexpr Family<Sst89State> kSST89E554Family{
    .keys = kSST89E554Keys,
    .choose = SST89E554_Choose,
    .setUp = SetUpSst89,
    .chip = Sst89Chip,
    .lists = {.fixedList = kSST89E554List, .configSets = kSST89E554Grid},
    .ops = kSST89E554Ops,
};

}  // namespace

const FamilyFacts SST89E554_Facts{0, static_cast<int32_t>(kRowCount - 1), kSST89E554Keys};

int32_t SST89E554_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SST89E554_State, kSST89E554Family, op, buffer, arg, directives);
}
