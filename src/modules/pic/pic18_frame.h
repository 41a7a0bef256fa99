// The PIC18 layer of the PIC frame: the serial frames of the "pic18..."
// configurations (a 4-bit command on port 0 and a 16-bit operand on ports 1
// and 3, sent when control line 1 falls; a read frame's byte latched by 0x03),
// the table pointer, the programming hold, program-mode entry and the byte
// loops of blank check, verify and read. What differs between P18F4XXX,
// P18FXX2 and P18CXXX (the filler bytes of old firmware, the hold's wait, the
// entry's waits) is a Pic18Protocol; a module file keeps its keys, packages,
// lists and the handlers that differ.
//
// The chip image: program memory at its own byte addresses from 0, the ID
// locations at 0x200000..0x200007, the configuration bytes at 0x300000 on.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "modules/pic/pic_frame.h"

// --- The protocol ------------------------------------------------------------

// 4-bit commands.
constexpr uint8_t kPic18Core = 0x0;             // a core instruction
constexpr uint8_t kPic18ShiftOut = 0x2;         // shift TABLAT out
constexpr uint8_t kPic18TableReadInc = 0x9;     // table read, post-increment
constexpr uint8_t kPic18TableWrite = 0xC;
constexpr uint8_t kPic18TableWriteInc2 = 0xD;   // table write, post-increment by 2
constexpr uint8_t kPic18TableWriteStart = 0xF;  // table write, start programming

// Core instructions.
constexpr uint16_t kPic18Nop = 0x0000;
constexpr uint16_t kPic18Movlw = 0x0E00;  // + the literal
constexpr uint16_t kPic18MovwfTblptrU = 0x6EF8;
constexpr uint16_t kPic18MovwfTblptrH = 0x6EF7;
constexpr uint16_t kPic18MovwfTblptrL = 0x6EF6;
constexpr uint16_t kPic18MovwfTablat = 0x6EF5;
constexpr uint16_t kPic18MovwfEeadr = 0x6EA9;
constexpr uint16_t kPic18MovwfEeadrh = 0x6EAA;
constexpr uint16_t kPic18MovwfEedata = 0x6EA8;
constexpr uint16_t kPic18MovwfEecon2 = 0x6EA7;
constexpr uint16_t kPic18MovfEecon1 = 0x50A6;
constexpr uint16_t kPic18MovfEedata = 0x50A8;
constexpr uint16_t kPic18SetEepgd = 0x8EA6;
constexpr uint16_t kPic18ClearEepgd = 0x9EA6;
constexpr uint16_t kPic18SetCfgs = 0x8CA6;
constexpr uint16_t kPic18ClearCfgs = 0x9CA6;
constexpr uint16_t kPic18SetFree = 0x86A6;
constexpr uint16_t kPic18SetWren = 0x84A6;
constexpr uint16_t kPic18ClearWren = 0x94A6;
constexpr uint16_t kPic18SetWr = 0x82A6;
constexpr uint16_t kPic18SetRd = 0x80A6;
constexpr uint16_t kPic18IncTblptrL = 0x2AF6;
constexpr uint16_t kPic18Goto100000[2] = {0xEF00, 0xF800};

// Addresses of the table-read space.
constexpr uint32_t kPic18IdAddress = 0x200000;
constexpr uint32_t kPic18IdBytes = 8;
constexpr uint32_t kPic18ConfigAddress = 0x300000;
constexpr uint32_t kPic18ConfigBytes = 14;   // 0x300000..0x30000D are written
constexpr uint32_t kPic18ConfigRead = 16;    // and 0x30000E/F read too
constexpr uint32_t kPic18EraseHigh = 0x3C0005;
constexpr uint32_t kPic18EraseLow = 0x3C0004;
constexpr uint32_t kPic18PanelMode = 0x3C0006;
constexpr uint32_t kPic18DeviceId = 0x3FFFFE;
// The largest program memory: the ID locations follow.
constexpr int32_t kPic18LargestCode = 0x200000;

// Programmer bytes of the PIC18 configurations.
constexpr uint8_t kPic18Latch = 0x03;      // the byte of the last read frame into the reply
constexpr uint8_t kPic18TimedHold = 0x44;  // the next held frame, timed by the programmer
constexpr uint8_t kPic18EraseWait = 0x1C;

// How a module's program-mode entry ends.
enum class Pic18EntryKind : uint8_t {
  kWaits,       // a long wait after VCC and after VPP
  kLine2Flush,  // line 2 up with the others, no waits, a flush at the end
  kEraseWait,   // 0x1C after VPP
};

// The key and firmware differences of the three modules, as data.
struct Pic18Protocol {
  uint8_t filler;       // after each frame's strobe below firmware 5
  uint8_t fillerCount;
  uint8_t holdWait;     // the programming hold below firmware 5: one per dly=
  Pic18EntryKind entry;
};

constexpr Pic18Protocol kP18F4xxxProtocol{0x1D, 1, 0x1A, Pic18EntryKind::kWaits};
constexpr Pic18Protocol kP18Fxx2Protocol{0x00, 2, 0x19, Pic18EntryKind::kLine2Flush};
constexpr Pic18Protocol kP18CxxxProtocol{0x00, 1, 0x1A, Pic18EntryKind::kEraseWait};

// --- State -------------------------------------------------------------------

// The chip row: the placeholder "all", or the chip the device line names.
struct Pic18Row {
  char name[30];
  int8_t vppPin;
  int8_t vccPin;
  int8_t gndPin;
  int32_t lastCodeAddress;  // fla= - 1
  int32_t dataBytes;        // ee=; 0: none
  int32_t dly;              // the programming hold: waits below firmware 5, units of 0x44 after
  uint64_t contactMask;
};

constexpr size_t kPic18RowCount = 2;
inline constexpr Pic18Row kPic18Rows[kPic18RowCount] = {{"all", 0, 0, 0, 0, 0, 0, 0}, {"", 0, 0, 0, 0, 0, 0, 0}};

struct Pic18State : FrameState {
  Pic18Row* row = nullptr;
  const PicPackage* package = nullptr;  // nullptr in circuit
  Pic18Protocol protocol = kP18F4xxxProtocol;
  int32_t writeSupply = 0;  // mV: erase, write, configuration and data write
  int32_t readSupply = 0;   // mV: blank check, verify and reads
  int32_t vppLevel = 0;     // mV
  uint32_t dataStart = 0;   // buffer address of the data EEPROM
};

// The in-circuit cable's legend and its pins (VPP, VCC; no ground).
extern const char* const kPic18IspLegend[];
inline constexpr PicPackage kPic18Isp{0, 0, 0, {}, "pic18isp.bit", 22, 21, 0, 0};

constexpr int32_t kPic18Qfp44 = 45;
constexpr uint64_t kPic18Qfp44MaskNew = 0x380600;  // pins 10, 11, 20, 21, 22

// Keys the three read alike.
constexpr DeviceKey kPic18CodeKey{"fla=", KeyKind::kSize, 0, 1, kPic18LargestCode, true};
constexpr DeviceKey kPic18PackageKey{"pkg=", KeyKind::kVariant, 0, 1, 99, true};
constexpr DeviceKey kPic18IspKey{"isp=", KeyKind::kVariant, 0, 0, 1, false};
// The hold count: 0x44 takes one byte, and a hold of 0 programs nothing.
constexpr DeviceKey kPic18DelayKey{"dly=", KeyKind::kDelay, 0, 1, 255, true};

// Takes the row's sizes, hold and pins from the keys and the package (isp=
// first when the module has it); refuses a package the table has not got.
bool TakePic18Chip(Pic18State& s, std::span<const PicPackage> packages, bool hasIsp);
// The picture, the configuration, then VPP off, the ground, the levels.
void SetUpPic18(const Pic18State& s);
ChipDescription Pic18Chip(const Pic18State& s);

// --- Frames ------------------------------------------------------------------

void Pic18SendFrame(const Pic18State& s, uint8_t command, uint16_t operand);
void Pic18ReadFrame(const Pic18State& s, uint8_t command);
void Pic18Core(const Pic18State& s, uint16_t instruction);
void Pic18Cores(const Pic18State& s, std::initializer_list<uint16_t> instructions);
void Pic18SetTablePointer(const Pic18State& s, uint32_t address);
// After each start-programming frame: a NOP frame whose fourth clock is held
// for dly= (the programmer times it from firmware 5 on).
void Pic18ProgramHold(const Pic18State& s);

// --- Program-mode cycles -----------------------------------------------------

// The supply level, then the entry: VCC, the supply checked, then VPP (the
// maker's entry: MCLR rises to VIHH with VDD up). A weak supply switches VPP,
// then VCC, off and gives false.
bool StartPic18Cycle(const Pic18State& s, int32_t levelMv);

// --- Byte loops (within an entered cycle) ------------------------------------

// `count` (at most 64) table reads from the pointer into dest.
void Pic18ReadBytes(const Pic18State& s, uint32_t count, uint8_t* dest);
// Every byte of [from, from + size) from the pointer at `from`: blank (0xFF)
// or as the buffer holds it. The first that is not fails at its address with
// the byte read, VPP and VCC off; true when every byte passed.
bool Pic18BlankCheck(const Pic18State& s, uint32_t from, uint32_t size);
bool Pic18Verify(const Pic18State& s, uint32_t from, uint32_t size);
// Reads [0, size) into the buffer.
void Pic18ReadInto(const Pic18State& s, uint32_t size);

// Each configuration byte with its own start-programming frame (an even
// address takes the operand's low byte, an odd one its high byte) and hold;
// `waitAfter` adds a long wait after each hold.
void Pic18WriteConfigBytes(const Pic18State& s, const uint8_t* bytes, uint32_t count, bool waitAfter);
// In a read cycle of its own: every bit of each configuration byte that the
// part in the socket implements (by the device ID it reads; the grid's bits
// for a chip the part table has not got), and the ID bytes whole (unless
// nullptr), must read back as written; false (logged, failed at the byte's
// address) when they do not.
bool Pic18ConfigTook(const Pic18State& s, const uint8_t* config, const uint8_t* ids);
// The bytes of the configuration (and ID) read: into Options and the log line.
void Pic18TakeConfig(const Pic18State& s, const uint8_t* bytes);
// Operation 4: Options [k] from the buffer's configuration bytes.
void Pic18ConfigFromBuffer(Pic18State& s);
// Reads the two device ID bytes (DEVID1, DEVID2) in a cycle of its own.
bool Pic18ReadDeviceId(const Pic18State& s, uint8_t* id);
// Within an entered cycle: `count` data EEPROM bytes from 0 into dest, the
// NOP frame before each shift-out where the module sends it.
void Pic18ReadDataBytes(const Pic18State& s, uint32_t count, uint8_t* dest, bool nopFrame);
// The data EEPROM read back in a cycle of its own, every byte compared with
// the buffer's data area: the first difference fails at its buffer address.
bool Pic18CheckData(const Pic18State& s, bool nopFrame);
