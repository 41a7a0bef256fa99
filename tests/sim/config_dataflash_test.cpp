// A DataFlash through the SPI byte engine in each place the DataFlash
// configurations put it: at the socket's foot, turned round, on model 2011,
// and in circuit on a model below 800, whose engine is built in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/cable_board.h"
#include "sim/chips/dataflash.h"
#include "sim/config_at25spi.h"
#include "support/sim_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Placement {
  const char* name;
  int32_t model;
  const char* file;  // "" for a model that loads none
  DataFlashSocket socket;
  int row;
  bool turned;
  bool onBoard;
};

Bytes Spi(const Bytes& out, size_t in = 0) {
  SetControlLine(4);
  for (uint8_t b : out) PutCmd2(0x38, b);
  for (size_t i = 0; i < in; ++i) PutCmd1(0x39);
  ClearControlLine(4);
  if (!in) return {};
  ReadReply64(ReplyBuffer);
  return Bytes(ReplyBuffer, ReplyBuffer + in);
}

bool WaitReady() {
  for (int poll = 0; poll < 50; ++poll) {
    PutCmd1(0x1A);
    if (Spi({0xD7}, 1)[0] & 0x80) return true;
  }
  return false;
}

class DataFlashWireTest : public testing::TestWithParam<Placement> {
 protected:
  DataFlashWireTest() : scope(GetParam().model, "4.00"), sim(scope.sim) {
    scope.Assume(GetParam().model, "4.00");
    saved_ = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  }
  ~DataFlashWireTest() override { ProgramFolder = saved_; }
  SimLinkScope scope;
  SimProgrammer& sim;
  std::string saved_;
};

TEST_P(DataFlashWireTest, IdentifiesWritesAndReadsAPage) {
  const Placement& p = GetParam();
  auto chip = std::make_shared<DataFlash>(*FindDataFlashPart("AT45DB041D"));
  if (p.onBoard) {
    sim.InsertChip(std::make_shared<CableBoard>(chip, DataFlashOnCable()), 1);
  } else {
    sim.InsertChip(chip, p.row, 0, p.turned);
    // The row's first socket pin takes chip pin 1 (SI), or pin 5 (WP#) of the turned chip.
    EXPECT_EQ(sim.SocketPinOf(1), p.socket.si);
    EXPECT_EQ(sim.SocketPinOf(5), p.socket.wp);
  }
  PutCmd2(0x4A, 8);
  PutCmd2(0x4B, 8);
  if (*p.file) LoadFpgaBitstream(p.file);
  EXPECT_EQ(sim.ConfigurationName(), p.name);
  SetGndPin(p.onBoard ? 0 : p.socket.gnd);
  SetVccLevel(3300);
  SetVppLevel(0);
  SetPullUps(1);
  LeavePinTestMode();
  // CS# and RESET# asserted, WP# high; then both let go.
  for (uint8_t line : {4, 3, 2}) SetControlLine(line);
  if (!p.onBoard) {
    FlushCommands();
    EXPECT_EQ(sim.PinLevel(p.socket.cs), 0);
    EXPECT_EQ(sim.PinLevel(p.socket.reset), 0);
    EXPECT_EQ(sim.PinLevel(p.socket.wp), 1);
  }
  ClearControlLine(4);
  ClearControlLine(3);
  SetVccPin(p.onBoard ? kSpiCableVccPin : p.socket.vcc);
  for (int i = 0; i < 3; ++i) PutCmd1(0x1B);  // past the power-up delay

  EXPECT_EQ(Spi({0xD7}, 1), Bytes{0x9C});
  EXPECT_EQ(Spi({0x9F}, 4), (Bytes{0x1F, 0x24, 0x00, 0x00}));
  Bytes write = {0x84, 0, 0, 0};
  for (int i = 0; i < 264; ++i) write.push_back(uint8_t(i * 3));
  Spi(write);
  const uint32_t page = 700 << 9;
  Spi({0x88, uint8_t(page >> 16), uint8_t(page >> 8), uint8_t(page)});
  EXPECT_TRUE(WaitReady());
  EXPECT_EQ(Spi({0x03, uint8_t(page >> 16), uint8_t(page >> 8), 100}, 3), (Bytes{44, 47, 50}));
  EXPECT_EQ(chip->memory[700 * 264 + 263], uint8_t(263 * 3));
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Placements, DataFlashWireTest,
    testing::Values(Placement{"at45dip8", 3000, "at45dip8.bit", kAt45Dip8, kAt45Dip8Row, false, false},
                    Placement{"at45dip8rote", 3000, "at45dip8rote.bit", kAt45Dip8Turned, kAt45Dip8Row, true, false},
                    Placement{"at45Vtm2011", 2011, "at45Vtm2011.bit", kAt45Vtm2011, kAt45Vtm2011Row, false, false},
                    Placement{"at25isp", 159, "", {}, 1, false, true}),
    [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

}  // namespace
