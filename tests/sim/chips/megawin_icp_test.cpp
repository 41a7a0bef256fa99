// The Megawin two-wire model through the simulated programmer: a round trip of
// code and configuration in every placement, the entry it stays deaf without and
// its answer, bits only cleared, programming only after the flash is opened,
// busy times, planted faults and the rules a wire can break.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../two_wire_host.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/megawin_icp.h"
#include "support/sim_link.h"

namespace {

bool Has(const std::vector<std::string>& errors, const std::string& text) {
  for (const std::string& e : errors) {
    if (e.find(text) != std::string::npos) return true;
  }
  return false;
}

std::vector<uint8_t> Pattern(size_t count, uint8_t seed) {
  std::vector<uint8_t> bytes;
  for (size_t k = 0; k < count; ++k) bytes.push_back(uint8_t(seed + k * 41 + (k >> 6)));
  return bytes;
}

struct Seat {
  const char* configuration;
  int vcc, gnd;
};
const Seat kSeats[] = {
    {"Megawin_icp_x", 21, 0},      {"Megawin_icp_40pin", 40, 20}, {"Megawin_icp_44pin", 42, 20},
    {"Megawin_icp_48pin", 43, 19}, {"Megawin_icp_28pin", 34, 20},
};

// The chip's frames on the host side.
struct Mw : TwoWireHost {
  // The empty frames, the probe of FF and A4, the identification, the mode
  // registers; the statuses of FF and A4 and the three identification bytes.
  std::vector<uint8_t> Enter(int emptyFrames = kMegawinEntryFrames) {
    PowerUp();
    for (int k = 0; k < emptyFrames; ++k) {
      for (uint8_t c : {0x64, 0x65, 0x62, 0x63}) PutCmd1(c);
    }
    Start();
    Send(0xFF);
    PutCmd1(0x02);
    Stop();
    Start();
    Send(0xA4);
    PutCmd1(0x02);
    Send(0xC0);
    Stop();
    Quiet({0xA8, 0x80});
    Start();
    Send(0x5B);
    for (int k = 0; k < 3; ++k) {
      PutCmd2(0x66, 0xFF);
      PutCmd1(k < 2 ? 0x60 : 0x61);
      PutCmd1(0x01);
    }
    Stop();
    uint8_t reply[64];
    ReadReply64(reply);
    for (const auto& t : std::vector<std::vector<uint8_t>>{{0x84, 0x00}, {0xA4, 0xC0}, {0xA8, 0xC0}, {0xA4, 0xC1}, {0xA8, 0x01}}) {
      Quiet(t);
    }
    FlushCommands();
    return {reply, reply + 5};
  }
  static void Quiet(const std::vector<uint8_t>& bytes) {
    Start();
    for (uint8_t b : bytes) Send(b);
    Stop();
  }
  // The ninth clock of each address byte held low where the next address bit is 1.
  static void Address(uint32_t a) {
    Start();
    Send(0x80);
    Send(uint8_t(a), a & 0x100);
    Send(uint8_t(a >> 8), a & 0x10000);
    Send(uint8_t(a >> 16), a & 0x1000000);
    Stop();
  }
  static void ErasePage(uint32_t a) {
    Address(a);
    Quiet({0x84, 0x84});
    Quiet({0x84, 0x85});
    for (int k = 0; k < 20; ++k) PutCmd1(0x1A);
    FlushCommands();
  }
  // Reads the identification again, then 84 85 with no address: the flash opens.
  static void OpenForProgramming() {
    Start();
    Send(0x5B);
    Send(0x10, true);
    Send(0xF4, true);
    Send(0x05);
    Stop();
    PutCmd1(0x19);
    Quiet({0x84, 0x84});
    Quiet({0x84, 0x85});
    for (int k = 0; k < 20; ++k) PutCmd1(0x1A);
    FlushCommands();
  }
  static void Program(uint32_t a, const std::vector<uint8_t>& bytes) {
    for (size_t k = 0; k < bytes.size(); ++k) {
      Address(a + uint32_t(k));
      Quiet({0x88, bytes[k]});
      Quiet({0x84, 0x88});
      Quiet({0x84, 0xC9});
      Quiet({0x84, 0x00});
      if (k % 32 == 31) FlushCommands();
    }
    FlushCommands();
  }
  static std::vector<uint8_t> Read(uint32_t a, size_t count) {
    Address(a);
    Quiet({0x84, 0xF0});
    Start();
    Send(0x47);
    std::vector<uint8_t> bytes = Receive(count);
    Stop();
    FlushCommands();
    return bytes;
  }
};

std::shared_ptr<MegawinChip> Seated(SimLinkScope& scope, const std::string& configuration,
                                    const std::string& part = "MPC82G516A") {
  LoadTwoWireConfiguration(configuration);
  auto chip = std::make_shared<MegawinChip>(*FindMegawinPart(part));
  EXPECT_TRUE(InsertMegawin(scope.sim, chip, configuration));
  return chip;
}

TEST(MegawinChip, RoundTripInEveryPlacement) {
  for (const Seat& seat : kSeats) {
    SCOPED_TRACE(seat.configuration);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    auto chip = Seated(scope, seat.configuration);
    chip->Code().assign(0x10000, 0x00);
    chip->Config().assign(kMegawinPage, 0x00);
    Mw host{{seat.vcc, seat.gnd}};
    const std::vector<uint8_t> answer = host.Enter();
    EXPECT_EQ(answer[0] & 1, 1);  // FF: no register
    EXPECT_EQ(answer[1] & 1, 0);  // A4: acknowledged
    EXPECT_EQ(std::vector<uint8_t>(answer.begin() + 2, answer.end()),
              std::vector<uint8_t>(chip->part().id.begin(), chip->part().id.end()));
    host.ErasePage(kMegawinConfigBase);
    host.ErasePage(0x0000);
    host.ErasePage(0xEE00);
    EXPECT_EQ(chip->Config(), std::vector<uint8_t>(kMegawinPage, 0xFF));
    EXPECT_EQ(chip->Code()[0x01FF], 0xFF);
    EXPECT_EQ(chip->Code()[0x0200], 0x00);
    EXPECT_EQ(chip->Code()[0xEFFF], 0xFF);

    host.OpenForProgramming();
    const std::vector<uint8_t> code = Pattern(70, 0x21), top = Pattern(12, 0x90);
    host.Program(0x0000, code);
    host.Program(0xEFF4, top);
    host.Program(kMegawinConfigBase, {0xFE, 0x5A, 0xFF, 0xBF, 0x7F});
    EXPECT_EQ(host.Read(0x0000, 70), code);
    EXPECT_EQ(host.Read(0xEFF4, 12), top);
    EXPECT_EQ(host.Read(kMegawinConfigBase, 5), (std::vector<uint8_t>{0xFE, 0x5A, 0xFF, 0xBF, 0x7F}));
    host.Off();
    EXPECT_FALSE(chip->InIcpMode());
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

TEST(MegawinChip, CatalogueNames) {
  for (const char* name : {"MPC82G516A", "mpc89e515a-isp"}) {
    std::shared_ptr<SimChip> chip = MakeSimChipByName(name);
    ASSERT_TRUE(chip) << name;
    EXPECT_EQ(chip->PinCount(), 40);
  }
}

TEST(MegawinChip, DeafUntilTenEmptyFrames) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  auto chip = Seated(scope, "Megawin_icp_40pin");
  Mw host{{40, 20}};
  std::vector<uint8_t> answer = host.Enter(kMegawinEntryFrames - 1);
  EXPECT_EQ(answer[1] & 1, 1);  // nothing acknowledged
  EXPECT_FALSE(chip->InIcpMode());
  host.Off();

  chip->deaf = true;
  answer = host.Enter();
  EXPECT_EQ(answer[0] & 1, 1);
  EXPECT_EQ(answer[1] & 1, 1);
  host.Off();

  // No chip: the released line reads as no acknowledge.
  scope.sim.RemoveChip();
  answer = host.Enter();
  EXPECT_EQ(answer[1] & 1, 1);
  host.Off();
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST(MegawinChip, ProgramsOnlyAfterOpeningAndOnlyClearBits) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  auto chip = Seated(scope, "Megawin_icp_x", "MPC89E515A");
  Mw host{{21, 0}};
  host.Enter();
  host.Program(0x1234, {0x00});  // the flash is not open
  EXPECT_TRUE(Has(scope.sim.errors, "before the flash was opened for programming"));
  EXPECT_EQ(chip->Code()[0x1234], 0xFF);
  scope.sim.errors.clear();

  host.OpenForProgramming();
  EXPECT_EQ(chip->Code(), std::vector<uint8_t>(0x10000, 0xFF));  // opening erases nothing
  host.Program(0x1234, {0xF0, 0x0F});
  host.Program(0x1234, {0x3C, 0xFF});
  EXPECT_EQ(host.Read(0x1234, 2), (std::vector<uint8_t>{0x30, 0x0F}));
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  host.Off();

  // A new entry closes the flash again and forgets the address: 84 85 away
  // from the identification erases, and needs an address.
  host.Enter();
  Mw::Quiet({0x84, 0x84});
  Mw::Quiet({0x84, 0x85});
  host.Program(0x1235, {0x00});
  EXPECT_TRUE(Has(scope.sim.errors, "page erase with no address written since the entry"));
  EXPECT_TRUE(Has(scope.sim.errors, "byte program at 0x001235 before the flash was opened"));
  EXPECT_EQ(chip->Code()[0x1234], 0x30);
  EXPECT_EQ(chip->Code()[0x1235], 0x0F);
  host.Off();
}

TEST(MegawinChip, BusyTimesPlantedFaultsAndBrokenRules) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  auto chip = Seated(scope, "Megawin_icp_44pin");
  chip->faults.misread.push_back({0x0102, 0x10});
  chip->configFaults.stuck.push_back({0x0001, 0x80, 0x00});
  chip->busyTime = BusyTime::Worst;
  Mw host{{42, 20}};
  host.Enter();
  host.OpenForProgramming();
  host.Program(kMegawinConfigBase + 1, {0xFF});
  EXPECT_EQ(host.Read(kMegawinConfigBase, 2), (std::vector<uint8_t>{0xFF, 0x7F}));
  EXPECT_EQ(host.Read(0x0100, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xEF}));

  // A read and a program while the page erase runs are not done.
  chip->Code()[0x0400] = 0x00;
  Mw::Address(0x0400);
  Mw::Quiet({0x84, 0x84});
  Mw::Quiet({0x84, 0x85});
  Mw::Quiet({0x84, 0xF0});
  Mw::Start();
  Mw::Send(0x47);
  Mw::Stop();
  FlushCommands();
  EXPECT_TRUE(Has(scope.sim.errors, "flash read while the page erase at 0x000400 runs"));
  PutCmd1(0x1B);
  FlushCommands();
  EXPECT_EQ(chip->Code()[0x0400], 0xFF);

  scope.sim.errors.clear();
  Mw::Quiet({0x84, 0x00});
  Mw::Start();
  Mw::Send(0x47);
  Mw::Stop();
  Mw::Quiet({0x84, 0xC9});
  Mw::Quiet({0x90, 0x00});
  Mw::Quiet({0x84, 0x77});
  Mw::Quiet({0x88, 0x01, 0x02});
  Mw::ErasePage(0x20000);
  EXPECT_TRUE(Has(scope.sim.errors, "with control 0x00, not the read mode F0"));
  EXPECT_TRUE(Has(scope.sim.errors, "control C9 after 0x00, not after 88"));
  EXPECT_TRUE(Has(scope.sim.errors, "frame begins with 0x90"));
  EXPECT_TRUE(Has(scope.sim.errors, "control 0x77: no such value"));
  EXPECT_TRUE(Has(scope.sim.errors, "byte 0x02 too many"));
  EXPECT_TRUE(Has(scope.sim.errors, "page erase at 0x020000, outside the flash"));

  // Power taken during a page erase loses it.
  scope.sim.errors.clear();
  chip->Code()[0x0800] = 0x00;
  Mw::Address(0x0800);
  Mw::Quiet({0x84, 0x84});
  Mw::Quiet({0x84, 0x85});
  host.Off();
  EXPECT_TRUE(Has(scope.sim.errors, "supply lost during a page erase at 0x000800"));
  EXPECT_EQ(chip->Code()[0x0800], 0x00);

  // A page erase that never ends keeps the page, and the stuck chip may be powered down.
  scope.sim.errors.clear();
  chip->faults.neverReady = true;
  host.Enter();
  Mw::ErasePage(0x0800);
  PutCmd1(0x1B);
  host.Off();
  EXPECT_EQ(chip->Code()[0x0800], 0x00);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

}  // namespace
