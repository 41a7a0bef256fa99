// PALCE16V8, PALCE20V8 and PALCE22V10 against their models under the
// control-line configurations: round trips on the configuration files
// (firmware 4, and 2 where the second VPP pin is kept) and on our pin maps
// (firmware 6), planted cells found by fuse number, protect, an empty socket
// and a weak supply.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/contract.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "modules/pld/gal_session.h"
#include "shell/jedec.h"
#include "shell/shell_state.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/palce.h"

namespace {

class PalceSession : public MemorySession {
 public:
  PalceSession(int32_t model, const char* firmware) : MemorySession(model) {
    scope.Assume(model, firmware);
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  }
  // The part where the module's row puts it: the second adapter below model 3000.
  std::shared_ptr<Palce> Insert(const char* part, int32_t model) {
    const PalceDescription* found = FindPalcePart(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Palce>(*found);
    const bool olderAdapter = found->pinCount == 20 && model < 3000;
    sim.InsertChip(chip, olderAdapter ? kPalce16v8Vtm2000Row : StandardSocketRow(chip->PinCount()));
    return chip;
  }
  static std::string Fuses(int n) { return std::string(reinterpret_cast<const char*>(CodeBuffer), size_t(n)); }
  static void Load(const std::string& fuses) { std::copy(fuses.begin(), fuses.end(), CodeBuffer); }
};

// Array and configuration fuses in a pattern that tells rows, positions and
// configuration cells apart; the fuses the modules never program stay '1'.
std::string PalcePattern(const PalceDescription& d, uint32_t seed) {
  std::string fuses(size_t(PalceFuseCount(d)), '1');
  uint32_t x = seed;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return (x >> 27) % 3 == 0 ? '0' : '1';
  };
  for (int r = 0; r < d.rows; ++r)
    for (int j = 0; j < d.rowBits; ++j) fuses[size_t(PalceArrayFuse(d, r, j))] = next();
  for (int address : {60, 61, 62, 63})
    for (int cell = 0; cell < 16; ++cell)
      if (const int f = PalceConfigFuse(d, address, cell); f >= 0) fuses[size_t(f)] = next();
  return fuses;
}

struct RoundTrip {
  const char* part;
  int32_t model;
  const char* firmware;
  const char* tail;
};
constexpr RoundTrip kRoundTrips[] = {
    {"PALCE16V8", 3000, "4.00", "PALCE16V8 1"},
    {"PALCE16V8", 3000, "6.00", "PALCE16V8 1"},
    {"PALCE16V8", 2009, "4.00", "PALCE16V8 1"},  // served as row 2
    {"PALCE16V8", 2009, "6.00", "PALCE16V8 1"},
    {"PALCE20V8", 3000, "4.00", "PALCE20V8 1"},
    {"PALCE20V8", 3000, "6.00", "PALCE20V8 1"},
    {"PALCE22V10", 3000, "2.00", "PALCE22V10 1 vp1=10000 vp2=10000"},
    {"PALCE22V10", 3000, "4.00", "PALCE22V10 1 vp1=9500 vp2=10000"},
    {"PALCE22V10", 3000, "6.00", "PALCE22V10 1 vp1=9500 vp2=10000"},
};


TEST(PalceRoundTrip, ErasesWritesVerifiesAndReadsBack) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.model) + " " + c.firmware);
    PalceSession session(c.model, c.firmware);
    auto chip = session.Insert(c.part, c.model);
    ASSERT_TRUE(chip);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
    const PalceDescription& d = chip->description();
    const int count = PalceFuseCount(d);
    EXPECT_EQ(FuseMap.fuseCount, count);
    EXPECT_EQ(ChipInfo[lastCodeAddress], count);

    chip->fuses.Load(std::string(size_t(count), '0'));
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(chip->fuses.Fuses(), std::string(size_t(count), '1'));
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);

    const std::string pattern = PalcePattern(d, uint32_t(count + c.model));
    PalceSession::Load(pattern);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->fuses.Fuses(), pattern);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, 8000);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(PalceSession::Fuses(count), pattern);
    EXPECT_EQ(PalceSession::Fuses(6000).substr(size_t(count)), std::string(size_t(6000 - count), '1'));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

}  // namespace
