// What PIC12F6XX, PIC16F_NEW2 and PIC16F_NEW share: 14-bit flash PICs over
// ICSP in the socket whose bulk erases and word cycles the chip times itself,
// user ID and configuration words from the start of the configuration space
// (0x2000, or 0x8000 on the enhanced parts: the same offsets from Load
// Configuration), and data EEPROM at the unit's data area. PIC12F6XX is the
// model; each family file states only how it differs, as a Pic12f6xxUnit.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "modules/pic/pic_frame.h"

// Programming voltages, each inside the published MCLR window of the parts it serves.
inline constexpr int32_t kPic14VppMv = 12700;      // 10-13 V and the wider windows
inline constexpr int32_t kPicOscCalVppMv = 13000;  // 12F629/675: 12.75-13.5 V
inline constexpr int32_t kPic88xVppMv = 11000;     // 16F88x: 10-12 V
inline constexpr int32_t kPicLowVppMv = 8500;      // enhanced and 16F72x: 8-9 V

struct Pic12f6xxUnit {
  std::span<const DeviceKey> keys;
  std::span<const PicPackage> packages;
  const char* const* list = nullptr;        // with data EEPROM
  const char* const* noDataList = nullptr;  // without: no data write
  const char* const* groups = nullptr;
  int32_t dataArea = kPicDataArea;
  PicEntry entry{};  // entry.levelMv: the level every entry sets itself
  // Supplies: reads at readMv; erase, write, configuration and data writes at
  // vcc= when it is at least vccFloorMv (0: vcc= not read), else writeDefaultMv.
  int32_t readMv = 3300;
  int32_t writeDefaultMv = 3300;
  int32_t vccFloorMv = 0;
  // Bulk erases at eraseMv, or at the write supply when 0.
  int32_t eraseMv = 5000;
  int eraseBox = 1;
  // A code erase loads configuration first, so that it takes the configuration
  // words (and code protection) and IDs with the program memory.
  bool erasesFromConfig = false;
  // VPP of the parts of each grid group (cfg=0 to 3).
  std::array<int32_t, 4> groupVppMv{kPic14VppMv, kPic14VppMv, kPic14VppMv, kPic14VppMv};
  // Without data EEPROM the erase choice is still shown (else: program memory whatever the box says).
  bool eraseChoiceWithoutData = true;
  // Blank check and verify cover whole 32-word blocks.
  bool wholeBlocks = false;
  // End Programming after every word, with option box 3 halving or doubling
  // the waits (two when dly= is not given).
  bool endsEachWord = false;
  // Every word of the configuration write but the first ID word with one long wait.
  bool longConfigWaits = false;
  // Configuration words written from 0x2007, by grid group: 0 takes cfs=.
  std::array<int32_t, 4> configWordsWritten{};
  // Configuration words read from 0x2007 into Options [0]...
  int32_t configWordsRead = 2;
  uint16_t deviceIdMask = 0x3FFF;
  const char* configReadLog = nullptr;  // format of Options [0] to [3]
  const char* dataReadLog = nullptr;
  bool readLogsOk = true;  // the program read ends with "OK"
};

bool Pic12f6xxChoose(PicState& s, PicRow (&table)[kPicRowCount], const Pic12f6xxUnit& u);
void Pic12f6xxInit(PicState& s, const Pic12f6xxUnit& u);
ChipDescription Pic12f6xxChip(const PicState& s, const Pic12f6xxUnit& u);
const char* const* Pic12f6xxList(const PicState& s, const Pic12f6xxUnit& u);
void Pic12f6xxConfigFromBuffer(PicState& s);
void Pic12f6xxErase(PicState& s, const Pic12f6xxUnit& u);
void Pic12f6xxBlankCheck(PicState& s, const Pic12f6xxUnit& u);
void Pic12f6xxWrite(PicState& s, const Pic12f6xxUnit& u);
void Pic12f6xxVerify(PicState& s, const Pic12f6xxUnit& u);
void Pic12f6xxRead(PicState& s, const Pic12f6xxUnit& u);
void Pic12f6xxReadConfig(PicState& s, const Pic12f6xxUnit& u);
void Pic12f6xxWriteConfig(PicState& s, const Pic12f6xxUnit& u);
void Pic12f6xxReadData(PicState& s, const Pic12f6xxUnit& u);
void Pic12f6xxWriteData(PicState& s, const Pic12f6xxUnit& u);

// The word cycle of the chosen chip under the unit (the delay box read now).
PicCycle Pic12f6xxWordCycle(const PicState& s, const Pic12f6xxUnit& u);

// The model unit's packages, directive lists and grid groups, which
// PIC16F_NEW2 takes as they are.
inline constexpr PicPackage kPic12f6xxPackages[] = {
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

inline constexpr const char* kPic12f6xxDataWrite = "32 ЗпДанн";
inline constexpr const char* kPic12f6xxList[] = {"$Fonc:",
                                          "21 Стир.",
                                          "22 Пров.",
                                          "23 Зпс. ",
                                          "24 Сверка",
                                          kPic12f6xxDataWrite,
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
inline constexpr auto kPic12f6xxNoDataList = ListWithout(kPic12f6xxList, kPic12f6xxDataWrite);

inline constexpr const char* kPic12f6xxGroups[] = {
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

// A unit as the frame runs it: its chip table, its state and its entry.
template <const Pic12f6xxUnit& U>
struct Pic12f6xxModule {
  static bool Choose(PicState& s) { return Pic12f6xxChoose(s, table, U); }
  static void Init(PicState& s) { Pic12f6xxInit(s, U); }
  static ChipDescription Chip(const PicState& s) { return Pic12f6xxChip(s, U); }
  static const char* const* PickList(const PicState& s) { return Pic12f6xxList(s, U); }
  static void Erase(PicState& s) { Pic12f6xxErase(s, U); }
  static void BlankCheck(PicState& s) { Pic12f6xxBlankCheck(s, U); }
  static void Write(PicState& s) { Pic12f6xxWrite(s, U); }
  static void Verify(PicState& s) { Pic12f6xxVerify(s, U); }
  static void Read(PicState& s) { Pic12f6xxRead(s, U); }
  static void ReadConfig(PicState& s) { Pic12f6xxReadConfig(s, U); }
  static void WriteConfig(PicState& s) { Pic12f6xxWriteConfig(s, U); }
  static void ReadData(PicState& s) { Pic12f6xxReadData(s, U); }
  static void WriteData(PicState& s) { Pic12f6xxWriteData(s, U); }

  static constexpr FamilyOp<PicState> ops[] = {
      {kOpConfigFromBuffer, Pic12f6xxConfigFromBuffer},
      {kOpErase, Erase},
      {kOpBlankCheck, BlankCheck},
      {kOpWrite, Write},
      {kOpVerify, Verify},
      {kOpWriteConfig, WriteConfig},
      {kOpRead, Read},
      {kOpReadConfig, ReadConfig},
      {kOpReadData, ReadData},
      {kOpWriteData, WriteData},
  };
  static constexpr Family<PicState> family{
      .keys = U.keys,
      .choose = Choose,
      .setUp = Init,
      .chip = Chip,
      .lists = {.fixedList = U.list, .configSets = U.groups},
      .pickList = PickList,
      .ops = ops,
  };
  static inline PicRow table[kPicRowCount];
  static inline PicState state;

  static int32_t Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
    return RunFamilyEntry(state, family, op, buffer, arg, directives);
  }
  static constexpr FamilyFacts facts{1, static_cast<int32_t>(kPicRowCount) - 1, U.keys};
};
