/*
 * Turns chip rows and addresses into the command sequences of 24-series I2C transfers. The row
 * chosen for a module decides the form of the device byte, and the headers put that byte and any
 * word address on the bus through the small start, send and acknowledge helpers. Waiting for a
 * write cycle uses the same helpers but reads the acknowledge back through the shared ReplyBuffer,
 * which the failure report then reuses.
 */
#include "modules/i2c_engine.h"

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/memory/memory_frame.h"

namespace {

constexpr uint8_t kSendWidth = 0x4A;
constexpr uint8_t kReceiveWidth = 0x4B;
constexpr uint8_t kSdaLine = 1;
constexpr uint8_t kSclLine = 2;
constexpr uint8_t kPin7Line = 3;
// Write cycles of these chips take 5 to 10 ms; the poll gives up well after.
constexpr int kAnswerPolls = 50;
constexpr uint8_t kAckBit = 0x80;  // the first bit received after a send is the acknowledge

// More than 2 KiB: the word address takes two bytes.
bool TwoByteAddress(const I2cChipRow& row) { return row.lastAddress > 2047; }

// Socket pins 20, 21, 22 and 24: ground, SDA, SCL and VCC, each at bit pin - 1.
constexpr uint64_t kContactMask = (uint64_t{1} << 19) | (uint64_t{1} << 20) | (uint64_t{1} << 21) | (uint64_t{1} << 23);

// Pins a chip lacks are stored as 0. A last address of 0, as in the "Exit" row, also empties the
// contact mask.
constexpr I2cChipRow Row(const char* name, uint32_t last, uint32_t page, bool addressPins, bool wp, bool x24) {
  return I2cChipRow{name,
                    last,
                    21,
                    22,
                    24,
                    20,
                    static_cast<int8_t>(wp ? 23 : 0),
                    static_cast<int8_t>(addressPins ? 17 : 0),
                    static_cast<int8_t>(addressPins ? 18 : 0),
                    static_cast<int8_t>(addressPins ? 19 : 0),
                    page,
                    last ? kContactMask : 0,
                    x24};
}

}  // namespace

const I2cChipRow kI2c24Rows[kI2c24RowCount] = {
    Row("Exit", 0, 0, false, false, false),
    Row("1: 24c01A  128x8", 127, 4, false, true, false),
    Row("2: 24c02   256x8", 255, 8, true, true, false),
    Row("3: 24c04   512x8", 511, 16, true, true, false),
    Row("4: 24c08   1024x8", 1023, 16, true, true, false),
    Row("5: 24c16   2048x8", 2047, 16, true, true, false),
    Row("6: 24c32   4kx8", 4095, 32, true, true, false),
    Row("7: 24c64   8kx8", 8191, 32, true, true, false),
    Row("8: 24c128   16kx8", 0x3FFF, 64, true, true, false),
    Row("9: 24c256   32kx8", 0x7FFF, 64, true, true, false),
    Row("10: 24c512   64kx8", 0xFFFF, 128, true, true, false),
    Row("11: 24c1024 128kx8", 0x1FFFF, 256, true, true, false),
    Row("12: X24c01  128x8", 127, 4, false, false, true),
};

const char* const kI2cIspLegend[] = {
    "1----SCL(6)", "9----SDA(5)", "7----VCC(8)", "2----VSS(4)", "2----GND на неисп. пин(1,2,3)", "end"};

void I2cEngineSetUp() {
  PutCmd2(kSendWidth, 8);
  PutCmd2(kReceiveWidth, 8);
}

void I2cStart() { PutCmd1(kI2cStart); }
void I2cSend(uint8_t byte) { PutCmd2(kI2cSend, byte); }
void I2cAck() { PutCmd1(kI2cAckClock); }
void I2cReceive() { PutCmd1(kI2cReceive); }

// Setting a control line pulls it low and clearing releases it. SDA must rise last, because its
// rise while SCL is high is what marks the stop.
void I2C_Stop() {
  SetControlLine(kSdaLine);
  ClearControlLine(kSclLine);
  ClearControlLine(kSdaLine);
}

void I2cPin7(int32_t p07) {
  if (p07 != 0) {
    ClearControlLine(kPin7Line);
  } else {
    SetControlLine(kPin7Line);
  }
}

// The shift puts address bit 8 (bit 16 for two-byte chips) at bit 1, and 0x0E drops the word
// address bit left at bit 0. For 24c08 at 0x2A5, a >> 7 is 5, masked to 4, so a write sends 0xA4.
uint8_t I2cDeviceByte(const I2cChipRow& row, uint32_t a, bool read) {
  uint8_t rw = read ? 1 : 0;
  if (row.addressInDeviceByte) return static_cast<uint8_t>(((a << 1) & 0xFE) | rw);
  uint32_t block = TwoByteAddress(row) ? a >> 15 : a >> 7;
  return static_cast<uint8_t>(0xA0 | (block & 0x0E) | rw);
}

void I2C_WriteHeader(const I2cChipRow& row, uint32_t a) {
  I2cStart();
  I2cSend(I2cDeviceByte(row, a, false));
  I2cAck();
  if (row.addressInDeviceByte) return;
  // The high byte goes first.
  if (TwoByteAddress(row)) {
    I2cSend(static_cast<uint8_t>(a >> 8));
    I2cAck();
  }
  I2cSend(static_cast<uint8_t>(a));
  I2cAck();
}

void I2C_ReadHeader(const I2cChipRow& row, uint32_t a) {
  if (!row.addressInDeviceByte) I2C_WriteHeader(row, a);
}

// No I2cAck follows the send, since it would clock the acknowledge away before the receive could
// capture it. A reply of 0x7F means the chip pulled the first bit low and answered; 0xFF means
// nobody did.
bool I2cChipAnswers(uint8_t writeDeviceByte, void (*stop)()) {
  for (int poll = 0; poll < kAnswerPolls; ++poll) {
    if (poll > 0) PutCmd1(kCmdShortWait);
    // The receive clocks the acknowledge and seven bits of a data byte that the
    // stop then drops.
    I2cStart();
    I2cSend(writeDeviceByte);
    I2cReceive();
    stop();
    ReadReply64(ReplyBuffer);
    if ((ReplyBuffer[0] & kAckBit) == 0) return true;
  }
  return false;
}

// Call it before another reply replaces the last poll's byte in ReplyBuffer.
void I2cReportNoAnswer(const char* text, uint32_t address) {
  LogLine(text);
  FailAt(address, ReplyBuffer[0]);
}

// On false, lastAddress and pins keep their earlier values.
bool ChooseI2cRow(I2cState& s, I2cChipRow (&table)[kI2c24RowCount]) {
  s.chip = SelectRow(s, table, kI2c24Rows);
  if (s.chip == nullptr) return false;
  s.lastAddress = s.chip->lastAddress;
  s.pins = I2cSocketPins();
  return true;
}

ChipPins I2cSocketPins() { return ChipPins{SocketPins(17, 24), kMemGroundPin, 24}; }

ChipDescription I2cChipInfo(uint32_t lastAddress, uint32_t areaSize, uint64_t contactMask) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(lastAddress);
  // With a last address of 255 and an area of 16, data starts at 256.
  chip.dataStart = areaSize ? static_cast<int32_t>(lastAddress + 1) : 0;
  chip.dataSize = static_cast<int32_t>(areaSize);
  chip.gndPin = kMemGroundPin;
  chip.contactMask = contactMask;
  return chip;
}
