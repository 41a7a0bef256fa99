// Every family key whose chip model has a lock: the program's own write and
// protect steps, then a read into a cleared buffer. The read never ends
// "Сделано." alone over what the locked chip hands out: where the family can
// read its lock it fails with the protection's message, where it cannot it
// says the chip may be protected. Through detection, the shipped list and the
// shell's own handlers, on firmware 4.00 and 6.00.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/contract.h"
#include "catalogue/device_list.h"
#include "catalogue/registry.h"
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
  int32_t variant = 0;  // 1: the line of the model's in-circuit list (the chip on the cable)
};

struct LockedCase {
  LockedRow row;
  std::string firmware;
};

void PrintTo(const LockedCase& c, std::ostream* os) {
  *os << c.row.key << " " << c.row.name << " (" << c.row.chip << ") on " << c.row.model << " " << c.firmware
      << (c.row.variant ? " (ISP list)" : "");
}

std::string NameOf(const testing::TestParamInfo<LockedCase>& info) {
  return CaseName(std::string(info.param.row.key) + "_" + info.param.row.chip, info.param.row.model,
                  info.param.firmware);
}

constexpr const char* kDone = "Сделано.";
constexpr const char* kLocked = "ИМС защищена!";
constexpr const char* kMaybeLocked = "Возможно не снята защита ИМС!";

// As the list dialog takes a line of the model's in-circuit list.
bool SelectInCircuit(int32_t variant, const std::string& maker, const std::string& name) {
  const auto lines = ReadDeviceListFile(DeviceListPath(ProgrammerModel, variant));
  if (!lines) return false;
  for (const std::string& line : *lines) {
    const std::optional<ListedDevice> device = ParseListedDevice(line);
    if (device && device->maker == maker && device->name == name) return ChooseDevice(name, device->tail, variant) == 1;
  }
  return false;
}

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
  ASSERT_TRUE(r.variant != 0 ? SelectInCircuit(r.variant, r.maker, r.name) : e.Select(r.maker, r.name))
      << "the line is in the list";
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

// The protection bit of a configuration grid, cleared, then the configuration
// written: how the 8051 parts without a protect step of their own are locked.
template <int kWord, int kBit>
void LockByConfiguration() {
  Options[kWord] &= ~(1 << kBit);
  ToolWriteCfgExecute();
}

// A protect step that programs the lock bits its grid asks for: the grid's
// read-protection bit cleared (programmed) first.
template <int kWord, int kBit>
void LockByProtectGrid() {
  Options[kWord] &= ~(1 << kBit);
  ToolLockExecute();
}

// Rows by module kind; every key whose chip model keeps a lock that hides its
// memory has one.
const std::vector<LockedRow> kMemoryRows = {};
const std::vector<LockedRow> kPicRows = {};
const std::vector<LockedRow> kMcs51Rows = {
    {"AT89S5X", "ATMEL", "AT89S52", "AT89S52", "at89.ihx"},
    {"AT89X8252", "ATMEL", "AT89S8252", "AT89S8252"},
    {"AT89S52ISP", "ATMEL", "AT89S52(SPI)", "AT89S52"},
    {"AT89S8252ISP", "ATMEL", "AT89S52(SlowSPI)", "AT89S52"},
    {"AT89S8253ISP", "ATMEL", "AT89S8253(SPI)", "AT89S8253"},
    {"P89C51", "ATMEL", "AT89C52", "AT89C52"},
    {"AT89S8253", "ATMEL", "AT89S8253", "AT89S8253"},
    {"P89C5WD", "ATMEL", "AT89/87_8K", "AT89S52"},
    {"PHI8758", "PHILIPS", "87C54", "87C54"},
    {"T89C51RD2", "PHILIPS", "P89C51RD2(page)", "P89C51RD2-PAGE", "", 3000, "", LockByProtectGrid<0, 1>},
    {"AT89C51RD2", "PHILIPS", "P89C51RD2(page-strobe)", "P89C51RD2-PAGE", "", 3000, "", LockByProtectGrid<0, 1>},
    {"T89C51RC2", "PHILIPS", "P89C51RC2(page-32K)", "P89C51RC2-PAGE"},
    {"PHI89C51", "PHILIPS", "P89C51Uxx", "P89C51U"},
    {"PHI89RX2", "PHILIPS", "P89C51RA2", "P89C51RA2"},
    {"PHI89NEW", "PHILIPS", "P89C51BP", "P89C51BP"},
    {"P89C51RX2XX", "PHILIPS", "P89C51RA2(byte-addr)", "P89C51RA2-ADDR"},
    {"PHI87591", "PHILIPS", "87C591*P44", "87C591-P44"},
    {"PHI87LP", "PHILIPS", "P87LP762", "P87LP762", "", 3000, "", LockByConfiguration<0, 15>},
    {"DS87C520", "DALLAS", "DS87C520", "DS87C520"},
    {"DS89C4X0", "DALLAS", "DS89C450", "DS89C450"},
    {"IS89C52", "ISSI", "IS89C52A", "IS89C52A"},
    {"MSU2958", "MSU", "MSU2958", "MSU2958"},
    {"MSU2964", "MSU", "MSU2964", "MSU2964"},
    {"P2051", "ATMEL", "AT89C2051", "AT89C2051"},
    {"P97C2051", "HYNIX", "97C2051", "97C2051"},
    {"SM894051", "SYNCMOS", "SM894051", "SM894051"},
    {"SST89C5X", "SST", "SST89C58", "SST89C58"},
    {"SST89E554", "SST", "SST89E554RC", "SST89E554RC"},
    {"SST89E564", "SST", "SST89E564RD", "SST89E564RD"},
    {"P89V51RD2", "SST", "SST89E554RC(bank)", "SST89E554RC"},
    {"W7851", "WINBOND", "W78E58B", "W78E58B"},
    {"W78E516", "WINBOND", "W78E58B+4K", "W78E58B+4K"},
    {"W78E54D", "WINBOND", "W78E58B+4K(LDROM)", "W78E58B+4K"},
    {"W78E366", "WINBOND", "W78E366", "W78E366", "", 3000, "6.00", LockByConfiguration<0, 1>},
    {"W79E2051", "WINBOND", "W79E2051", "W79E2051", "", 3000, "", LockByConfiguration<1, 7>},
    {"W79E225", "WINBOND", "W79E225*P44", "W79E225", "", 3000, "", LockByConfiguration<0, 0>},
    {"W79E82X", "WINBOND", "W79E825", "W79E825", "", 3000, "", LockByConfiguration<1, 7>},
    {"W79E82ISP", "WINBOND", "W79E825(ICP)", "W79E825", "", 3100, "", LockByConfiguration<1, 7>},
    {"SM59R09A5", "SYNCMOS", "SM59R09A5", "SM59R09A5", "", 3000, "6.00"},
    {"SM59R09A5", "SYNCMOS", "SM59R09A5", "SM59R09A5-ISP", "", 81, "6.00"},
    {"SM39R2051ICP", "SYNCMOS", "SM39R2051", "SM39R2051", "", 3000, "6.00", LockByConfiguration<2, 0>},
    {"SM39R2051ICP", "SYNCMOS", "SM39R2051", "SM39R2051-ISP", "", 81, "6.00", LockByConfiguration<2, 0>},
    {"SM39R12A2ICP", "SYNCMOS", "SM39R16A2", "SM39R16A2", "", 3000, "6.00", LockByConfiguration<2, 0>},
    {"SM39R12A2ICP", "SYNCMOS", "SM39R16A2", "SM39R16A2-ISP", "", 81, "6.00", LockByConfiguration<2, 0>},
    {"STK6000", "STK", "STK6000", "STK6000"},
    {"STK6000", "STK", "STK6000", "STK6000-ISP", "", 3000, "", nullptr, 1},
    {"C8051C2", "SILABS", "C8051F320/321", "C8051F320-ISP", "", 3000, "", nullptr, 1},
    {"SM8951", "SYNCMOS", "SM8951A", "SM8951A"},
    {"SM89516", "SYNCMOS", "SM89516A", "SM89516A"},
    {"SM59064", "SYNCMOS", "SM59064", "SM59064"},
    {"SM59128", "SYNCMOS", "SM59128", "SM59128"},
    {"SM59D04", "SYNCMOS", "SM89D04G2", "SM89D04G2", "", 3000, "", LockByConfiguration<0, 7>},
    {"SM59RG1", "SYNCMOS", "SM59R02G1", "SM59R02G1", "", 3000, "", LockByConfiguration<2, 0>},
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
