// Every family key whose chip model has a lock: the program's own write and
// protect steps, then a read into a cleared buffer and a verify against what
// the read left there. Neither ends "Сделано." alone over what the locked chip
// hands out: where the family can read its lock it fails with the protection's
// message, where it cannot it says the chip may be protected. Through detection, the shipped list and the
// shell's own handlers, on firmware 4.00 and 6.00.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/pic/otp_images.h"
#include "modules/pld/jtag_session.h"
#include "modules/pld/m4a5_text.h"
#include "shell/apply_chip.h"
#include "shell/jedec.h"
#include "shell/operations.h"
#include "shell/registry_tables.h"
#include "shell/select_family.h"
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
  // The image written where neither a toolchain file nor random data will do
  // (a container format of the family's own); nullptr: as `file` says.
  void (*fill)() = nullptr;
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
  if (r.fill != nullptr) {
    r.fill();
  } else if (*r.file != '\0') {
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
  // A verify against what the read left in the buffer (the locked pattern
  // where the read took one): a compare that passes over it shows nothing.
  // A family whose verify takes only a container of its own refuses a cleared
  // buffer before it reaches the chip: where the lock refused the read, and
  // so left the buffer cleared, the verify is of the image written.
  if (r.fill != nullptr && Has(read, kLocked)) r.fill();
  if (ChipWindow.OpEnabled(kOpVerify)) {
    from = e.ui.log.size();
    ToolVerifyExecute();
    const std::vector<std::string> verify = e.LogSince(from);
    EXPECT_TRUE(Has(verify, kLocked) || Has(verify, kMaybeLocked)) << "verify: " << testing::PrintToString(verify);
    if (!Has(verify, kMaybeLocked)) {
      EXPECT_FALSE(EndsDone(verify)) << "verify: " << testing::PrintToString(verify);
    }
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
// Model 3100 where older models seat the chip turned or at row 11. No row for
// ATTINY25 (its only line's grid set has no lock bits: no protect).
const std::vector<LockedRow> kAvrRows = {
    {"ATMEGA48ISP", "ATMEL", "ATmega168", "ATMEGA168", "atmega168.hex"},
    {"ATMEGA48", "ATMEL", "ATmega168-HV", "ATMEGA168-HV", "atmega168.hex"},
    {"ATMEGA_ALL", "ATMEL", "ATmega8-HV", "ATMEGA8-HV"},
    {"ATMEGA_ALL_ISP", "ATMEL", "ATmega8", "ATMEGA8"},
    {"ATMEGAX", "ATMEL", "ATmega8-HVX", "ATMEGA8-HV"},
    {"ATMEGAISP", "ATMEL", "ATmega8(ISP2)", "ATMEGA8"},
    {"ATMEGA161", "ATMEL", "ATmega161-HV", "ATMEGA161-HV"},
    {"ATMEGA162", "ATMEL", "ATmega162-HV", "ATMEGA162-HV"},
    {"ATMEGA163", "ATMEL", "ATmega163-HV", "ATMEGA163-HV", "", 3100},
    {"ATMEGA163ISP", "ATMEL", "ATmega162", "ATMEGA162"},
    {"AT90ISP", "ATMEL", "AT90S2333", "AT90S2333"},
    {"AT90S", "ATMEL", "AT90S2313-HVN", "AT90S2313-HV"},
    {"AT90S2333", "ATMEL", "AT90S2333-HV", "AT90S2333-HV"},
    {"AT90S8515", "ATMEL", "AT90S8515-HV", "AT90S8515-HV"},
    {"AT90S8515S", "ATMEL", "AT90S8515-HVP", "AT90S8515-HV"},
    {"AT90S8535", "ATMEL", "AT90S8535-HV", "AT90S8535-HV", "", 3100},
    {"AT90S2323HI", "ATMEL", "AT90S2323-HV", "AT90S2323-HVSP", "", 3100},
    {"ATTINY1", "ATMEL", "ATtiny12-HV", "ATTINY12-HVSP", "", 3100},
    // Its grid leaves LB1 and LB2 unprogrammed: the operator ticks both first.
    {"ATTINY2", "ATMEL", "ATtiny26", "ATTINY26", "", 3000, "",
     [] {
       Options[3] &= ~0x03;
       ToolLockExecute();
     }},
    {"ATTINY26HI", "ATMEL", "ATtiny26-HV", "ATTINY26-HV", "", 3100, "6.00"},
    {"ATTINY2313", "ATMEL", "ATtiny2313-HV", "ATTINY2313-HV"},
    {"ATTINY28", "ATMEL", "ATtiny28L", "ATTINY28L-HV"},
};
// The CPLDs write a JEDEC text of the part's own size, made here.
void FillXc95108Text() { JedecTextLines = MakeXc95Text(96, 7).lines; }
void FillM4a5Text() { JedecTextLines = MakeM4a5Text(9).lines; }
// The PEEL18CV8's write refuses a map that clears a fuse past its array (no
// command reaches them): random fuses over the array, the rest left '1'.
void FillPeel18cv8Map() {
  constexpr int kFuses = 2696;
  constexpr int kReached = 2592;
  uint32_t x = 0x1F2E3Du;
  for (int f = 0; f < kFuses; ++f) {
    x = x * 1664525u + 1013904223u;
    CodeBuffer[f] = f < kReached && (x >> 27) % 3 == 0 ? '0' : '1';
  }
}

const std::vector<LockedRow> kPldRows = {
    {"GAL3M", "LATTICE", "GAL16V8", "GAL16V8"},
    {"ATF16V8CX", "ATMEL", "ATF16V8C", "ATF16V8C", "", 3000, "6.00"},
    {"P22V10", "ATMEL", "ATF22V10B", "ATF22V10B", "", 3000, "6.00"},
    {"PALCE16V8", "AMD", "PALCE16V8", "PALCE16V8"},
    {"PALCE20V8", "AMD", "PALCE20V8", "PALCE20V8"},
    {"PEEL22CV10", "ICT", "PEEL22CV10A", "PEEL22CV10A"},
    {"PEEL20GC10", "ICT", "PEEL20CG10A", "PEEL20CG10A"},
    {"PEEL18CV8", "ICT", "PEEL18CV8", "PEEL18CV8", "", 2009, "4.00", nullptr, 0, FillPeel18cv8Map},
    {"XC95X", "XILINX", "XC95108 PLCC84", "XC95108", "", 3000, "", nullptr, 0, FillXc95108Text},
    {"LATTICEJTAG", "LATTICE", "M4A5-32/32*P44", "M4A5-32/32", "", 3100, "", nullptr, 0, FillM4a5Text},
};
// The Holtek write takes an .OTP image: pseudo-random 14-bit program words in one.
void FillHoltekOtp() {
  OtpParts parts;
  uint32_t x = 0x13579BDu;
  parts.program.resize(1024);
  for (uint16_t& w : parts.program) {
    x = x * 1103515245u + 12345u;
    w = uint16_t((x >> 16) & 0x3FFF);
  }
  parts.options.assign(16, 0);
  const std::vector<uint8_t> image = OtpImageBytes(parts);
  std::fill(CodeBuffer, CodeBuffer + image.size() + 0x200, 0);
  std::copy(image.begin(), image.end(), CodeBuffer);
}
// The EM78 parts lock by their protect bit (PTB, CS on the EM78P153) in
// option word 0, programmed by the configuration write.
void LockEm78ByPtb() {
  Options[0] &= ~(1 << 9);
  ToolWriteCfgExecute();
}
void LockEm78ByCs() {
  Options[0] &= ~(1 << 7);
  ToolWriteCfgExecute();
}

const std::vector<LockedRow> kOtherRows = {
    {"EMC78P153", "ELAN", "EM78P153", "EM78P153", "", 3000, "", LockEm78ByCs},
    {"EMC78P156E", "ELAN", "EM78P156", "EM78P156", "", 3000, "", LockEm78ByPtb},
    {"EMC78P447", "ELAN", "EM78P247SA", "EM78P247SA", "", 3000, "", LockEm78ByPtb},
    {"EMC78P451", "ELAN", "EM78P451", "EM78P451", "", 3000, "", LockEm78ByPtb},
    {"EMC78P458", "ELAN", "EM78P458", "EM78P458", "", 3000, "", LockEm78ByPtb},
    {"CR80PX00", "CR80", "CR80P100", "CR80P100"},
    {"HTOTP", "HOLTEK", "HT48R05A-1 18DIP", "HT48R05A-1", "", 3000, "", nullptr, 0, FillHoltekOtp},
    {"SAMSUNG3X", "SAMSUNG", "S3F9454", "S3F9454"},
    // The loaders are served from firmware 5 on.
    {"STM32ISP", "ST", "STM32F103C8(LQFP48)", "STM32F103C8_LQFP48", "", 3000, "6.00"},
    {"SN8P2602", "SONIX", "SN8P2602AP/S 18Pin", "SN8P2602"},
    // Locked by its write, the lock choice of the option box set.
    {"SN8P1602", "SONIX", "SN8P1602 18Pin", "SN8P1602", "", 3000, "",
     [] {
       Options[128] = 1;
       ToolWriteExecute();
     }},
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

// The keys with device lines that have no row, by why.
struct NoRow {
  const char* why;
  std::vector<const char*> keys;
};

const NoRow kNoRows[] = {
    {"memories: what protection their chips keep (data protection, sector, block and boot-block locks, the "
     "status register's block protection, protect registers, write-protect pins) refuses writes and hides nothing",
     {"ACTRANS25", "AK64SCI", "AMD29f040", "AT24RF", "AT25SPI", "AT26DF", "AT28C256", "AT28CX", "AT29C256", "AT29CX",
      "AT45DB", "AT45DBXXXB", "AT45DB_P512", "AT49F", "BR90", "DSRAM", "F640", "HN29AND", "HN58C1001", "HN58C256A",
      "I27CX", "I82802", "M6M80021", "MX29F", "MX29F1615", "MX29X161X", "P24", "P24C853", "P27", "P2816", "P29F",
      "P29F322X", "P29F640", "P57C71", "P93", "P93C853", "P93C853X16", "P93X16", "PI28F", "PI28F001", "PTC28C", "PW27",
      "SST25B", "SST25VF010A", "SST27SF", "SST28VF040", "SST29EE", "SST29XF", "SST49LF008", "ST93S", "TESTRAM",
      "V29C51004", "W27C4096", "W27C512X", "W29C_V3", "X24C00", "X28HC256", "X5045", "YMC54XX"}},
    {"a lock that refuses programming and leaves reads alone: the LPC900 sector security, and lock bit 1, the one "
     "the strobe method's protect programs",
     {"LPC901", "P89LPC932", "V87C58"}},
    {"the chip model keeps no lock: the STC89 writer modes (what their option bits lock is not published), the "
     "PT280x, the Megawin in-circuit mode",
     {"MEGAWIN_ICP", "STC516X2", "STC89", "STC89_09", "TP2804", "TP2808"}},
    {"the program cannot lock the chip: the ATtiny25's line names no lock bit, the STM8 loader module sets no "
     "read-out protection, the MSP430 module only reads, and the C8051F JTAG, STM8 single-wire and SM59 start "
     "modules serve no write",
     {"ATTINY25", "C8051JTAG", "MSP430JTAG", "SM59ISP", "STM8ISP", "STM8SWIM"}},
    {"no read the operator can run: the boot loaders that only write, and the STM32 production pass, which reads "
     "back before it locks",
     {"SH88FISP", "STC10ISP", "STC11F02ISP", "STC11F32ISP", "STC12C2052ISP", "STC12C52XXISP", "STC12C54XXISP",
      "STC12C56XXISP", "STC12C5AISP", "STC15F100ISP", "STC89C52ISP", "T103SECU"}},
};

using registry_tables::Joined;

// Without running a chip operation: every key with device lines has a row or
// a reason, never both, and the table runs every row.
TEST(RegistryLockedReadKeys, EveryKeyWithDeviceLinesHasARowOrAReason) {
  const std::vector<LockedCase> cases = Cases();
  EXPECT_EQ(registry_tables::RegisteredCases("Keys/RegistryLockedRead"), int(cases.size())) << "the table runs these";
  std::set<std::string> rows;
  for (const LockedCase& c : cases) rows.insert(c.row.key);
  std::set<std::string> reasoned, twice;
  for (const NoRow& group : kNoRows) {
    for (const char* key : group.keys) {
      if (!reasoned.insert(key).second) twice.insert(key);
      EXPECT_EQ(rows.count(key), 0u) << key << " has a row and a reason for none: " << group.why;
    }
  }
  EXPECT_TRUE(twice.empty()) << "keys given two reasons: " << Joined(twice);

  std::vector<std::string> unread;
  const std::set<std::string> keys = registry_tables::KeysWithDeviceLines(&unread);
  EXPECT_TRUE(unread.empty()) << "lists not read: " << testing::PrintToString(unread);
  std::set<std::string> missing, extra;
  for (const std::string& k : keys)
    if (rows.count(k) == 0 && reasoned.count(k) == 0) missing.insert(k);
  for (const std::set<std::string>* set : {&rows, &reasoned})
    for (const std::string& k : *set)
      if (keys.count(k) == 0) extra.insert(k);
  EXPECT_TRUE(missing.empty()) << "keys with device lines and neither a row nor a reason: " << Joined(missing);
  EXPECT_TRUE(extra.empty()) << "keys without device lines: " << Joined(extra);
}

}  // namespace
