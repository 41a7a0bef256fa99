// The firmware-hub flash modules (I82802, SST49LF008): the bytes of the hub
// configuration's bus primitives, selection and description, and round trips
// through the firmware-hub chip models on the "i82802" configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/memory/firmware_hub.h"
#include "modules/memory/memory_session.h"
#include "modules/memory/wrong_chip.h"
#include "sim/chips/flash_hub.h"
#include "sim/config_firmware_hub.h"

namespace {

std::vector<uint8_t> Queued() { return {CommandBuffer, CommandBuffer + CommandLength}; }

// --- Bus primitives -----------------------------------------------------------

struct Primitive {
  const char* name;
  const char* firmware;
  void (*queue)();
  std::vector<uint8_t> bytes;
};

const Primitive kPrimitives[] = {
    {"address on ports 3 to 5", "4.00", [] { HubSetAddress(0x0F5A3C); }, {0x13, 0x3C, 0x14, 0x5A, 0x15, 0x0F}},
    {"command cycle", "4.00", [] { HubCommand(0x90); }, {0x4C, 0x90}},
    {"read set-up and 1024 bytes", "4.00", [] { PutCmd1(kHubRead); }, {0x37}},
    {"signal 3 low, 1 high", "4.00", [] { HubSignalLow(3); HubSignalHigh(1); }, {0x12, 0x03, 0x12, 0x81}},
    {"reading: direction released first", "4.00", HubListen, {0x12, 0x81, 0x12, 0x03}},
    {"driving: outputs off first", "4.00", HubDrive, {0x12, 0x83, 0x12, 0x01}},
    {"program byte, firmware 2", "2.10", [] { HubProgramByte(0xA5); }, {0x3D, 0xA5}},
    {"program byte, firmware 3 on", "3.00", [] { HubProgramByte(0xA5); }, {0x3D, 0xA5, 0x00}},
    {"JEDEC program byte", "4.00", [] { HubProgramJedecByte(0x5A); }, {0x3C, 0x5A, 0x1D}},
    {"older cycle, first form",
     "4.00",
     [] { HubOlderCommand(0xAA, false); },
     {0x12, 0x82, 0x0A, 0x12, 0x39, 0x12, 0x02, 0x0A, 0x12, 0x29, 0x12, 0x82, 0x10, 0xAA, 0x12, 0x04, 0x12, 0x84}},
    {"older cycle, second form",
     "4.00",
     [] { HubOlderCommand(0x55, true); },
     {0x12, 0x82, 0x0A, 0x12, 0x59, 0x12, 0x02, 0x0A, 0x12, 0x49, 0x12, 0x82, 0x10, 0x55, 0x12, 0x04, 0x12, 0x84}},
};

TEST(FirmwareHubBus, PrimitivesQueueTheConfigurationsBytes) {
  for (const Primitive& p : kPrimitives) {
    SimLinkScope scope(3000, p.firmware);
    scope.Assume(3000, p.firmware);
    ResetCommandQueue();
    p.queue();
    EXPECT_EQ(Queued(), p.bytes) << p.name;
    ResetCommandQueue();
  }
}

// --- Against the chip models ------------------------------------------------

constexpr int32_t kModel = 3000;

// A part in its adapter in the socket, as the tests see it.
struct Hub {
  std::shared_ptr<FirmwareHubChip> chip;
  std::vector<uint8_t>* memory;
  CellFaults* faults;
  bool* neverReady;
};

Hub Insert(SimProgrammer& sim, const std::string& part) {
  Hub hub{MakeFirmwareHubChip(part), nullptr, nullptr, nullptr};
  if (auto* status = dynamic_cast<StatusHubChip*>(hub.chip.get())) {
    hub = {hub.chip, &status->memory, &status->faults, &status->neverReady};
  } else {
    auto& jedec = dynamic_cast<JedecHubChip&>(*hub.chip);
    hub = {hub.chip, &jedec.memory, &jedec.faults, &jedec.neverReady};
  }
  InsertFirmwareHub(sim, hub.chip);
  return hub;
}

class FirmwareHubTest : public testing::Test {
 protected:
  FirmwareHubTest() : session(kModel), savedFolder_(ProgramFolder) { ProgramFolder = QUOLVENDER_PROGRAM_FOLDER; }
  ~FirmwareHubTest() override { ProgramFolder = savedFolder_; }

  // Selects the part on `firmware` with its chip model in the socket.
  Hub Start(const char* firmware, const std::string& part, const std::string& line) {
    session.scope.Assume(kModel, firmware);
    Hub hub = Insert(session.sim, part);
    EXPECT_TRUE(session.Select(part, line));
    EXPECT_TRUE(ConfigurationLoaded()) << testing::PrintToString(session.ui.messages);
    EXPECT_EQ(session.sim.ConfigurationName(), "i82802");
    session.sim.recording = false;
    return hub;
  }

  MemorySession session;
  std::string savedFolder_;
};

struct WriteRange {
  uint32_t start, end, bufferStart;
};

struct RoundTrip {
  const char* name;
  const char* firmware;
  const char* part;
  const char* line;
  uint32_t firstAddress;  // of the array
  std::vector<WriteRange> writes;
};

const RoundTrip kRoundTrips[] = {
    {"N82802AB_Firmware4", "4.00", "82802AB", "I82802 2 #89 AD 00 00", 0, {{0x1234, 0x2FFF, 0x1234}, {0x7F800, 0x7FFFF, 0x100}}},
    {"N82802AB_Firmware5", "5.00", "82802AB", "I82802 2 #89 AD 00 00", 0, {{0, 0x3FF, 0}, {0x40010, 0x4080F, 0x2000}}},
    {"N82802AC_Firmware4", "4.00", "82802AC", "I82802 3 #89 AC 00 00", 0, {{0xFFC00, 0xFFFFF, 0xFFC00}}},
    {"N82802AC_Firmware5", "5.00", "82802AC", "I82802 3 #89 AC 00 00", 0, {{0x80000, 0x80FFF, 0x10}}},
    {"AT49LL040_Firmware4", "4.00", "AT49LL040", "I82802 9 #1F F3 00 00", 0, {{0x6FF00, 0x700FF, 0x6FF00}, {0x7FC00, 0x7FFFF, 0}}},
    {"AT49LL040_Firmware5", "5.00", "AT49LL040", "I82802 9 #1F F3 00 00", 0, {{0x75FFF, 0x76400, 0x100}}},
    {"SST49LF004A_BlockErase_Firmware4", "4.00", "SST49LF004A", "SST49LF008 3 #BF 60 00 00 sec=1 ems=10", 0,
     {{0x1234, 0x2FFF, 0x1234}, {0x7FC00, 0x7FFFF, 0}}},
    {"SST49LF004A_BlockErase_Firmware5", "5.00", "SST49LF004A", "SST49LF008 3 #BF 60 00 00 sec=1 ems=10", 0,
     {{0x10000, 0x107FF, 0x10}}},
    {"SST49LF004A_ChipErase_Firmware4", "4.00", "SST49LF004A", "SST49LF008 3 #BF 60 00 00 sec=0 ems=10", 0,
     {{0x40000, 0x403FF, 0x40000}}},
    {"SST49LF004A_ChipErase_Firmware5", "5.00", "SST49LF004A", "SST49LF008 3 #BF 60 00 00 sec=0 ems=25", 0,
     {{0x3FF, 0x7FE, 0x3FF}, {0x7FFF0, 0x7FFFF, 0}}},
    // Blocks of 16 KiB.
    {"SST49LF002A_BlockErase_Firmware5", "5.00", "SST49LF002A", "SST49LF008 1 #BF 57 00 00 sec=1 ems=10", 0,
     {{0x3C00, 0x43FF, 0x3C00}, {0x3FF00, 0x3FFFF, 0}}},
    // The whole 3 Mbit part: chip 0x20000 to 0x7FFFF at buffer offsets 0 to 0x5FFFF.
    {"SST49LF003A_Firmware4", "4.00", "SST49LF003A", "SST49LF008 2 #BF 1B 00 00 sec=0 ems=10", 0x20000,
     {{0, 0x7FFFF, 0}}},
    {"SST49LF003A_Firmware5", "5.00", "SST49LF003A", "SST49LF008 2 #BF 1B 00 00 sec=1 ems=10", 0x20000,
     {{0x30000, 0x303FF, 0x100}}},
};

class FirmwareHubRoundTrip : public FirmwareHubTest, public testing::WithParamInterface<size_t> {};

// A stale chip is erased, found blank, written in the grid's ranges (chip a
// at buffer [66] + (a - s)), verified, read back whole, found not blank at its
// first written byte, and a difference at a range's last address is found.
TEST_P(FirmwareHubRoundTrip, ThroughTheChipModel) {
  const RoundTrip& trip = kRoundTrips[GetParam()];
  Hub hub = Start(trip.firmware, trip.part, trip.line);
  std::fill(hub.memory->begin() + trip.firstAddress, hub.memory->end(), 0x5A);
  const auto size = uint32_t(hub.memory->size());
  ASSERT_EQ(uint32_t(Options[65]), size - 1);

  EXPECT_EQ(session.Run(kOpErase), 0) << testing::PrintToString(session.ui.log);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);

  std::vector<uint8_t> image(size, 0xFF);
  for (const WriteRange& w : trip.writes) {
    const uint32_t s = std::max(w.start, trip.firstAddress);
    const std::vector<uint8_t> data = TestPattern(w.end - s + 1, w.start);
    std::copy(data.begin(), data.end(), CodeBuffer + w.bufferStart);
    std::copy(data.begin(), data.end(), image.begin() + s);
    session.Range(w.start, w.end, w.bufferStart);
    ASSERT_EQ(session.Run(kOpWrite), 0) << std::hex << w.start << testing::PrintToString(session.ui.log);
    EXPECT_EQ(session.Run(kOpVerify), 0) << std::hex << w.start;
  }
  EXPECT_TRUE(*hub.memory == image);

  std::fill(CodeBuffer, CodeBuffer + size, 0x00);
  ASSERT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(image.begin() + trip.firstAddress, image.end(), CodeBuffer));

  const uint32_t firstWritten = std::max(trip.writes[0].start, trip.firstAddress);
  const auto firstNotBlank = uint32_t(
      std::find_if(image.begin() + firstWritten, image.end(), [](uint8_t b) { return b != 0xFF; }) - image.begin());
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(uint32_t(ErrorAddress), firstNotBlank);

  // The buffer as the last range wrote it, but for that range's last byte.
  const WriteRange& last = trip.writes.back();
  session.Range(last.start, last.end, last.bufferStart);
  const uint32_t s = std::max(last.start, trip.firstAddress);
  std::copy(image.begin() + s, image.begin() + last.end + 1, CodeBuffer + last.bufferStart);
  CodeBuffer[last.bufferStart + (last.end - s)] ^= 0x01;
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(uint32_t(ErrorAddress), last.end);
  EXPECT_EQ(uint8_t(ErrorValue), image[last.end]);
}

// The hub's command cycles of the last operation, "0x20 at 0x070000" each.
std::vector<std::string> Commands(const SimProgrammer& sim) {
  std::vector<std::string> out;
  for (const std::string& line : sim.TraceWith("hub command ")) out.push_back(line.substr(12));
  return out;
}

// The long waits queued after the last command cycle.
size_t LongWaitsAfterLastCommand(const SimProgrammer& sim) {
  size_t waits = 0;
  for (const std::string& line : sim.trace) {
    if (line.rfind("hub command ", 0) == 0 || line.rfind("hub older cycle", 0) == 0) waits = 0;
    if (line == "wait long") ++waits;
  }
  return waits;
}

TEST_F(FirmwareHubTest, AT49LL040TakesTheSecondSetUpFromItsBoundary) {
  Start("5.00", "AT49LL040", "I82802 9 #1F F3 00 00");
  session.sim.recording = true;
  session.sim.ClearRecord();
  ASSERT_EQ(session.Run(kOpErase), 0);
  std::vector<std::string> setUps;
  for (const std::string& c : Commands(session.sim))
    if (c.rfind("0xD0", 0) != 0 && c.rfind("0x90", 0) != 0) setUps.push_back(c);  // not the identification
  EXPECT_EQ(setUps, (std::vector<std::string>{"0x20 at 0x000000", "0x20 at 0x010000", "0x20 at 0x020000",
                                              "0x20 at 0x030000", "0x20 at 0x040000", "0x20 at 0x050000",
                                              "0x20 at 0x060000", "0x21 at 0x070000", "0x21 at 0x074000",
                                              "0x21 at 0x076000", "0x21 at 0x078000"}));
}

// ems= counts the chip erase's further waits, one long wait per ten begun;
// on the older configurations the cycles are the older ones (three of them
// the identification read's before the erase).
TEST_F(FirmwareHubTest, ChipEraseWaitsAsEmsSays) {
  const struct {
    const char* firmware;
    int32_t ems;
    size_t longWaits;
    size_t olderCycles;
  } cases[] = {{"5.00", 0, 0, 0}, {"5.00", 25, 3, 0}, {"4.00", 0, 0, 9}, {"4.00", 25, 3, 9}};
  for (const auto& c : cases) {
    Hub hub = Start(c.firmware, "SST49LF008A", "SST49LF008 4 #BF 5A 00 00 sec=0 ems=" + std::to_string(c.ems));
    std::fill(hub.memory->begin(), hub.memory->end(), 0x00);
    session.sim.recording = true;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpErase), 0) << c.firmware << " ems=" << c.ems;
    EXPECT_EQ(LongWaitsAfterLastCommand(session.sim), c.longWaits) << c.firmware << " ems=" << c.ems;
    EXPECT_EQ(session.sim.TraceWith("hub older cycle").size(), c.olderCycles) << c.firmware;
    EXPECT_TRUE(std::all_of(hub.memory->begin(), hub.memory->end(), [](uint8_t b) { return b == 0xFF; }));
    session.sim.RemoveChip();
  }
}

// The identification logs the model's bytes and keeps maker, device, maker;
// on the older configurations the JEDEC parts take the older cycles.
TEST_F(FirmwareHubTest, IdentificationLogsTheModelsBytes) {
  const struct {
    const char* firmware;
    const char* part;
    const char* line;
    const char* logged;
    uint8_t maker, device;
  } cases[] = {
      {"4.00", "82802AC", "I82802 3 #89 AC 00 00", "MFG ID=89,ac", 0x89, 0xAC},
      {"5.00", "AT49LL040", "I82802 9 #1F F3 00 00", "MFG ID=1f,f3", 0x1F, 0xF3},
      {"4.00", "SST49LF003A", "SST49LF008 2 #BF 1B 00 00 sec=0 ems=10", "MFG ID=bf,1b", 0xBF, 0x1B},
      {"5.00", "SST49LF002A", "SST49LF008 1 #BF 57 00 00 sec=0 ems=10", "MFG ID=bf,57", 0xBF, 0x57},
  };
  for (const auto& c : cases) {
    Start(c.firmware, c.part, c.line);
    session.ui.log.clear();
    ASSERT_EQ(session.Run(kOpReadId), 0) << c.part;
    ASSERT_FALSE(session.ui.log.empty());
    EXPECT_EQ(session.ui.LastLog(), c.logged);
    EXPECT_EQ(LastReadId[0], c.maker);
    EXPECT_EQ(LastReadId[1], c.device);
    EXPECT_EQ(LastReadId[2], c.maker);
    session.sim.RemoveChip();
  }
}

// The wrong chip is never erased or written: both modules read the identifier
// before erase and write and name both. The right chip passes without a word.
TEST_F(FirmwareHubTest, EraseAndWriteRefuseAnotherChip) {
  const struct {
    const char* firmware;
    const char* line;
    const char* wrong;
    const char* right;
    const char* said;
  } cases[] = {
      {"5.00", "I82802 2 #89 AD 00 00", "82802AC", "82802AB", "ожидается ID 89 AD, прочитано 89 AC"},
      {"4.00", "SST49LF008 3 #BF 60 00 00 sec=0 ems=10", "SST49LF008A", "SST49LF004A",
       "ожидается ID BF 60, прочитано BF 5A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Hub wrong = Start(c.firmware, c.wrong, c.line);
    std::fill(wrong.memory->begin(), wrong.memory->end(), 0x5A);
    session.Range(0, 0xFF, 0);
    std::fill(CodeBuffer, CodeBuffer + 0x100, 0x11);
    ExpectAnotherChipRefused(session, std::string("Не та микросхема: ") + c.said, [&] {
      return std::all_of(wrong.memory->begin(), wrong.memory->end(), [](uint8_t b) { return b == 0x5A; });
    });
    session.sim.RemoveChip();
    session.sim.errors.clear();  // what the other chip made of the erase

    Hub right = Insert(session.sim, c.right);
    session.ui.log.clear();
    session.ui.questions.clear();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{});
    EXPECT_TRUE(session.ui.questions.empty());
    EXPECT_EQ((*right.memory)[0xFF], 0x11);
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// A bit that will not program fails the write (the status register's program
// error; the JEDEC part's read-back at the byte) and verify finds it at its
// chip address. A cell that programs but reads back wrong passes the status:
// the write's read-back of its range finds it at its address.
TEST_F(FirmwareHubTest, AStuckBitIsFoundAtItsChipAddress) {
  const struct {
    const char* part;
    const char* line;
    uint32_t address;
  } cases[] = {
      {"82802AB", "I82802 2 #89 AD 00 00", 0x12345},
      {"SST49LF003A", "SST49LF008 2 #BF 1B 00 00 sec=1 ems=10", 0x22345},
  };
  for (const auto& c : cases) {
    Hub hub = Start("5.00", c.part, c.line);
    std::fill(CodeBuffer, CodeBuffer + 0x80000, 0x00);
    hub.faults->StickBits(c.address, 0x10);
    const uint32_t block = c.address & ~0x3FFu;
    session.Range(block, block + 0x3FF, 0);
    EXPECT_EQ(session.Run(kOpWrite), 1) << c.part;
    if (c.address >= 0x20000) { EXPECT_EQ(uint32_t(ErrorAddress), c.address); }
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(uint32_t(ErrorAddress), c.address);
    EXPECT_EQ(ErrorValue, 0x10);
    session.sim.RemoveChip();
  }
  Hub hub = Start("5.00", "82802AB", "I82802 2 #89 AD 00 00");
  std::fill(CodeBuffer, CodeBuffer + 0x80000, 0x00);
  hub.faults->CorruptRead(0x12345, 0x10);
  session.Range(0x12000, 0x123FF, 0);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 0x12345);
  EXPECT_EQ(ErrorValue, 0x10);
  EXPECT_TRUE(session.PowerIsOff());
}

// A weak supply ends every operation with an error and nothing powered.
TEST_F(FirmwareHubTest, AWeakSupplyEndsEveryOperation) {
  for (const char* line : {"I82802 3 #89 AC 00 00", "SST49LF008 4 #BF 5A 00 00 sec=1 ems=10",
                           "SST49LF008 4 #BF 5A 00 00 sec=0 ems=10"}) {
    Hub hub = Start("5.00", line[0] == 'I' ? "82802AC" : "SST49LF008A", line);
    session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}) {
      EXPECT_EQ(session.Run(op), 1) << line << " op " << op;
      EXPECT_TRUE(session.PowerIsOff()) << line << " op " << op;
    }
    session.sim.weakSupply = false;
    session.sim.RemoveChip();
  }
  // The supply sags once 12 V is routed: VPP, then VCC, off.
  Start("5.00", "82802AB", "I82802 2 #89 AD 00 00");
  session.sim.weakSupplyUnderVpp = true;
  for (int32_t op : {kOpErase, kOpWrite, kOpReadId}) {
    EXPECT_EQ(session.Run(op), 1) << "op " << op;
    EXPECT_TRUE(session.PowerIsOff()) << "op " << op;
  }
  session.sim.weakSupplyUnderVpp = false;
}

// A chip that never ends its erase or program fails the operation as busy,
// with no hang and nothing left powered.
TEST_F(FirmwareHubTest, AChipNeverReadyFails) {
  SimulatorFaultsExpected written("a busy part written again is a violation of the model");
  for (const char* part : {"82802AB", "SST49LF004A"}) {
    const std::string line =
        part[0] == '8' ? "I82802 2 #89 AD 00 00" : "SST49LF008 3 #BF 60 00 00 sec=1 ems=10";
    for (int32_t op : {kOpErase, kOpWrite}) {
      Hub hub = Start("5.00", part, line);
      *hub.neverReady = true;
      session.Range(0, 0x3FF, 0);
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << part << " op " << op;
      EXPECT_TRUE(session.PowerIsOff());
      session.sim.RemoveChip();
      session.sim.errors.clear();
    }
  }
}

// What the shell is told: the chip's window, ground 20, the PLCC contacts,
// the Go list and, for the JEDEC parts, the option box they show.
TEST_F(FirmwareHubTest, DescribesTheChip) {
  for (const char* line : {"I82802 10 #1F F0 00 00", "SST49LF008 2 #BF 1B 00 00 sec=0 ems=10"}) {
    Start("5.00", line[0] == 'I' ? "AT49LL080" : "SST49LF003A", line);
    EXPECT_EQ(ChipInfo[0], line[0] == 'I' ? 0xFFFFF : 0x7FFFF) << line;
    EXPECT_EQ(ChipInfo[3], 8);
    EXPECT_EQ(ChipInfo[5], 20);
    EXPECT_EQ(PinMask, kFirmwareHubContactMask);
    std::vector<int32_t> go;
    for (const GoItem& item : session.described.go) go.push_back(item.op);
    EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24}));
    EXPECT_EQ(session.described.disTool, "25,26,29,30,31,");
    EXPECT_EQ(session.described.boxes.size(), line[0] == 'I' ? 0u : 1u);
    if (line[0] != 'I') { EXPECT_EQ(session.described.boxes[0].items, (std::vector<std::string>{"Отключена", "Включена"})); }
    session.sim.RemoveChip();
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, FirmwareHubRoundTrip, testing::Range<size_t>(0, std::size(kRoundTrips)),
                         [](const testing::TestParamInfo<size_t>& info) { return kRoundTrips[info.param].name; });

}  // namespace
