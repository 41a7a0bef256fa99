// 14-bit flash PICs with data EEPROM over ICSP in the socket: PIC12F635,
// PIC16F636/639 and PIC16F68x (and the grid groups of the 12F629/675 and
// 16F182x classes): bulk erase, blank check, write, verify, read, user ID and
// configuration words, data EEPROM. The model unit of the PIC frame: every
// loop is the frame's, at 3300 mV, with erases at 5 V.
#include <algorithm>
#include <array>
#include <string_view>

#include "catalogue/contract.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/pic_frame.h"
#include "shell/ui_services.h"

namespace {

// Program, verify and read run at the chip's 3.3 V; the bulk erases need at
// least 4.5 V by the maker's rule, so they run at 5 V.
constexpr int32_t kSupplyMv = 3300;
constexpr int32_t kBulkEraseMv = 5000;
constexpr int32_t kVppMv = 12700;

// Option box 1: what the erase reaches.
constexpr int kEraseBox = 1;
constexpr int32_t kEraseCode = 0;
constexpr int32_t kEraseData = 1;
constexpr int32_t kEraseItems = 3;  // code, data, both

// Words 0x2000 to 0x200A as the configuration read takes them.
constexpr size_t kConfigReadWords = 11;
constexpr size_t kSecondWord = 8;  // 0x2008: calibration word, or the 16F182x's second configuration word
constexpr uint16_t kUnchangedWord = 0x3FFF;
constexpr size_t kSteppedWords = 3;  // 0x2004 to 0x2006, written as 0x3FFF

// A bulk erase is internally timed; two long waits cover it.
constexpr int kEraseWaits = 2;
// A data byte: one long wait after its begin-programming command.
constexpr PicCycle kDataCycle{.shortWaits = 0, .longWaits = 1};

constexpr PicEntry kEntry{};  // VPP first, out of pin test mode, ground at selection

PicRow PIC12F6XX_Table[kPicRowCount];
PicState PIC12F6XX_State;

constexpr DeviceKey kPic12f6xxKeys[] = {
    PicProgramKey(kPicLargestFla),
    PicDataKey(kPicLargestData),
    kPicDelayKey,
    kPicPackageKey,
    PicGridKey(3),
    {"cfs=", KeyKind::kVariant, 1, 1, 3, false},  // configuration words written from 0x2007
    PicConfigAddressKey(0x2000),
};

constexpr PicPackage kPic12f6xxPackages[] = {
    kPicDip40,
    kPicDip28,
    kPicDip18,
    kPicDip14Turned,
    // 20 pins lie turned end for end below model 3100 too
    {20, 0, 3100, PicTurned(5, 20), "pic16dip14.bit", 30, 27, 14, 0x24003800},
    kPicDip14,
    {20, 3100, 0, PicByCode(30), "pic16dip20std.bit", 14, 11, 30, 0x38002400},
    {8, 0, 0, PicByCode(24), "pic16dip08.bit", 20, 17, 24, 0x00E90000},
};

constexpr const char* kDataWrite = "32 ЗпДанн";
constexpr const char* kPic12f6xxList[] = {"$Fonc:",
                                          "21 Стир.",
                                          "22 Пров.",
                                          "23 Зпс. ",
                                          "24 Сверка",
                                          kDataWrite,
                                          "25 Зп.Кфг",
                                          "$DisTool:",
                                          "26,28,30,",
                                          "$Gridw:Опции:",
                                          "User.ID(用户信息)",
                                          "FFFF",
                                          "MFA.ID(厂家代码)",
                                          "FFFF",
                                          "$Radio1:02,Очистка ",
                                          "Кода",
                                          "Данных",
                                          "Полная",
                                          "$Radio2:07,Генератор",
                                          "LP(低频晶震)",
                                          "XT(普通晶震)",
                                          "HS(高频晶震)",
                                          "EC",
                                          "Вн.RC",
                                          "Вн.RC,CLKOUT",
                                          "Внш.RC",
                                          "Внш.RC,CLKOUT",
                                          "$end"};
constexpr auto kPic12f6xxNoDataList = ListWithout(kPic12f6xxList, kDataWrite);

const char* const kPic12f6xxGroups[] = {
    "0: pic12f629/675",
    "n=FOSC0,v=1,a=0,b=0,c=2,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=2,m=0x02",
    "n=FOSC2,v=1,a=0,b=2,c=2,m=0x04",
    "n=WDTEN (看门狗),l=1,v=1,a=0,b=3",
    "n=PWRTE,v=1,a=0,b=4",
    "n=MCLRE,l=1,v=1,a=0,b=5",
    "n=BODEN,l=1,v=1,a=0,b=6",
    "n=CP (加密),v=1,a=0,b=7",
    "n=CPD (Data加密),v=1,a=0,b=8",
    "n=BG0,v=1,a=0,b=12",
    "n=BG1,v=1,a=0,b=13",
    "1: pic12f635/16f636/639",
    "n=FOSC0,v=1,a=0,b=0,c=2,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=2,m=0x02",
    "n=FOSC2,v=1,a=0,b=2,c=2,m=0x04",
    "n=WDTEN (看门狗),l=1,v=1,a=0,b=3",
    "n=PWRTE,v=1,a=0,b=4",
    "n=MCLRE,l=1,v=1,a=0,b=5",
    "n=CP (加密),v=1,a=0,b=6",
    "n=CPD (Data加密),v=1,a=0,b=7",
    "n=BODEN0,l=1,v=1,a=0,b=8",
    "n=BODEN1,l=1,v=1,a=0,b=9",
    "n=IESO,v=1,a=0,b=10",
    "n=FCMEN,v=1,a=0,b=11",
    "n=WURE,v=1,a=0,b=12",
    "2: pic16f68x",
    "n=FOSC0,v=1,a=0,b=0,c=2,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=2,m=0x02",
    "n=FOSC2,v=1,a=0,b=2,c=2,m=0x04",
    "n=WDTEN (看门狗),l=1,v=1,a=0,b=3",
    "n=PWRTE,v=1,a=0,b=4",
    "n=MCLRE,l=1,v=1,a=0,b=5",
    "n=CP (加密),v=1,a=0,b=6",
    "n=CPD (Data加密),v=1,a=0,b=7",
    "n=BODEN0,l=1,v=1,a=0,b=8",
    "n=BODEN1,l=1,v=1,a=0,b=9",
    "n=IESO,v=1,a=0,b=10",
    "n=FCMEN,v=1,a=0,b=11",
    "3: pic16f182X",
    "n=FOSC0,v=1,a=0,b=0,c=2,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=2,m=0x02",
    "n=FOSC2,v=1,a=0,b=2,c=2,m=0x04",
    "n=WDTE0 (看门狗),l=1,v=1,a=0,b=3",
    "n=WDTE1 (看门狗),l=1,v=1,a=0,b=4",
    "n=PWRTE,v=1,a=0,b=5",
    "n=MCLRE,l=1,v=1,a=0,b=6",
    "n=CP (加密),v=1,a=0,b=7",
    "n=CPD (Data加密),v=1,a=0,b=8",
    "n=BODEN0,l=1,v=1,a=0,b=9",
    "n=BODEN1,l=1,v=1,a=0,b=10",
    "n=/CLKOUTEN,v=1,a=0,b=11",
    "n=IESO,v=1,a=0,b=12",
    "n=FCMEN,v=1,a=0,b=13",
    "n=WRT0,v=1,a=1,b=0",
    "n=WRT1,v=1,a=1,b=1",
    "n=PLLEN,v=1,a=1,b=8",
    "n=STAREN,v=1,a=1,b=9",
    "n=BORV,v=1,a=1,b=10",
    "n=/DEBUG,v=1,a=1,b=12",
    "n=LVP,v=1,a=1,b=13",
    "$end",
};

bool PIC12F6XX_Choose(PicState& s) {
  return ChoosePicChip(s, PIC12F6XX_Table, kPicCommonRows, kPic12f6xxPackages, PicSizeRule::kWordsLessOne);
}

void PIC12F6XX_Init(PicState& s) {
  ShowAndLoadPicPackage(s);
  SetVppPin(0);
  s.writeSupply = s.readSupply = kSupplyMv;
  SetVccLevel(kSupplyMv);
  SetGndPin(s.row->gndPin);
  SetVppLevel(kVppMv);
}

ChipDescription PIC12F6XX_Chip(const PicState& s) { return PicChip(s, kPicDataArea); }

const char* const* PIC12F6XX_PickList(const PicState& s) {
  return s.Given("ee=") ? kPic12f6xxList : kPic12f6xxNoDataList.data();
}

void PIC12F6XX_ConfigFromBuffer(PicState& s) { ConfigFromImage(s, s.Key("cfa="), 3); }

// One bulk erase in a cycle of its own. The chip has no status to poll, so a
// second cycle reads the first block of what was erased back: a chip that did
// not erase fails there.
bool PIC12F6XX_BulkErase(PicState& s, uint8_t command) {
  if (!StartPicCycle(s, kEntry, kBulkEraseMv)) return false;
  IcspCommand(command);
  for (int i = 0; i < kEraseWaits; ++i) PutCmd1(kPicLongWait);
  PowerDown();
  if (!StartPicCycle(s, kEntry, s.readSupply)) return false;
  bool blank = false;
  if (command == kIcspBulkEraseProgram) {
    blank = BlankCheckWords(PicWalk{.words = std::min(s.words, 32u)});
  } else {
    std::array<uint8_t, 32> erased;
    erased.fill(0xFF);
    blank = CheckDataBytes(erased.data(), std::min(s.dataBytes, 32u), kPicDataArea);
  }
  if (blank) PowerDown();
  return blank;
}

void PIC12F6XX_Erase(PicState& s) {
  int32_t item;
  if (!ItemChosen(s, kEraseBox, kEraseItems, item)) return;
  const bool code = item != kEraseData;
  const bool data = item != kEraseCode;
  if (!code && !HasPicData(s)) return;
  if (code && !PIC12F6XX_BulkErase(s, kIcspBulkEraseProgram)) return;
  if (data && s.dataBytes != 0) PIC12F6XX_BulkErase(s, kIcspBulkEraseData);
}

void PIC12F6XX_BlankCheck(PicState& s) {
  if (!StartPicCycle(s, kEntry, s.readSupply) || !BlankCheckWords(ChipWalk(s))) return;
  ShowProgress(-1);
  PowerDown();
}

void PIC12F6XX_Write(PicState& s) {
  if (!StartPicCycle(s, kEntry, s.writeSupply)) return;
  WriteWords(s, ChipWalk(s), RowCycle(s));
  ShowProgress(-1);
  PowerDown();
}

void PIC12F6XX_Verify(PicState& s) {
  if (!StartPicCycle(s, kEntry, s.readSupply) || !VerifyWords(s, ChipWalk(s))) return;
  ShowProgress(-1);
  PowerDown();
}

void PIC12F6XX_Read(PicState& s) {
  if (!StartPicCycle(s, kEntry, s.readSupply)) return;
  ReadWordsInto(s, ChipWalk(s));
  ShowProgress(-1);
  PowerDown();
  LogLine("OK");
}

void PIC12F6XX_ReadConfig(PicState& s) {
  if (!StartPicCycle(s, kEntry, s.readSupply)) return;
  uint16_t words[kConfigReadWords];
  ReadConfigSpace(words, kConfigReadWords);
  PowerDown();
  s.arg[64] = static_cast<int32_t>(UserIdOf(words));
  s.arg[0] = words[kPicConfigWord];
  s.arg[1] = words[kSecondWord];
  s.arg[65] = words[kPicDeviceIdWord];
}

// The IDs, three words stepped over unchanged, then cfs= configuration words
// from 0x2007 (Options [0], [1], [2]).
void PIC12F6XX_WriteConfig(PicState& s) {
  if (!StartPicCycle(s, kEntry, s.writeSupply)) return;
  const PicCycle cycle = RowCycle(s);
  IcspLoadWord(kIcspLoadConfiguration, kUnchangedWord);
  for (uint16_t word : IdWordsOf(static_cast<uint32_t>(s.arg[64]))) ProgramWord(word, cycle);
  for (size_t k = 0; k < kSteppedWords; ++k) ProgramWord(kUnchangedWord, cycle);
  for (int32_t k = 0; k < s.Key("cfs="); ++k) ProgramWord(static_cast<uint16_t>(s.arg[k]), cycle);
  PowerDown();
}

void PIC12F6XX_ReadData(PicState& s) {
  if (!HasPicData(s) || !StartPicCycle(s, kEntry, s.readSupply)) return;
  ReadDataBytes(s.dataBytes, s.buffer + kPicDataArea);
  PowerDown();
  LogLine("OK,Запись данных на 4200h");
}

// Every byte, then every byte read back in a cycle of its own.
void PIC12F6XX_WriteData(PicState& s) {
  if (!HasPicData(s) || !StartPicCycle(s, kEntry, s.writeSupply)) return;
  const uint8_t* data = s.buffer + kPicDataArea;
  WriteDataBytes(s, data, s.dataBytes, kDataCycle);
  PowerDown();
  if (!StartPicCycle(s, kEntry, s.readSupply) || !CheckDataBytes(data, s.dataBytes, kPicDataArea)) return;
  ShowProgress(-1);
  PowerDown();
}

constexpr FamilyOp<PicState> kPic12f6xxOps[] = {
    {kOpConfigFromBuffer, PIC12F6XX_ConfigFromBuffer},
    {kOpErase, PIC12F6XX_Erase},
    {kOpBlankCheck, PIC12F6XX_BlankCheck},
    {kOpWrite, PIC12F6XX_Write},
    {kOpVerify, PIC12F6XX_Verify},
    {kOpWriteConfig, PIC12F6XX_WriteConfig},
    {kOpRead, PIC12F6XX_Read},
    {kOpReadConfig, PIC12F6XX_ReadConfig},
    {kOpReadData, PIC12F6XX_ReadData},
    {kOpWriteData, PIC12F6XX_WriteData},
};

constexpr Family<PicState> kPic12f6xx{
    .keys = kPic12f6xxKeys,
    .choose = PIC12F6XX_Choose,
    .setUp = PIC12F6XX_Init,
    .chip = PIC12F6XX_Chip,
    .lists = {.fixedList = kPic12f6xxList, .configSets = kPic12f6xxGroups},
    .pickList = PIC12F6XX_PickList,
    .ops = kPic12f6xxOps,
};

}  // namespace

const FamilyFacts PIC12F6XX_Facts{1, static_cast<int32_t>(kPicRowCount) - 1, kPic12f6xxKeys};

int32_t PIC12F6XX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PIC12F6XX_State, kPic12f6xx, op, buffer, arg, directives);
}
