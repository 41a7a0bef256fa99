// The dsPIC30F serial programming protocol as the PIC30F module speaks it:
// every step is a 4-bit command with a 24-bit operand (SIX runs one
// instruction, REGOUT shifts VISI out), and memory is reached only through
// instructions the module sends. These are the pure parts: the instruction
// words, the table pointers and how four 24-bit words travel in W0..W5.
//
// The chip image: program word n at buffer 4n (low, middle, high byte, then a
// 0 pad byte), so program address p lies at buffer 2p; the configuration
// registers (0xF80000 on) at buffer 0x1F00000 by the same rule; the data
// EEPROM at the data area, each word high byte first.
#pragma once

#include <array>
#include <cstdint>

// 4-bit commands.
constexpr uint8_t kPic30Six = 0x0;
constexpr uint8_t kPic30RegOut = 0x1;

// Instructions.
constexpr uint32_t kPic30Nop = 0x000000;
constexpr uint32_t kPic30Goto100 = 0x040100;  // GOTO 0x100: out of the reset vector
constexpr uint32_t kPic30ClrW6 = 0xEB0300;
constexpr uint32_t kPic30ClrW7 = 0xEB0380;
constexpr uint32_t kPic30MovW0Tblpag = 0x880190;
constexpr uint32_t kPic30MovW8Nvmkey = 0x883B38;
constexpr uint32_t kPic30MovW9Nvmkey = 0x883B39;
constexpr uint32_t kPic30MovW10Nvmcon = 0x883B0A;
constexpr uint32_t kPic30BsetWr = 0xA8E761;  // BSET NVMCON, #WR
constexpr uint32_t kPic30BclrWr = 0xA9E761;  // BCLR NVMCON, #WR
constexpr uint32_t kPic30TblrdlW6W7Inc = 0xBA1B96;     // TBLRDL [W6],[W7++]
constexpr uint32_t kPic30TblrdlW6IncW7Inc = 0xBA1BB6;  // TBLRDL [W6++],[W7++]
constexpr uint32_t kPic30TblrdlW6IncW7 = 0xBA0BB6;     // TBLRDL [W6++],[W7]
constexpr uint32_t kPic30TblrdhbW6IncW7Inc = 0xBADBB6;   // TBLRDH.B [W6++],[W7++]
constexpr uint32_t kPic30TblrdhbPreW6W7Inc = 0xBADBD6;   // TBLRDH.B [++W6],[W7++]
constexpr uint32_t kPic30TblwtlW6IncW7 = 0xBB0BB6;     // TBLWTL [W6++],[W7]
constexpr uint32_t kPic30TblwtlW6IncW7Inc = 0xBB1BB6;  // TBLWTL [W6++],[W7++]
constexpr uint32_t kPic30TblwthbW6IncW7Inc = 0xBBDBB6;  // TBLWTH.B [W6++],[W7++]
constexpr uint32_t kPic30TblwthbW6IncPreW7 = 0xBBEBB6;  // TBLWTH.B [W6++],[++W7]
constexpr uint32_t kPic30TblwtlW6W7Inc = 0xBB1B86;     // TBLWTL W6,[W7++]

// MOV #lit16, Wn.
constexpr uint32_t Pic30MovLiteral(uint16_t literal, uint8_t reg) {
  return 0x200000u + (uint32_t{literal} << 4) + (reg & 0xFu);
}
// MOV Wn, VISI.
constexpr uint32_t Pic30MovToVisi(uint8_t reg) { return 0x883C20u + (reg & 0xFu); }

// NVMCON operations.
constexpr uint16_t kPic30BulkErase = 0x406E;
constexpr uint16_t kPic30RowProgram = 0x4001;
constexpr uint16_t kPic30DataRowWrite = 0x4005;
constexpr uint16_t kPic30ConfigWrite = 0x4008;

// Table pages and addresses.
constexpr uint16_t kPic30ConfigPage = 0xF8;
constexpr uint16_t kPic30IdPage = 0xFF;
constexpr uint16_t kPic30DataPage = 0x7F;
constexpr uint32_t kPic30ConfigImage = 0x1F00000;  // buffer image of 0xF80000
constexpr uint32_t kPic30ConfigWords = 7;          // FOSC .. FICD; the eighth is never written
constexpr uint32_t kPic30DataAreaEnd = 0xFFFC00;   // the data area ends here in the buffer

// The read pointer (TBLPAG and W6) or write pointer (TBLPAG and W7) at a
// program address.
std::array<uint32_t, 3> Pic30ReadPointer(uint32_t address);
std::array<uint32_t, 3> Pic30WritePointer(uint32_t address);

// Four program words, 16 buffer bytes (pads ignored), as the six values of
// W0..W5: the low 16 bits of each word, the high bytes two to a register.
std::array<uint16_t, 6> Pic30PackWords(const uint8_t* bytes);
// The twelve reply bytes of W0..W5 (low byte first) back into 16 buffer bytes,
// each word followed by a 0 pad byte.
void Pic30UnpackWords(const uint8_t* reply, uint8_t* bytes);
