// The EPROM and one-time 8051 modules (PHI8758, PHI87591, V87C58) and the
// Dallas DS87C520 and DS89C4X0 against the 87C5x EPROM and the DS89C4x0 flash
// models: round trips with a second write and a planted stuck bit, the
// signature checks, lock bits, the clock bit, the watchdog byte, weak supplies
// and what each module refuses. Every operation is checked by the session for
// supplies left on and for rules of the chip that the wire broke.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "shell/operations.h"
#include "sim/adapter_mcs51.h"
#include "sim/chips/ds89c4x0.h"
#include "sim/chips/eprom_87c5x.h"

namespace {

class EpromSession : public Mcs51Session {
 public:
  using Mcs51Session::Mcs51Session;

  std::shared_ptr<Eprom87c5x> InsertEprom(const std::string& part, bool onAdapter = false) {
    const Eprom87c5xPart* found = FindEprom87c5xPart(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Eprom87c5x>(*found, onAdapter ? Mcs51Plcc44() : Mcs51Dip40());
    Place(chip, onAdapter);
    return chip;
  }
  std::shared_ptr<Ds89c4x0Flash> InsertFlash(const std::string& part, bool onAdapter = false) {
    const Ds89c4x0Part* found = FindDs89c4x0Part(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Ds89c4x0Flash>(*found, onAdapter ? Mcs51Plcc44() : Mcs51Dip40());
    Place(chip, onAdapter);
    return chip;
  }

  bool Logged(const std::string& line) const {
    const std::vector<std::string> log = ui.LogTexts();
    return std::find(log.begin(), log.end(), line) != log.end();
  }

 private:
  void Place(const std::shared_ptr<SimChip>& chip, bool onAdapter) {
    if (onAdapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
  }
};

bool AllErased(const std::vector<uint8_t>& cells) {
  return std::all_of(cells.begin(), cells.end(), [](uint8_t b) { return b == 0xFF; });
}

// The levels of P2.6, P2.7, P3.6 and P3.7 each time VPP goes onto a pin, read
// from the trace.
std::vector<std::string> PatternsAtVpp(const std::vector<std::string>& trace) {
  std::map<int, char> level;
  std::vector<std::string> patterns;
  for (const std::string& line : trace) {
    int pin = 0;
    char what[8] = {};
    if (std::sscanf(line.c_str(), "pin %d %7s", &pin, what) == 2) level[pin] = what[0] == 'h' ? 'H' : 'L';
    if (line.starts_with("param 0x14 = ") && line != "param 0x14 = 0x00") {
      std::string p;
      for (int q : {27, 28, 16, 17}) p += level.count(q) ? level[q] : '?';
      patterns.push_back(p);
    }
  }
  return patterns;
}

// The socket pin the data port's 0x21 byte and the following byte share one
// bulk write: no two-byte command is split.
bool DataCommandsWhole(const std::vector<std::vector<uint8_t>>& writes) {
  for (const auto& w : writes) {
    for (size_t i = 0; i < w.size(); ++i) {
      if (w[i] == 0x21 && i + 1 >= w.size()) return false;
    }
  }
  return true;
}

struct Trip {
  const char* name;     // the shown name
  const char* tail;     // a line of our own, or nullptr for the listed one
  const char* part;     // the model
  bool onAdapter;
  int pulses;           // PROG pulses per code byte
};
const Trip kTrips[] = {
    {"87C51", "PHI8758 2 #15 92 92 00", "87C51", false, 5},
    {"87C54", "PHI8758 5 #15 BB C1 00", "87C54", false, 5},
    {"97C54", "PHI8758 16", "97C54", false, 25},
    {"87C58(strobe)", nullptr, "87C58", false, 5},
    {"87C591*P44", nullptr, "87C591", true, 5},
    {"DS87C520", nullptr, "DS87C520", false, 5},
    {"DS87C520*P44", nullptr, "DS87C520", true, 5},
};

bool SelectTrip(EpromSession& session, const Trip& t) {
  if (t.tail != nullptr) return session.Select(t.name, t.tail);
  return session.SelectListed(t.name);
}

// Blank check, write (the row's pulses per byte), verify, read back into a
// cleared buffer; a blank check of the written part fails at its first
// written byte; a second write of other data fails at the first byte whose 0
// it would have to raise, and verify finds the same byte; a stuck bit in a
// fresh part fails the write at its address with the part's byte.
void RoundTrip(const Trip& t, const std::string& firmware) {
  SCOPED_TRACE(std::string(t.name) + " on firmware " + firmware);
  EpromSession session(firmware);
  auto chip = session.InsertEprom(t.part, t.onAdapter);
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(SelectTrip(session, t));
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  ASSERT_EQ(size, chip->code.size());

  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  std::vector<uint8_t> data = TestPattern(size, size + 3);
  Load(data);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->code, data);
  EXPECT_EQ(Count(session.sim.trace, "wait 0x19"), size_t(size) * size_t(t.pulses));
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, size + 1);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  if (std::string(t.part) == "87C591") {
    EXPECT_EQ(Count(session.sim.trace, "reply 64"), 1u + size / 64) << "the supply check, then 64-byte blocks";
    EXPECT_EQ(Count(session.sim.trace, "latch data port"), size_t(size));
  }
  EXPECT_EQ(CodeBuffer[size], 0) << "nothing past the part";

  const size_t first = size_t(std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; }) - data.begin());
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(uint32_t(ErrorAddress), first);
  EXPECT_EQ(ErrorValue, data[first]);

  // Bits only go from 1 to 0: the first byte that needs a 1 back fails.
  std::vector<uint8_t> other = TestPattern(size, size + 11);
  size_t blocked = 0;
  while (blocked < size && (other[blocked] & ~data[blocked]) == 0) ++blocked;
  ASSERT_LT(blocked, size);
  Load(other);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(uint32_t(ErrorAddress), blocked);
  EXPECT_EQ(ErrorValue, chip->code[blocked]);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(uint32_t(ErrorAddress), blocked);

  chip = session.InsertEprom(t.part, t.onAdapter);
  data[0x0123] = 0x00;
  Load(data);
  chip->faults.stuck.push_back({0x0123, 0x08, 0x08});
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 0x0123);
  EXPECT_EQ(ErrorValue, 0x08);
  EXPECT_TRUE(session.PowerIsOff());
}

TEST(EpromModules, EachModuleRoundTripsOnConfigurationFiles) {
  for (const Trip& t : kTrips) RoundTrip(t, "4.00");
}

// p51dip40 is a map of ours; vtm2003at51plcc44 the adapter's.
TEST(EpromModules, RoundTripsOnPinMaps) {
  for (const Trip& t : {kTrips[3], kTrips[4], kTrips[5]}) RoundTrip(t, "6.00");
}

// Every read pass of the strobe method starts with a dropped read at 0FFH;
// an 87C54 is then read in 256 replies of 64 strobes.
TEST(EpromModules, TheStrobeMethodStartsEachReadPassAtFFh) {
  EpromSession session;
  auto chip = session.InsertEprom("87C54");
  ASSERT_TRUE(session.SelectListed("87C54(strobe)"));
  for (int32_t op : {kOpRead, kOpVerify, kOpBlankCheck}) {
    SCOPED_TRACE(op);
    std::fill(CodeBuffer, CodeBuffer + 0x4000, 0xFF);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 0);
    const auto& trace = session.sim.trace;
    auto from = trace.begin();
    if (op == kOpBlankCheck) {
      // After the identification, whose dummy byte shares the signature's reply.
      from = std::find(std::find(from, trace.end(), "latch data port"), trace.end(), "reply 64");
    }
    const auto firstStrobe = std::find(from, trace.end(), "latch data port");
    ASSERT_NE(firstStrobe, trace.end());
    const auto port = std::find_if(std::make_reverse_iterator(firstStrobe), trace.rend(),
                                   [](const std::string& l) { return l.starts_with("port 0 = "); });
    ASSERT_NE(port, trace.rend());
    EXPECT_EQ(*port, "port 0 = 0xFF");
    const auto next = std::find(firstStrobe + 1, trace.end(), "latch data port");
    EXPECT_NE(std::find(firstStrobe, next, "reply 64"), next) << "the dummy byte has a reply of its own";
    if (op == kOpRead) {
      EXPECT_EQ(Count(trace, "latch data port"), 1u + 0x4000u);
    }
  }
}

// 15 92 expected, 15 97 read: blank check and write refused after the R=/S=
// and model error lines, nothing programmed; read, verify and op 28 run. The
// DS87C520 compares three bytes, before read and write.
TEST(EpromModules, TheSignatureDecidesBlankCheckAndWrite) {
  {
    EpromSession session;
    auto chip = session.InsertEprom("87C52");
    ASSERT_TRUE(session.Select("87C51", "PHI8758 2 #15 92 92 00"));
    Load(TestPattern(0x1000, 5));
    for (int32_t op : {kOpBlankCheck, kOpWrite}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_TRUE(session.Logged("R=(15,97)  S=(15,92)")) << op;
      EXPECT_TRUE(session.Logged("Ошибка модели!")) << op;
    }
    EXPECT_TRUE(AllErased(chip->code));
    std::fill(CodeBuffer, CodeBuffer + 0x1000, 0xFF);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    EXPECT_EQ(session.Run(kOpRead), 0);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadId), 0);
    EXPECT_TRUE(session.Logged("15,97,c0"));
  }
  {
    EpromSession session;
    auto chip = session.InsertEprom("87C58");
    ASSERT_TRUE(session.Select("87C58", "V87C58 2 #15 BB C1 00"));
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_TRUE(session.Logged("R=(15,bd)  S=(15,bb)"));
    EXPECT_TRUE(session.Logged("Ош. модели!"));
    EXPECT_TRUE(AllErased(chip->code));
  }
  {
    EpromSession session;
    auto chip = session.InsertEprom("DS87C520");
    const auto& id = chip->signature;
    char tail[64];
    std::snprintf(tail, sizeof tail, "DS87C520 1 #%02X %02X %02X 00", id[0], id[1], uint8_t(id[2] ^ 1));
    ASSERT_TRUE(session.Select("DS87C520", tail));
    char line[64];
    std::snprintf(line, sizeof line, "R=(%02x,%02x,%02x)  S=(%02x,%02x,%02x)", id[0], id[1], id[2], id[0], id[1],
                  uint8_t(id[2] ^ 1));
    for (int32_t op : {kOpRead, kOpWrite}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_TRUE(session.Logged(line)) << op;
    }
    EXPECT_TRUE(AllErased(chip->code));
  }
}

// Options[0] = 7 programs lock bit 3, then 2, then 1, each in its own cycle at
// VPP; a weak supply stops the lock with nothing left on.
TEST(EpromModules, LockBitsGoThreeTwoOne) {
  for (const char* name : {"87C51", "87C591*P44"}) {
    SCOPED_TRACE(name);
    EpromSession session;
    const bool adapter = std::string(name).ends_with("*P44");
    auto chip = session.InsertEprom(adapter ? "87C591" : "87C51", adapter);
    ASSERT_TRUE(adapter ? session.SelectListed(name) : session.Select(name, "PHI8758 2 #15 92 92 00"));
    Options[0] = 7;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_EQ(PatternsAtVpp(session.sim.trace), (std::vector<std::string>{"HLHL", "HHLL", "HHHH"}));
    EXPECT_EQ(chip->lock, (std::array<bool, 3>{true, true, true}));

    chip = session.InsertEprom(adapter ? "87C591" : "87C51", adapter);
    Options[0] = 2;
    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_EQ(chip->lock, (std::array<bool, 3>{false, true, false}));

    chip = session.InsertEprom(adapter ? "87C591" : "87C51", adapter);
    session.sim.weakSupply = true;
    Options[0] = 7;
    EXPECT_EQ(session.Run(kOpProtect), 1);
    EXPECT_EQ(chip->lock, (std::array<bool, 3>{false, false, false}));
    EXPECT_TRUE(session.PowerIsOff());
  }
  // The strobe method's one security pattern: lock bit 1, its data byte as one command.
  EpromSession session;
  auto chip = session.InsertEprom("87C58");
  ASSERT_TRUE(session.SelectListed("87C58(strobe)"));
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_EQ(chip->lock, (std::array<bool, 3>{true, false, false}));
  EXPECT_TRUE(DataCommandsWhole(session.sim.writes));
}

// clk=6 gives the clock row and op 25, which programs the clock bit when its
// row is cleared and leaves it when set; without clk=6 neither the row nor op
// 25 is offered, and op 25 sends nothing.
TEST(EpromModules, TheClockBitOfTheSixClockParts) {
  EpromSession session;
  auto chip = session.InsertEprom("87C58");
  ASSERT_TRUE(session.Select("87C58X2", "PHI8758 6 clk=6"));
  ASSERT_EQ(session.described.rows.size(), 4u);
  EXPECT_EQ(session.described.rows[3].name, "6/12 Clock");
  EXPECT_FALSE(session.described.Disables(kOpWriteConfig));
  Options[0] = 0x0F;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_FALSE(chip->clock6);
  Options[0] = 0x07;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_TRUE(chip->clock6);
  EXPECT_EQ(Count(session.sim.trace, "wait 0x19"), 5u);
  // Asked for 12 clocks, the part now runs at 6: no success.
  Options[0] = 0x0F;
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);

  ASSERT_TRUE(session.SelectListed("87C58"));
  EXPECT_EQ(session.described.rows.size(), 3u);
  EXPECT_TRUE(session.described.Disables(kOpWriteConfig));
  session.sim.ClearRecord();
  Options[0] = 0x07;
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_TRUE(session.sim.writes.empty());
}

// The DS87C520's lock box: item 0 ("no protection") sends nothing and is
// refused, as a protect that did nothing; items 1 to 3 program their lock bit
// at VPP. The DS89C4x0's levels 0 to 3 likewise.
TEST(EpromModules, DallasLockItems) {
  for (int32_t item = 0; item <= 3; ++item) {
    SCOPED_TRACE(item);
    {
      EpromSession session;
      auto chip = session.InsertEprom("DS87C520");
      ASSERT_TRUE(session.SelectListed("DS87C520"));
      Options[128] = item;
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(kOpProtect), item == 0 ? 1 : 0);
      if (item == 0) {
        EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Не выбраны биты защиты!"});
      }
      std::array<bool, 3> expected{};
      if (item > 0) expected[size_t(item - 1)] = true;
      EXPECT_EQ(chip->lock, expected);
      if (item == 0) {
        EXPECT_TRUE(session.sim.writes.empty());
      } else {
        EXPECT_EQ(Count(session.sim.trace, "wait 0x19"), 25u);
        // The part has no lock read: its result line says so, never that the lock was written.
        ReportResult(ErrorFlag);
        EXPECT_EQ(session.ui.log.back().text, "Сделано. Защита не проверена: прочитать её нельзя");
      }
    }
    {
      EpromSession session;
      auto chip = session.InsertFlash("DS89C430");
      ASSERT_TRUE(session.SelectListed("DS89C430"));
      Options[128] = item;
      EXPECT_EQ(session.Run(kOpProtect), item == 0 ? 1 : 0);
      std::array<bool, 3> expected{};
      if (item > 0) expected[size_t(item - 1)] = true;
      EXPECT_EQ(chip->lock, expected);
    }
  }
}

// A line that carries the DS87C520's identification, and another 8051 EPROM
// that answers in the socket: the lock and the watchdog byte read the
// signature first and name both chips. Answered no (the question's default),
// no high voltage reaches the chip. Answered yes, the lock bit chosen is
// programmed; the watchdog byte, which the 87C54 has not got, is attempted
// and its read-back fails.
TEST(EpromModules, TheDS87C520AsksBeforeLockingOrConfiguringAnotherChip) {
  for (int32_t op : {kOpProtect, kOpWriteConfig}) {
    SCOPED_TRACE(op);
    EpromSession session;
    auto chip = session.InsertEprom("87C54");
    ASSERT_TRUE(session.Select("DS87C520", "DS87C520 1 #DA 87 20 00"));
    Options[0] = 1;    // the WDT row set
    Options[128] = 2;  // lock bit 2
    session.ui.log.clear();
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(session.Logged("Не та микросхема: ожидается ID DA 87 20, прочитано 15 BB C1"))
        << testing::PrintToString(session.ui.LogTexts());
    EXPECT_EQ(session.ui.questions.size(), 1u);
    EXPECT_TRUE(session.sim.TraceWith("param 0x14 = 0x1F").empty()) << "no VPP";
    EXPECT_EQ(chip->lock, (std::array<bool, 3>{}));
    EXPECT_TRUE(session.PowerIsOff());

    session.ui.answers = {true};
    session.ui.log.clear();
    session.sim.ClearRecord();
    if (op == kOpProtect) {
      EXPECT_EQ(session.Run(op), 0) << testing::PrintToString(session.ui.LogTexts());
      EXPECT_EQ(chip->lock, (std::array<bool, 3>{false, true, false}));
    } else {
      SimulatorFaultsExpected planted("the 87C54 has no watchdog mode for the pulses the operator let through");
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.Logged("Ошибка записи конфигурации!")) << testing::PrintToString(session.ui.LogTexts());
      EXPECT_FALSE(session.sim.TraceWith("param 0x14 = 0x1F").empty()) << "the operator went on";
    }
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// Op 25 writes F7 at FCH only with the WDT row set, read back; with the row
// cleared it programs nothing and its result line says there was nothing to
// write, or it fails on a part an earlier write left with the watchdog on. The
// identification line gives the three signature bytes and the watchdog byte.
TEST(EpromModules, DallasWatchdogByte) {
  struct Case {
    const char* name;
    bool flash;
  };
  for (const Case& c : {Case{"DS87C520", false}, Case{"DS89C440", true}}) {
    SCOPED_TRACE(c.name);
    EpromSession session;
    std::shared_ptr<Eprom87c5x> eprom;
    std::shared_ptr<Ds89c4x0Flash> flash;
    if (c.flash) {
      flash = session.InsertFlash(c.name);
    } else {
      eprom = session.InsertEprom(c.name);
    }
    auto watchdog = [&] { return c.flash ? flash->watchdog : eprom->watchdog; };
    const std::array<uint8_t, 3> id = c.flash ? flash->signature : eprom->signature;
    ASSERT_TRUE(session.SelectListed(c.name));
    Options[0] = 0;
    EXPECT_EQ(session.Run(kOpWriteConfig), 0);
    EXPECT_EQ(watchdog(), 0xFF);
    ReportResult(ErrorFlag);
    EXPECT_EQ(session.ui.log.back().text, "Сделано. WDT не выбран: записывать нечего");

    Options[0] = 1;
    EXPECT_EQ(session.Run(kOpWriteConfig), 0);
    EXPECT_EQ(watchdog(), 0xF7);
    for (int32_t op : {kOpReadId, kOpReadConfig}) {
      session.ui.log.clear();
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(op), 0);
      char line[64];
      std::snprintf(line, sizeof line, "ID= %02x,%02x,%02x,  Watchdog=f7", id[0], id[1], id[2]);
      EXPECT_TRUE(session.Logged(line)) << op;
      if (c.flash) {
        // Four power cycles, one reply after them (and the supply check's before).
        EXPECT_EQ(Count(session.sim.trace, "param 0x15 = 0x28"), 4u);
        EXPECT_EQ(Count(session.sim.trace, "reply 64"), 2u);
      }
    }
    Options[0] = 0;
    EXPECT_EQ(session.Run(kOpWriteConfig), 1) << "the watchdog left on";
    EXPECT_EQ(ErrorValue, 0xF7);
    Options[0] = 1;
    if (c.flash) {
      flash = session.InsertFlash(c.name);
      flash->specialWritesLost = 1;
    } else {
      eprom = session.InsertEprom(c.name);
      eprom->specialWritesLost = 1;
    }
    EXPECT_EQ(session.Run(kOpWriteConfig), 1) << "a byte the part did not take";
  }
}

// The DS89C4x0: a DS89C450 read is 1024 replies; erase and write compare three
// signature bytes first; erase leaves every cell blank; write reads back.
TEST(EpromModules, DallasFlashEraseWriteRead) {
  EpromSession session;
  auto chip = session.InsertFlash("DS89C450");
  ASSERT_TRUE(session.SelectListed("DS89C450"));
  const std::vector<uint8_t> data = TestPattern(0x10000, 9);
  Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->code, data);
  std::memset(CodeBuffer, 0, 0x10000);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  EXPECT_EQ(Count(session.sim.trace, "reply 64"), 1024u + 1u) << "the blocks and the supply check";
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_TRUE(AllErased(chip->code));

  chip->faults.stuck.push_back({0x4321, 0x40, 0x00});
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(ErrorAddress, 0x4321);
  EXPECT_EQ(ErrorValue, 0xBF);

  const auto& id = chip->signature;
  char tail[64];
  std::snprintf(tail, sizeof tail, "DS89C4X0 4 #%02X %02X %02X 00", id[0], id[1], uint8_t(id[2] + 1));
  ASSERT_TRUE(session.Select("DS89C450", tail));
  chip = session.InsertFlash("DS89C450");
  std::fill(chip->code.begin(), chip->code.end(), 0x5A);
  for (int32_t op : {kOpErase, kOpWrite}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_TRUE(session.Logged("Ош. модели!")) << op;
  }
  EXPECT_EQ(chip->code, std::vector<uint8_t>(0x10000, 0x5A));
  EXPECT_TRUE(session.described.Disables(kOpBlankCheck));
  EXPECT_TRUE(session.described.Disables(kOpVerify));
  for (const GoItem& item : session.described.go) EXPECT_NE(item.op, kOpProtect) << "nothing locks unverified";
}

// A weak supply ends every module's write with nothing on and nothing written.
TEST(EpromModules, AWeakSupplyLeavesNothingOn) {
  const struct {
    const char* name;
    const char* part;
    bool adapter;
    bool flash;
  } cases[] = {{"87C58X2", "87C58", false, false},   {"87C58(strobe)", "87C58", false, false},
               {"87C591*P44", "87C591", true, false}, {"DS87C520", "DS87C520", false, false},
               {"DS89C420", "DS89C420", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EpromSession session;
    std::shared_ptr<Eprom87c5x> eprom;
    std::shared_ptr<Ds89c4x0Flash> flash;
    if (c.flash) {
      flash = session.InsertFlash(c.part, c.adapter);
    } else {
      eprom = session.InsertEprom(c.part, c.adapter);
    }
    ASSERT_TRUE(session.SelectListed(c.name));
    Load(TestPattern(0x4000, 2));
    session.sim.weakSupply = true;
    for (int32_t op : {kOpWrite, kOpRead, kOpProtect}) {
      Options[0] = 7;
      Options[128] = 2;
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
    EXPECT_TRUE(AllErased(c.flash ? flash->code : eprom->code));
  }
}

// Models 2004 and 2005 do not serve the DS89C4x0: refused at selection, and
// every operation says so without a byte sent.
TEST(EpromModules, TheOldestModelsRefuseTheDallasFlash) {
  for (int32_t model : {2004, 2005}) {
    SCOPED_TRACE(model);
    EpromSession session("4.00", model);
    ASSERT_TRUE(session.Select("DS89C420", "DS89C4X0 1"));
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{"Эта ИМС не поддерживается!"});
    session.sim.ClearRecord();
    for (int32_t op : {kOpErase, kOpWrite, kOpRead, kOpReadId}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Эта ИМС не поддерживается!"});
    }
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

}  // namespace
