// MSP430JTAG against the MSP430 JTAG model, through the shipped device lines:
// identification and the information-memory read in the socket and on the
// cable, on configuration files and on pin maps; a blown fuse, a foreign
// identification, a CPU that never synchronises, an empty socket and a weak
// supply; the operations the module cannot perform; the scans on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "sim/chips/msp430_jtag.h"
#include "sim/config_jtag430.h"

namespace {

constexpr const char* kSocketList = "device77c.lst";  // models 3100 and up
constexpr const char* kCableList = "device3100isp.lst";
constexpr const char* kCable = "Jtag430isp";
constexpr const char* kSocket = "JtagMsp430Dip20";
// The log holds the Russian half of each text.
constexpr const char* kNotServed = "Эта ИМС не поддерживается!";
constexpr const char* kFuseBlown = "Ошибка: фуз не прошит!";
constexpr const char* kNotSynchronised = "ЦПУ не синхронизирован!";
constexpr const char* kFuseLine = "Знач.прош.фуз: ";

using Texts = std::vector<std::string>;

// MSP430JTAG driven as the shell drives it, the part in the socket or on a
// board at the JTAG cable.
class Msp430Session : public MemorySession {
 public:
  explicit Msp430Session(const std::string& firmware = "4.00", int32_t model = 3100) : MemorySession(model) {
    scope.Assume(model, firmware);
    savedFolder_ = ProgramFolder;
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~Msp430Session() { ProgramFolder = savedFolder_; }

  bool Choose(const std::string& name, bool cable) {
    return Select(name, ListedTail(name, cable ? kCableList : kSocketList));
  }
  // The line chosen, the part placed where the line's row puts it.
  std::shared_ptr<Msp430Jtag> Ready(const std::string& name, const std::string& part, bool cable) {
    if (!Choose(name, cable)) return nullptr;
    auto chip = MakeMsp430Jtag(part);
    if (chip) PlaceMsp430(sim, chip, cable ? kCable : kSocket);
    return chip;
  }
  Texts Log() const { return ui.LogTexts(); }

 private:
  std::string savedFolder_;
};

std::string Hex4(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", v);
  return text;
}

// Information memory that tells its words apart.
void PlantInformation(Msp430Jtag& chip) {
  for (uint16_t a = 0; a < 256; ++a) chip.SetByte(uint16_t(kMsp430InfoStart + a), uint8_t(a * 7 + 3));
}

struct Place {
  const char* name;  // shown name in its list
  const char* part;
  bool cable;
};
const Place kPlaces[] = {
    {"MSP430F1121A", "MSP430F1121A", false},
    {"MSP430F2131", "MSP430F2131", false},
    {"MSP430F149", "MSP430F149", true},
};

// Identification, then the first 64 bytes of the information memory into
// buffer offsets 0 to 63, nothing else of the buffer touched; the socket's
// supply is off after each operation and the cable's is never switched.
void Identifies(const std::string& firmware) {
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(std::string(p.name) + (p.cable ? " on the cable" : " in the socket") + ", firmware " + firmware);
    Msp430Session session(firmware);
    auto chip = session.Ready(p.name, p.part, p.cable);
    ASSERT_TRUE(chip);
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_EQ(session.sim.ConfigurationName(), p.cable ? kCable : kSocket);
    PlantInformation(*chip);

    ErrorFlag = 1;  // an earlier failure is none of this operation's
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadId), 0);
    const Texts log = session.Log();
    ASSERT_EQ(log.size(), 3u) << (log.empty() ? "" : log.back());
    EXPECT_TRUE(log[0].starts_with(kFuseLine)) << log[0];
    EXPECT_NE(log[0], std::string(kFuseLine) + "5555");
    EXPECT_EQ(log[1], "JTAG ID: 0089");
    EXPECT_EQ(log[2], "Тип уст-ва: " + Hex4(chip->Word(kMsp430DeviceType)));
    // The power-up clear holds the watchdog.
    const auto& writes = chip->Writes();
    EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [](const Msp430Jtag::Write& w) {
      return w.address == kMsp430Wdtctl && w.value == 0x5A80 && !w.byte;
    }));
    EXPECT_TRUE(chip->WatchdogHeld());
    EXPECT_TRUE(session.PowerIsOff());

    std::memset(CodeBuffer, 0xA5, 256);
    EXPECT_EQ(session.Run(kOpRead), 0);
    for (uint16_t a = 0; a < 64; ++a) EXPECT_EQ(CodeBuffer[a], chip->Byte(uint16_t(kMsp430InfoStart + a))) << a;
    EXPECT_TRUE(std::all_of(CodeBuffer + 64, CodeBuffer + 256, [](uint8_t b) { return b == 0xA5; }));
    EXPECT_TRUE(session.PowerIsOff());

    if (p.cable) {
      for (const std::string& line : session.sim.TraceWith("param 0x15 = "))
        EXPECT_EQ(line, "param 0x15 = 0x00") << "the board feeds the chip";
    }
  }
}

TEST(Msp430Jtag, IdentifiesAndReadsOnConfigurationFiles) { Identifies("4.00"); }

TEST(Msp430Jtag, IdentifiesAndReadsOnPinMaps) { Identifies("6.00"); }

// The levels of TDI and TMS at each rising TCK edge (control lines 2, 3 and 1;
// a signal is 1 while its line is cleared).
struct Edge {
  int tdi;
  int tms;
};
std::vector<Edge> RisingEdges(const std::vector<std::string>& lineWrites) {
  int level[6] = {1, 1, 1, 1, 1, 1};
  std::vector<Edge> edges;
  for (const std::string& w : lineWrites) {
    const unsigned v = unsigned(std::stoul(w.substr(w.rfind("0x")), nullptr, 16));
    const unsigned line = v & 0x7F;
    if (line < 1 || line > 5) continue;
    const int now = (v & 0x80) != 0 ? 1 : 0;
    if (line == 1 && level[1] == 0 && now == 1) edges.push_back({level[2], level[3]});
    level[line] = now;
  }
  return edges;
}

// The instruction 0xC8 goes out most significant bit first: after Select-DR,
// Select-IR, Capture-IR and Shift-IR, TDI 1, 1, 0, 0, 1, 0, 0, 0 on the eight
// pulses with TMS high only on the eighth, then Update-IR and Run-Test/Idle.
// The device type word that the 16-bit data scans bring back is the model's.
TEST(Msp430Jtag, AnInstructionScanOnTheWire) {
  Msp430Session session;
  auto chip = session.Ready("MSP430F1121A", "MSP430F1121A", false);
  ASSERT_TRUE(chip);
  chip->SetWord(kMsp430DeviceType, 0x5A3C);
  session.sim.ClearRecord();
  ASSERT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(LastLine(session.Log()), "Тип уст-ва: 5a3c");

  const std::vector<Edge> edges = RisingEdges(session.sim.TraceWith("register 0x12 = "));
  const int tdi[8] = {1, 1, 0, 0, 1, 0, 0, 0};
  bool found = false;
  for (size_t i = 0; i + 14 <= edges.size() && !found; ++i) {
    bool match = edges[i].tms == 1 && edges[i + 1].tms == 1 && edges[i + 2].tms == 0 && edges[i + 3].tms == 0;
    for (size_t k = 0; k < 8 && match; ++k)
      match = edges[i + 4 + k].tdi == tdi[k] && edges[i + 4 + k].tms == (k == 7 ? 1 : 0);
    found = match && edges[i + 12].tms == 1 && edges[i + 13].tms == 0;
  }
  EXPECT_TRUE(found);
}

// A blown fuse answers 0x5555 to each of the three checks: three value lines,
// the message, no identification line; a read stops at the same check. A
// foreign identification and a CPU that never synchronises fail too. Each
// ends with nothing on.
TEST(Msp430Jtag, IdentificationFailures) {
  {
    Msp430Session session;
    auto chip = session.Ready("MSP430F1121A", "MSP430F1121A", false);
    ASSERT_TRUE(chip);
    chip->fuseBlown = true;
    EXPECT_EQ(session.Run(kOpReadId), 1);
    const std::string v = std::string(kFuseLine) + "5555";
    EXPECT_EQ(session.Log(), (Texts{v, v, v, kFuseBlown}));
    EXPECT_TRUE(session.PowerIsOff());
  }
  {
    // A read checks the fuse too: a blown chip's registers read 0, not its memory.
    Msp430Session session;
    auto chip = session.Ready("MSP430F1121A", "MSP430F1121A", false);
    ASSERT_TRUE(chip);
    chip->fuseBlown = true;
    std::memset(CodeBuffer, 0x5A, 64);
    EXPECT_EQ(session.Run(kOpRead), 1);
    EXPECT_EQ(session.Log(), Texts{kFuseBlown});
    EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + 64, [](uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(session.PowerIsOff());
  }
  {
    Msp430Session session;
    auto chip = session.Ready("MSP430F149", "MSP430F149", true);
    ASSERT_TRUE(chip);
    chip->jtagId = 0x91;
    EXPECT_EQ(session.Run(kOpReadId), 1);
    const Texts log = session.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(LastLine(log), "JTAG ID: 0091");
    EXPECT_TRUE(chip->Writes().empty());
    EXPECT_TRUE(session.PowerIsOff());
  }
  {
    Msp430Session session;
    auto chip = session.Ready("MSP430F2131", "MSP430F2131", false);
    ASSERT_TRUE(chip);
    chip->neverSynchronises = true;
    EXPECT_EQ(session.Run(kOpReadId), 1);
    const Texts log = session.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "JTAG ID: 0089");
    EXPECT_EQ(log[2], kNotSynchronised);
    EXPECT_TRUE(chip->Writes().empty());
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// An empty socket or a cable to nothing: the first instruction scan brings no
// identification, the read fails and the buffer keeps what it had.
TEST(Msp430Jtag, ReadingNothingLeavesTheBuffer) {
  for (bool cable : {false, true}) {
    SCOPED_TRACE(cable ? "cable" : "socket");
    Msp430Session session;
    ASSERT_TRUE(session.Choose(cable ? "MSP430F149" : "MSP430F1121A", cable));
    for (int i = 0; i < 128; ++i) CodeBuffer[i] = uint8_t(i);
    EXPECT_EQ(session.Run(kOpRead), 1);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(CodeBuffer[i], uint8_t(i)) << i;
    EXPECT_TRUE(LastLine(session.Log()).starts_with("JTAG ID: ")) << LastLine(session.Log());
    EXPECT_EQ(session.Run(kOpReadId), 1);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// In the socket the chip's supply is switched on and checked before any line
// moves; a weak one stops the operation with everything off.
TEST(Msp430Jtag, AWeakSupplyStopsBeforeAnyLineMoves) {
  for (int32_t op : {kOpReadId, kOpRead}) {
    SCOPED_TRACE(op);
    Msp430Session session;
    auto chip = session.Ready("MSP430F1121A", "MSP430F1121A", false);
    ASSERT_TRUE(chip);
    session.sim.weakSupply = true;
    session.sim.ClearRecord();
    std::memset(CodeBuffer, 0x3C, 64);
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(LastLine(session.Log()), "Питание слабое!");
    EXPECT_TRUE(session.sim.TraceWith("register 0x12 = ").empty());
    EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + 64, [](uint8_t b) { return b == 0x3C; }));
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// Erase, blank check, write, verify, protect and the configuration read fail
// with the refusal and send nothing; their tools are disabled, and the Go list
// keeps its steps so that a Go run stops at the first.
TEST(Msp430Jtag, WhatItCannotDoItRefuses) {
  Msp430Session session;
  auto chip = session.Ready("MSP430F1121A", "MSP430F1121A", false);
  ASSERT_TRUE(chip);
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpReadConfig}) {
    SCOPED_TRACE(op);
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.Log(), Texts{kNotServed});
    EXPECT_TRUE(session.sim.writes.empty());
    EXPECT_TRUE(session.described.Disables(op));
  }
  std::vector<int32_t> go;
  for (const GoItem& item : session.described.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect}));
  EXPECT_FALSE(session.described.Disables(kOpRead));
  EXPECT_FALSE(session.described.Disables(kOpReadId));
  EXPECT_TRUE(chip->Writes().empty());
}

// The socket row: the chip's ground on socket pin 14 (its VSS), contacts 11 to
// 30, the code area from len=, no data area. The cable row checks no contact.
TEST(Msp430Jtag, DescribeGivesTheRowsPinsAndArea) {
  Msp430Session session;
  ASSERT_TRUE(session.Choose("MSP430F1132", false));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 8191);
  EXPECT_EQ(ChipInfo[dataStart], 8192);
  EXPECT_EQ(ChipInfo[dataSize], 0);
  EXPECT_EQ(ChipInfo[gndPin], 14);
  EXPECT_EQ(UnpackPinMask(ChipInfo), 0x3FFFFC00u);
  EXPECT_TRUE(session.PowerIsOff());

  ASSERT_TRUE(session.Choose("MSP430F149", true));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0xEF00 - 1);  // main flash 0x1100-0xFFFF
  EXPECT_EQ(ChipInfo[gndPin], 0);
  EXPECT_EQ(UnpackPinMask(ChipInfo), 0u);
}

// The socket row needs VCC on socket pin 12, which models below 3100 cannot
// switch: refused at selection, nothing sent, every operation refused.
TEST(Msp430Jtag, TheSocketRowIsRefusedWhereItsSupplyCannotBeSwitched) {
  Msp430Session session("4.00", 3000);
  session.sim.ClearRecord();
  ASSERT_TRUE(session.Select("MSP430F1121A", "MSP430JTAG 1 len=4096 vcc=3000 pkg=20"));
  ASSERT_EQ(session.ui.messages.size(), 1u);
  EXPECT_NE(session.ui.messages[0].find("VCC 12"), std::string::npos) << session.ui.messages[0];
  EXPECT_EQ(session.Run(kOpReadId), 1);
  EXPECT_EQ(session.Run(kOpRead), 1);
  EXPECT_TRUE(session.sim.TraceWith("register 0x12 = ").empty());
  EXPECT_TRUE(session.PowerIsOff());
}

}  // namespace
