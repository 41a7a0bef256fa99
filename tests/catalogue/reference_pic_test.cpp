// The PIC and other microcontroller chips against the published facts
// (tests/fixtures/reference/pic.tsv, mcu-other.tsv, pic18-config.tsv): every
// device line whose chip the tables name, as its module takes it (the line's
// identification bytes; the program and data sizes the module describes; where
// it takes the data area and the configuration from a toolchain's file; the
// VPP it sets), and every chip model (identification, sizes, configuration and
// calibration addresses, VPP window). A difference fails naming the chip, the
// field and both values; a line whose chip the tables do not name is listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/hex_data_layout.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "modules/pic/pic18_part_facts.h"
#include "sim/chips/c8051f_c2.h"
#include "sim/chips/dspic30.h"
#include "sim/chips/msp430_jtag.h"
#include "sim/chips/pic16c5x.h"
#include "sim/chips/pic17c4x.h"
#include "sim/chips/pic18.h"
#include "sim/chips/pic_baseline.h"
#include "sim/chips/pic_enhanced.h"
#include "sim/chips/pic_midrange.h"
#include "sim/chips/sh88f_loader.h"
#include "sim/chips/stm32_loader.h"
#include "sim/chips/stm8_loader.h"
#include "support/reference_table.h"

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// The numbers of a cell in order: "0x2007,0x2008" and "0x2007-0x2008" both give
// two, "128@0x2100" gives 128 and 0x2100, "12.75-13.5" gives 12.75 and 13.5.
std::vector<double> Numbers(const std::string& cell) {
  std::vector<double> numbers;
  for (size_t i = 0; i < cell.size();) {
    if (cell.compare(i, 2, "0x") == 0 || cell.compare(i, 2, "0X") == 0) {
      size_t used = 0;
      numbers.push_back(double(std::stoull(cell.substr(i + 2), &used, 16)));
      i += 2 + used;
    } else if (std::isdigit(static_cast<unsigned char>(cell[i]))) {
      size_t used = 0;
      numbers.push_back(std::stod(cell.substr(i), &used));
      i += used;
    } else {
      ++i;
    }
  }
  return numbers;
}

// A cell that gives a value: not empty, "?", "-" or "none".
bool Known(const std::string& cell) { return !cell.empty() && cell != "?" && cell != "-" && cell != "none"; }

// The first hexadecimal number after `word` in a cell ("C2 DEVICEID 0x09",
// "lock byte 0x3DFF"); nothing when the cell has none.
std::optional<uint32_t> HexAfter(const std::string& cell, const std::string& word) {
  const size_t at = cell.find(word);
  if (at == std::string::npos) return std::nullopt;
  const size_t hex = cell.find("0x", at);
  if (hex == std::string::npos) return std::nullopt;
  return uint32_t(std::stoul(cell.substr(hex + 2), nullptr, 16));
}

// Every chip row of the tables by its name (upper case).
struct References {
  std::map<std::string, ReferenceRow> pic;
  std::map<std::string, ReferenceRow> other;
};

const References& Tables() {
  static const References tables = [] {
    References t;
    for (ReferenceRow& row : ReadReferenceTable("pic.tsv")) t.pic[Upper(row["name"])] = row;
    for (ReferenceRow& row : ReadReferenceTable("mcu-other.tsv")) t.other[Upper(row["name"])] = row;
    return t;
  }();
  return tables;
}

// --- Device lines ------------------------------------------------------------

struct SourceLine {
  int number;
  std::string name;  // as shown
  std::string chip;  // the chip it names: "PIC16F884*Q44", "C8051F320/321" -> PIC16F884, C8051F320
  std::string tail;
  std::string family;
};

std::vector<SourceLine> MicrocontrollerLines() {
  std::vector<SourceLine> lines;
  std::ifstream in(std::string(QUOLVENDER_DATA) + "/devices.src");
  EXPECT_TRUE(in) << "cannot read data/devices.src";
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (!text.starts_with("MPU ") && !text.starts_with("ISP ")) continue;
    const std::optional<ListedDevice> device = ParseListedDevice(text);
    if (!device) continue;
    SourceLine line{number, device->name, "", device->tail, device->tail.substr(0, device->tail.find(' '))};
    for (char c : device->name) {
      if (!std::isalnum(static_cast<unsigned char>(c))) break;
      line.chip += c;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The chips of the families these tables cover, by their names' starts.
bool OfTheseFamilies(const std::string& chip) {
  for (const char* start : {"PIC", "DSPIC", "MSP430", "SH88F", "C8051F", "STM32", "STM8"})
    if (Upper(chip).starts_with(start)) return true;
  return false;
}

// The identification bytes of a line as one number: "#HH LL" is 0xHHLL, but
// the PIC18FXX2 lines carry DEVID1, then DEVID2.
std::optional<uint32_t> LineId(const SourceLine& line) {
  const size_t hash = line.tail.find('#');
  if (hash == std::string::npos) return std::nullopt;
  const uint32_t first = uint32_t(std::stoul(line.tail.substr(hash + 1, 2), nullptr, 16));
  const uint32_t second = uint32_t(std::stoul(line.tail.substr(hash + 4, 2), nullptr, 16));
  return line.family == "P18FXX2" ? second << 8 | first : first << 8 | second;
}

// Buffer bytes of one program word as the module lays the image out.
int32_t BytesPerWord(const std::string& family) { return family == "PIC30F" ? 4 : 2; }

// What a failure names.
std::string Where(const SourceLine& line) {
  return "devices.src line " + std::to_string(line.number) + " (" + line.name + ")";
}

void ExpectField(const std::string& where, const char* field, uint64_t ours, uint64_t published) {
  EXPECT_EQ(ours, published) << where << ": " << field << " is " << Hex(ours) << ", published " << Hex(published);
}

// The module takes the first configuration word (byte, for a PIC18) from the
// buffer where a toolchain's file puts it: a marker there must reach Options.
void ExpectConfigTakenFrom(const SourceLine& line, uint32_t address) {
  constexpr uint16_t kMarker = 0x0A5C;
  const bool bytes = address >= 0x300000 && address < 0x300010;  // PIC18: one byte a location
  const uint32_t at = bytes ? address : 2 * address;
  const size_t option = bytes ? address - 0x300000 : 0;
  std::fill(CodeBuffer + (at & ~0xFFu), CodeBuffer + (at & ~0xFFu) + 0x200, uint8_t{0xFF});
  CodeBuffer[at] = uint8_t(kMarker);
  if (!bytes) CodeBuffer[at + 1] = uint8_t(kMarker >> 8);
  std::fill(std::begin(Options), std::end(Options), 0);
  ErrorFlag = 1;
  CurrentEntry(kOpConfigFromBuffer, CodeBuffer, Options, nullptr);
  if (ErrorFlag != 0) return;  // the module takes nothing from the buffer
  const uint32_t mask = bytes ? 0xFF : 0xFFF;
  ExpectField(Where(line), "configuration word taken from the buffer at the published address",
              uint32_t(Options[option]) & mask, kMarker & mask);
}

void ExpectPicLine(MemorySession& session, const SourceLine& line, const ReferenceRow& ref) {
  const std::string where = Where(line);
  if (const std::optional<uint32_t> id = LineId(line)) {
    if (!Known(ref["device_id"])) {
      ADD_FAILURE() << where << ": identification bytes " << Hex(*id) << ", the chip has no device ID";
    } else {
      const uint32_t mask = uint32_t(std::stoul(ref["id_mask"], nullptr, 16));
      ExpectField(where, "device ID", *id & mask, uint32_t(std::stoul(ref["device_id"], nullptr, 16)));
    }
  }
  ASSERT_TRUE(session.Select(line.name, line.tail)) << where;
  ASSERT_GT(ChipInfo[lastCodeAddress], 0) << where << ": refused at selection";
  if (Known(ref["program_words"])) {
    ExpectField(where, "program words", uint32_t(ChipInfo[lastCodeAddress] + 1) / BytesPerWord(line.family),
                uint32_t(std::stoul(ref["program_words"])));
  }
  const std::vector<double> eeprom = Numbers(ref["eeprom_bytes"]);
  if (!eeprom.empty()) ExpectField(where, "data EEPROM bytes", uint32_t(ChipInfo[dataSize]), uint32_t(eeprom[0]));
  // The 14-bit parts' toolchains give each data byte a word of its own;
  // P18F4XXX takes the PIC18 toolchains' bytes at 0xF00000 one by one; the
  // other PIC18 and the dsPIC30F modules keep their own data layout.
  const bool spread = eeprom.size() == 2 && eeprom[0] > 0 && eeprom[1] < 0x10000;
  const bool pic18 = line.family == "P18F4XXX" && eeprom.size() == 2 && eeprom[0] > 0;
  ExpectField(where, "HEX file address of the data EEPROM", uint32_t(HexDataAddress),
              spread ? uint32_t(2 * eeprom[1]) : pic18 ? uint32_t(eeprom[1]) : 0);
  const std::vector<double> config = Numbers(ref["config_addresses"]);
  if (!config.empty()) ExpectConfigTakenFrom(line, uint32_t(config[0]));
  const std::vector<double> vpp = Numbers(ref["vpp_range_V"]);
  if (vpp.size() == 2 && session.sim.vppMv != 0) {
    EXPECT_TRUE(session.sim.vppMv >= vpp[0] * 1000 && session.sim.vppMv <= vpp[1] * 1000)
        << where << ": VPP " << session.sim.vppMv << " mV, published " << ref["vpp_range_V"] << " V";
  }
}

// The value of a key in a device line ("len=0x3DFF", "len=61184"); nothing
// when the line has no such key.
std::optional<uint32_t> LineValue(const std::string& tail, const std::string& key) {
  const size_t at = tail.find(key);
  if (at == std::string::npos) return std::nullopt;
  const std::string value = tail.substr(at + key.size());
  return value.starts_with("0x") ? uint32_t(std::stoul(value.substr(2), nullptr, 16)) : uint32_t(std::stoul(value));
}

// These modules size the buffer from len= as it stands (the boot loaders and
// the C2 module on programmer models of their own): the line is what they take.
void ExpectOtherLine(const SourceLine& line, const ReferenceRow& ref) {
  const std::string where = Where(line);
  const std::optional<uint32_t> len = LineValue(line.tail, "len=");
  if (!len) return;
  if (ref["family"] == "C8051F") {
    // The module reads and writes up to the lock byte, the last of the user flash.
    if (const std::optional<uint32_t> lock = HexAfter(ref["config_addresses"], "lock byte")) {
      ExpectField(where, "lock byte address (len=)", *len, *lock);
    }
    return;
  }
  if (Known(ref["program_bytes"])) ExpectField(where, "program bytes (len=)", *len, std::stoul(ref["program_bytes"]));
}

TEST(ReferencePic, EveryDeviceLineOfTheseFamiliesHasThePublishedFacts) {
  MemorySession session(3000);
  const std::string savedFolder = ProgramFolder;
  ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  std::vector<std::string> unknown;
  size_t compared = 0;
  for (const SourceLine& line : MicrocontrollerLines()) {
    if (!OfTheseFamilies(line.chip)) continue;
    SCOPED_TRACE(line.name);
    const std::string key = Upper(line.chip);
    if (auto pic = Tables().pic.find(key); pic != Tables().pic.end()) {
      ExpectPicLine(session, line, pic->second);
    } else if (auto other = Tables().other.find(key); other != Tables().other.end()) {
      ExpectOtherLine(line, other->second);
    } else {
      unknown.push_back(line.name + "," + line.tail);
      continue;
    }
    ++compared;
  }
  ProgramFolder = savedFolder;
  EXPECT_GT(compared, 350u) << "the tables should name nearly every line";
  if (!unknown.empty()) {
    std::string list;
    for (const std::string& line : unknown) list += "\n  " + line;
    std::cout << "Device lines whose chip the reference tables do not name:" << list << "\n";
    RecordProperty("UnknownLines", int(unknown.size()));
  }
}

// --- Chip models -------------------------------------------------------------

void ExpectVpp(const std::string& chip, const ReferenceRow& ref, int minMv, int maxMv) {
  const std::vector<double> vpp = Numbers(ref["vpp_range_V"]);
  if (vpp.size() != 2) return;
  ExpectField(chip + " model", "VPP minimum (mV)", uint32_t(minMv), uint32_t(vpp[0] * 1000 + 0.5));
  ExpectField(chip + " model", "VPP maximum (mV)", uint32_t(maxMv), uint32_t(vpp[1] * 1000 + 0.5));
}

uint32_t PublishedId(const ReferenceRow& ref) {
  return Known(ref["device_id"]) ? uint32_t(std::stoul(ref["device_id"], nullptr, 16)) : 0;
}

// The configuration addresses of a cell, ranges written out.
std::vector<uint32_t> Addresses(const std::string& cell) {
  std::vector<uint32_t> addresses;
  const std::vector<double> numbers = Numbers(cell);
  if (cell.find('-') != std::string::npos && numbers.size() == 2) {
    for (uint32_t a = uint32_t(numbers[0]); a <= uint32_t(numbers[1]); ++a) addresses.push_back(a);
  } else {
    for (double n : numbers) addresses.push_back(uint32_t(n));
  }
  return addresses;
}

std::string List(const std::vector<uint32_t>& addresses) {
  std::string text;
  for (uint32_t a : addresses) text += (text.empty() ? "" : ",") + Hex(a);
  return text;
}

void ExpectAddresses(const std::string& chip, const char* field, const std::vector<uint32_t>& ours,
                     const std::vector<uint32_t>& published) {
  EXPECT_EQ(ours, published) << chip << " model: " << field << " " << List(ours) << ", published " << List(published);
}

void ExpectMidrange(const PicMidrangePart& part, const ReferenceRow& ref) {
  const std::string chip = part.name + " model";
  ExpectField(chip, "device ID", part.deviceId, PublishedId(ref));
  ExpectField(chip, "program words", part.programWords, std::stoul(ref["program_words"]));
  ExpectField(chip, "data EEPROM bytes", part.dataBytes, uint32_t(Numbers(ref["eeprom_bytes"]).at(0)));
  std::vector<uint32_t> config{part.configAddress};
  if (part.config2Address != 0) config.push_back(part.config2Address);
  ExpectAddresses(part.name, "configuration words", config, Addresses(ref["config_addresses"]));
  std::vector<uint32_t> calibration;
  if (part.calibration == PicCalibration::kOscCalAndBandGap) calibration.push_back(part.calibrationAddress);
  if (part.calibration == PicCalibration::kCalibrationWord)
    for (uint32_t k = 0; k < part.calibrationWords; ++k) calibration.push_back(part.calibrationAddress + k);
  std::vector<uint32_t> published;
  if (Known(ref["calibration_address"])) {
    const std::vector<double> cal = Numbers(ref["calibration_address"]);
    const bool twice = ref["calibration_address"].find(" x2") != std::string::npos;  // "0x8009 x2"
    published =
        twice ? std::vector<uint32_t>{uint32_t(cal[0]), uint32_t(cal[0]) + 1} : Addresses(ref["calibration_address"]);
  }
  ExpectAddresses(part.name, "calibration words", calibration, published);
  ExpectVpp(part.name, ref, part.vihhMinMv, part.vihhMaxMv);
}

void ExpectBaseline(const PicBaselinePart& part, const ReferenceRow& ref) {
  const std::string chip = part.name + " model";
  EXPECT_FALSE(Known(ref["device_id"])) << chip << ": the part has no device ID, published " << ref["device_id"];
  ExpectField(chip, "program words", part.programWords, std::stoul(ref["program_words"]));
  // The configuration word sits at the end of the program-mode address space
  // there; the table gives its address in a toolchain's file: not compared.
  const PicBaseline model(part);
  std::vector<uint32_t> calibration;
  if (part.oscCal) calibration.push_back(model.OscCalAddress());
  if (part.oscCal && part.backupOscCal) calibration.push_back(model.BackupAddress());
  std::vector<uint32_t> published;
  const std::string& cell = ref["calibration_address"];
  if (Known(cell)) {
    const std::vector<double> cal = Numbers(cell);  // "0x1FF-0x1FF; backup 0x204"
    published.push_back(uint32_t(cal.at(0)));
    if (cal.size() == 3) published.push_back(uint32_t(cal[2]));
  }
  ExpectAddresses(part.name, "calibration words", calibration, published);
  ExpectVpp(part.name, ref, part.vihhMinMv, part.vihhMaxMv);
}

void ExpectPic18(const Pic18Part& part, const ReferenceRow& ref) {
  const std::string chip = part.name + " model";
  ExpectField(chip, "device ID", part.deviceId, PublishedId(ref));
  ExpectField(chip, "program words", part.programBytes / 2, std::stoul(ref["program_words"]));
  ExpectField(chip, "data EEPROM bytes", part.dataBytes, uint32_t(Numbers(ref["eeprom_bytes"]).at(0)));
  std::vector<uint32_t> config;
  for (uint32_t k = 0; k < part.configMask.size(); ++k)
    if (part.configMask[k] != 0) config.push_back(0x300000 + k);
  ExpectAddresses(part.name, "configuration bytes", config, Addresses(ref["config_addresses"]));
  ExpectVpp(part.name, ref, part.vihhMinMv, part.vihhMaxMv);
}

void ExpectDspic30(const Dspic30Part& part, const ReferenceRow& ref) {
  const std::string chip = part.name + " model";
  ExpectField(chip, "device ID", part.deviceId, PublishedId(ref));
  ExpectField(chip, "program words", part.programWords, std::stoul(ref["program_words"]));
  ExpectField(chip, "data EEPROM bytes", part.eepromBytes, uint32_t(Numbers(ref["eeprom_bytes"]).at(0)));
  ExpectVpp(part.name, ref, part.vihhMinMv, part.vihhMaxMv);
}

TEST(ReferencePic, EveryPicModelHasThePublishedFacts) {
  size_t compared = 0;
  for (const auto& [name, ref] : Tables().pic) {
    SCOPED_TRACE(name);
    const std::string& published = ref["name"];
    if (const PicMidrangePart* part = FindPicMidrangePart(published)) {
      ExpectMidrange(*part, ref);
    } else if (const PicMidrangePart* enhanced = FindPicEnhancedPart(published)) {
      ExpectMidrange(*enhanced, ref);
    } else if (const PicBaselinePart* baseline = FindPicBaselinePart(published)) {
      ExpectBaseline(*baseline, ref);
    } else if (const Pic18Part* pic18 = FindPic18Part(published)) {
      ExpectPic18(*pic18, ref);
    } else if (const Dspic30Part* dspic = FindDspic30Part(published)) {
      ExpectDspic30(*dspic, ref);
    } else if (const Pic16c5xPart* c5x = FindPic16c5xPart(published)) {
      ExpectField(published + " model", "program words", c5x->programWords, std::stoul(ref["program_words"]));
      ExpectAddresses(published, "configuration word", {Pic16c5x::kConfigAddress}, Addresses(ref["config_addresses"]));
      ExpectVpp(published, ref, c5x->vihhMinMv, c5x->vihhMaxMv);
    } else if (const Pic17c4xPart* c4x = FindPic17c4xPart(published)) {
      ExpectField(published + " model", "program words", c4x->programWords, std::stoul(ref["program_words"]));
      std::vector<uint32_t> config;
      for (uint32_t k = 0; k < Pic17c4x::kConfigLocations; ++k) config.push_back(Pic17c4x::kConfigBase + k);
      ExpectAddresses(published, "configuration locations", config, Addresses(ref["config_addresses"]));
      ExpectVpp(published, ref, c4x->vihhMinMv, c4x->vihhMaxMv);
    } else {
      continue;
    }
    ++compared;
  }
  EXPECT_GT(compared, 150u);
}

// Implemented bits and erased values of every PIC18 model's configuration bytes.
TEST(ReferencePic, Pic18ModelsHoldThePublishedConfigurationBytes) {
  const std::vector<ReferenceRow> rows = ReadReferenceTable("pic18-config.tsv");
  ASSERT_FALSE(rows.empty());
  for (const ReferenceRow& ref : rows) {
    const Pic18Part* part = FindPic18Part(ref["name"]);
    ASSERT_NE(part, nullptr) << ref["name"];
    const bool oneTime = part->erase == Pic18Erase::kNone;
    for (uint32_t k = 0; k < part->configMask.size(); ++k) {
      char column[16];
      std::snprintf(column, sizeof column, "0x%06X", 0x300000 + k);
      const std::vector<double> cell = Numbers(ref[column]);
      const std::string where = part->name + " model, configuration byte " + column;
      const uint32_t mask = cell.empty() ? 0 : uint32_t(cell[0]);
      ExpectField(where, "implemented bits", part->configMask[k], mask);
      // A one-time part is blank (all ones) until programmed, whatever its default.
      const uint32_t erased = oneTime ? mask : uint32_t(cell.empty() ? 0 : cell[1]) & mask;
      ExpectField(where, "erased value", part->configErased[k] & mask, erased);
    }
  }
}

// The PIC18 modules' part facts (written from the assembler's per-part
// headers): every PIC18 part a line names, with its published device ID, the
// implemented bits of the published configuration table where it has the
// part, and protection bits that are bits the part has.
TEST(ReferencePic, Pic18PartFactsNameEveryListedPartAsPublished) {
  std::map<std::string, ReferenceRow> config;
  for (ReferenceRow& row : ReadReferenceTable("pic18-config.tsv")) config[row["name"]] = row;
  size_t named = 0;
  for (const SourceLine& line : MicrocontrollerLines()) {
    if (line.family != "P18F4XXX" && line.family != "P18FXX2" && line.family != "P18CXXX") continue;
    SCOPED_TRACE("devices.src line " + std::to_string(line.number) + ": " + line.chip);
    const Pic18PartFacts* part = nullptr;
    for (const Pic18PartFacts& facts : Pic18PartTable())
      if (facts.name == line.chip) part = &facts;
    ASSERT_NE(part, nullptr);
    ++named;
    const auto ref = Tables().pic.find(Upper(line.chip));
    ASSERT_NE(ref, Tables().pic.end());
    EXPECT_EQ(part->deviceId, uint32_t(Numbers(ref->second["device_id"]).at(0)));
    EXPECT_EQ(FindPic18PartFacts(uint8_t(part->deviceId | 0x1F), uint8_t(part->deviceId >> 8)), part);
    for (uint32_t k = 0; k < part->implemented.size(); ++k) {
      EXPECT_EQ(part->codeProtection[k] & ~part->implemented[k], 0) << k;
      EXPECT_EQ(part->dataProtection[k] & ~part->implemented[k], 0) << k;
    }
    const auto published = config.find(line.chip);
    if (published == config.end()) continue;
    for (uint32_t k = 0; k < part->implemented.size(); ++k) {
      char column[16];
      std::snprintf(column, sizeof column, "0x%06X", 0x300000 + k);
      const std::vector<double> cell = Numbers(published->second[column]);
      EXPECT_EQ(part->implemented[k], cell.empty() ? 0u : uint32_t(cell[0])) << column;
    }
  }
  EXPECT_GT(named, 50u);
}

// MSP430, SH88F, C8051F, STM32 and STM8 models.
TEST(ReferencePic, OtherMicrocontrollerModelsHaveThePublishedFacts) {
  for (const auto& [name, ref] : Tables().other) {
    SCOPED_TRACE(name);
    const std::string chip = ref["name"] + " model";
    const std::string& family = ref["family"];
    if (family == "MSP430") {
      const Msp430Part* part = FindMsp430Part(ref["name"]);
      if (part == nullptr) continue;
      ExpectField(chip, "main flash bytes", part->flashBytes, std::stoul(ref["program_bytes"]));
      ExpectField(chip, "information memory bytes", part->infoBytes,
                  uint32_t(Numbers(ref["eeprom_or_info_bytes"]).at(0)));
      // "0x0FF0/0x0FF1=F1 12": the two device-type bytes.
      const std::string& id = ref["device_id"];
      const size_t equals = id.find('=');
      ASSERT_NE(equals, std::string::npos) << chip;
      const uint32_t published = uint32_t(std::stoul(id.substr(equals + 1, 2), nullptr, 16)) << 8 |
                                 uint32_t(std::stoul(id.substr(equals + 4, 2), nullptr, 16));
      ExpectField(chip, "device type at 0x0FF0", uint32_t(part->deviceType[0]) << 8 | part->deviceType[1], published);
    } else if (family == "SH88F") {
      const Sh88fPart* part = FindSh88fPart(ref["name"]);
      if (part == nullptr) continue;
      ExpectField(chip, "flash bytes", part->flashBytes, std::stoul(ref["program_bytes"]));
    } else if (family == "C8051F") {
      const C8051fPart* part = FindC8051fPart(ref["name"]);
      if (part == nullptr) continue;
      if (const std::optional<uint32_t> id = HexAfter(ref["device_id"], "DEVICEID"))
        ExpectField(chip, "DEVICEID", part->deviceId, *id);
      if (const std::optional<uint32_t> lock = HexAfter(ref["config_addresses"], "lock byte"))
        ExpectField(chip, "lock byte address", part->lockAddress, *lock);
    } else if (family == "STM32" || family == "STM8") {
      const StmLoaderPart* part =
          family == "STM32" ? FindStm32LoaderPart(ref["name"]) : FindStm8LoaderPart(ref["name"]);
      if (part == nullptr) continue;
      ExpectField(chip, "flash bytes", part->flashBytes, std::stoul(ref["program_bytes"]));
      if (const std::optional<uint32_t> pid = HexAfter(ref["device_id"], "PID"))
        ExpectField(chip, "product ID", part->pid, *pid);
    }
  }
}

}  // namespace
