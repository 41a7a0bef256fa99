// A file is judged by what the chosen chip takes from it: code, data area, and
// the configuration and ID words where the chip's module takes them from the
// file. Bytes outside all of them are named in the log, with the file and the
// first and last of them at the file's own addresses; a file that fits says
// nothing. The chip is chosen from the shipped list after detection, and the
// file goes through the file-format dialog's proposal, as a user loads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "support/end_to_end.h"
#include "support/hex_image.h"
#include "support/temp_folder.h"

namespace {

struct Run {
  uint32_t address;
  std::vector<uint8_t> bytes;
};

Run Filled(uint32_t from, uint32_t to, uint8_t value) { return {from, std::vector<uint8_t>(to - from, value)}; }

// A PIC's data EEPROM as its toolchains write it: each byte in a program word, a zero above it.
Run Spread(uint32_t at, uint32_t bytes) {
  Run run{at, {}};
  for (uint32_t i = 0; i < bytes; ++i) run.bytes.insert(run.bytes.end(), {uint8_t(0xA0 + i % 16), 0x00});
  return run;
}

// Intel HEX of the runs: 16-byte records, an extended linear address record
// wherever the upper 16 bits change.
std::string HexOf(const std::vector<Run>& runs) {
  std::string text;
  uint32_t upper = 0;
  for (const Run& run : runs) {
    for (size_t p = 0; p < run.bytes.size(); p += 16) {
      const uint32_t address = run.address + uint32_t(p);
      if (address >> 16 != upper) {
        upper = address >> 16;
        text += IntelRecord(0, 4, {uint8_t(upper >> 8), uint8_t(upper)});
      }
      const size_t n = std::min<size_t>(16, run.bytes.size() - p);
      text += IntelRecord(address & 0xFFFF, 0, std::vector<uint8_t>(run.bytes.begin() + long(p),
                                                                    run.bytes.begin() + long(p + n)));
    }
  }
  return text + ":00000001FF\n";
}

// The PIC16F628A's places in its HEX file: code to 0xFFF, IDs at 0x4000, the
// configuration word at 0x400E, the data EEPROM spread from 0x4200.
const Run kIds{0x4000, {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00}};
const Run kConfig{0x400E, {0x18, 0x3F}};

std::string Told(const std::string& bytes, const std::string& first, const std::string& last) {
  return "Внимание: " + bytes + " байт файла вне областей ИМС, с " + first + " по " + last +
         ": они не будут записаны!";
}

struct FileCase {
  const char* what;
  const char* maker;
  const char* name;
  const char* file;
  std::string content;
  std::string told;  // without the file's name; empty: nothing
};

TEST(FileAreas, BytesOutsideEveryAreaTheChipTakesAreNamedOnce) {
  const std::vector<FileCase> cases = {
      // Data from 0 to 0x11FFF around a configuration word, the IDs and the
      // EEPROM data: the module takes its configuration, the rest is never programmed.
      {"a PIC16F628A HEX far past the chip", "MICROCHIP", "PIC16F628A", "big.hex",
       HexOf({Filled(0, 0x4000, 0x12), kIds, Filled(0x4008, 0x400E, 0x12), kConfig, Filled(0x4010, 0x4200, 0x12),
              Spread(0x4200, 128), Filled(0x4300, 0x12000, 0x12)}),
       Told("69366", "01000", "11FFF")},
      {"a PIC16F628A HEX that fits exactly", "MICROCHIP", "PIC16F628A", "fits.hex",
       HexOf({Filled(0, 0x1000, 0x12), kIds, kConfig, Spread(0x4200, 128)}), ""},
      {"a 24C02 HEX past its end", "ATMEL", "AT24C02", "eeprom.hex", HexOf({Filled(0, 0x200, 0x5A)}),
       Told("256", "00100", "001FF")},
      {"a 24C02 binary longer than the chip", "ATMEL", "AT24C02", "eeprom.bin", std::string(0x180, '\x5A'),
       Told("128", "00100", "0017F")},
      // Code to 0x1FFF, the data EEPROM at 0xFC00: the gap between them is no area.
      {"a W79E825 HEX between code and data", "WINBOND", "W79E825", "mcu.hex",
       HexOf({Filled(0, 0x100, 0x02), Filled(0x2000, 0x2010, 0x02), Filled(0xFC00, 0xFC80, 0x03)}),
       Told("16", "02000", "0200F")},
      {"an ATmega168 HEX of its flash and EEPROM", "ATMEL", "ATmega168", "avr.hex",
       HexOf({Filled(0, 0x4000, 0x0C), Filled(0x4000, 0x4200, 0x0E)}), ""},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    EndToEnd e(3000, "6.00");
    ASSERT_TRUE(e.detected);
    ASSERT_TRUE(e.Select(c.maker, c.name));
    const size_t from = e.ui.log.size();
    const std::string path = folder.Write(c.file, c.content);
    ASSERT_TRUE(e.Load(path));
    EXPECT_TRUE(e.ui.messages.empty()) << e.ui.messages.front();
    std::vector<std::string> warnings;
    for (const std::string& line : e.LogSince(from))
      if (line.rfind("Внимание", 0) == 0) warnings.push_back(line);
    EXPECT_EQ(warnings, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told + " " + path});
  }
}

}  // namespace
