// What PIC12F, PIC16F630 and P16F628A share: 14-bit flash PICs with data
// EEPROM over ICSP in the socket, one supply level chosen at selection, ground
// routed by every program-mode entry. The 12F629/675 and 16F630/676 keep a
// factory OSCCAL word at the last program address and two band-gap bits (BG,
// 13:12) in configuration word 0x2007; a bulk erase destroys both, so these
// units read them first and program them back, and leave the last word out of
// write, blank check and verify. The 16F62xA has no calibration: every word is
// the user's. Each family file states its differences as a Pic12fUnit.
#pragma once

#include <cstdint>
#include <iterator>
#include <span>

#include "modules/pic/pic_frame.h"

// The keys of the units; vcc= last, read by PIC12F and PIC16F630 only.
inline constexpr DeviceKey kPic12fKeys[] = {
    PicProgramKey(kPicLargestFla + 1),  // fla= is the number of words here
    PicDataKey(kPicLargestData),
    kPicDelayKey,
    kPicPackageKey,
    PicGridKey(0),
    PicConfigAddressKey(0x2000),
    {"vcc=", KeyKind::kVoltage, 0, 0, 5500, false},  // below 2500 mV: 5 V
};
inline constexpr std::span<const DeviceKey> kPic12fKeysWithoutVcc{kPic12fKeys, std::size(kPic12fKeys) - 1};

struct Pic12fUnit {
  std::span<const PicPackage> packages;
  std::span<const DeviceKey> keys;
  const char* const* groups = nullptr;  // the configuration grid: one group, "0: ..."
  // The last program word and the BG bits are the chip's.
  bool keepsCalibration = true;
  // Option box of the erase choice (the other one is the oscillator).
  int eraseBox = 1;
  // Waited after a bulk erase (0x1B, or the longer 0x1C), before any command.
  uint8_t eraseWait = 0x1B;
  // The erase of a chip without data EEPROM flushes after each of its waits.
  bool flushesEachWait = false;
  // Begin Programming of that erase: 0xF8 where the part ignores the upper
  // command bits, 0x08 where it decodes them (the 16F62xA).
  uint8_t blankBegin = 0xF8;
  // vcc= sets the supply (below 2500 mV: 5 V); else 5 V always.
  bool readsVccKey = true;
  int32_t vppMv = 12700;  // inside the published MCLR window of the unit's parts
  // The configuration read logs the user ID with the word; the write logs the word.
  bool logsUserId = true;
  bool logsConfigWrite = false;
  // The data write shows progress on the program-memory scale.
  bool dataProgress = true;
  // A code erase loads configuration first so that it takes the configuration
  // word (and with it code protection) where the part's erase reach follows the counter.
  bool erasesFromConfig = false;
};

bool Pic12fChoose(PicState& s, PicRow (&table)[kPicRowCount], const Pic12fUnit& u);
void Pic12fInit(PicState& s, const Pic12fUnit& u);
ChipDescription Pic12fChip(const PicState& s, const Pic12fUnit& u);
void Pic12fConfigFromBuffer(PicState& s);
void Pic12fErase(PicState& s, const Pic12fUnit& u);
void Pic12fBlankCheck(PicState& s, const Pic12fUnit& u);
void Pic12fWrite(PicState& s, const Pic12fUnit& u);
void Pic12fVerify(PicState& s, const Pic12fUnit& u);
void Pic12fWriteConfig(PicState& s, const Pic12fUnit& u);
void Pic12fRead(PicState& s);
void Pic12fReadConfig(PicState& s, const Pic12fUnit& u);
void Pic12fReadData(PicState& s);
void Pic12fWriteData(PicState& s, const Pic12fUnit& u);

// The fixed list of a unit (erase box first or second) and its list without
// the data write, for a chip without data EEPROM.
const char* const* Pic12fList(const PicState& s, int eraseBox);

// A unit as the frame runs it: its chip table, its state and its entry.
template <const Pic12fUnit& U>
struct Pic12fModule {
  static void Erase(PicState& s) { Pic12fErase(s, U); }
  static void BlankCheck(PicState& s) { Pic12fBlankCheck(s, U); }
  static void Write(PicState& s) { Pic12fWrite(s, U); }
  static void Verify(PicState& s) { Pic12fVerify(s, U); }
  static void WriteConfig(PicState& s) { Pic12fWriteConfig(s, U); }
  static void ReadConfig(PicState& s) { Pic12fReadConfig(s, U); }
  static void WriteData(PicState& s) { Pic12fWriteData(s, U); }
  static void Init(PicState& s) { Pic12fInit(s, U); }
  static ChipDescription Chip(const PicState& s) { return Pic12fChip(s, U); }
  static bool Choose(PicState& s) { return Pic12fChoose(s, table, U); }
  static const char* const* PickList(const PicState& s) { return Pic12fList(s, U.eraseBox); }

  static constexpr FamilyOp<PicState> ops[] = {
      {kOpConfigFromBuffer, Pic12fConfigFromBuffer},
      {kOpErase, Erase},
      {kOpBlankCheck, BlankCheck},
      {kOpWrite, Write},
      {kOpVerify, Verify},
      {kOpWriteConfig, WriteConfig},
      {kOpRead, Pic12fRead},
      {kOpReadConfig, ReadConfig},
      {kOpReadData, Pic12fReadData},
      {kOpWriteData, WriteData},
  };
  static constexpr Family<PicState> family{
      .keys = U.keys,
      .choose = Choose,
      .setUp = Init,
      .chip = Chip,
      .lists = {.fixedList = nullptr, .configSets = U.groups},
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
