// What the 24-series I2C modules build their transactions from: the byte engine
// of the serial EEPROM configurations (start, send, acknowledge clock, receive),
// the stop made on control lines 1 (SDA) and 2 (SCL), the chip row and its
// addressing, and the wait for a write cycle to end.
#pragma once

#include <cstdint>
#include <span>

#include "modules/memory/memory_frame.h"

// Engine commands.
constexpr uint8_t kI2cStart = 0x1E;
constexpr uint8_t kI2cAckClock = 0x1F;
constexpr uint8_t kI2cSend = 0x3A;
constexpr uint8_t kI2cReceive = 0x3B;

constexpr uint32_t kI2cReplyBlock = 64;  // bytes received per reply
constexpr uint8_t kI2cPowerWait = 0x1C;  // before VCC comes on

// dly= short waits per write-time unit (every wait of a write cycle goes out
// in one flush; 10 when absent).
constexpr DeviceKey kI2cDelayKey{"dly=", KeyKind::kDelay, 10, 1, 1000, false};
// p07=1: the chip's pin 7 high.
constexpr DeviceKey kI2cPin7Key{"p07=", KeyKind::kVariant, 0, 0, 1, false};

// Chip row of P24 and YMC54XX. Of the pins, operations read only VCC and GND.
struct I2cChipRow {
  const char* name;
  uint32_t lastAddress;
  int8_t sdaPin;
  int8_t sclPin;
  int8_t vccPin;
  int8_t gndPin;
  int8_t wpPin;
  int8_t a0Pin;
  int8_t a1Pin;
  int8_t a2Pin;
  uint32_t pageSize;
  uint64_t contactMask;  // bit k-1 = socket pin k
  // The chip takes the word address in its device byte (X24C01): no device
  // code, no address byte.
  bool addressInDeviceByte;
};

// The 24-series rows: 0 "Exit", 1 to 11 24C01A to 24C1024, 12 X24C01. The
// 24C1024 answers its upper 64 KiB with a block bit in its device byte: its row
// spans all 128 KiB.
constexpr size_t kI2c24RowCount = 13;
extern const I2cChipRow kI2c24Rows[kI2c24RowCount];

// 0x4A 8, 0x4B 8: the engine moves 8-bit frames.
void I2cEngineSetUp();
void I2cStart();
void I2cSend(uint8_t byte);
void I2cAck();
// One byte into the reply being collected.
void I2cReceive();
// SDA low, SCL released, SDA released: a stop condition.
void I2C_Stop();
// Control line 3 drives the chip's pin 7: low unless the device line's p07= asks
// for it high.
void I2cPin7(int32_t p07);

// Device byte for chip address a: 0xA0 with the address bits above the word
// address in bits 1 to 3 (the block bits), or the word address itself for a chip
// that takes it there; bit 0 set for a read.
uint8_t I2cDeviceByte(const I2cChipRow& row, uint32_t a, bool read);
// Start, the device byte and the word address of a write to a, each acknowledged;
// the data bytes follow.
void I2C_WriteHeader(const I2cChipRow& row, uint32_t a);
// Points the chip's address counter at a for the reads that follow (a write
// header without data; nothing for a chip whose read device byte carries a).
void I2C_ReadHeader(const I2cChipRow& row, uint32_t a);

// Polls the chip with a write device byte until it acknowledges: it does not
// while a write cycle runs, nor when it is missing. A bounded number of polls
// with one short wait between them; false when it never answered. Each poll ends
// with `stop`.
bool I2cChipAnswers(uint8_t writeDeviceByte, void (*stop)());

// A chip that never answered: `text` logged, VPP and VCC off, ErrorFlag with the
// address of the write or read it did not take.
void I2cReportNoAnswer(const char* text, uint32_t address);
constexpr const char* kI2cWriteNotTaken = "Ошибка записи!*出错！";
constexpr const char* kI2cNoChip = "ИМС не готова !";

// What P24 and YMC54XX keep: the memory state and the selected 24-series row.
struct I2cState : MemoryState {
  I2cChipRow* chip = nullptr;
};

// Choose of P24 and YMC54XX: the table refilled from the 24-series rows, the
// row of ChipIndex, its last address and its socket pins.
bool ChooseI2cRow(I2cState& s, I2cChipRow (&table)[kI2c24RowCount]);

// The 8-pin chip at the socket's foot (socket pins 17 to 24, ground 20, VCC 24).
ChipPins I2cSocketPins();

// DeviceInfo: ground on pin 20, the byte buffer, the data area after the code
// when areaSize is not 0.
ChipDescription I2cChipInfo(uint32_t lastAddress, uint32_t areaSize, uint64_t contactMask);

// The wiring of the in-circuit cable, for the picture.
extern const char* const kI2cIspLegend[];
// Socket pins of VCC and ground in circuit: VCC leaves on the cable, ground is the cable's own.
constexpr int kI2cIspVccPin = 22;
constexpr int kI2cIspGndPin = 0;
