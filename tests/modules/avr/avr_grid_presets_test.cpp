// The configuration grid's starting values, as a fuse or lock write would send
// them untouched: none turns serial programming off, picks a clock source the
// board may not have or disables reset, and a lock byte names only the lock
// bits the chip has.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ground/shell_state.h"
#include "modules/avr/avr_session.h"

namespace {

struct Preset {
  const char* name;  // shown name in the list
  const char* list;
  int32_t model;
  int32_t word;   // Options word
  uint32_t mask;  // its bits checked
  uint32_t value;
  const char* what;
};

TEST(AvrGridPresets, NoPresetLocksTheOperatorOut) {
  const Preset presets[] = {
      {"AT90S4414-HVN", "device3000.lst", 3000, 0, 0x20, 0x00, "SPIEN programmed"},
      {"ATmega163", "device3000.lst", 3000, 0, 0x0F, 0x02, "CKSEL internal RC"},
      {"ATmega163-HV", "device3000.lst", 3000, 0, 0x0F, 0x02, "CKSEL internal RC"},
      {"ATtiny25-HV", "device3000.lst", 3000, 0, 0x0F, 0x02, "CKSEL internal 8 MHz RC"},
      {"ATtiny28L", "device3000.lst", 3000, 0, 0x0F, 0x02, "CKSEL internal oscillator"},
      {"ATtiny11-HV", "device3000.lst", 3000, 0, 0x18, 0x10, "RSTDISBL (bit 4) off, FSTRT (bit 3) on"},
      {"ATmega48-HV", "device77c.lst", 3100, 3, 0x3F, 0x3C, "only LB1 and LB2 named"},
      {"ATmega128", "device3100isp.lst", 3100, 2, 0x03, 0x03, "M103C and WDTON unprogrammed"},
  };
  for (const Preset& p : presets) {
    SCOPED_TRACE(std::string(p.name) + ": " + p.what);
    AvrSession session(p.model, "6.00");
    ASSERT_TRUE(session.Select(p.name, ListedTail(p.name, p.list)));
    EXPECT_EQ(uint32_t(Options[p.word]) & p.mask, p.value);
  }
}

}  // namespace
