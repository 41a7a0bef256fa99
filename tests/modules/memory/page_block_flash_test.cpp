// The page-mode flash modules (MX29X161X, MX29F1615) and the block-erase ones
// (F640, HN29AND) on their adapters, against the chip models: round trips on
// both page roads and on the 28F rows, the erase walk, lock bits, the
// program-time byte, the identification, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/bitstream.h"
#include "link/detect.h"
#include "modules/memory/memory_session.h"
#include "shell/shell_state.h"
#include "shell/ui_services.h"
#include "sim/chips/flash_29w.h"
#include "sim/chips/flash_and.h"
#include "sim/chips/flash_status.h"
#include "sim/config_adapter_bus.h"
#include "support/recording_ui.h"
#include "support/supply_invariant.h"

namespace {

constexpr int32_t kModel = 3000;  // the 48-pin socket

struct Placed {
  std::shared_ptr<SimChip> chip;
  std::vector<uint8_t>* memory;
  CellFaults* faults;
};

Placed PageMode(SimProgrammer& sim, const std::string& part, const std::string& wiring) {
  auto chip = std::make_shared<Flash29w>(WideFlashPart(part));
  InsertOnAdapterBus(sim, chip, wiring);
  return {chip, &chip->memory, &chip->faults};
}

std::shared_ptr<BlockEraseFlash> BlockPart(SimProgrammer& sim, const std::string& part, const std::string& wiring) {
  auto chip = std::make_shared<BlockEraseFlash>(BlockEraseFlashPart(part));
  InsertOnAdapterBus(sim, chip, wiring);
  return chip;
}

Placed Block(SimProgrammer& sim, const std::string& part, const std::string& wiring) {
  auto chip = BlockPart(sim, part, wiring);
  return {chip, &chip->memory, &chip->faults};
}

struct WriteRange {
  uint32_t start, end, bufferStart;
};

struct RoundTrip {
  const char* name;
  const char* firmware;
  const char* tail;
  std::function<Placed(SimProgrammer&)> place;
  std::vector<WriteRange> writes;
};

constexpr const char* kMx1610 = "MX29X161X 1 #C2 C2 F1 F1 mem=5 dly=17000 vcc=5000";
constexpr const char* kMx1615 = "MX29F1615 2 #C2 00 6B 00 mem=5 vcc=5000";
constexpr const char* kC3 = "F640 1 #89 00 C3 88 mem=5 dly=24 oth=2 vcc=3300";

const RoundTrip kRoundTrips[] = {
    {"MX29F1610_Ports_Firmware4", "4.00", kMx1610,
     [](SimProgrammer& sim) { return PageMode(sim, "MX29F1610", "mx1611sop44"); },
     {{0x1F0, 0x4FF, 0x2000}, {0x1FFF10, 0x1FFFFF, 0x10}}},
    {"MX29F1610_Upload_Firmware6", "6.00", kMx1610,
     [](SimProgrammer& sim) { return PageMode(sim, "MX29F1610", "mx1611sop44"); },
     {{0x1F0, 0x4FF, 0x2000}, {0x1FFF10, 0x1FFFFF, 0x10}}},
    {"MX29F1615_Upload_Firmware4", "4.00", kMx1615,
     [](SimProgrammer& sim) { return PageMode(sim, "MX29F1615", "mx1615dip42"); },
     {{0x100, 0x2FF, 0x100}, {0x1FFF00, 0x1FFFFF, 0x400}}},
    {"MX29F1615_Ports_Firmware2", "2.00", kMx1615,
     [](SimProgrammer& sim) { return PageMode(sim, "MX29F1615", "mx1615dip42"); },
     {{0x1FFF80, 0x1FFFFF, 0x400}}},
    {"F640_28F160C3B_TSOP48_Firmware6", "6.00", kC3,
     [](SimProgrammer& sim) { return Block(sim, "28F160C3B", "intel48tsop16"); },
     {{0x1000, 0x13FF, 0x20}, {0x1FFC00, 0x1FFFFF, 0x1FFC00}}},
    {"F640_28F008B3T_TSOP40_Firmware4", "4.00", "F640 4 #89 D2 00 00 mem=4 dly=24 vcc=3300",
     [](SimProgrammer& sim) { return Block(sim, "28F008B3T", "intel40ts08"); },
     {{0x10, 0x40F, 0x10}, {0xFFE00, 0xFFFFF, 0x1000}}},
    {"F640_28F320J3_Uniform_Firmware6", "6.00", "F640 3 #89 00 16 00 mem=6 dly=24 vpv=3300 vcc=3300",
     [](SimProgrammer& sim) { return Block(sim, "28F320J3", "intel48tsop16"); },
     {{0x3FFF00, 0x3FFFFF, 0}}},
};

class PageBlockFlashTest : public testing::Test {
 protected:
  PageBlockFlashTest() : session(kModel), savedFolder_(ProgramFolder) {
    ProgrammerInfo[2] = 0x02;  // the programmer answers the status sample
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~PageBlockFlashTest() override {
    ProgrammerInfo[2] = 0;
    ProgramFolder = savedFolder_;
  }

  void Use(const char* firmware) { session.scope.Assume(kModel, firmware); }
  std::string ResultLine() {
    session.ui.log.clear();
    ReportResult(ErrorFlag);
    return session.ui.log.empty() ? "" : session.ui.log.back().text;
  }
  std::string LastLog() const { return session.ui.log.empty() ? "" : session.ui.log.back().text; }

  MemorySession session;
  std::string savedFolder_;
};

class PageBlockRoundTrip : public PageBlockFlashTest, public testing::WithParamInterface<size_t> {};

// A stale chip is erased, found blank, written in ranges that start off a
// page or block (their bytes from another buffer start), verified, read back
// whole, and found not blank at its first written byte; a bit that will not
// program then fails the write, and verify names its chip address.
TEST_P(PageBlockRoundTrip, ThroughTheChipModel) {
  const RoundTrip& trip = kRoundTrips[GetParam()];
  Use(trip.firmware);
  Placed chip = trip.place(session.sim);
  std::fill(chip.memory->begin(), chip.memory->end(), 0x5A);
  ASSERT_TRUE(session.Select(trip.name, trip.tail)) << testing::PrintToString(session.ui.messages);
  ASSERT_TRUE(ConfigurationLoaded());
  session.sim.recording = false;
  const uint32_t size = uint32_t(chip.memory->size());
  ASSERT_EQ(uint32_t(Options[65]), size - 1);

  EXPECT_EQ(session.Run(kOpErase), 0) << LastLog();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0) << LastLog();

  std::vector<uint8_t> image(size, 0xFF);
  for (const WriteRange& w : trip.writes) {
    const std::vector<uint8_t> data = TestPattern(w.end - w.start + 1, w.start);
    std::copy(data.begin(), data.end(), CodeBuffer + w.bufferStart);
    std::copy(data.begin(), data.end(), image.begin() + w.start);
    session.Range(w.start, w.end, w.bufferStart);
    EXPECT_EQ(session.Run(kOpWrite), 0) << ResultLine();
    EXPECT_EQ(session.Run(kOpVerify), 0) << ResultLine();
  }
  EXPECT_TRUE(*chip.memory == image);

  std::memset(CodeBuffer, 0, size);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer));
  EXPECT_EQ(std::vector<int32_t>(Options + 64, Options + 67), (std::vector<int32_t>{0, int32_t(size - 1), 0}));

  const auto first = std::find_if(image.begin(), image.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, first - image.begin());
  EXPECT_EQ(ErrorValue, *first);

  EXPECT_EQ(session.Run(kOpErase), 0) << LastLog();
  const WriteRange& w = trip.writes.back();
  const uint32_t planted = w.end & ~1u;
  chip.faults->StickBits(planted, 0x04);
  CodeBuffer[w.bufferStart + (planted - w.start)] = 0x00;
  CodeBuffer[w.bufferStart + (planted + 1 - w.start)] = 0x00;
  session.Range(w.start, w.end, w.bufferStart);
  EXPECT_EQ(session.Run(kOpWrite), 1) << "the chip reports the failed program";
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(planted));
  EXPECT_EQ(ErrorValue, 0x04);
  EXPECT_TRUE(session.PowerIsOff());
}

INSTANTIATE_TEST_SUITE_P(Rows, PageBlockRoundTrip, testing::Range(size_t{0}, std::size(kRoundTrips)),
                         [](const testing::TestParamInfo<size_t>& info) { return kRoundTrips[info.param].name; });

}  // namespace
