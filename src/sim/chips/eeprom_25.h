// 25-series SPI EEPROMs (25010 to 25512) in 8-pin packages, pins as in
// spi_chip.h. Bit 3 of an opcode is not decoded; on the 4 Kbit parts it
// carries address bit 8 of READ and WRITE.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/spi_chip.h"

struct Eeprom25Part {
  std::string name;
  uint32_t size;          // bytes, a power of two
  uint16_t pageSize;      // bytes, a power of two, at most 256
  uint8_t addressBytes;   // 1 or 2
  bool a8InOpcode = false;
  int minMv = 1800;
  int maxMv = 5500;
  uint64_t writeNs = 5'000'000;  // write and status-write cycle
  SpiPinout pinout = k25SeriesPinout;
  int pinCount = 8;
  uint8_t statusBits = 0x8C;        // the nonvolatile status bits WRSR writes
  bool wpLocksWrites = false;       // WP# low refuses every nonvolatile write
  bool overVoltageBreaks = false;   // VCC above maxMv is a broken rule
};

const std::vector<Eeprom25Part>& Eeprom25Parts();
const Eeprom25Part* FindEeprom25Part(std::string_view name);

class Eeprom25 : public SpiChip {
 public:
  explicit Eeprom25(const Eeprom25Part& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pinCount; }
  const Eeprom25Part& part() const { return part_; }

  // The status register as RDSR shows it: bit 0 busy, 1 write enabled, 2-3 BP, 7 WPEN.
  uint8_t Status() const;
  bool Protected(uint32_t address) const;

  // Non-volatile status bits (BP1, BP0, WPEN or the part's own); tests may preset them.
  uint8_t status = 0;

 protected:
  void Select(const SimChipPins& pins) override;
  int Received(uint8_t byte) override;
  void Deselect(bool whole, const SimChipPins& pins) override;
  void PowerUp() override;
  void CycleDone() override;
  void SupplySeen(int mv) override;

 private:
  enum class Pending { None, Write, Status };

  Eeprom25Part part_;
  bool wen_ = false;
  uint8_t opcode_ = 0;
  int count_ = 0;
  bool ignore_ = false;
  uint32_t address_ = 0;
  uint32_t high_ = 0;  // address bit 8 from the opcode
  uint8_t value_ = 0;
  int loaded_ = 0;
  std::array<uint8_t, 256> data_{};
  std::array<bool, 256> filled_{};

  Pending pending_ = Pending::None;
  uint32_t pendingBase_ = 0;
  std::array<uint8_t, 256> pendingData_{};
  std::array<bool, 256> pendingFilled_{};
  uint8_t pendingStatus_ = 0;
  bool overVoltage_ = false;
};
