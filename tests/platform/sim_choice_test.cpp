/*
 * Applies programmer choices written as text to the simulated programmer and checks what it
 * becomes: its model and firmware, the chip and its place in the socket, a link fault, a trace
 * log. Each test parses a text with ParseProgrammerChoice, hands the result to ApplySimChoice,
 * then looks at the one simulator that all tests share. Because that state outlives a choice, the
 * fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/kernel_driver.h"
#include "platform/sim_driver.h"
#include "sim/chip_catalogue.h"
#include "sim/sim_programmer.h"
#include "support/temp_folder.h"

namespace {

class SimChoiceTest : public testing::Test {
 protected:
  // Reset on both sides: before, against what other tests left behind; after, so that no chip or
  // link fault from here reaches them.
  void SetUp() override { ResetSimProgrammer(); }
  void TearDown() override { ResetSimProgrammer(); }
  SimProgrammer& sim = TheSimProgrammer();
};

TEST_F(SimChoiceTest, ModelFirmwareAndAChipInItsStandardPlace) {
  ApplySimChoice(ParseProgrammerChoice("sim:2049:5.03:27c256"));
  EXPECT_EQ(sim.model, 2049);
  EXPECT_EQ(sim.firmware, "5.03");
  ASSERT_NE(sim.chip(), nullptr);
  EXPECT_EQ(sim.chip()->Name().find("27C256") != std::string::npos, true) << sim.chip()->Name();
  // A 28-pin chip with its ground corner on socket pin 20: socket pins 7 to 34.
  EXPECT_EQ(sim.SocketPinOf(1), 7);
  EXPECT_EQ(sim.SocketPinOf(14), 20);
  EXPECT_EQ(sim.SocketPinOf(28), 34);
}

TEST_F(SimChoiceTest, AParallelEepromByNameSitsWithWeOnSocketPin33) {
  ApplySimChoice(ParseProgrammerChoice("sim:3000:4.00:28C256"));
  ASSERT_NE(sim.chip(), nullptr);
  EXPECT_EQ(sim.chip()->Name(), "28C256");
  // A 28-pin chip starts at socket pin 7, so chip pin n sits on n + 6: 27 + 6 = 33.
  EXPECT_EQ(sim.SocketPinOf(27), 33);
  EXPECT_EQ(sim.SocketPinOf(28), 34);
}

TEST_F(SimChoiceTest, EveryFamilyHasNamedChipsAndUnknownNamesLeaveTheSocketEmpty) {
  for (const char* name : {"2716",      "27C080",     "57C71C",     "29F040",   "29F002T",   "28C16",      "28C256",
                           "28C040",    "hn58c256",   "62512",      "DS1220",   "DS1250Y",   "24C02",      "24C1024",
                           "AT24RF08",  "X24C00",     "93C46",      "93S66",    "W25Q16",    "AT45DB041D", "at45db161b",
                           "AT89S8252", "7400",       "4013",       "PIC12F629", "ATMEGA8",  "ATTINY13",   "ATMEGA16",
                           "ATMEGA128", "ATMEGA8-ISP", "W27E512",   "w27c010",    "SST27SF512", "SST37VF040",
                           "28C010A",   "2816A",       "2817A",      "28C64"}) {
    std::shared_ptr<SimChip> chip = MakeSimChipByName(name);
    ASSERT_NE(chip, nullptr) << name;
    // First socket pin plus half the pins, less one, is where the last pin of the chip's first
    // side lands. It must be 20 for each size: 7 + 28 / 2 - 1 = 20 for 28 pins.
    EXPECT_EQ(StandardSocketRow(chip->PinCount()) + chip->PinCount() / 2 - 1, 20) << name;
  }
  ApplySimChoice(ParseProgrammerChoice("sim:3000:4.00:NOSUCHCHIP"));
  EXPECT_EQ(sim.chip(), nullptr);
  EXPECT_EQ(sim.chipPins, 0u);
  ApplySimChoice(ParseProgrammerChoice("sim:abc"));  // not a model: the identity stays
  EXPECT_EQ(sim.model, 3000);
}

// Below model 3100 the program shows 14-pin PICs turned end for end from row 8:
// VDD (pin 1) on socket pin 27, MCLR (4) on 30, VSS (14) on 14.
TEST_F(SimChoiceTest, FourteenPinPicsLieWhereTheProgramShowsThem) {
  ApplySimChoice(ParseProgrammerChoice("sim:3000:4.00:PIC16F684"));
  ASSERT_NE(sim.chip(), nullptr);
  EXPECT_EQ(sim.SocketPinOf(1), 27);
  EXPECT_EQ(sim.SocketPinOf(4), 30);
  EXPECT_EQ(sim.SocketPinOf(14), 14);
  // From model 3100 the same package lies the usual way round: 14 + 14 / 2 - 1 = 20.
  ApplySimChoice(ParseProgrammerChoice("sim:3100:6.00:pic16f688"));
  EXPECT_EQ(sim.SocketPinOf(1), 14);
  EXPECT_EQ(sim.SocketPinOf(14), 27);
  // Eight-pin PICs are not turned, even on model 3000: 17 + 8 / 2 - 1 = 20.
  ApplySimChoice(ParseProgrammerChoice("sim:3000:4.00:PIC12F675"));
  EXPECT_EQ(sim.SocketPinOf(1), 17);
  EXPECT_EQ(sim.SocketPinOf(8), 24);
}

// A link fault after the choice: "unplug=N", "stall=N", "short=N" transfers.
TEST_F(SimChoiceTest, ALinkFaultAfterACommaStrikesAfterItsTransfers) {
  const ProgrammerChoice choice = ParseProgrammerChoice("sim:2009:4.00:24C02,unplug=3");
  EXPECT_EQ(choice.backend, ProgrammerBackend::kSim);
  EXPECT_EQ(choice.chip, "24C02");
  EXPECT_EQ(choice.linkFault, "unplug=3");
  EXPECT_EQ(ParseProgrammerChoice("sim,stall=7").linkFault, "stall=7");
  // A link fault belongs to the simulator alone; after "usb" it makes the whole choice invalid.
  EXPECT_EQ(ParseProgrammerChoice("usb,unplug=3").backend, ProgrammerBackend::kNone);

  const uint8_t wait[] = {0x1A};
  for (const char* text : {"sim,unplug=3", "sim,unplug=x", "sim,unplug=-1", "sim,pull=3", "sim,unplug"}) {
    SCOPED_TRACE(text);
    // Also starts bulkWrites again from 0, which the counts below rely on.
    ResetSimProgrammer();
    ApplySimChoice(ParseProgrammerChoice(text));  // the wrong ones are told on standard error
    bool departed = false;
    for (int i = 0; i < 5 && !departed; ++i) {
      // Asked before each write: with "unplug=3" the writes at i = 0, 1 and 2 go out and the
      // departure is due at i = 3, so three are counted. A malformed fault never strikes, and all
      // five go out.
      departed = sim.DepartureDue();
      if (!departed) sim.BulkOut(wait, 1);
    }
    EXPECT_EQ(departed, std::string(text) == "sim,unplug=3");
    EXPECT_EQ(sim.bulkWrites, departed ? 3u : 5u);
  }
  ResetSimProgrammer();
  ApplySimChoice(ParseProgrammerChoice("sim,stall=1"));
  const uint8_t reply[] = {0x07};
  uint8_t in[64];
  sim.BulkOut(reply, 1);
  // The write used up the one good transfer, so the read after it brings nothing.
  EXPECT_EQ(sim.BulkIn(in, 64), 0u);
  ResetSimProgrammer();
  ApplySimChoice(ParseProgrammerChoice("sim,short=0"));
  sim.BulkOut(reply, 1);
  // With no transfers to wait for, the fault already holds at this read, which brings 10 of the 64
  // bytes asked for.
  EXPECT_EQ(sim.BulkIn(in, 64), 10u);
}

TEST_F(SimChoiceTest, TheProgramKeepsNoRecordButMayWriteADebuggingLog) {
  TempFolder folder;
  std::string log = folder.File("trace.txt");
  setenv("QUOLVENDER_SIM_TRACE", log.c_str(), 1);
  ApplySimChoice(ParseProgrammerChoice("sim"));
  // The variable is read while the choice is applied, so it can go at once; left set, it would
  // give the later choice a log too.
  unsetenv("QUOLVENDER_SIM_TRACE");
  ASSERT_NE(sim.traceLog, nullptr);
  // Three commands follow the pin command's pattern of code then operands: 0x08 with pin 5, 0x0E
  // with parameter 0x13 and its value low byte first (50, 0 is 0x32), and 0x1B alone.
  const uint8_t commands[] = {0x08, 5, 0x0E, 0x13, 50, 0, 0x1B};
  sim.BulkOut(commands, sizeof commands);
  EXPECT_EQ(sim.bulkWrites, 1u);
  EXPECT_TRUE(sim.writes.empty());
  EXPECT_TRUE(sim.trace.empty());
  // Closing flushes the buffered lines, so it must come before the file is read; the pointer is
  // then cleared so that nothing uses the closed stream.
  std::fclose(sim.traceLog);
  sim.traceLog = nullptr;
  EXPECT_EQ(ReadWholeFile(log), "pin 5 high\nparam 0x13 = 0x32\nwait long\n");

  ApplySimChoice(ParseProgrammerChoice("sim"));  // no log asked for
  EXPECT_FALSE(sim.recording);
  EXPECT_EQ(sim.traceLog, nullptr);
}

}  // namespace
