// The LPC900 configurations with a part in each placement: the in-circuit
// byte engine and the register bridge carry frames to the part and its
// answers back, and a page goes through each of them.
#include "sim/config_lpc900.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "support/sim_link.h"

namespace {

// Mirrors the bit order, so 0x6C becomes 0x36, and a second call restores the byte. Bytes are
// turned on the way out in IcpSend and on the way back in Replies, which lets the tests use the
// part's own values.
uint8_t Reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = uint8_t(r | ((b >> i) & 1) << (7 - i));
  return r;
}

class LpcConfigurationTest : public testing::Test {
 protected:
  LpcConfigurationTest() : scope(3000, "4.00") {}

  // Gives the simulator and the host side the same identity, then loads the bitstream with
  // ProgramFolder pointed at the test data for just that call.
  void Load(const std::string& configuration, int32_t model) {
    scope.sim.SetIdentity(model, "4.00");
    scope.Assume(model, "4.00");
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(configuration + ".bit");
    ProgramFolder = saved;
    ASSERT_EQ(scope.sim.ConfigurationName(), configuration);
  }
  // The part by name, in its place for this programmer model (a board on the cable from row 1).
  std::shared_ptr<Lpc900Flash> Insert(const std::string& part, int32_t model, bool cable = false) {
    // The tests keep the returned pointer to look into the part's memory and state while it sits
    // in the simulator.
    auto chip = std::make_shared<Lpc900Flash>(*FindLpc900Part(part));
    if (cable) {
      scope.sim.InsertChip(Lpc900OnIspCable(chip), 1);
    } else {
      scope.sim.InsertChip(chip, SimChipPlace(*chip, model).row);
    }
    return chip;
  }

  // One scope serves all cases of a test, which is why each pass ends by clearing the errors and
  // removing the chip.
  SimLinkScope scope;
};

// The in-circuit engine, host side.
void IcpSend(uint8_t byte) { PutCmd2(0x3A, Reversed(byte)); }
void IcpWrite(uint8_t frame, uint8_t value) {
  IcpSend(frame);
  IcpSend(value);
}
// Sends the frame, then lets 0x3B add the part's answer to the pending reply. Nothing is returned
// here; Replies collects the answers later.
void IcpQueueRead(uint8_t frame) {
  IcpSend(frame);
  PutCmd1(0x3B);
}
// Hands back all 64 bytes in the order the reads were queued. Callers look only at as many as they
// asked for.
std::vector<uint8_t> Replies() {
  uint8_t reply[64] = {};
  ReadReply64(reply);
  std::vector<uint8_t> bytes;
  for (uint8_t b : reply) bytes.push_back(Reversed(b));
  return bytes;
}
void IcpEnter(int vddPin) {
  SetVccPin(0);
  SetControlLine(3);
  SetControlLine(2);
  SetControlLine(1);
  SetVccPin(vddPin);
  for (int i = 0; i < 7; ++i) {
    ClearControlLine(3);
    SetControlLine(3);
  }
  ClearControlLine(3);
  PutCmd1(0x19);
  // The queue has to be sent before the caller can ask the model whether it is in in-circuit mode.
  FlushCommands();
}

TEST_F(LpcConfigurationTest, EveryInCircuitNameReachesItsPartAndAPageGoesThrough) {
  struct Case {
    const char* configuration;
    const char* part;
    int32_t model;
  };
  const Case cases[] = {
      {"lpc901", "P89LPC901", 3000},  {"lpc910", "P89LPC912", 3000},    {"lpc910", "P89LPC916", 3000},
      {"lpc901", "P89LPC901", 3100},  {"lpc910p14", "P89LPC912", 3100}, {"lpc910p16", "P89LPC916", 3100},
      {"lpc910pIsp", "P89LPC901", 3100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.configuration) + " " + c.part);
    Load(c.configuration, c.model);
    const LpcSerialWiring* wiring = nullptr;
    for (const LpcSerialWiring& w : LpcSerialWirings()) {
      if (std::string(w.name) == c.configuration) wiring = &w;
    }
    ASSERT_NE(wiring, nullptr);
    // One supply entry means the cable; in the socket the second entry is the ground pin.
    const bool cable = wiring->supply.size() == 1;
    auto chip = Insert(c.part, c.model, cable);
    if (!cable) SetGndPin(wiring->supply[1]);
    SetVccLevel(3300);
    IcpEnter(wiring->supply[0]);
    ASSERT_TRUE(chip->InIcp());

    // Each identification byte takes three steps: command 0x6C, the number in frame 0x08, and a
    // read through frame 0x0D. The bridge test finds the same three at places 16 to 18 of its
    // configuration read.
    for (uint8_t n = 16; n <= 18; ++n) {
      IcpWrite(0x0E, 0x6C);
      IcpWrite(0x08, n);
      IcpQueueRead(0x0D);
    }
    std::vector<uint8_t> id = Replies();
    EXPECT_EQ(id[0], kLpc900Manufacturer);
    EXPECT_EQ(id[1], kLpc900Device);
    EXPECT_EQ(id[2], chip->part().derivative);

    // One page at 0x30: loaded, programmed, the status polled, then read back.
    IcpWrite(0x0E, 0x00);
    IcpWrite(0x08, 0x00);
    // Only the first address is sent; the sixteen values 0xC0 to 0xCF follow one another in the
    // page buffer.
    for (int i = 0; i < 16; ++i) IcpWrite(0x04, uint8_t(0xC0 + i));
    // An address anywhere in the page selects it: 0x3F lies in the sixteen bytes from 0x30, so the
    // value loaded at 0 ends up at 0x30 and the one loaded at 15 at 0x3F.
    IcpWrite(0x08, 0x3F);
    IcpWrite(0x0A, 0x00);
    IcpWrite(0x0E, 0x48);
    // Four status reads share one reply. Only the ends are checked: busy straight after the
    // command, idle by the fourth.
    for (int i = 0; i < 4; ++i) {
      IcpQueueRead(0x0F);
      PutCmd1(0x1A);
    }
    std::vector<uint8_t> status = Replies();
    EXPECT_EQ(status[0], kLpc900StatusBusy);
    EXPECT_EQ(status[3], kLpc900StatusIdle);
    IcpWrite(0x0E, 0x80);
    IcpWrite(0x08, 0x30);
    // The address was set once to 0x30, and each read brings the next byte.
    for (int i = 0; i < 16; ++i) IcpQueueRead(0x05);
    std::vector<uint8_t> back = Replies();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[size_t(i)], 0xC0 + i) << i;
    SetVccPin(0);
    FlushCommands();
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
    scope.sim.errors.clear();
    scope.sim.RemoveChip();
  }
}

// The register bridge, host side.
void Select(uint8_t reg) { WritePort(0, reg); }
void Strobe() {
  ClearControlLine(3);
  SetControlLine(3);
}
// Goes to whichever register was selected last, so a run of values needs one Select only.
void WriteValue(uint8_t value) {
  WritePort(1, value);
  Strobe();
}
void SetRegister(uint8_t reg, uint8_t value) {
  Select(reg);
  WriteValue(value);
}
void CommandWrite(uint8_t command) {
  SetControlLine(1);
  SetRegister(3, command);
  ClearControlLine(1);
}
// Two strobes come before the capture. The configuration loop in the test below manages with one
// strobe per byte.
void ReadStrobe() {
  Strobe();
  Strobe();
  PutCmd1(0x02);
}
void BridgeEnter(int vddPin) {
  SetVccPin(0);
  SetControlLine(2);
  SetControlLine(3);
  SetControlLine(4);
  ClearControlLine(1);
  SetVccPin(vddPin);
  PutCmd1(0x19);
  for (int i = 0; i < 5; ++i) {
    ClearControlLine(2);
    SetControlLine(2);
  }
  ClearControlLine(2);
  PutCmd1(0x19);
  FlushCommands();
}

TEST_F(LpcConfigurationTest, TheRegisterBridgeReadsConfigurationWritesAPageAndReadsOnAcrossBlocks) {
  struct Case {
    const char* configuration;
    const char* part;
    int32_t model;
  };
  const Case cases[] = {
      {"p89lpc932", "P89LPC932", 3000},
      {"p89lpc932", "P89LPC922", 3000},
      {"p89lpc932p28", "P89LPC932", 3100},
      {"p89lpc932p20", "P89LPC922", 3100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.configuration) + " " + c.part);
    Load(c.configuration, c.model);
    const LpcBridgeWiring* wiring = nullptr;
    for (const LpcBridgeWiring& w : LpcBridgeWirings()) {
      if (std::string(w.name) == c.configuration) wiring = &w;
    }
    ASSERT_NE(wiring, nullptr);
    auto chip = Insert(c.part, c.model);
    // Known contents are put straight into the model, so what is read over the bridge can be
    // compared with values that never crossed it.
    chip->Config()[0] = 0x63;
    for (uint32_t a = 0; a < 128; ++a) chip->Code()[a] = uint8_t(a ^ 0x5A);
    SetGndPin(wiring->vss);
    SetVccLevel(3300);
    BridgeEnter(wiring->vdd);
    ASSERT_TRUE(chip->InIcp());

    SetControlLine(1);
    SetRegister(3, 0x6C);
    SetRegister(0, 0);
    ClearControlLine(1);
    Select(2);
    // Nineteen reads in a row from number 0 reach the identification bytes at 16, 17 and 18.
    for (int n = 0; n < 19; ++n) {
      Strobe();
      PutCmd1(0x02);
    }
    uint8_t reply[64] = {};
    ReadReply64(reply);
    EXPECT_EQ(reply[0], 0x63);
    EXPECT_EQ(reply[16], kLpc900Manufacturer);
    EXPECT_EQ(reply[17], kLpc900Device);
    EXPECT_EQ(reply[18], chip->part().derivative);

    // A page at 0x40: each byte with three idle strobes after it.
    SetControlLine(1);
    SetRegister(3, 0x00);
    SetRegister(0, 0);
    Select(2);
    for (int i = 0; i < 64; ++i) {
      // Values are i * 7 cut to eight bits; the last, 63 * 7 = 441, is stored as 0xB9.
      WriteValue(uint8_t(i * 7));
      for (int k = 0; k < 3; ++k) Strobe();
    }
    // Register 0 takes the low address byte and register 1 the high one, giving 0x0040, right
    // after the first 64 bytes.
    SetRegister(0, 0x40);
    SetRegister(1, 0x00);
    CommandWrite(0x48);
    // Two status reads end up in one reply, the first taken at once and the second after the three
    // 0x1A commands.
    ReadStrobe();
    for (int k = 0; k < 3; ++k) PutCmd1(0x1A);
    ReadStrobe();
    ReadReply64(reply);
    EXPECT_EQ(reply[0] & 0x80, 0x80) << "busy at once";
    EXPECT_EQ(reply[1], 0x00) << "ready, no error";
    for (int i = 0; i < 64; ++i) ASSERT_EQ(chip->Code()[0x40 + size_t(i)], uint8_t(i * 7)) << i;

    // The address is set once; the part moves it on from block to block.
    SetControlLine(1);
    SetRegister(0, 0);
    SetRegister(1, 0);
    for (uint32_t block = 0; block < 2; ++block) {
      // The read command is given again for each block, but the address is not. Block 0 still
      // holds the preset a ^ 0x5A, and block 1 is the page just written.
      CommandWrite(0x80);
      Select(2);
      // Sixty-four reads fill one reply exactly, so it is fetched before the next block begins.
      for (int i = 0; i < 64; ++i) ReadStrobe();
      ReadReply64(reply);
      for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(reply[i], chip->Code()[block * 64 + i]) << block * 64 + i;
    }
    SetVccPin(0);
    FlushCommands();
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
    scope.sim.errors.clear();
    scope.sim.RemoveChip();
  }
}

// 0x02 only hands over what a strobe has fetched. Sent on its own right after loading, it is
// refused with a single error.
TEST_F(LpcConfigurationTest, ACaptureWithoutAReadStrobeIsAnError) {
  Load("p89lpc932", 3000);
  PutCmd1(0x02);
  FlushCommands();
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  scope.sim.errors.clear();
}

TEST_F(LpcConfigurationTest, FirmwareFiveMapsNameTheirConfiguration) {
  // Texts can differ in one field alone: p89lpc932 and lp76x use the same pins, and only f, 11
  // against 15, tells them apart.
  const std::pair<const char*, const char*> maps[] = {
      {"lpc901", "f=11,y0=22,y1=23,y2=20,sck=22,sdi=23,sdo=23,gnd=17,24,"},
      {"lpc910", "f=11,y0=31,y1=32,y2=9,sck=31,sdi=32,sdo=32,gnd=30,10,"},
      {"lpc910p14", "f=11,y0=24,y1=25,y2=16,sck=24,sdi=25,sdo=25,gnd=23,17,"},
      {"lpc910p16", "f=11,y0=25,y1=26,y2=15,sck=25,sdi=26,sdo=26,gnd=24,16,"},
      {"lpc910pIsp", "f=11,y0=23,y1=19,y2=22,sck=23,sdi=19,sdo=19,gnd=21,"},
      {"p89lpc932", "f=11,rst=9,sck=31,sdi=32,sdo=32,gnd=30,10,"},
      {"p89lpc932p28", "f=11,rst=12,sck=28,sdi=29,sdo=29,gnd=27,13,"},
      {"p89lpc932p20", "f=11,rst=14,sck=26,sdi=27,sdo=27,gnd=25,15,"},
      {"lp76x", "f=15,rst=9,sck=31,sdi=32,sdo=32,gnd=30,10,"},
      {"lp76xp16", "f=15,rst=15,sck=25,sdi=26,sdo=26,gnd=24,16,"},
      {"lp76xp20", "f=15,rst=14,sck=26,sdi=27,sdo=27,gnd=25,15,"},
      {"lp76xpIsp", "f=15,rst=22,sck=23,sdi=19,sdo=19,gnd=21,"},
  };
  // The fixture starts with firmware 4.00, so both sides are moved to 6.00 before a map is loaded.
  scope.sim.SetIdentity(3100, "6.00");
  scope.Assume(3100, "6.00");
  for (const auto& [name, text] : maps) {
    LoadPinMap(text);
    EXPECT_EQ(scope.sim.ConfigurationName(), name);
  }
  EXPECT_TRUE(scope.sim.errors.empty());
}

}  // namespace

namespace {

TEST(LpcCatalogue, EveryPartByNameInTheSocketAndOnTheCable) {
  for (const char* name : {"P89LPC901", "P89LPC912", "P89LPC916", "P89LPC922", "P89LPC932", "P87LP760", "P87LP761",
                           "P87LP762"}) {
    SCOPED_TRACE(name);
    auto chip = MakeSimChipByName(std::string(name));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->Name(), name);
    // A bare part has fewer pins than the 40-pin socket, while the name with "-isp" added yields a
    // 40-pin board.
    EXPECT_LT(chip->PinCount(), 40);
    auto board = MakeSimChipByName(std::string(name) + "-isp");
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->PinCount(), 40) << "a board at the end of the cable";
  }
}

}  // namespace
