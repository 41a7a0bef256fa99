// The parallel-mode EPROM configurations with the PIC16C5x and PIC17C4x models
// in the socket, driven at the wire: the counter from the configuration word,
// words and IDs written and read back, pulses that add up, bits only from 1 to
// 0, the PIC17 configuration locations, the chip clock by line or clock pin,
// the rules the chips report, and the firmware-5 maps.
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
#include "sim/chips/pic16c5x.h"
#include "sim/chips/pic17c4x.h"
#include "sim/config_pic_eprom.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

void Load(const std::string& bitstream) {
  const std::string saved = ProgramFolder;
  ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  LoadFpgaBitstream(bitstream);
  ProgramFolder = saved;
}

std::vector<std::string> Errors(SimProgrammer& sim) {
  std::vector<std::string> errors = sim.errors;
  sim.errors.clear();
  return errors;
}

// ---- 12-bit parts --------------------------------------------------------

struct Twelve {
  const char* chip;
  const char* bitstream;
  int vpp, vcc, gnd;
};

const Twelve kTwelve[] = {
    {"PIC16C54", "pic16c54dip18.bit", 15, 25, 16},
    {"PIC16C58", "pic16c54dip18.bit", 15, 25, 16},
    {"PIC16C55", "pic16c57dip28.bit", 34, 8, 10},
    {"PIC16C57", "pic16c57dip28.bit", 34, 8, 10},
};

uint16_t Pattern12(uint32_t a) { return uint16_t((a * 0x2B7 + 0x15) & 0xFFF); }

class TwelveBit {
 public:
  explicit TwelveBit(const Twelve& t) : scope(3000, "4.00"), part(t) {
    scope.Assume(3000, "4.00");
    Load(t.bitstream);
    chip = std::dynamic_pointer_cast<Pic16c5x>(MakeSimChipByName(t.chip));
    const SimSocketPlace place = SimChipPlace(*chip, 3000);
    scope.sim.InsertChip(chip, place.row, 0, place.turned);
    SetVccLevel(5000);
    SetVppLevel(13000);
    FlushCommands();
  }

  // VDD, T0CKI high and OSC1 low, the data lines driven or not, then VPP.
  void Enter(bool drive) {
    SetGndPin(part.gnd);
    SetVccPin(part.vcc);
    ClearControlLine(1);
    SetControlLine(3);
    ClearControlLine(2);
    if (drive) SetControlLine(1);
    SetControlLine(4);
    SetVppPin(part.vpp);
    ClearControlLine(4);
    FlushCommands();
  }
  void Leave() {
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  void Step() {
    ClearControlLine(3);
    SetControlLine(3);
  }
  // The data, a pulse of `waits` x 100 us, then the counter on.
  void Program(uint16_t word, int waits) {
    WriteRegister(0x10, uint8_t(word & 0x0F));
    WriteRegister(0x11, uint8_t(word >> 4));
    SetControlLine(2);
    for (int k = 0; k < waits; ++k) PutCmd1(0x19);
    ClearControlLine(2);
    Step();
  }
  std::vector<uint16_t> Read(int count) {
    std::vector<uint16_t> words;
    while (count > 0) {
      const int batch = count < 32 ? count : 32;
      for (int k = 0; k < batch; ++k) {
        ClearControlLine(3);
        PutCmd1(0x01);
        PutCmd1(0x02);
        SetControlLine(3);
      }
      uint8_t reply[64];
      ReadReply64(reply);
      for (int k = 0; k < batch; ++k) words.push_back(uint16_t(reply[2 * k] | reply[2 * k + 1] << 8));
      count -= batch;
    }
    return words;
  }
  void Skip(uint32_t words) {
    for (uint32_t k = 0; k < words; ++k) Step();
  }

  SimLinkScope scope;
  Twelve part;
  std::shared_ptr<Pic16c5x> chip;
};

// Every part and both configurations: the counter on the configuration word at
// entry, a write from word 0 read back, the IDs after the last word, the
// configuration word (its unimplemented bits read 1), and a second pass of
// other data that only clears bits.
TEST(PicEpromConfig, TwelveBitPartsWriteAndReadBack) {
  for (const Twelve& t : kTwelve) {
    SCOPED_TRACE(t.chip);
    TwelveBit bench(t);
    ASSERT_EQ(bench.scope.sim.ConfigurationName(), std::string(t.bitstream).substr(0, 13));
    const uint32_t words = bench.chip->part().programWords;

    bench.Enter(true);
    ASSERT_TRUE(bench.chip->InProgramMode());
    EXPECT_EQ(bench.chip->Counter(), Pic16c5x::kConfigAddress);
    bench.Program(0xFFF, 2);  // leaves the configuration word, moves to word 0
    for (uint32_t a = 0; a < words; ++a) bench.Program(Pattern12(a), 2);
    for (uint16_t id = 1; id <= 4; ++id) bench.Program(id, 2);
    bench.Leave();
    for (uint32_t a = 0; a < words; ++a) ASSERT_EQ(bench.chip->program[a], Pattern12(a)) << a;
    EXPECT_EQ(bench.chip->ids, (std::array<uint16_t, 4>{1, 2, 3, 4}));

    bench.Enter(true);
    bench.Program(0x0FA, 1);  // FOSC = 2, WDTE off; bits 4-11 unimplemented
    bench.Program(0x000, 2);  // word 0 to zero
    bench.Program(0xFFF, 2);  // word 1 untouched by ones
    bench.Leave();
    EXPECT_EQ(bench.chip->Word(Pic16c5x::kConfigAddress), 0xFFA);
    EXPECT_EQ(bench.chip->program[0], 0);
    EXPECT_EQ(bench.chip->program[1], Pattern12(1));

    bench.Enter(false);
    const std::vector<uint16_t> config = bench.Read(1);
    EXPECT_EQ(config[0], 0xFFA);
    const std::vector<uint16_t> read = bench.Read(int(words));
    for (uint32_t a = 1; a < words; ++a) ASSERT_EQ(read[a], Pattern12(a)) << a;
    EXPECT_EQ(read[0], 0);
    EXPECT_EQ(bench.Read(5), (std::vector<uint16_t>{1, 2, 3, 4, 0xFFF}));
    bench.Leave();
    EXPECT_EQ(Errors(bench.scope.sim), std::vector<std::string>{});
  }
}

// EPROM cells: a slow cell stays blank after one pulse and takes its data once
// further pulses of the same data add up; a stuck bit shows where it sits;
// protection blanks reads to 0 and refuses programming; light erases all.
TEST(PicEpromConfig, TwelveBitPulsesAddUpAndProtectionReadsZero) {
  TwelveBit bench(kTwelve[0]);
  bench.chip->faults.slow.push_back({5, 450'000});
  bench.chip->faults.words.push_back({7, 0x001, 0x001});
  bench.Enter(true);
  bench.Skip(6);  // configuration word, words 0-4
  bench.Program(0x123, 2);  // word 5: 200 us of its 450
  bench.Leave();
  EXPECT_EQ(bench.chip->program[5], 0xFFF);

  bench.Enter(true);
  bench.Skip(6);
  WriteRegister(0x10, 0x03);
  WriteRegister(0x11, 0x12);
  for (int k = 0; k < 3; ++k) {
    SetControlLine(2);
    PutCmd1(0x19);
    ClearControlLine(2);
  }
  bench.Step();
  bench.Program(0xABC, 2);  // word 6
  bench.Program(0x000, 2);  // word 7: bit 0 stuck at 1
  bench.Leave();
  EXPECT_EQ(bench.chip->program[5], 0x123);
  EXPECT_EQ(bench.chip->program[6], 0xABC);
  EXPECT_EQ(bench.chip->program[7], 0x001);

  bench.Enter(true);
  bench.Program(0xFF7, 2);  // CP programmed
  bench.Leave();
  bench.Enter(true);
  bench.Skip(1);
  bench.Program(0x000, 2);  // word 0 refused under protection
  bench.Leave();
  bench.Enter(false);
  EXPECT_EQ(bench.Read(7), (std::vector<uint16_t>{0xFF7, 0, 0, 0, 0, 0, 0}));
  bench.Leave();
  EXPECT_EQ(bench.chip->program[0], 0xFFF);

  bench.chip->EraseByLight();
  EXPECT_EQ(bench.chip->program[6], 0xFFF);
  EXPECT_EQ(bench.chip->Word(Pic16c5x::kConfigAddress), 0xFFF);
  EXPECT_EQ(Errors(bench.scope.sim), std::vector<std::string>{});
}

// What the chip reports: VPP before VDD (no program mode), a programming
// voltage short of VIHH, a pulse at too low a VDD; a line the bitstream does
// not have.
TEST(PicEpromConfig, TwelveBitEntryAndSupplyRules) {
  TwelveBit bench(kTwelve[0]);
  SetGndPin(16);
  SetVppPin(15);
  SetVccPin(25);
  FlushCommands();
  EXPECT_FALSE(bench.chip->InProgramMode());
  std::vector<std::string> errors = Errors(bench.scope.sim);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("VDD first"), std::string::npos) << errors[0];
  bench.Leave();

  SetVppLevel(12000);
  bench.Enter(true);
  EXPECT_FALSE(bench.chip->InProgramMode());
  errors = Errors(bench.scope.sim);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("short of its 12500 mV"), std::string::npos) << errors[0];
  bench.Leave();

  SetVppLevel(13000);
  SetVccLevel(4500);
  bench.Enter(true);
  bench.Program(0x000, 2);
  bench.Leave();
  errors = Errors(bench.scope.sim);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("needs 4750 mV"), std::string::npos) << errors[0];
  EXPECT_EQ(bench.chip->Word(Pic16c5x::kConfigAddress), 0xFFF);

  SetControlLine(5);
  FlushCommands();
  EXPECT_EQ(Errors(bench.scope.sim), std::vector<std::string>{"control line 5 not used by pic16c54dip18"});
}

// ---- PIC17C4x ------------------------------------------------------------

struct Seventeen {
  const char* chip;
  const char* configuration;
  int32_t model;
  const char* firmware;
  int vpp, vcc, gnd;
  int clockPin;  // as firmware 5 and later give it (0: line 5)
};

const Seventeen kSeventeen[] = {
    {"PIC17C42", "pic17dip40", 3000, "4.00", 12, 21, 30, 0},
    {"PIC17C43", "pic17dip40std", 3100, "4.00", 32, 1, 10, 0},
    {"PIC17C42A", "pic17dip40std", 3100, "4.00", 32, 1, 10, 19},
    {"PIC17C44", "pic17dip40", 3000, "4.00", 12, 21, 30, 39},
    {"PIC17C44", "pic17TQFP44", 3000, "4.00", 11, 21, 31, 0},
    {"PIC17C42", "pic17PLCC44", 3000, "4.00", 33, 42, 31, 0},
};

uint16_t Pattern16(uint32_t a) { return uint16_t(a * 0x9E37 + 0x1234); }

class SeventeenBench {
 public:
  explicit SeventeenBench(const Seventeen& s) : scope(s.model, s.firmware), part(s) {
    scope.Assume(s.model, s.firmware);
    Load(std::string(s.configuration) + ".bit");
    chip = std::make_shared<Pic17c4x>(*FindPic17c4xPart(s.chip));
    scope.sim.InsertChipAt(chip, Pic17SocketPins(s.configuration));
    SetVppPin(0);
    SetGndPin(s.gnd);
    SetVccLevel(5000);
    SetVppLevel(13000);
    FlushCommands();
  }

  void Clock(bool on) {
    if (part.clockPin == 0) {
      on ? ClearControlLine(5) : SetControlLine(5);
    } else {
      SetClockPin(on ? part.clockPin : 0);
    }
  }
  void Enter(bool clock = true) {
    SetVccPin(0);
    PutCmd1(0x1B);
    SetControlLine(4);
    SetControlLine(2);
    SetControlLine(3);
    WritePort(0, 0xE1);
    SetVccPin(part.vcc);
    PutCmd1(0x1A);
    if (clock) Clock(true);
    SetVppPin(part.vpp);
    PutCmd1(0x1A);
    FlushCommands();
  }
  void Leave() {
    Clock(false);
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  void Strobe(int n) {
    for (int k = 0; k < n; ++k) {
      ClearControlLine(3);
      SetControlLine(3);
    }
  }
  void Address(uint16_t a) {
    SetControlLine(4);
    WritePort(0, uint8_t(a >> 8));
    WritePort(1, uint8_t(a));
    Strobe(1);
  }
  // The data, one pulse of `waits` x 1 ms, then on to the next location.
  void Program(uint16_t word, int waits = 1) {
    SetControlLine(4);
    WritePort(0, uint8_t(word >> 8));
    WritePort(1, uint8_t(word));
    ClearControlLine(2);
    for (int k = 0; k < waits; ++k) PutCmd1(0x1A);
    SetControlLine(2);
    ClearControlLine(4);
    Strobe(3);
  }
  std::vector<uint16_t> Read(uint16_t from, int count) {
    Address(from);
    ClearControlLine(4);
    std::vector<uint16_t> words;
    while (count > 0) {
      const int batch = count < 32 ? count : 32;
      for (int k = 0; k < batch; ++k) {
        Strobe(1);
        PutCmd1(0x02);
        PutCmd1(0x01);
        Strobe(2);
      }
      uint8_t reply[64];
      ReadReply64(reply);
      for (int k = 0; k < batch; ++k) words.push_back(uint16_t(reply[2 * k] | reply[2 * k + 1] << 8));
      count -= batch;
    }
    return words;
  }

  SimLinkScope scope;
  Seventeen part;
  std::shared_ptr<Pic17c4x> chip;
};

// Every configuration, clock by line 5 or by clock pin: words written from the
// latched address 0 and read back, the configuration bits programmed one pulse
// each and read back as low byte at 0xFE00-0xFE07 and high byte at 0xFE08-0xFE0F.
TEST(PicEpromConfig, SeventeenWritesWordsAndConfigurationBits) {
  for (const Seventeen& s : kSeventeen) {
    SCOPED_TRACE(std::string(s.configuration) + " " + s.firmware);
    SeventeenBench bench(s);
    ASSERT_EQ(bench.scope.sim.ConfigurationName(), s.configuration);
    constexpr uint32_t kWords = 80;

    bench.Enter();
    ASSERT_TRUE(bench.chip->InProgramMode());
    bench.Address(0);
    bench.Strobe(2);
    for (uint32_t a = 0; a < kWords; ++a) bench.Program(Pattern16(a));
    bench.Leave();
    for (uint32_t a = 0; a < kWords; ++a) ASSERT_EQ(bench.chip->program[a], Pattern16(a)) << a;
    EXPECT_EQ(bench.chip->program[kWords], 0xFFFF);

    // FOSC0, WDTPS1, PM0 and PM2; location 7 is unimplemented.
    bench.Enter();
    bench.Address(0xFE00);
    bench.Strobe(2);
    WritePort(0, 0xFF);
    WritePort(1, 0x00);
    for (int k = 0; k < 16; ++k) {
      SetControlLine(4);
      if (k == 0 || k == 3 || k == 4 || k == 7 || k == 15) {
        ClearControlLine(2);
        PutCmd1(0x1A);
        SetControlLine(2);
      }
      ClearControlLine(4);
      bench.Strobe(3);
    }
    bench.Leave();
    EXPECT_EQ(bench.chip->Word(0xFE00), 0xFFE6);
    EXPECT_EQ(bench.chip->Word(0xFE08), 0xFF7F);

    bench.Enter();
    const std::vector<uint16_t> config = bench.Read(0xFE00, 16);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(config[size_t(k)], k < 8 ? 0xFFE6 : 0xFF7F) << k;
    const std::vector<uint16_t> read = bench.Read(0, int(kWords) + 1);
    bench.Leave();
    for (uint32_t a = 0; a < kWords; ++a) ASSERT_EQ(read[a], Pattern16(a)) << a;
    EXPECT_EQ(read[kWords], 0xFFFF);
    EXPECT_EQ(Errors(bench.scope.sim), std::vector<std::string>{});
  }
}

// Pulses add up at a slow cell; bits go from 1 to 0 only; a stuck bit keeps its
// level; PM2:PM1:PM0 all programmed protect program memory (reads 0, takes
// nothing); light erases it all.
TEST(PicEpromConfig, SeventeenCellsAndProtection) {
  SeventeenBench bench(kSeventeen[1]);
  bench.chip->faults.slow.push_back({1, 2'500'000});
  bench.chip->faults.words.push_back({2, 0x8000, 0x8000});
  bench.Enter();
  bench.Address(0);
  bench.Strobe(2);
  bench.Program(0x00FF);
  bench.Program(0x1234);     // 1 ms of 2.5
  bench.Program(0x0000);     // bit 15 stuck at 1
  bench.Leave();
  EXPECT_EQ(bench.chip->program[1], 0xFFFF);
  EXPECT_EQ(bench.chip->program[2], 0x8000);
  bench.Enter();
  bench.Address(1);
  bench.Strobe(2);
  bench.Program(0x1234, 2);  // 3 ms in all
  bench.Address(0);
  bench.Strobe(2);
  bench.Program(0xFF0F);     // ANDed with 0x00FF
  bench.Leave();
  EXPECT_EQ(bench.chip->program[1], 0x1234);
  EXPECT_EQ(bench.chip->program[0], 0x000F);

  bench.chip->config = 0x7FAF;  // PM2, PM1, PM0 programmed
  bench.Enter();
  bench.Address(3);
  bench.Strobe(2);
  bench.Program(0x0000);
  EXPECT_EQ(bench.Read(0, 4), (std::vector<uint16_t>{0, 0, 0, 0}));
  bench.Leave();
  EXPECT_EQ(bench.chip->program[3], 0xFFFF);

  bench.chip->EraseByLight();
  EXPECT_EQ(bench.chip->program[1], 0xFFFF);
  EXPECT_EQ(bench.chip->config, 0xFFFF);
  EXPECT_EQ(Errors(bench.scope.sim), std::vector<std::string>{});
}

// What the chip reports: strobes without a clock are lost, VPP before VDD
// gives no programming mode, a pulse outside memory programs nothing.
TEST(PicEpromConfig, SeventeenRules) {
  SeventeenBench bench(kSeventeen[0]);
  bench.Enter(false);
  bench.Address(5);
  bench.Leave();
  std::vector<std::string> errors = Errors(bench.scope.sim);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("PALE without a clock on OSC1"), std::string::npos) << errors[0];

  SetVppPin(12);
  SetVccPin(21);
  FlushCommands();
  EXPECT_FALSE(bench.chip->InProgramMode());
  errors = Errors(bench.scope.sim);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("VDD first"), std::string::npos) << errors[0];
  bench.Leave();

  bench.Enter();
  bench.Address(0x4000);
  bench.Program(0x0000);
  bench.Leave();
  errors = Errors(bench.scope.sim);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("0x4000, where there is no EPROM"), std::string::npos) << errors[0];
}

// The firmware-5 maps name their configurations; the catalogue places the parts.
TEST(PicEpromConfig, MapsAndPlacements) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"f=0,y0=28,29,12,13,y1=17,18,19,20,21,22,23,24,y2=0,27,14,0,gnd=25,16,15,", "pic16c54dip18"},
      {"f=0,y0=12,13,14,15,y1=16,17,18,19,20,21,22,23,y2=0,33,7,0,gnd=8,10,34,", "pic16c57dip28"},
      {"f=0,y0=20,19,18,17,16,15,14,13,y1=22,23,24,25,26,27,28,29,y2=0,3,6,4,39,y3=5,gnd=21,30,11,12,hi=7,", "pic17dip40"},
      {"f=0,y0=40,39,38,37,36,35,34,33,y1=2,3,4,5,6,7,8,9,y2=0,23,26,24,19,y3=25,gnd=1,10,31,32,hi=27,", "pic17dip40std"},
      {"f=0,y0=12,13,14,15,16,17,18,20,y1=2,3,4,5,6,7,8,9,y2=0,23,26,24,39,y3=25,gnd=21,31,11,hi=27,", "pic17TQFP44"},
      {"f=0,y0=12,13,14,15,16,17,18,20,y1=2,3,4,5,6,7,8,9,y2=0,23,26,24,39,y3=25,gnd=42,31,33,hi=27,", "pic17PLCC44"},
  };
  for (const auto& c : cases) {
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(c.text, map)) << c.text;
    const auto blocks = PinMapBlocks(map);
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), c.name) << c.text;
  }

  EXPECT_EQ(SimChipPlace(*MakeSimChipByName("pic16c56"), 3000).row, 12);
  EXPECT_EQ(SimChipPlace(*MakeSimChipByName("PIC16C57"), 3100).row, 7);
  const SimSocketPlace older = SimChipPlace(*MakeSimChipByName("PIC17C42"), 3000);
  const SimSocketPlace newer = SimChipPlace(*MakeSimChipByName("PIC17C42"), 3100);
  EXPECT_TRUE(older.row == 1 && older.turned);
  EXPECT_TRUE(newer.row == 1 && !newer.turned);
  EXPECT_NE(MakeSimChipByName("PIC17C44-TQFP44"), nullptr);
}

}  // namespace
