// Every family key whose chip model has a lock: the program's own write and
// protect steps, then a read into a cleared buffer. The read never ends
// "Сделано." alone over what the locked chip hands out: where the family can
// read its lock it fails with the protection's message, where it cannot it
// says the chip may be protected. Through detection, the shipped list and the
// shell's own handlers, on firmware 4.00 and 6.00.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/contract.h"
#include "shell/apply_chip.h"
#include "shell/operations.h"
#include "shell/shell_state.h"
#include "support/end_to_end.h"
#include "support/recording_ui.h"

namespace {

struct LockedRow {
  const char* key;    // the family key the line names
  const char* maker;  // as the model's list shows it
  const char* name;
  const char* chip;        // the simulator's name of the chip model
  const char* file = "";   // in tests/fixtures/toolchain; empty: a pseudo-random image
  int32_t model = 3000;    // the list that carries the line
  const char* firmware = "";  // empty: 4.00 and 6.00
  // How the program locks this chip where it is no protect step of its own
  // (a protection bit in the configuration grid, then the configuration
  // written); nullptr: the protect step.
  void (*lock)() = nullptr;
};

struct LockedCase {
  LockedRow row;
  std::string firmware;
};

void PrintTo(const LockedCase& c, std::ostream* os) {
  *os << c.row.key << " " << c.row.name << " (" << c.row.chip << ") on " << c.row.model << " " << c.firmware;
}

std::string NameOf(const testing::TestParamInfo<LockedCase>& info) {
  return CaseName(std::string(info.param.row.key) + "_" + info.param.row.chip, info.param.row.model,
                  info.param.firmware);
}

constexpr const char* kDone = "Сделано.";
constexpr const char* kLocked = "ИМС защищена!";
constexpr const char* kMaybeLocked = "Возможно не снята защита ИМС!";

bool Has(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

bool EndsDone(const std::vector<std::string>& log) {
  return std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find(kDone) != std::string::npos; });
}

// A pseudo-random image over the code area.
void FillCode() {
  uint32_t x = 0x2468ACEu;
  const int64_t end = std::min<int64_t>(int64_t(ChipInfo[lastCodeAddress]) + 1, int64_t(sizeof CodeBuffer));
  for (int64_t a = 0; a < end; ++a) {
    x = x * 1103515245u + 12345u;
    CodeBuffer[a] = uint8_t(x >> 16);
  }
}

class RegistryLockedRead : public testing::TestWithParam<LockedCase> {};

TEST_P(RegistryLockedRead, AChipTheProgramLockedNeverReadsDone) {
  const LockedRow& r = GetParam().row;
  EndToEnd e(r.model, GetParam().firmware);
  ASSERT_TRUE(e.detected);
  ASSERT_TRUE(e.Select(r.maker, r.name)) << "the line is in the list";
  ASSERT_TRUE(DeviceLine.starts_with(std::string(r.key) + " ")) << DeviceLine;
  ASSERT_NE(e.Place(r.chip), nullptr);
  if (*r.file != '\0') {
    ASSERT_TRUE(e.Load(ToolchainFile(r.file)));
  } else {
    FillCode();
  }

  size_t from = e.ui.log.size();
  ToolWriteExecute();
  ASSERT_TRUE(EndsDone(e.LogSince(from))) << "write: " << testing::PrintToString(e.LogSince(from));
  from = e.ui.log.size();
  if (r.lock != nullptr) {
    r.lock();
  } else {
    ASSERT_TRUE(ChipWindow.OpEnabled(kOpProtect));
    ToolLockExecute();
  }
  ASSERT_TRUE(EndsDone(e.LogSince(from))) << "protect: " << testing::PrintToString(e.LogSince(from));

  const std::vector<std::string> read = e.ReadBack(0x00);
  const bool lockShown = Has(read, kLocked) || Has(read, kMaybeLocked);
  EXPECT_TRUE(lockShown) << testing::PrintToString(read);
  if (!Has(read, kMaybeLocked)) {
    EXPECT_FALSE(ReadSucceeded(read)) << testing::PrintToString(read);
  }
  EXPECT_TRUE(e.sim.errors.empty()) << testing::PrintToString(e.sim.errors);
}

// Rows by module kind; every key whose chip model keeps a lock that hides its
// memory has one.
const std::vector<LockedRow> kMemoryRows = {};
// PIC parts lock through their configuration bits: every grid row that
// protects set as it protects, then the configuration written as its tool
// command writes it. The Microchip parts' CP bits (the 16C5x's Security bit,
// the 16F7x's 加密位) are active low, and the 17C4x's processor modes PM0..PM2 all 0 are the
// code-protected microcontroller; the MDT grids' Security row protects at 1.
bool PicLockRow(std::string name) {
  while (!name.empty() && (name.front() == '/' || name.front() == '-')) name.erase(0, 1);
  if (name.starts_with("GCP")) name.erase(0, 1);
  if (name.starts_with("Security") || name.starts_with("加密位") || name == "PM0" || name == "PM1" || name == "PM2")
    return true;
  if (!name.starts_with("CP")) return false;
  const char next = name.size() > 2 ? name[2] : ' ';
  return next == ' ' || next == '(' || next == 'B' || next == 'D' || (next >= '0' && next <= '9');
}

void LockGridRows(const char* protecting) {
  for (int32_t i = 0; i < ChipWindow.configRowCount; ++i)
    if (PicLockRow(ConfigRows[size_t(i)].name)) ChipWindow.configCells[i][1] = protecting;
  ApplyConfigGrid();
  ToolWriteCfgExecute();
}

void LockPicGrid() { LockGridRows("0"); }
void LockMdtGrid() { LockGridRows("1"); }

const std::vector<LockedRow> kPicRows = {
    {"PIC12F6XX", "MICROCHIP", "PIC16F684", "PIC16F684", "", 3000, "", LockPicGrid},
    {"PIC16F_NEW2", "MICROCHIP", "PIC16F1827", "PIC16F1827", "", 3000, "", LockPicGrid},
    {"PIC12F", "MICROCHIP", "PIC12F675", "PIC12F675", "", 3000, "", LockPicGrid},
    {"PIC16F630", "MICROCHIP", "PIC16F630", "PIC16F630", "", 3000, "", LockPicGrid},
    {"P16F628A", "MICROCHIP", "PIC16F628A", "PIC16F628A", "pic16f628a.hex", 3000, "", LockPicGrid},
    {"PIC16F_NEW", "MICROCHIP", "PIC16F887", "PIC16F887", "pic16f887.hex", 3000, "", LockPicGrid},
    {"PIC1687XA", "MICROCHIP", "PIC16F877A", "PIC16F877A", "pic16f877a.hex", 3000, "", LockPicGrid},
    {"PIC16FEE", "MICROCHIP", "PIC16F877", "PIC16F877", "", 3000, "", LockPicGrid},
    {"PIC16F", "MICROCHIP", "PIC16F73", "PIC16F73", "", 3000, "", LockPicGrid},
    {"P16F7X", "MICROCHIP", "PIC16F72(T)", "PIC16F72", "", 3000, "", LockPicGrid},
    {"P16C61", "MICROCHIP", "PIC16C64", "PIC16C64", "", 3000, "", LockPicGrid},
    {"P16CXXX", "MICROCHIP", "PIC16C62(200us)", "PIC16C62", "", 3000, "", LockPicGrid},
    {"P10F200", "MICROCHIP", "PIC10F200-PDIP8", "PIC10F200", "", 3000, "", LockPicGrid},
    {"P12F508", "MICROCHIP", "PIC12F508(OSCCAL)", "PIC12F508", "", 3000, "", LockPicGrid},
    {"PIC16F5XX", "MICROCHIP", "PIC12F508", "PIC12F508", "", 3000, "", LockPicGrid},
    {"PIC16F5X", "MICROCHIP", "PIC16F54", "PIC16F54", "", 3000, "", LockPicGrid},
    {"P12C508", "MICROCHIP", "PIC12C508", "PIC12C508", "", 3000, "", LockPicGrid},
    {"P16C505", "MICROCHIP", "PIC16C505", "PIC16C505", "", 3000, "", LockPicGrid},
    {"P16C54", "MICROCHIP", "PIC16C54", "PIC16C54", "", 3000, "", LockPicGrid},
    {"P16C57", "MICROCHIP", "PIC16C57", "PIC16C57", "", 3000, "", LockPicGrid},
    {"P17C4X", "MICROCHIP", "PIC17C42", "PIC17C42", "", 3000, "", LockPicGrid},
    {"P18F4XXX", "MICROCHIP", "PIC18F4520", "PIC18F4520", "pic18f4520.hex", 3000, "", LockPicGrid},
    {"P18FXX2", "MICROCHIP", "PIC18F452", "PIC18F452", "", 3000, "", LockPicGrid},
    {"P18CXXX", "MICROCHIP", "PIC18C452", "PIC18C452", "", 3000, "", LockPicGrid},
    {"PIC30F", "MICROCHIP", "dsPIC30F2010", "dsPIC30F2010", "", 3000, "", LockPicGrid},
    {"MDT10P7X", "MDT", "MDT10P73", "MDT10P73", "at89.bin", 3000, "", LockMdtGrid},
    {"MDT10P8PIN", "MDT", "MDT10P53", "MDT10P53", "at89.bin", 3000, "", LockMdtGrid},
    {"MDT2000", "MDT", "MDT2005", "MDT2005", "at89.bin", 3000, "", LockMdtGrid},
    {"MDT2051", "MDT", "MDT2051", "MDT2051", "at89.bin", 3000, "", LockMdtGrid},
};
const std::vector<LockedRow> kMcs51Rows = {
    {"AT89S5X", "ATMEL", "AT89S52", "AT89S52", "at89.ihx"},
};
const std::vector<LockedRow> kAvrRows = {
    {"ATMEGA48ISP", "ATMEL", "ATmega168", "ATMEGA168", "atmega168.hex"},
};
const std::vector<LockedRow> kPldRows = {
    {"GAL3M", "LATTICE", "GAL16V8", "GAL16V8"},
};
const std::vector<LockedRow> kOtherRows = {
    {"SAMSUNG3X", "SAMSUNG", "S3F9454", "S3F9454"},
};

std::vector<LockedCase> Cases() {
  std::vector<LockedCase> cases;
  for (const std::vector<LockedRow>* rows : {&kMemoryRows, &kPicRows, &kMcs51Rows, &kAvrRows, &kPldRows, &kOtherRows}) {
    for (const LockedRow& r : *rows) {
      if (*r.firmware != '\0') {
        cases.push_back({r, r.firmware});
        continue;
      }
      for (const char* firmware : {"4.00", "6.00"}) cases.push_back({r, firmware});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Keys, RegistryLockedRead, testing::ValuesIn(Cases()), NameOf);

}  // namespace
