// The older mid-range flash PICs behind the programmer's ICSP engine, in the
// socket, in the 44-pin adapters and on the in-circuit cable: supply-first
// entry, each family's erase, words written with its cycle and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/cable_board.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pic_midrange.h"
#include "sim/config_pic_icsp.h"
#include "support/sim_link.h"

namespace {

enum class Adapter { kNone, kPlcc44, kQfp44 };

struct Placement {
  const char* chip;       // catalogue name
  const char* bitstream;  // stand-in file
  Adapter adapter;
  int vpp, vcc, gnd;
};

class Pic16FFlashIcspTest : public testing::Test {
 protected:
  Pic16FFlashIcspTest() : scope(3000, "4.00") { scope.Assume(3000, "4.00"); }

  std::shared_ptr<PicMidrange> Seat(const Placement& p) {
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(p.bitstream);
    ProgramFolder = saved;
    std::string name = p.chip;
    std::shared_ptr<SimChip> seated;
    std::shared_ptr<PicMidrange> chip;
    if (p.adapter != Adapter::kNone) {
      chip = std::make_shared<PicMidrange>(*FindPicMidrangePart(name));
      seated = PicMidrangeInAdapter44(chip, p.adapter == Adapter::kQfp44);
      scope.sim.InsertChip(seated, 1);
    } else {
      seated = MakeSimChipByName(name);
      chip = std::dynamic_pointer_cast<PicMidrange>(seated);
      if (auto* board = dynamic_cast<CableBoard*>(seated.get())) {
        chip = std::dynamic_pointer_cast<PicMidrange>(std::shared_ptr<SimChip>(seated, &board->chip()));
      }
      const SimSocketPlace place = SimChipPlace(*seated, scope.sim.model);
      scope.sim.InsertChip(seated, place.row, 0, place.turned);
    }
    SetVccLevel(5000);
    // Inside the part's published VIHH window (12.75 V at least on the 16F7x).
    SetVppLevel(chip ? (chip->part().vihhMinMv + chip->part().vihhMaxMv) / 2 : 13000);
    placement = p;
    return chip;
  }

  // Ground, VCC, a long wait, clock and data low; then VPP and the engine's mode.
  void Enter() {
    SetGndPin(placement.gnd);
    SetVccPin(placement.vcc);
    PutCmd1(0x1B);
    PutCmd1(0x34);
    FlushCommands();
    SetVppPin(placement.vpp);
    WriteRegister(0x14, 0x84);
  }
  void Leave() {
    SetVppPin(0);
    SetVccPin(0);
  }
  void Load(uint8_t command, uint16_t word) { PutCmd4(0x33, command, uint8_t(2 * word), uint8_t((2 * word) >> 8)); }

  Placement placement{};
  SimLinkScope scope;
};

// One row per family: how it erases, how it programs a word.
TEST_F(Pic16FFlashIcspTest, EachFamilyErasesWritesAndReadsBackAtItsPins) {
  const Placement cases[] = {
      {"PIC16F877A", "pic16dip40.bit", Adapter::kNone, 1, 32, 31},
      {"PIC16F876A-ISP", "pic16isp.bit", Adapter::kNone, 22, 21, 0},
      {"PIC16F84A", "pic16dip18.bit", Adapter::kNone, 15, 25, 16},
      {"PIC16F88", "pic16dip18.bit", Adapter::kNone, 15, 25, 16},
      {"PIC16F873", "pic16dip28.bit", Adapter::kNone, 7, 26, 25},
      {"PIC16F877", "pic16plcc44.bit", Adapter::kPlcc44, 22, 11, 10},
      {"PIC16F77", "pic16qfp44.bit", Adapter::kQfp44, 22, 11, 10},
      {"PIC16F73", "pic16dip28.bit", Adapter::kNone, 7, 26, 25},
  };
  for (const Placement& p : cases) {
    SCOPED_TRACE(p.chip);
    std::shared_ptr<PicMidrange> chip = Seat(p);
    ASSERT_NE(chip, nullptr);
    const PicMidrangePart& part = chip->part();
    chip->program[3] = 0x0123;
    chip->config = 0x0000;
    // 16F87xA and 16F8x: Chip Erase, 0x18 held until 0x17, all six bits decoded;
    // 16F7x: 0x08 held until 0x0E; the others: the setup erase and 0x18 timed
    // by the chip. The last two take codes with bits 5:4 set.
    const bool chipErase = part.heldProgramNs && part.dataBytes != 0;
    const bool held0E = part.heldProgramNs && part.dataBytes == 0;

    Enter();
    Load(0x00, 0x3FFF);
    if (held0E) {
      PutCmd2(0x31, 0xF9);
      PutCmd1(0x1C);
    } else if (chipErase) {
      PutCmd2(0x31, 0x1F);
      PutCmd1(0x1B);
    } else {
      for (int k = 0; k < 7; ++k) PutCmd2(0x31, 0xF6);
      PutCmd2(0x31, 0x01);
      PutCmd2(0x31, 0x07);
      PutCmd2(0x31, 0x08);
      PutCmd1(0x1B);
      PutCmd2(0x31, 0x01);
      PutCmd2(0x31, 0x07);
    }
    FlushCommands();
    Leave();
    EXPECT_EQ(chip->program[3], 0x3FFF);

    std::vector<uint16_t> words;
    for (int k = 0; k < 24; ++k) words.push_back(uint16_t(0x2A5A ^ (k * 0x111)));
    Enter();
    for (uint16_t w : words) {
      Load(chipErase ? 0x02 : 0xF2, w);
      if (held0E) {
        PutCmd2(0x31, 0xF8);
        PutCmd1(0x1A);
        PutCmd2(0x31, 0xFE);
      } else if (chipErase) {
        PutCmd2(0x31, 0x18);
        PutCmd1(0x1A);
        PutCmd1(0x1A);
        PutCmd2(0x31, 0x17);
      } else {
        PutCmd2(0x31, 0x18);
        for (int k = 0; k < 5; ++k) PutCmd1(0x1A);
      }
      PutCmd2(0x31, chipErase ? 0x06 : 0xF6);
    }
    FlushCommands();
    Leave();

    Enter();
    for (size_t k = 0; k < words.size(); ++k) {
      PutCmd2(0x32, 0x04);
      PutCmd2(0x31, 0x06);
    }
    ReadReply64(ReplyBuffer);
    std::vector<uint16_t> read;
    for (size_t k = 0; k < words.size(); ++k) read.push_back(uint16_t(ReplyBuffer[2 * k] | ReplyBuffer[2 * k + 1] << 8));
    Leave();
    EXPECT_EQ(read, words);
    EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
    scope.sim.errors.clear();
    scope.sim.RemoveChip();
  }
}

}  // namespace
