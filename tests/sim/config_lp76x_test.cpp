// The 87LP76x configurations with a part in each placement: interface bytes
// reach the part under the programming voltage and its bytes come back.
#include "sim/config_lp76x.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "support/sim_link.h"

namespace {

void Send(uint8_t byte) { PutCmd2(0x2F, byte); }
// The low byte follows 0x08 and the high byte 0x0A, so 0x0123 goes out as 0x08, 0x23, 0x0A, 0x01.
// Bits above the sixteenth are dropped.
void Address(uint32_t a) {
  Send(0x08);
  Send(uint8_t(a));
  Send(0x0A);
  Send(uint8_t(a >> 8));
}
// The byte joins the pending reply. The address does not move, so callers send 0x06 to step on.
void QueueRead() {
  Send(0x04);
  PutCmd1(0x30);
}
// Writes at the current address and leaves it there, as QueueRead does.
void Program(uint8_t value) {
  Send(0x02);
  Send(value);
  Send(0x0C);
  for (int i = 0; i < 3; ++i) PutCmd1(0x19);
  Send(0x0E);
}

TEST(Lp76xEngine, EveryNameReachesItsPartAndABlockGoesThrough) {
  struct Case {
    const char* configuration;
    const char* part;
    int32_t model;
  };
  const Case cases[] = {
      {"lp76x", "P87LP760", 3000},    {"lp76x", "P87LP761", 3000},    {"lp76x", "P87LP762", 3000},
      {"lp76xp16", "P87LP761", 3100}, {"lp76xp20", "P87LP762", 3100}, {"lp76xpIsp", "P87LP762", 3100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.configuration) + " " + c.part);
    SimLinkScope scope(c.model, "4.00");
    scope.sim.SetIdentity(c.model, "4.00");
    scope.Assume(c.model, "4.00");
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(std::string(c.configuration) + ".bit");
    ProgramFolder = saved;
    ASSERT_EQ(scope.sim.ConfigurationName(), c.configuration);
    const Lp76xWiring* wiring = nullptr;
    for (const Lp76xWiring& w : Lp76xWirings()) {
      if (std::string(w.name) == c.configuration) wiring = &w;
    }
    ASSERT_NE(wiring, nullptr);
    auto chip = std::make_shared<P87lp76x>(*FindP87lp76xPart(c.part));
    // A wiring with a single supply entry is the cable, which has no ground pin to set. Otherwise
    // entry 0 is Vcc and entry 1 is ground.
    const bool cable = wiring->supply.size() == 1;
    if (cable) {
      scope.sim.InsertChip(P87lp76xOnIspCable(chip), 1);
    } else {
      scope.sim.InsertChip(chip, SimChipPlace(*chip, c.model).row);
      SetGndPin(wiring->supply[1]);
    }
    SetVppLevel(10800);
    SetVccLevel(5000);
    SetVccPin(wiring->supply[0]);
    // The reset pin is held low while the programming voltage is routed to it, and is released
    // only then. Both levels were set before any pin was switched.
    SetPinLow(wiring->rst);
    SetVppPin(wiring->rst);
    SetPinHigh(wiring->rst);
    FlushCommands();
    ASSERT_TRUE(chip->Programming());

    // This read is queued before the block, so the manufacturer byte becomes reply[0] and the
    // sixteen data bytes follow from reply[1]. All 17 fit in one 64-byte reply.
    Address(kP87lp76xIdAddress);
    QueueRead();
    Address(0);
    for (int i = 0; i < 16; ++i) {
      Program(uint8_t(0xF0 - i));
      // Without this step all sixteen values would land on address 0.
      Send(0x06);
    }
    Address(0);
    for (int i = 0; i < 16; ++i) {
      QueueRead();
      Send(0x06);
    }
    uint8_t reply[64] = {};
    ReadReply64(reply);
    EXPECT_EQ(reply[0], kP87lp76xManufacturer);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(reply[1 + i], 0xF0 - i) << i;
    // The last value is 0xF0 - 15 = 0xE1, checked in the model itself and not over the wire.
    EXPECT_EQ(chip->Code()[15], 0xE1);
    // The programming voltage goes off before Vcc.
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
    scope.sim.errors.clear();
  }
}

}  // namespace
