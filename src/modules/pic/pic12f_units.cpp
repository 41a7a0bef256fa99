#include "modules/pic/pic12f_units.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/power_pins.h"

namespace {

// Bulk erases need at least 4.5 V by the maker's rule, whatever vcc= says.
constexpr int32_t kBulkEraseMv = 5000;
constexpr int32_t kDefaultMv = 5000;
constexpr int32_t kLowestVccMv = 2500;  // vcc= below this means "not given"

constexpr int32_t kEraseCode = 0;
constexpr int32_t kEraseData = 1;
constexpr int32_t kEraseItems = 3;

// Configuration word bits 13:12: the factory's band-gap calibration.
constexpr uint16_t kBandGapBits = 0x3000;
constexpr uint16_t kUserConfigBits = 0x0FFF;
constexpr uint16_t kUnchangedWord = 0x3FFF;
constexpr size_t kSteppedWords = 3;  // 0x2004 to 0x2006, written as 0x3FFF
// Words 0x2000 to 0x2007 as the configuration read and write take them.
constexpr size_t kConfigWords = kPicConfigWord + 1;
// Byte of word 0x2007 in the buffer image: where a configuration failure is reported.
constexpr uint32_t kConfigImageByte = 2 * (kPicConfigSpace + kPicConfigWord);

// The erase of a chip without data EEPROM: the bulk erase in the codes with the
// upper bits set, then a programming cycle of an erased word, three long waits.
constexpr uint8_t kBlankErase = 0xF9;
constexpr uint8_t kBlankLoad = 0xF2;
constexpr uint16_t kBlankWord = 0xFFFF;
constexpr uint8_t kBlankWait = 0x1C;
constexpr int kBlankWaits = 3;

constexpr PicEntry kEntry{.leavesTestMode = false, .routesGround = true};
// A data byte: one long wait after its begin-programming command.
constexpr PicCycle kDataCycle{.shortWaits = 0, .longWaits = 1};
// Words an erase reads back to see that it took.
constexpr uint32_t kErasedProbe = 32;

// The words write, blank check and verify cover.
PicWalk UserWalk(const PicState& s, const Pic12fUnit& u) {
  PicWalk walk = ChipWalk(s);
  if (u.keepsCalibration) walk.words -= 1;
  return walk;
}

void Increment(uint32_t times) {
  for (uint32_t k = 0; k < times; ++k) IcspCommand(kIcspIncrement);
  FlushCommands();
}

uint16_t ReadOneWord() {
  uint8_t bytes[2];
  ReadWords(1, bytes);
  return static_cast<uint16_t>((bytes[0] | bytes[1] << 8) & 0x3FFF);
}

// The factory's OSCCAL word is a RETLW with the calibration in its low byte.
constexpr uint16_t kRetlwMask = 0x3F00;
constexpr uint16_t kRetlw = 0x3400;
bool ValidOscCal(uint16_t word) { return (word & kRetlwMask) == kRetlw; }

uint16_t BufferWord(const PicState& s, uint32_t w) {
  return static_cast<uint16_t>((s.buffer[2 * w] | s.buffer[2 * w + 1] << 8) & 0x3FFF);
}

// The word at the counter, which stays where it is.
uint16_t ReadWordHere() {
  IcspCommandRead(kIcspReadProgram);
  uint8_t reply[64];
  ReadReply64(reply);
  return static_cast<uint16_t>((reply[0] | reply[1] << 8) & 0x3FFF);
}

// What the erase keeps: the last program word and configuration word 0x2007.
struct Kept {
  uint16_t last = 0;
  uint16_t config = 0;
};

// A protected chip reads its OSCCAL as 0 and one erased before has none: the
// buffer's last word stands in when it is a calibration (not in continuous
// mode: each chip gives its own); else the erase is refused before anything
// is sent that could lose it. A chip erased before lost its band-gap bits with
// its OSCCAL: the grid's stand in (there the erase keeps them while it runs).
bool ReadKept(const PicState& s, Kept& kept) {
  if (!StartPicCycle(s, kEntry, kBulkEraseMv)) return false;
  Increment(s.words - 1);
  const uint16_t chipLast = ReadOneWord();
  uint16_t words[kConfigWords];
  ReadConfigSpace(words, kConfigWords);
  kept.config = words[kPicConfigWord];
  PowerDown();
  kept.last = chipLast;
  if (ValidOscCal(chipLast)) return true;
  const uint16_t buffered = BufferWord(s, s.words - 1);
  if (!ValidOscCal(buffered) || !BufferCalibrationTaken(buffered)) {
    FailWith(kPicNoCalibration);
    return false;
  }
  kept.last = buffered;
  if (chipLast == kUnchangedWord && (kept.config & kBandGapBits) == kBandGapBits) {
    kept.config = static_cast<uint16_t>((kept.config & ~kBandGapBits) | (s.arg[0] & kBandGapBits));
  }
  return true;
}

// What the erase put where a forced end keeps it: the kept word in the
// buffer's last word, the BG bits in the grid's configuration word.
struct KeptInWork {
  ReplacedLastWord lastWord;
  int32_t gridWord = 0;
};

KeptInWork KeepInWork(const PicState& s, const Kept& kept) {
  KeptInWork was{KeepCalibrationInBuffer(s, kept.last, (kept.config & kBandGapBits) >> 12), s.arg[0]};
  s.arg[0] = static_cast<int32_t>((uint32_t(s.arg[0]) & ~uint32_t{kBandGapBits}) | (kept.config & kBandGapBits));
  return was;
}

// The chip has its calibration back: the buffer and grid are the operator's again.
void BackInWork(const PicState& s, const KeptInWork& was) {
  CalibrationBackOnChip(s, was.lastWord);
  s.arg[0] = was.gridWord;
}

// One bulk erase in a cycle of its own; nothing is sent before it is done.
bool BulkErase(const PicState& s, const Pic12fUnit& u, uint8_t command) {
  if (!StartPicCycle(s, kEntry, kBulkEraseMv)) return false;
  if (command == kIcspBulkEraseProgram && u.erasesFromConfig) IcspLoadWord(kIcspLoadConfiguration, kUnchangedWord);
  IcspCommand(command);
  PutCmd1(u.eraseWait);
  PowerDown();
  return true;
}

// The BG bits, then the kept word, each in a cycle of its own. In this order
// a chip left between the two by a lost link still shows that it lost its
// OSCCAL, and the next erase takes both back from the kept work.
bool Restore(const PicState& s, const Kept& kept) {
  if (!StartPicCycle(s, kEntry, kBulkEraseMv)) return false;
  IcspLoadWord(kIcspLoadConfiguration, kUnchangedWord);
  Increment(kPicConfigWord);  // the IDs stay as they are
  ProgramWord(static_cast<uint16_t>((kept.config & kBandGapBits) | kUserConfigBits), RowCycle(s));
  PowerDown();
  if (!StartPicCycle(s, kEntry, kBulkEraseMv)) return false;
  Increment(s.words - 1);
  ProgramWord(kept.last, RowCycle(s));
  PowerDown();
  return true;
}

// The chip gives no status for an erase: the first words must read blank, and
// what was kept must read back. A difference fails at its byte address.
bool CodeErased(const PicState& s, const Pic12fUnit& u, const Kept* kept) {
  if (!StartPicCycle(s, kEntry, s.readSupply)) return false;
  PicWalk probe = UserWalk(s, u);
  probe.words = std::min(probe.words, kErasedProbe);
  if (!BlankCheckWords(probe)) return false;
  if (kept != nullptr) {
    Increment(s.words - 1 - probe.words);
    const uint16_t last = ReadOneWord();
    if (last != kept->last) {
      FailAt(2 * (s.words - 1), static_cast<uint8_t>(last));
      return false;
    }
    uint16_t words[kConfigWords];
    ReadConfigSpace(words, kConfigWords);
    const uint16_t config = words[kPicConfigWord];
    if ((config & kBandGapBits) != (kept->config & kBandGapBits)) {
      FailAt(kConfigImageByte + 1, static_cast<uint8_t>(config >> 8));
      return false;
    }
  }
  PowerDown();
  return true;
}

bool DataErased(const PicState& s) {
  if (!StartPicCycle(s, kEntry, s.readSupply)) return false;
  std::array<uint8_t, kErasedProbe> erased;
  erased.fill(0xFF);
  if (!CheckDataBytes(erased.data(), std::min(s.dataBytes, kErasedProbe), kPicDataArea)) return false;
  PowerDown();
  return true;
}

// A chip without data EEPROM: one cycle, nothing kept.
void EraseWithoutData(const PicState& s, const Pic12fUnit& u) {
  if (!StartPicCycle(s, kEntry, kBulkEraseMv)) return;
  IcspCommand(kBlankErase);
  PutCmd1(u.eraseWait);
  IcspLoadWord(kBlankLoad, kBlankWord);
  IcspCommand(u.blankBegin);
  for (int k = 0; k < kBlankWaits; ++k) {
    PutCmd1(kBlankWait);
    if (u.flushesEachWait) FlushCommands();
  }
  PowerDown();
  CodeErased(s, u, nullptr);
}

bool ReadConfigCycle(const PicState& s, uint16_t* words) {
  if (!StartPicCycle(s, kEntry, s.readSupply)) return false;
  ReadConfigSpace(words, kConfigWords);
  PowerDown();
  return true;
}

// Before anything is erased or written: the chip's device ID (word 0x2006,
// readable whatever the protection) against the line's.
bool ChipIdAccepted(const PicState& s) {
  if (!LineCarriesId()) return true;
  uint16_t words[kConfigWords];
  return ReadConfigCycle(s, words) && PicDeviceIdAccepted(words[kPicDeviceIdWord]);
}

// Reads of a chip whose configuration word hides the memory (code, or with
// `data` the data EEPROM) fail with the protection's message.
bool NotProtected(const PicState& s, bool data = false) { return PicNotProtectedCycle(s, kEntry, s.readSupply, data); }

// The buffer's last word, when it is a calibration (not in continuous mode),
// into a chip whose last word reads as none; not on a protected chip, which
// reads its own as 0.
void PutCalibrationBack(const PicState& s) {
  const uint16_t wanted = BufferWord(s, s.words - 1);
  uint16_t words[kConfigWords];
  if (!ValidOscCal(wanted) || !ReadConfigCycle(s, words)) return;
  const uint32_t protection = PicProtectionBits(s, 0);
  if ((words[kPicConfigWord] & protection) != protection || !BufferCalibrationTaken(wanted)) return;
  if (!StartPicCycle(s, kEntry, s.writeSupply)) return;
  Increment(s.words - 1);
  ProgramWord(wanted, RowCycle(s));
  FlushCommands();
  PowerDown();
}

}  // namespace

bool Pic12fChoose(PicState& s, PicRow (&table)[kPicRowCount], const Pic12fUnit& u) {
  return ChoosePicChip(s, table, kPicCommonRows, u.packages, PicSizeRule::kWords);
}

// The one supply level of every cycle but the bulk erases.
void Pic12fInit(PicState& s, const Pic12fUnit& u) {
  ShowAndLoadPicPackage(s);
  SetVppPin(0);
  int32_t mv = kDefaultMv;
  if (u.readsVccKey && s.Key("vcc=") >= kLowestVccMv) mv = s.Key("vcc=");
  s.writeSupply = s.readSupply = mv;
  SetVccLevel(mv);
  SetVppLevel(u.vppMv);
}

ChipDescription Pic12fChip(const PicState& s, const Pic12fUnit& u) {
  const ChipDescription chip = PicChip(s, kPicDataArea);
  DescribeImageConfig(s, 1, u.keepsCalibration ? kBandGapBits : 0);
  return chip;
}

void Pic12fConfigFromBuffer(PicState& s) { ConfigFromImage(s, s.Key("cfa="), 3); }

void Pic12fErase(PicState& s, const Pic12fUnit& u) {
  int32_t item;
  if (!ItemChosen(s, u.eraseBox, kEraseItems, item) || !ChipIdAccepted(s)) return;
  if (s.dataBytes == 0) {
    EraseWithoutData(s, u);
    return;
  }
  const bool code = item != kEraseData;
  const bool data = item != kEraseCode;
  const bool keeps = code && u.keepsCalibration;
  Kept kept;
  KeptInWork was;
  if (keeps) {
    if (!ReadKept(s, kept)) return;
    was = KeepInWork(s, kept);
  }
  if (code && !BulkErase(s, u, kIcspBulkEraseProgram)) return;
  if (data && !BulkErase(s, u, kIcspBulkEraseData)) return;
  if (keeps && !Restore(s, kept)) return;
  if (code && !CodeErased(s, u, keeps ? &kept : nullptr)) return;
  if (keeps) BackInWork(s, was);
  if (data) DataErased(s);
}

void Pic12fBlankCheck(PicState& s, const Pic12fUnit& u) {
  if (!NotProtected(s) || !StartPicCycle(s, kEntry, s.readSupply) || !BlankCheckWords(UserWalk(s, u))) return;
  ShowProgress(-1);
  PowerDown();
}

// The factory's last word stays; where the chip has lost it (erased, or
// overwritten before) the buffer's is programmed when it is a calibration, so
// that it can be put back. The chip gives no status for a word: all of it is
// read back as verify reads it, and the first word that did not take fails at
// its address.
void Pic12fWrite(PicState& s, const Pic12fUnit& u) {
  if (!ChipIdAccepted(s) || !StartPicCycle(s, kEntry, s.writeSupply)) return;
  WriteWords(s, UserWalk(s, u), RowCycle(s));
  const uint16_t chipLast = u.keepsCalibration ? ReadWordHere() : kUnchangedWord;
  PowerDown();
  if (u.keepsCalibration && !ValidOscCal(chipLast)) PutCalibrationBack(s);
  if (ErrorFlag == 0) Pic12fVerify(s, u);
}

// The last word passes as a calibration of the chip's own or as the buffer's.
void Pic12fVerify(PicState& s, const Pic12fUnit& u) {
  if (!NotProtected(s) || !StartPicCycle(s, kEntry, s.readSupply) || !VerifyWords(s, UserWalk(s, u))) return;
  if (u.keepsCalibration) {
    const uint16_t last = ReadWordHere();
    if (!ValidOscCal(last) && last != BufferWord(s, s.words - 1)) {
      FailAt(2 * (s.words - 1), static_cast<uint8_t>(last));
      return;
    }
  }
  ShowProgress(-1);
  PowerDown();
}

void Pic12fRead(PicState& s) {
  if (!NotProtected(s) || !StartPicCycle(s, kEntry, s.readSupply)) return;
  ReadWordsInto(s, ChipWalk(s));
  ShowProgress(-1);
  PowerDown();
  LogLine("OK");
}

void Pic12fReadConfig(PicState& s, const Pic12fUnit& u) {
  uint16_t words[kConfigWords];
  if (!ReadConfigCycle(s, words)) return;
  const uint32_t id = UserIdOf(words);
  s.arg[64] = static_cast<int32_t>(id);
  s.arg[0] = words[kPicConfigWord];
  s.arg[65] = words[kPicDeviceIdWord];
  char text[48];
  if (u.logsUserId) {
    std::snprintf(text, sizeof text, "Config = %04X,UserID = %04X", unsigned(words[kPicConfigWord]), unsigned(id));
  } else {
    std::snprintf(text, sizeof text, "Config = %04x", unsigned(words[kPicConfigWord]));
  }
  LogLine(text);
}

// The IDs, three words stepped over unchanged, then word 0x2007, all read
// back after. Where the chip keeps band-gap bits, they are read first and
// written back as they are.
void Pic12fWriteConfig(PicState& s, const Pic12fUnit& u) {
  uint16_t config = static_cast<uint16_t>(s.arg[0]);
  if (u.logsConfigWrite) {
    // The grid keeps the word sign-extended; the log shows the 14-bit word the chip takes, as a read does.
    char text[24];
    std::snprintf(text, sizeof text, "Config = %04x ", unsigned(config & kUnchangedWord));
    LogLine(text);
  }
  // An absent chip reads an unprogrammed configuration back as written: the
  // ID tells it apart.
  if (!ChipIdAccepted(s)) return;
  uint16_t words[kConfigWords];
  if (u.keepsCalibration) {
    if (!ReadConfigCycle(s, words)) return;
    config = static_cast<uint16_t>((config & kUserConfigBits) | (words[kPicConfigWord] & kBandGapBits));
  }
  if (!StartPicCycle(s, kEntry, s.writeSupply)) return;
  const PicCycle cycle = RowCycle(s);
  const uint32_t id = static_cast<uint32_t>(s.arg[64]);
  IcspLoadWord(kIcspLoadConfiguration, kUnchangedWord);
  for (uint16_t word : IdWordsOf(id)) ProgramWord(word, cycle);
  for (size_t k = 0; k < kSteppedWords; ++k) ProgramWord(kUnchangedWord, cycle);
  ProgramWord(config, cycle);
  PowerDown();
  if (ReadConfigCycle(s, words)) PicConfigTook(s, id, &config, 1, words);
}

void Pic12fReadData(PicState& s) {
  if (!HasPicData(s) || !NotProtected(s, true) || !StartPicCycle(s, kEntry, s.readSupply)) return;
  ReadDataBytes(s.dataBytes, s.buffer + kPicDataArea);
  PowerDown();
  LogLine("OK,Начало данных с адреса 4200h");
}

// The chip's ID first, as before a write of the code: the data EEPROM of
// another chip is not written unless the operator says so. Then every byte,
// then every byte read back in a cycle of its own.
void Pic12fWriteData(PicState& s, const Pic12fUnit& u) {
  if (!HasPicData(s) || !ChipIdAccepted(s) || !StartPicCycle(s, kEntry, s.writeSupply)) return;
  const uint8_t* data = s.buffer + kPicDataArea;
  WriteDataBytes(s, data, s.dataBytes, kDataCycle, u.dataProgress);
  PowerDown();
  if (!StartPicCycle(s, kEntry, s.readSupply) || !CheckDataBytes(data, s.dataBytes, kPicDataArea)) return;
  PowerDown();
}

namespace {

constexpr const char* kDataWrite = "32 ЗпДанн";
#define PIC12F_LIST_HEAD                                                                                        \
  "$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", kDataWrite, "25 Зп.Кфг", "$DisTool:", "26,28,30,", \
      "$Gridw:Опции:", "User.ID(用户信息)", "FFFF", "MFA.ID(厂家代码)", "FFFF"
#define PIC12F_ERASE_ITEMS "Кода", "Данных", "Полная"
#define PIC12F_OSCILLATOR_ITEMS                                                                          \
  "LP(低频晶震)", "XT(普通晶震)", "HS(高频晶震)", "EC", "Вн.RC", "Вн.RC,CLKOUT", "Внш.RC", "Внш.RC,CLKOUT"

constexpr const char* kEraseSecondList[] = {PIC12F_LIST_HEAD,          "$Radio2:02,Очистка",
                                            PIC12F_ERASE_ITEMS,        "$Radio1:07,Генератор",
                                            PIC12F_OSCILLATOR_ITEMS,   "$end"};
constexpr const char* kEraseFirstList[] = {PIC12F_LIST_HEAD,        "$Radio1:02,Очистка",
                                           PIC12F_ERASE_ITEMS,      "$Radio2:07,Генератор",
                                           PIC12F_OSCILLATOR_ITEMS, "$end"};
#undef PIC12F_LIST_HEAD
#undef PIC12F_ERASE_ITEMS
#undef PIC12F_OSCILLATOR_ITEMS
constexpr auto kEraseSecondNoData = ListWithout(kEraseSecondList, kDataWrite);
constexpr auto kEraseFirstNoData = ListWithout(kEraseFirstList, kDataWrite);

}  // namespace

const char* const* Pic12fList(const PicState& s, int eraseBox) {
  const bool data = s.Given("ee=");
  if (eraseBox == 2) return data ? kEraseSecondList : kEraseSecondNoData.data();
  return data ? kEraseFirstList : kEraseFirstNoData.data();
}
