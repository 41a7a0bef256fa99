// The handlers the PIC18 flash modules share (P18F4XXX, P18FXX2), with what
// differs between them as data: erase codes and where they go, the code write
// (write-buffer blocks, or eight bytes in single-panel mode), the data write's
// unlock, the identification check, and the log texts.
#pragma once

#include <cstdint>
#include <span>

#include "modules/pic/pic18_frame.h"

struct Pic18EraseChoice {
  uint16_t code;         // 16-bit: high byte to 0x3C0005, low to 0x3C0004; 8-bit: to 0x3C0004
  bool codeFromZero;     // erases program memory from 0: read back there
  bool data;             // erases the data EEPROM: read back there
};

struct Pic18Flash {
  std::span<const Pic18EraseChoice> erases;
  bool erase16;            // 16-bit codes (P18F4XXX) or 8-bit (P18FXX2)
  bool singlePanel;        // code in eight-byte rows after single-panel mode (P18FXX2)
  bool checksId;           // every operation but read identification checks the chip first
  bool gotoBeforeConfig;   // GOTO 0x100000 before the configuration bytes (P18FXX2)
  bool configWaits;        // a long wait after each configuration byte (P18F4XXX)
  bool dataNopFrame;       // a NOP frame before each data shift-out (P18F4XXX)
  bool dataUnlock;         // 0x55, 0xAA to EECON2 before each data write (P18FXX2)
  bool logsRead;           // "OK" after the code read
  const char* idLog;       // the identification's log line
};

struct Pic18FlashState : Pic18State {
  const Pic18Flash* flash = nullptr;
  uint32_t writeBuffer = 0;  // wbs=: bytes per programmed row
};

void Pic18fErase(Pic18FlashState& s);
void Pic18fBlankCheck(Pic18FlashState& s);
void Pic18fWrite(Pic18FlashState& s);
void Pic18fVerify(Pic18FlashState& s);
// Verify without the identification check: how a write ends, on the chip it checked.
void Pic18fReadBack(Pic18FlashState& s);
void Pic18fWriteConfig(Pic18FlashState& s);
void Pic18fRead(Pic18FlashState& s);
void Pic18fReadId(Pic18FlashState& s);
void Pic18fReadConfig(Pic18FlashState& s);
void Pic18fReadData(Pic18FlashState& s);
void Pic18fWriteData(Pic18FlashState& s);
void Pic18fConfigFromBuffer(Pic18FlashState& s);

// The 44-pin adapters, alike for both modules.
inline constexpr PicPackage kPic18fPlcc44{44, 0, 0, {.file = "p44b.bmp"}, "pic18plcc44.bit", 22, 11, 10, 0x248600};
inline constexpr PicPackage kPic18fQfp44{45, 0, 0, {.file = "qfp44.bmp"}, "pic18qfp44.bit", 22, 11, 10, 0x2C0600};

// The directive lists open alike; a chip without data EEPROM drops the data write.
inline constexpr const char* kPic18fDataWrite = "32 ЗпДанн";
inline constexpr const char* kPic18fListHead[] = {
    "$Fonc:",   "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", kPic18fDataWrite, "25 Зп.Кфг",
    "$DisTool:", "26,30,",  "$Gridw:Опции:"};

// Every operation of the two modules.
extern const FamilyOp<Pic18FlashState> kPic18fOps[11];
