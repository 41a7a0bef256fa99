// Chips wherever they sit (turned in the socket, on the in-circuit cable's
// board, on the 44-pin adapter): the supply check (parameter 0x1F) sees each
// one's VCC window on the socket pin that feeds its VCC pin, and the rules it
// sees broken reach the simulator's errors.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/adapter_mcs51.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/at89_flash.h"
#include "sim/chips/avr_serial.h"
#include "sim/chips/eeprom_28c.h"
#include "sim/chips/pic_midrange.h"
#include "sim/chips/static_ram.h"
#include "sim/sim_programmer.h"

namespace {

// VCC at mv on socket pin `pin`, then the supply check; true when it answers good.
bool SupplyGood(SimProgrammer& sim, int mv, int pin) {
  // Each command is four bytes: 0x0E, a parameter number, its value and 0. The voltage goes in
  // tenths of a volt, so 3300 mV is sent as 33 and anything finer than 100 mV is lost. Supply and
  // pin come before the check, and the closing 0x07 asks for the reply.
  const std::vector<uint8_t> ask = {0x0E, 0x13, uint8_t(mv / 100), 0, 0x0E, 0x15, uint8_t(pin), 0,
                                    0x0E, 0x1F, 0,                 0, 0x07};
  sim.BulkOut(ask.data(), ask.size());
  std::vector<uint8_t> reply(64);
  // Cut to the bytes that really came back, so a short or empty reply fails the size test before
  // its bytes are indexed.
  reply.resize(sim.BulkIn(reply.data(), reply.size()));
  // Good needs bit 0 set in both bytes: 0x01 with 0x03 passes, 0x01 with 0x02 does not.
  return reply.size() == 64 && (reply[0] & reply[1] & 1);
}

TEST(ChipPlacements, TheSupplyCheckMeasuresEachChipWhereItsSupplyArrives) {
  const struct {
    const char* what;
    std::function<void(SimProgrammer&)> insert;
    // Row 1 lines chip pin 1 up with socket pin 1: the ATmega8's VCC, pin 7, inserted from row 7
    // lands on 7 + 7 - 1 = 13.
    int vccSocketPin;
    int goodMv, lowMv;
  } cases[] = {
      {"PIC16F684 turned from row 8",
       [](SimProgrammer& sim) {
         auto chip = std::make_shared<PicMidrange>(*FindPicMidrangePart("PIC16F684"));
         // The turn matters as much as the row: this part's supply is pin 1, which unturned would
         // sit on socket pin 8 instead of 27.
         const SimSocketPlace place = SimChipPlace(*chip, sim.model);
         sim.InsertChip(chip, place.row, 0, place.turned);
       },
       27, 5000, 1500},
      {"ATmega8 in the socket",
       [](SimProgrammer& sim) { sim.InsertChip(std::make_shared<AvrSerial>(*FindAvrPart("ATmega8")), 7); }, 13,
       5000, 4000},
      {"ATmega8 on the cable's board",
       [](SimProgrammer& sim) { sim.InsertChip(MakeSimChipByName("ATMEGA8-ISP"), 1); }, 21, 5000, 4000},
      {"AT89S8252 in the socket",
       [](SimProgrammer& sim) {
         sim.InsertChip(std::make_shared<At89Flash>(*FindAt89Part("AT89S8252"), Mcs51Dip40()), 1);
       },
       40, 5000, 4000},
      {"AT89S8252 on the 44-pin adapter",
       [](SimProgrammer& sim) {
         InsertOnMcs51Adapter(sim, std::make_shared<At89Flash>(*FindAt89Part("AT89S8252"), Mcs51Plcc44()));
       },
       42, 5000, 4000},
      {"28C256 from row 7",
       [](SimProgrammer& sim) { sim.InsertChip(std::make_shared<Eeprom28C>(*FindEeprom28Part("28C256")), 7); }, 34,
       5000, 4000},
      {"82802AB in its PLCC adapter at the standard place",
       [](SimProgrammer& sim) {
         std::shared_ptr<SimChip> chip = MakeSimChipByName("82802ab");
         sim.InsertChip(chip, SimChipPlace(*chip, sim.model).row);
       },
       36, 3300, 2700},
      {"62256 from row 7",
       [](SimProgrammer& sim) { sim.InsertChip(std::make_shared<StaticRam>(*FindStaticRamPart("62256")), 7); }, 34,
       5000, 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh simulator for each case keeps the last chip, supply setting and errors out of the
    // next one.
    SimProgrammer sim;
    c.insert(sim);
    EXPECT_TRUE(SupplyGood(sim, c.goodMv, c.vccSocketPin));
    EXPECT_FALSE(SupplyGood(sim, c.lowMv, c.vccSocketPin)) << "below the part's window";
    EXPECT_FALSE(SupplyGood(sim, c.goodMv, 2)) << "VCC on a pin that does not feed the chip";
    // A refused supply check is an answer, not a broken rule, so the two refusals above must leave
    // no error.
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  }
}

TEST(ChipPlacements, AChipOnAnAdapterReportsItsBrokenRulesUnderItsName) {
  SimProgrammer sim;
  InsertOnMcs51Adapter(sim, std::make_shared<At89Flash>(*FindAt89Part("AT89S8252"), Mcs51Plcc44()));
  // 120 is 12 V in tenths. EA/VPP is pin 35 of the PLCC44 package, which the adapter brings to
  // socket pin 33.
  const std::vector<uint8_t> vppFirst = {0x0E, 0x12, 120, 0, 0x0E, 0x14, 33, 0};  // 12 V on EA/VPP, no VCC
  sim.BulkOut(vppFirst.data(), vppFirst.size());
  // Comparing the whole list also fails on a second or repeated report.
  EXPECT_EQ(sim.errors,
            std::vector<std::string>{"AT89S8252 on the 44-pin adapter: 12 V on EA/VPP while VCC is off"});
}

}  // namespace
