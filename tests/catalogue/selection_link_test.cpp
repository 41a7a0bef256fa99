// The catalogue's two uses of the programmer link, seen on the simulated wire.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/select_family.h"
#include "support/sim_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Does no work and sends nothing, so whatever the wire records comes from the selection itself.
int32_t QuietEntry(int32_t, uint8_t*, int32_t*, const char**) { return ErrorFlag; }

class CatalogueOnTheLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetDeviceListState();
    ResetRegistryState();
  }
  void TearDown() override {
    ResetRegistryState();
    ResetDeviceListState();
  }
  SimLinkScope scope;
  SimProgrammer& sim = scope.sim;
};

TEST_F(CatalogueOnTheLinkTest, FirmwareFiveAndLaterClearParameter0x10BeforeTheKeyIsLookedAt) {
  ASSERT_TRUE(SetFamilyEntryForTest("AT89X8252", QuietEntry));
  const struct {
    const char* firmware;
    bool sent;
  } firmwares[] = {{"4.00", false}, {"5.03", true}, {"6.00", true}, {"", false}};
  for (const auto& f : firmwares) {
    // One key with a module and three lines that are refused: the write has to appear for all
    // four, which shows that it does not depend on the outcome of the lookup. An empty firmware
    // text counts as older than five.
    for (const char* tail : {"AT89X8252 1", "NOPE 1", "ICTEST 0", "NOBLANK"}) {
      scope.Assume(3000, f.firmware);
      // Starts from a nonzero value, so that the 0 expected below can only come from the write.
      sim.params[0x10] = 0x55;
      sim.ClearRecord();
      SelectFamily(tail);
      if (f.sent) {
        ASSERT_FALSE(sim.writes.empty()) << f.firmware << " " << tail;
        EXPECT_EQ(sim.writes.front(), (Bytes{0x0E, 0x10, 0x00, 0x00})) << f.firmware << " " << tail;
        EXPECT_EQ(sim.params[0x10], 0) << f.firmware << " " << tail;
      } else {
        EXPECT_TRUE(sim.writes.empty()) << f.firmware << " " << tail;
      }
    }
  }
}

// Stands in for the memory configuration's data-port latch (0x03), with a
// 27C-type chip in its signature mode behind it: A9 at 12 V, A0 picks the
// manufacturer (low) or the device (high).
class SignatureLatch : public SimConfiguration {
 public:
  std::string Name() const override { return "vtm2003"; }
  // Claims the single-byte command 0x03 and answers 0 for any other first byte.
  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == 0x03 ? 1 : 0; }
  void Execute(SimProgrammer& p, const uint8_t*, size_t) override {
    // The signature appears only with pin 20 grounded, at least 4.5 V on pin 36 and at least 11.5
    // V on pin 30. The 5000 mV supply and 12500 mV VPP of the test meet both limits; otherwise the
    // latch gives 0xFF.
    bool signature = p.pins[20].gnd && p.Millivolts(36) >= 4500 && p.Millivolts(30) >= 11500;
    p.Latch(!signature ? 0xFF : p.PinLevel(16) ? 0x8C : 0x1E);
  }
};

TEST_F(CatalogueOnTheLinkTest, IdentificationReadsManufacturerAndDeviceAndSwitchesOff) {
  scope.Assume(3000, "6.00");
  sim.SetConfiguration(std::make_unique<SignatureLatch>());
  SetVccLevel(5000);
  sim.ClearRecord();

  // The manufacturer is the low byte and the device the high one: 0x1E + 256 * 0x8C = 0x8C1E.
  EXPECT_EQ(ReadDeviceIdBytes(36), 0x1E + 256 * 0x8C);
  EXPECT_EQ(scope.ui.LogTexts(), std::vector<std::string>{"1e,8c"});
  EXPECT_TRUE(sim.errors.empty());
  EXPECT_EQ(sim.vppMv, 12500);
  for (int pin = 1; pin <= kSocketPins; ++pin) {
    EXPECT_FALSE(sim.pins[pin].vcc) << pin;
    EXPECT_FALSE(sim.pins[pin].vpp) << pin;
  }
  EXPECT_EQ(sim.portMode, 12);
  EXPECT_EQ(sim.ports[2], 0xFF);
  // The supply check, then the bytes.
  EXPECT_EQ(sim.TraceWith("reply"), (std::vector<std::string>{"reply 64", "reply 64"}));
  EXPECT_EQ(ErrorFlag, 0);
}

// The chip's own VCC pin gets the supply, and a weak one ends the read before
// the 12.5 V reaches A9.
TEST_F(CatalogueOnTheLinkTest, IdentificationPowersTheChipsOwnPinAndChecksItFirst) {
  scope.Assume(3000, "6.00");
  sim.SetConfiguration(std::make_unique<SignatureLatch>());
  SetVccLevel(5000);
  sim.ClearRecord();
  // The result is left unchecked, as the latch wants its supply on pin 36. What counts is the
  // routing: parameter 0x15 takes 0x22, which is 34, and then 0x00 to switch off.
  ReadDeviceIdBytes(34);
  EXPECT_EQ(sim.TraceWith("param 0x15"), (std::vector<std::string>{"param 0x15 = 0x22", "param 0x15 = 0x00"}));

  sim.weakSupply = true;
  sim.ClearRecord();
  // The first read has filled the log; it is emptied so that the supply message must stand alone.
  scope.ui.log.clear();
  ErrorFlag = 0;
  EXPECT_EQ(ReadDeviceIdBytes(34), 0);
  EXPECT_EQ(scope.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
  EXPECT_EQ(ErrorFlag, 1);
  // The one write allowed is the 0x00 that switches off; a pin number before it would mean that
  // VPP had been routed.
  EXPECT_EQ(sim.TraceWith("param 0x14"), std::vector<std::string>{"param 0x14 = 0x00"}) << "no VPP routed";
  EXPECT_EQ(sim.TraceWith("reply"), std::vector<std::string>{"reply 64"}) << "the supply check alone";
  for (int pin = 1; pin <= kSocketPins; ++pin) EXPECT_FALSE(sim.pins[pin].vcc || sim.pins[pin].vpp) << pin;
}

}  // namespace
