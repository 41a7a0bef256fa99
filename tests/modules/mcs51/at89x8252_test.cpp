// The AT89S8252 module against the AT89 flash model in the socket and on the
// 44-pin adapter, through the shipped device lines: round trips of each row on
// configuration files and on pin maps, planted faults found at their address,
// the signature check, the configuration byte, the lock bits and weak supplies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "shell/operations.h"
#include "sim/chips/eprom_27.h"

namespace {

struct Row {
  const char* name;  // shown name in the device list
  const char* part;  // the model
  uint32_t last;
};
const Row kRows[] = {
    {"AT89S8252", "AT89S8252", 0x27FF},
    {"AT89LS8252", "AT89LS8252", 0x1FFF},
    {"AT89LS53", "AT89LS53", 0x2FFF},
};

// Write, verify, read back into a cleared buffer, blank check of the written
// chip and a stuck bit found by verify, for each row; the AT89S8252's 10 KB as
// 40 blocks read and 10240 strobes flushed 16 at a time.
void RoundTripEachRow(const std::string& firmware, const char* configuration) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.name) + " on firmware " + firmware);
    Mcs51Session session(firmware);
    auto chip = session.Insert(row.part);
    ASSERT_TRUE(session.SelectListed(row.name));
    EXPECT_EQ(session.sim.ConfigurationName(), configuration);
    EXPECT_EQ(uint32_t(ChipInfo[lastCodeAddress]), row.last);
    const uint32_t size = row.last + 1;
    const std::vector<uint8_t> data = TestPattern(size, size);
    Load(data);

    ErrorFlag = 1;  // an earlier failure is none of this operation's
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(ChipImage(*chip, size), data);
    const std::vector<size_t> strobes = StrobesPerWrite(session.sim.writes);
    EXPECT_EQ(strobes, std::vector<size_t>(size / 16, 16));
    EXPECT_EQ(session.Run(kOpVerify), 0);

    std::memset(CodeBuffer, 0, size + 1);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(Count(session.sim.trace, "block read 256"), size / 256);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    EXPECT_EQ(CodeBuffer[size], 0) << "nothing past the chip";

    auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - data.begin());
    EXPECT_EQ(ErrorValue, *first);

    // A bit that will not program in a fresh chip: the write's own read-back,
    // and verify, name its address and the chip's byte.
    chip = session.Insert(row.part);
    const uint32_t planted = row.last - 0x1C3;
    CodeBuffer[planted] = 0x58;
    chip->faults.stuck.push_back({planted, 0x02, 0x02});
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, int32_t(planted));
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, int32_t(planted));
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

TEST(AT89X8252, EachRowRoundTripsOnConfigurationFiles) { RoundTripEachRow("4.00", "vtm2003"); }

TEST(AT89X8252, EachRowRoundTripsOnPinMaps) { RoundTripEachRow("6.00", "vtm2003"); }

// The adapter: VCC on 42 and VPP on 33 reach the chip; the contact values
// stay those of the socket's 40 pins.
TEST(AT89X8252, OnTheAdapterTheChipIsFedThrough42And33) {
  for (const char* firmware : {"4.00", "5.00"}) {
    SCOPED_TRACE(firmware);
    Mcs51Session session(firmware);
    auto chip = session.Insert("AT89S8252", true);
    ASSERT_TRUE(session.SelectListed("AT89S8252*P44"));
    EXPECT_EQ(session.sim.ConfigurationName(), "vtm2003at51plcc44");
    EXPECT_EQ(std::vector<int32_t>(ChipInfo + gndPin, ChipInfo + 8), (std::vector<int32_t>{20, -1, 0x1FF}));
    EXPECT_EQ(PinMask, SocketPins(1, 40)) << "the shell took the describe's";
    const std::vector<uint8_t> data = TestPattern(0x2800, 5);
    Load(data);

    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(ChipImage(*chip, data.size()), data);
    EXPECT_EQ(Count(session.sim.trace, "param 0x15 = 0x2A"), 3u)
        << "VCC on 42 for the signature, the write and its read-back";
    EXPECT_EQ(Count(session.sim.trace, "param 0x14 = 0x21"), 3u) << "VPP on 33";
    EXPECT_EQ(Count(session.sim.trace, "param 0x15 = 0x28") + Count(session.sim.trace, "param 0x14 = 0x1F"), 0u);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    chip->faults.misread.push_back({0x2345, 0x81});
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, 0x2345);
    EXPECT_EQ(ErrorValue, data[0x2345] ^ 0x81);
  }
}

// A model that cannot switch VCC onto pin 42 refuses the adapter at selection.
TEST(AT89X8252, TheAdapterIsRefusedWhereVccCannotReachPin42) {
  Mcs51Session session("4.00", 2009);
  session.sim.ClearRecord();
  ASSERT_TRUE(session.Select("AT89S8252*P44", "AT89X8252 1 #1E 72 00 00"));
  EXPECT_EQ(session.ui.messages,
            std::vector<std::string>{"Эта ИМС не поддерживается: VCC 42 (модель 2009)!"});
  EXPECT_TRUE(session.sim.TraceWith("param 0x15").empty());
  EXPECT_EQ(session.Run(kOpWrite), 1);
}

TEST(AT89X8252, TheSignatureDecidesTheWrite) {
  const struct {
    const char* tail;
    const char* part;
    bool writes;
    std::vector<std::string> log;
  } cases[] = {
      {"AT89X8252 1", "AT89LS53", true, {"MFA = 1e,53,ff", "R=(1e,53)  S=(00,00)"}},
      {"AT89X8252 1 #1E 73 00 00",
       "AT89S8252",
       false,
       {"MFA = 1e,72,ff", "R=(1e,72)  S=(1e,73)", "Не та микросхема: ожидается ID 1E 73, прочитано 1E 72"}},
      {"AT89X8252 1 #1E 72 00 00", "AT89S8252", true, {"MFA = 1e,72,ff", "R=(1e,72)  S=(1e,72)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Mcs51Session session;
    auto chip = session.Insert(c.part);
    ASSERT_TRUE(session.Select("AT89S8252", c.tail));
    Load(TestPattern(0x2800, 9));
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), c.writes ? 0 : 1);
    EXPECT_EQ(session.ui.LogTexts(), c.log);
    EXPECT_EQ(chip->code[0] != 0xFF || chip->code[1] != 0xFF, c.writes);
    if (!c.writes) {
      EXPECT_EQ(std::count(chip->code.begin(), chip->code.end(), 0xFF), ptrdiff_t(chip->code.size()));
    }
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// An empty socket answers FF FF, as a chip whose lock bit 2 hides it does:
// blank check refuses it, saying the chip may be protected, and so does a
// write that expects a signature.
TEST(AT89X8252, AnEmptySocketIsRefused) {
  Mcs51Session session;
  ASSERT_TRUE(session.SelectListed("AT89S8252"));
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"MFA = ff,ff,ff", "Возможно не снята защита ИМС!"}));
  EXPECT_EQ(Count(session.sim.trace, "block read 256"), 1u) << "the signature only";
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_TRUE(session.PowerIsOff());
}

TEST(AT89X8252, LockChoicesProgramTheSheetsLockModes) {
  const struct {
    int32_t choice;
    uint8_t lockBits;  // bit n-1: lock bit n
  } cases[] = {{0, 0b001}, {1, 0b011}, {2, 0b111}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    Mcs51Session session;
    auto chip = session.Insert("AT89S8252");
    ASSERT_TRUE(session.SelectListed("AT89S8252"));
    Options[128] = c.choice;
    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_EQ(chip->lockBits, c.lockBits);
    EXPECT_TRUE(session.PowerIsOff());
  }
  // A choice the box has not got programs nothing and says so, sending nothing.
  Mcs51Session session;
  auto chip = session.Insert("AT89S8252");
  ASSERT_TRUE(session.SelectListed("AT89S8252"));
  Options[128] = 3;
  session.sim.ClearRecord();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Превышен диапазон!"});
  EXPECT_TRUE(session.sim.writes.empty());
  EXPECT_EQ(chip->lockBits, 0);
}

TEST(AT89X8252, TheConfigurationByteRoundTrips) {
  Mcs51Session session;
  auto chip = session.Insert("AT89S8252");
  ASSERT_TRUE(session.SelectListed("AT89S8252"));
  const struct {
    int32_t written;
    uint8_t fuse;  // bit 0 as the chip keeps it
    int32_t read;
    const char* log;
  } cases[] = {{1, 1, 0xFF, "ISP Config = ff"}, {0, 0, 0xFE, "ISP Config = fe"}};
  for (const auto& c : cases) {
    Options[0] = c.written;
    EXPECT_EQ(session.Run(kOpWriteConfig), 0);
    EXPECT_EQ(chip->configuration & 1, c.fuse);
    Options[0] = 0x55;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadConfig), 0);
    EXPECT_EQ(Options[0], c.read);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.log});
  }
  EXPECT_TRUE(session.PowerIsOff());
  // An empty socket answers 0xFF, the fuse left set included: the signature
  // comes first, and without a chip's (lock bit 2 would hide it too) neither
  // value is written or reported done.
  session.sim.RemoveChip();
  for (const int32_t written : {0, 1}) {
    Options[0] = written;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWriteConfig), 1) << written;
    const std::vector<std::string> log = session.ui.LogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), "Возможно не снята защита ИМС!"), log.end()) << written;
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// A weak supply stops every operation before the high voltage: nothing left on,
// ErrorFlag 1, the chip untouched.
TEST(AT89X8252, AWeakSupplyStopsEveryOperation) {
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead, kOpReadId,
                     kOpReadConfig}) {
    SCOPED_TRACE(op);
    Mcs51Session session;
    auto chip = session.Insert("AT89S8252");
    ASSERT_TRUE(session.SelectListed("AT89S8252"));
    Load(std::vector<uint8_t>(0x2800, 0));
    Options[0] = 0;
    session.sim.weakSupply = true;
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
    EXPECT_TRUE(session.sim.TraceWith("param 0x14 = 0x1F").empty()) << "no VPP";
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_EQ(chip->code, std::vector<uint8_t>(chip->code.size(), 0xFF));
    EXPECT_EQ(chip->lockBits, 0);
    EXPECT_EQ(chip->configuration & 1, 0);
  }
}

// A chip whose write cycle never ends: the write says so instead of "done".
TEST(AT89X8252, AChipThatStaysBusyFailsTheWrite) {
  Mcs51Session session;
  auto chip = session.Insert("AT89S8252");
  ASSERT_TRUE(session.SelectListed("AT89S8252"));
  Load(TestPattern(0x2800, 1));
  chip->faults.neverReady = true;
  SimulatorFaultsExpected planted("strobes into a write cycle that never ends");
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LastLog(), "ИМС не готова: RDY/BSY низкий!");
  EXPECT_TRUE(session.PowerIsOff());
}

// The erase reads the cells back: one that stays programmed fails it at its address.
TEST(AT89X8252, TheEraseIsReadBack) {
  Mcs51Session session;
  auto chip = session.Insert("AT89S8252");
  ASSERT_TRUE(session.SelectListed("AT89S8252"));
  chip->code[0x1234] = 0x00;
  chip->lockBits = 0b001;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->code, std::vector<uint8_t>(chip->code.size(), 0xFF));
  EXPECT_EQ(chip->lockBits, 0);
  chip->faults.stuck.push_back({0x1234, 0x80, 0x00});
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(ErrorAddress, 0x1234);
  EXPECT_EQ(ErrorValue, 0x7F);
  EXPECT_TRUE(session.PowerIsOff());
}

// Lock bit 2 hides the signature, and only the erase clears it: the erase of
// a locked chip goes on, saying the chip may be protected, and compares the
// signature once it shows again. Another chip behind the lock is named after
// the erase; an empty socket never shows one.
TEST(AT89X8252, TheEraseOfALockedChipComparesTheSignatureAfter) {
  const struct {
    const char* what;
    const char* tail;
    bool inserted;
    int32_t result;
    std::vector<std::string> log;
  } cases[] = {
      {"the line's chip", "AT89X8252 1 #1E 72 00 00", true, 0,
       {"MFA = ff,ff,ff", "Возможно не снята защита ИМС!", "MFA = 1e,72,ff"}},
      {"another chip", "AT89X8252 3 #1E 53 00 00", true, 1,
       {"MFA = ff,ff,ff", "Возможно не снята защита ИМС!", "MFA = 1e,72,ff",
        "Не та микросхема: ожидается ID 1E 53, прочитано 1E 72"}},
      {"no chip", "AT89X8252 1 #1E 72 00 00", false, 1,
       {"MFA = ff,ff,ff", "Возможно не снята защита ИМС!", "MFA = ff,ff,ff",
        "Не та микросхема: ожидается ID 1E 72, прочитано FF FF"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Mcs51Session session;
    std::shared_ptr<At89Flash> chip;
    if (c.inserted) {
      chip = session.Insert("AT89S8252");
      chip->code[0x100] = 0x12;
      chip->lockBits = 0b011;
    }
    ASSERT_TRUE(session.Select("AT89S8252", c.tail));
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpErase), c.result);
    EXPECT_EQ(session.ui.LogTexts(), c.log);
    if (chip) {
      EXPECT_EQ(chip->lockBits, 0);
      EXPECT_EQ(chip->code[0x100], 0xFF);
    }
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// The Go list as the shell runs it: erase, blank check, write, configuration,
// verify and lock (LB1 and LB2, the box's preselected choice), one after another.
TEST(AT89X8252, AGoRunProgramsConfiguresAndLocksTheChip) {
  Mcs51Session session;
  auto chip = session.Insert("AT89S8252");
  chip->code[0x100] = 0x00;  // a chip used before
  ASSERT_TRUE(session.SelectListed("AT89S8252"));
  EXPECT_EQ(std::vector<int32_t>(GoList, GoList + GoCount), (std::vector<int32_t>{21, 22, 23, 25, 24, 26}));
  EXPECT_EQ(Options[0] & 1, 1) << "the grid's ISP row, disabled";
  EXPECT_EQ(Options[128], 1);
  const std::vector<uint8_t> data = TestPattern(0x2800, 11);
  Load(data);
  RunGoList();
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(ChipImage(*chip, data.size()), data);
  EXPECT_EQ(chip->configuration & 1, 1);
  EXPECT_EQ(chip->lockBits, 0b011);
  EXPECT_TRUE(session.PowerIsOff());
}

// The memory modules' "vtm2003" and the 8051's are one configuration: a
// memory chip round-trips after an 8051 operation under the same decoder.
TEST(AT89X8252, AMemoryChipStillRoundTripsUnderTheSameConfiguration) {
  Mcs51Session session("6.00", 2009);
  session.Insert("AT89S8252");
  ASSERT_TRUE(session.SelectListed("AT89S8252"));
  EXPECT_EQ(session.Run(kOpReadId), 0);
  session.sim.RemoveChip();
  auto eprom = std::make_shared<Eprom27>(AsAtmelPart(Eprom27C256(), 0x8C));
  session.sim.InsertChip(eprom, 7);
  session.sim.ClearRecord();
  ASSERT_TRUE(session.Select("AT27C256R", "P27 13 #1E 8C 00 00"));
  // The memory module sends the same map again.
  for (const std::string& line : session.sim.TraceWith("configuration")) EXPECT_EQ(line, "configuration vtm2003");
  EXPECT_EQ(session.sim.ConfigurationName(), "vtm2003");
  const std::vector<uint8_t> data = TestPattern(0x8000, 4);
  Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(eprom->memory, data);
  EXPECT_EQ(session.Run(kOpVerify), 0);
}

}  // namespace
