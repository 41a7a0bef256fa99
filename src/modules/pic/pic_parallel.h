// The EPROM PICs programmed in parallel mode (PIC16C5x, PIC17C4x), on the PIC
// frame's state and rows: no ICSP frames and no mode register. The configuration
// of these chips drives control lines of its own (register 0x12: set line n, or
// clear it with bit 7) that frame the programming pulse, advance the chip's
// address counter and turn the data bus round; a read step (commands 0x01 and
// 0x02) samples the word at the counter into the next reply, two bytes a word,
// and moves the counter on. Bits only go from 1 to 0 and a word gets a fixed
// number of pulses; a write ends by reading back what it wrote.
//
// Both chips come up in program mode before anything is compared: the module
// routes VCC, checks it, and only then raises MCLR to the programming voltage.
//
// The PIC16C5x units (P16C54 in the 18-pin position, P16C57 in the 28-pin one)
// share every handler here and differ in a Pic16c5xUnit record. After entry the
// counter stands on the configuration word; each step moves it one word on, to
// word 0 and up; the four user ID words follow the last program word.
#pragma once

#include <cstdint>

#include "modules/pic/pic_baseline.h"
#include "modules/pic/pic_frame.h"

// --- Block loops ---------------------------------------------------------------

// How a unit reads program memory from word 0 within an entered cycle.
struct ParallelWalk {
  uint32_t words = 0;
  uint8_t highMask = 0x0F;     // the bits a word has in its high byte
  bool byteAddresses = false;  // a bad high byte fails at its own address (else the word's)
  void (*readStep)() = nullptr;  // one word into the next reply, the counter on
  void (*leave)() = nullptr;     // how the unit leaves program mode
};

// Each stops at the first word that differs (from blank, or from the buffer
// under the mask): the unit leaves program mode, ErrorFlag 1, ErrorAddress its
// byte address, ErrorValue the byte read there; false then.
bool ParallelBlankCheck(const ParallelWalk& walk);
bool ParallelVerify(const PicState& s, const ParallelWalk& walk);
// Reads every word into the buffer, the high bytes under the mask.
void ParallelReadInto(const PicState& s, const ParallelWalk& walk);

// --- PIC16C5x ------------------------------------------------------------------

// The 12-bit parts' words and program-mode voltages: MCLR at 12.75 to 13.25 V,
// VDD at 4.75 to 5.25 V while a word programs.
constexpr uint16_t k16c5xBlankWord = 0x0FFF;
constexpr uint8_t k16c5xHighMask = 0x0F;
constexpr int32_t k16c5xVppMv = 13000;
constexpr int32_t k16c5xSupplyMv = 5000;
constexpr const char* kConfigNotBlank = "Конф. не очищена!";
constexpr const char* kConfigNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

struct Pic16c5xUnit {
  const char* configuration;  // the configuration loaded at selection
  int32_t pictureCode;        // ShowChipByCode
  bool groundAtSelection;     // SetGndPin at selection too
  // The pulse waits of a word: the item of option box `speedBox` plus one, or
  // two without a box (speedBox 0).
  int speedBox;
  bool writeSettles;  // a long wait between routing VPP and the write's first word
  bool readSettles;   // a long wait between routing VPP and the read's power check
  const char* configLog;  // the read configuration's line: configuration word, ID
};

// Keys both units read; cfa= falls back on the unit's word index.
constexpr DeviceKey k16c5xSupplyKey{"vcc=", KeyKind::kVoltage, k16c5xSupplyMv, 4750, 5250, false};
constexpr DeviceKey k16c5xVppKey{"vpp=", KeyKind::kVoltage, k16c5xVppMv, 12750, 13250, false};
constexpr DeviceKey Pic16c5xConfigWordKey(int32_t fallback) {
  return {"cfa=", KeyKind::kVariant, fallback, 0, 0xFFFF, false};
}

void SetUp16c5x(PicState& s, const Pic16c5xUnit& u);

void Pic16c5xBlankCheck(PicState& s, const Pic16c5xUnit& u);
void Pic16c5xWrite(PicState& s, const Pic16c5xUnit& u);
void Pic16c5xVerify(PicState& s, const Pic16c5xUnit& u);
void Pic16c5xRead(PicState& s, const Pic16c5xUnit& u);
void Pic16c5xReadConfig(PicState& s, const Pic16c5xUnit& u);
void Pic16c5xWriteConfig(PicState& s, const Pic16c5xUnit& u);
// Options [0] = the buffer's word at cfa=.
void Pic16c5xConfigFromBuffer(PicState& s);
// DeviceInfo, and the configuration word's place in a HEX save: cfa=, as operation 4 reads it.
ChipDescription Pic16c5xChip(const PicState& s);

template <const Pic16c5xUnit& U>
struct Pic16c5xOps {
  static void BlankCheck(PicState& s) { Pic16c5xBlankCheck(s, U); }
  static void Write(PicState& s) { Pic16c5xWrite(s, U); }
  static void Verify(PicState& s) { Pic16c5xVerify(s, U); }
  static void Read(PicState& s) { Pic16c5xRead(s, U); }
  static void ReadConfig(PicState& s) { Pic16c5xReadConfig(s, U); }
  static void WriteConfig(PicState& s) { Pic16c5xWriteConfig(s, U); }
  static void SetUp(PicState& s) { SetUp16c5x(s, U); }
  static constexpr FamilyOp<PicState> ops[] = {
      {kOpConfigFromBuffer, Pic16c5xConfigFromBuffer},
      {kOpBlankCheck, BlankCheck},
      {kOpWrite, Write},
      {kOpVerify, Verify},
      {kOpWriteConfig, WriteConfig},
      {kOpRead, Read},
      {kOpReadConfig, ReadConfig},
  };
};

// The chosen row, its words half its bytes.
template <size_t N>
bool Choose16c5x(PicState& s, PicRow (&table)[N], const PicRow (&rows)[N]) {
  PicRow* row = SelectRow(s, table, rows);
  if (row == nullptr) return false;
  TakeBaselineChip(s, *row, nullptr, static_cast<uint32_t>(row->lastCodeAddress + 1) / 2);
  return true;
}

// The grid group and fixed list both units show (P16C57 adds its speed box
// before the list's end).
extern const char* const k16c5xGroups[];
inline constexpr const char* k16c5xListHead[] = {
    "$Fonc:",       "22 Пров.",     "23 Зпс. ",       "24 Сверка",         "25 Зп.Кфг",
    "$DisTool:",    "21,26,28,30,31,", "$Gridw:Опции:", "User.ID(用户信息)", "FFFF",
    "$Radio1:01,Генератор", "LP(低频晶震)", "XT(普通晶震)", "HS(高频晶震)", "RC(阻容振荡)",
};
