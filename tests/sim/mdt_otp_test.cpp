// The one-time 14-bit microcontrollers behind their configurations, driven at
// the wire: the MDT10P serial engine in each placement, the split-word engine
// with the MDT2000 and the CR80P parts; words written once, read back, bits
// that never come back, planted faults, protection; and the firmware-5 maps.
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
#include "sim/chips/mdt_otp.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// Programs one-time 14-bit parts at the simulated wire and reads them back, with one wire class
// for each way of moving a word. Seat() loads the configuration and inserts the chip; a session is
// then Enter with an area, a run of Program, Skip or Read steps that only move forward, and Leave.
// To go back to an earlier word a test must enter again. The reads share the global ReplyBuffer,
// so its contents last until the next one. Pattern() gives a different word for each address below
// 0x4000, because its multiplier is odd.
uint16_t Pattern(uint32_t a) { return uint16_t((a * 0x2C7 + 0x1A5) & 0x3FFF); }

// The firmware-5 maps of the configurations: the wiring the simulator decodes.
const struct {
  const char* text;
  const char* name;
} kMaps[] = {
    {"f=9,sck=22,sdi=23,sdo=23,gnd=17,24,20,", "mdt10p8pin"},
    {"f=9,sck=33,sdi=34,sdo=34,gnd=26,14,7,", "mdt10p73"},
    {"f=9,sck=39,sdi=40,sdo=40,gnd=32,31,1,", "mdt10p40pin"},
    {"f=9,sck=14,sdi=15,sdo=15,gnd=25,16,28,", "mdt10p14_16_18fan"},
    {"f=9,sck=23,sdi=24,sdo=24,gnd=25,16,15,", "mdt10p18pin"},
    {"f=9,sck=25,sdi=26,sdo=26,gnd=14,27,17,", "mdt10p14_18std"},
    {"f=9,sck=22,sdi=23,sdo=23,gnd=17,24,20,", "mdt10p16std"},  // mdt10p8pin's pins
    {"f=0,y0=[17,24],y1=[16,23],bx=0,49,0,12,13,14,26,27,28,29,33,32,dir0=49,", "mdt2000"},
    {"f=0,y0=[17,24],y1=[16,23],bx=0,49,34,12,26,13,15,27,28,0,33,32,dir0=49,", "cr80px00"},
};

// Loads the configuration: its stand-in below firmware 5, its map from 5 on.
std::shared_ptr<MdtOtp> Seat(SimLinkScope& scope, const char* chipName, const char* bitstream, int row = 0,
                             bool turned = false) {
  // Decided by the first character of the version, so "4.00" loads a bitstream file and "6.00" a
  // pin map.
  if (scope.sim.firmware[0] >= '5') {
    for (const auto& map : kMaps) {
      // The placements name their file with ".bit", the table without. A name that matches no
      // entry loads no map.
      if (std::string(map.name) + ".bit" == bitstream) LoadPinMap(map.text);
    }
  } else {
    // ProgramFolder is global, so it is put back once the file is loaded.
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(bitstream);
    ProgramFolder = saved;
  }
  // A name that is unknown or belongs to another chip family ends in a null pointer, which callers
  // check before they use the chip.
  auto chip = std::dynamic_pointer_cast<MdtOtp>(MakeSimChipByName(chipName));
  if (!chip) return nullptr;
  SimSocketPlace place = SimChipPlace(*chip, scope.sim.model);
  // A row given by the caller replaces the program's place as a whole. With row 0 the `turned`
  // argument is ignored.
  if (row) place = {row, turned};
  scope.sim.InsertChip(chip, place.row, 0, place.turned);
  return chip;
}

// ---- MDT10P ----

struct Mdt10pPlacement {
  const char* chip;
  const char* bitstream;
  int vpp, vcc, gnd;
  int row = 0;  // 0: where the program seats it
  bool turned = false;
};

class Mdt10pWire {
 public:
  Mdt10pWire(SimLinkScope& scope, const Mdt10pPlacement& p) : scope_(scope), p_(p) {}

  // Mirrors the five bits of a command code: 18 is 10010 and becomes 01001, which is 9. Higher
  // bits are dropped.
  static uint8_t Reversed(uint8_t code) {
    uint8_t r = 0;
    for (int b = 0; b < 5; ++b) r = uint8_t(r | ((code >> b) & 1) << (4 - b));
    return r;
  }
  void Command(uint8_t code, int operand = -1) {
    const unsigned r = Reversed(code);
    SetControlLine(2);
    if (operand < 0) {
      SetControlLine(5);
      WritePort(0, uint8_t(r));
      ClearControlLine(2);
      if (scope_.sim.firmware[0] < '5') PutCmd1(0x1D);
      return;
    }
    const unsigned v = unsigned(operand) << 5 | r;
    ClearControlLine(5);
    WritePort(0, uint8_t(v));
    WritePort(1, uint8_t(v >> 8));
    ClearControlLine(2);
    // Below firmware 5 the longer form needs two waits where the bare one has one; from 5 on it is
    // closed by a single 0x00 and the bare one by nothing.
    if (scope_.sim.firmware[0] < '5') {
      PutCmd1(0x1D);
      PutCmd1(0x1D);
    } else {
      PutCmd1(0x00);
    }
  }
  // VDD must be on before VPP, or the simulator reports the entry. The part is first held without
  // VDD for five waits, so that a new session starts from a powered-down chip. Area 0 is the
  // program memory and 1 the configuration word.
  void Enter(int area) {
    SetGndPin(p_.gnd);
    SetVccLevel(5000);
    SetVppLevel(12000);
    SetVccPin(0);
    SetPullUps(1);
    SetControlLine(3);
    for (int k = 0; k < 5; ++k) PutCmd1(0x1A);
    SetVccPin(p_.vcc);
    ClearControlLine(3);
    SetVppPin(p_.vpp);
    FlushCommands();
    Command(10, area);
    Command(4);
  }
  // VPP goes first: dropping VDD while VPP is on is reported as an error.
  void Leave() {
    SetVppPin(0);
    SetVccPin(0);
  }
  // The word is sent in two operands that both contain bit 7: for 0x3F5A the first is 0x7E and the
  // second 0x5A. Two pulses of `waits` each follow, and command 20 steps to the next word, so a
  // call always uses up one word.
  void Program(uint16_t w, int waits = 1) {
    Command(18, (w >> 7) & 0xFF);
    Command(2, w & 0xFF);
    for (int pulse = 0; pulse < 2; ++pulse) {
      Command(12);
      for (int k = 0; k < waits; ++k) PutCmd1(0x1A);
      Command(28);
    }
    Command(20);
  }
  void Skip(int words) {
    for (int k = 0; k < words; ++k) {
      Command(20);
      // Sends the queue after every 32 steps, so that a long skip does not pile up in it.
      if (k % 32 == 31) FlushCommands();
    }
  }
  // Up to 32 words, each read then stepped over.
  std::vector<uint16_t> Read(int count) {
    // Each word takes two samples, low part first, so 32 words fill the 64-byte reply. The
    // position is kept afterwards, and another Read goes on from there.
    for (int k = 0; k < count; ++k) {
      Command(6, 0xFF);
      PutCmd1(0x01);
      Command(22, 0xFF);
      PutCmd1(0x01);
      Command(20);
    }
    ReadReply64(ReplyBuffer);
    std::vector<uint16_t> words;
    for (int k = 0; k < count; ++k) {
      // Both samples carry seven data bits in bits 7..1, and bit 0 is dropped. 0x1234 comes back
      // as 0x68 and 0x48: 0x48 << 6 is 0x1200, and 0x68 >> 1 is 0x34.
      words.push_back(uint16_t((ReplyBuffer[2 * k + 1] & 0xFE) << 6 | ReplyBuffer[2 * k] >> 1));
    }
    return words;
  }

 private:
  SimLinkScope& scope_;
  Mdt10pPlacement p_;
};

// The fault and entry tests take the first row, so a change of order changes the part they run on.
const Mdt10pPlacement kMdt10p[] = {
    {"MDT10P53", "mdt10p8pin.bit", 20, 17, 24},
    {"MDT10P73", "mdt10p73.bit", 7, 26, 14},
    {"MDT10P74", "mdt10p40pin.bit", 1, 32, 31},
    {"MDT10P55", "mdt10p14_16_18fan.bit", 28, 25, 16},
    {"MDT10P56", "mdt10p14_16_18fan.bit", 28, 25, 16},
    {"MDT10P43", "mdt10p18pin.bit", 15, 25, 16},
    {"MDT10P41A1", "mdt10p14_16_18fan.bit", 28, 25, 16},
    // The second set's placements: the parts unturned.
    {"MDT10P55", "mdt10p14_18std.bit", 17, 14, 27, 14, false},
    {"MDT10P56", "mdt10p14_18std.bit", 17, 14, 27, 12, false},
    {"MDT10P41A1", "mdt10p16std.bit", 20, 17, 24, 13, false},
};

// Blank, the first and last 32 words written and read back, the
// configuration word, in every placement; firmware 4 and 6 close commands
// differently.
TEST(Mdt10pEngine, RoundTripsInEveryPlacement) {
  for (const char* firmware : {"4.00", "6.00"}) {
    for (const Mdt10pPlacement& p : kMdt10p) {
      SCOPED_TRACE(std::string(p.chip) + " " + p.bitstream + " " + firmware);
      SimLinkScope scope(3000, firmware);
      scope.Assume(3000, firmware);
      std::shared_ptr<MdtOtp> chip = Seat(scope, p.chip, p.bitstream, p.row, p.turned);
      ASSERT_TRUE(chip);
      Mdt10pWire wire(scope, p);
      const int words = int(chip->part().programWords);
      wire.Enter(0);
      EXPECT_EQ(wire.Read(32), std::vector<uint16_t>(32, 0x3FFF));
      wire.Leave();

      wire.Enter(0);
      for (int a = 0; a < 32; ++a) wire.Program(Pattern(uint32_t(a)));
      FlushCommands();
      // 32 words are done and the last 32 are wanted. With 1024 words the skip is 960 and ends at
      // word 992.
      wire.Skip(words - 64);
      for (int a = words - 32; a < words; ++a) wire.Program(Pattern(uint32_t(a)));
      wire.Leave();
      wire.Enter(1);
      // Bits 13..12 are left at 1. Clearing them would protect the part, and the reads below would
      // give 0.
      wire.Program(0x3F5A);
      wire.Leave();

      wire.Enter(0);
      std::vector<uint16_t> first = wire.Read(32);
      wire.Skip(words - 64);
      std::vector<uint16_t> last = wire.Read(32);
      wire.Leave();
      wire.Enter(1);
      // Only the first word of the area was programmed, so the next two must still be blank.
      EXPECT_EQ(wire.Read(3), (std::vector<uint16_t>{0x3F5A, 0x3FFF, 0x3FFF}));
      wire.Leave();
      for (int a = 0; a < 32; ++a) {
        ASSERT_EQ(first[size_t(a)], Pattern(uint32_t(a))) << a;
        ASSERT_EQ(last[size_t(a)], Pattern(uint32_t(words - 32 + a))) << a;
      }
      // Looks into the chip itself, so that an address error shared by Program and Read cannot go
      // unnoticed.
      EXPECT_EQ(chip->Word(MdtArea::kProgram, uint32_t(words - 1)), Pattern(uint32_t(words - 1)));
      EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
    }
  }
}

// One time: a bit once 0 stays 0, a stuck bit shows at its word, a slow cell
// takes more than one pulse, and the security bit hides the program memory.
TEST(Mdt10pEngine, OneTimeCellsStuckBitsAndSecurity) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  const Mdt10pPlacement& p = kMdt10p[0];
  std::shared_ptr<MdtOtp> chip = Seat(scope, p.chip, p.bitstream);
  Mdt10pWire wire(scope, p);
  // Address, mask and forced value: bit 4 of word 5 is always 1, even after a write of 0.
  chip->faults.words.push_back({AreaAddress(MdtArea::kProgram, 5), 0x0010, 0x0010});
  // The time is in nanoseconds: word 7 needs 5 ms of programming in total before it takes its
  // value.
  chip->faults.slow.push_back({AreaAddress(MdtArea::kProgram, 7), 5'000'000});
  wire.Enter(0);
  wire.Program(0x0F0F);
  // A word of all ones clears no bit, so this leaves word 1 blank and only steps past it.
  wire.Program(0x3FFF);
  wire.Skip(3);
  wire.Program(0x0000);  // word 5: bit 4 stuck at 1
  wire.Skip(1);
  wire.Program(0x1234);  // word 7: 2 ms of the 5 it needs
  wire.Leave();
  wire.Enter(0);
  wire.Program(0x3FFF);  // nothing comes back
  wire.Leave();
  wire.Enter(0);
  const std::vector<uint16_t> read = wire.Read(8);
  wire.Leave();
  EXPECT_EQ(read[0], 0x0F0F);
  EXPECT_EQ(read[1], 0x3FFF);
  EXPECT_EQ(read[5], 0x0010);
  // 2 ms were not enough, and a cell that falls short still reads as blank.
  EXPECT_EQ(read[7], 0x3FFF);
  wire.Enter(0);
  wire.Skip(7);
  // Programming time adds up over sessions: the 2 ms from before and two pulses of 2 ms make 6,
  // past the 5 needed.
  wire.Program(0x1234, 2);  // 4 ms more
  wire.Leave();
  wire.Enter(0);
  EXPECT_EQ(wire.Read(8)[7], 0x1234);
  wire.Leave();

  wire.Enter(1);
  wire.Program(0x0FFF);  // bits 13..12 clear: protected
  wire.Leave();
  EXPECT_TRUE(chip->Protected());
  wire.Enter(0);
  EXPECT_EQ(wire.Read(2), (std::vector<uint16_t>{0, 0}));
  wire.Leave();
  wire.Enter(1);
  // Protection covers the program memory only; the configuration word can still be read.
  EXPECT_EQ(wire.Read(1)[0], 0x0FFF);
  wire.Leave();
  // The data is hidden, not lost: the cell still holds what was programmed.
  EXPECT_EQ(chip->Word(MdtArea::kProgram, 0), 0x0F0F);
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

// Entry and voltage rules, each reported.
TEST(Mdt10pEngine, BrokenEntriesAreReported) {
  const Mdt10pPlacement& p = kMdt10p[0];
  struct Case {
    const char* what;
    // A plain function pointer is enough, because the lambdas capture nothing and get the
    // placement as an argument.
    void (*run)(const Mdt10pPlacement&);
    const char* report;
  } cases[] = {
      {"VPP first",
       [](const Mdt10pPlacement& q) {
         SetGndPin(q.gnd);
         SetVccLevel(5000);
         SetVppLevel(12000);
         SetVppPin(q.vpp);
         SetVccPin(q.vcc);
       },
       "VPP applied before VDD"},
      {"13 V",
       [](const Mdt10pPlacement& q) {
         SetGndPin(q.gnd);
         SetVccLevel(5000);
         SetVppLevel(13000);
         SetVccPin(q.vcc);
         SetVppPin(q.vpp);
       },
       "VPP at 13000 mV, above"},
      {"VDD off first",
       [](const Mdt10pPlacement& q) {
         SetGndPin(q.gnd);
         SetVccLevel(5000);
         SetVppLevel(12000);
         SetControlLine(3);
         SetVccPin(q.vcc);
         SetVppPin(q.vpp);
         SetVccPin(0);
       },
       "VDD went off while VPP was on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    Seat(scope, p.chip, p.bitstream);
    c.run(p);
    FlushCommands();
    // Switches off in the proper order whichever supplies the case left on. The check below looks
    // at the first error, the one the broken entry caused.
    SetVppPin(0);
    SetVccPin(0);
    ASSERT_FALSE(scope.sim.errors.empty());
    EXPECT_NE(scope.sim.errors[0].find(c.report), std::string::npos) << scope.sim.errors[0];
  }
}

// ---- MDT2000 and CR80P: the split-word engine ----

struct SplitPlacement {
  const char* chip;
  int vpp, vcc, gnd;
  // The port that carries the data, with the sample command that belongs to it: port 0 goes with
  // 0x01 and port 1 with 0x02.
  int port;
  uint8_t read;
  // Taken by index, and the two wire classes give the same index different roles, so a row only
  // fits the class of its own family. The MDT2000 rows fill five entries and the sixth stays 0.
  int lines[6];  // MDT2000: P, L, R, K, S; CR80P: A, B, D, E, F, K
};

class Mdt2000Wire {
 public:
  explicit Mdt2000Wire(const SplitPlacement& p, bool mdt2051) : p_(p), mdt2051_(mdt2051) {}
  int P() const { return p_.lines[0]; }
  int L() const { return p_.lines[1]; }
  int R() const { return p_.lines[2]; }
  int K() const { return p_.lines[3]; }
  int S() const { return p_.lines[4]; }
  // Each clock is a fall and a rise of K. The MDT2051 gets the bare edges without the 0x00
  // commands between them.
  void Clock(int n) {
    for (int k = 0; k < n; ++k) {
      ClearControlLine(uint8_t(K()));
      if (!mdt2051_) PutCmd1(0x00);
      SetControlLine(uint8_t(K()));
      if (!mdt2051_) PutCmd1(0x00);
    }
  }
  void Enter(int mode, bool reading) {
    SetGndPin(p_.gnd);
    SetVppLevel(12000);
    SetVccLevel(4400);
    LeavePinTestMode();
    SetPullUps(1);
    SetControlLine(1);
    ClearControlLine(uint8_t(P()));
    ClearControlLine(uint8_t(R()));
    SetControlLine(uint8_t(L()));
    SetVccPin(p_.vcc);
    SetControlLine(uint8_t(S()));
    PutCmd1(0x1A);
    ClearControlLine(uint8_t(S()));
    PutCmd1(0x1A);
    FlushCommands();
    SetControlLine(1);
    WritePort(uint8_t(p_.port), uint8_t(mode));
    SetVppPin(p_.vpp);
    if (!mdt2051_) Clock(4);
    if (reading) {
      ClearControlLine(1);
    } else {
      SetControlLine(1);
    }
  }
  void Leave() {
    SetVppPin(0);
    SetVccPin(0);
  }
  // The four clocks come first and bring up the word; then the low seven bits are pulsed with L
  // high and the high seven with L low. 0x2A96 goes out as 0x16 and 0x55. Each half gets one pulse
  // of `waits`.
  void Program(uint16_t w, int waits = 1) {
    SetControlLine(1);
    SetControlLine(uint8_t(L()));
    WritePort(uint8_t(p_.port), w & 0x7F);
    Clock(4);
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        ClearControlLine(uint8_t(L()));
        WritePort(uint8_t(p_.port), uint8_t((w >> 7) & 0xFF));
      }
      SetControlLine(uint8_t(P()));
      for (int k = 0; k < waits; ++k) PutCmd1(0x1A);
      ClearControlLine(uint8_t(P()));
    }
  }
  std::vector<uint16_t> Read(int count) {
    // The clocks come before the samples here too, so the first Read after Enter gives word 0. Two
    // bytes a word limit `count` to 32.
    for (int k = 0; k < count; ++k) {
      SetControlLine(uint8_t(L()));
      Clock(4);
      SetControlLine(uint8_t(R()));
      PutCmd1(p_.read);
      ClearControlLine(uint8_t(R()));
      ClearControlLine(uint8_t(L()));
      SetControlLine(uint8_t(R()));
      PutCmd1(p_.read);
      ClearControlLine(uint8_t(R()));
    }
    ReadReply64(ReplyBuffer);
    std::vector<uint16_t> words;
    // The low sample is not masked, so its bit 7 must come back as 0 or it would end up in bit 7
    // of the word. 0x16 and 0x55 give 0x2A80 | 0x16 = 0x2A96.
    for (int k = 0; k < count; ++k) words.push_back(uint16_t(ReplyBuffer[2 * k + 1] << 7 | ReplyBuffer[2 * k]));
    return words;
  }
  // Passes over words by their clocks alone, without sampling, so nothing is added to the reply.
  void SkipRead(int count) {
    for (int k = 0; k < count; ++k) {
      SetControlLine(uint8_t(L()));
      Clock(4);
      if (k % 32 == 31) FlushCommands();
    }
  }

 private:
  SplitPlacement p_;
  bool mdt2051_;
};

const SplitPlacement kMdt2000[] = {
    {"MDT2005", 15, 25, 16, 0, 0x01, {8, 9, 3, 7, 6}},
    {"MDT2010", 15, 25, 16, 0, 0x01, {8, 9, 3, 7, 6}},
    {"MDT2015", 34, 8, 10, 1, 0x02, {3, 4, 5, 10, 11}},
    {"MDT2020", 34, 8, 10, 1, 0x02, {3, 4, 5, 10, 11}},
    {"MDT2030", 15, 25, 16, 0, 0x01, {8, 9, 3, 7, 6}},
    {"MDT2051", 15, 25, 16, 0, 0x01, {8, 9, 3, 7, 6}},
};

// Blank configuration word and program memory, a run of words written and
// read back, the configuration word; the MDT2051 with no clocks after VPP and
// bare clock edges.
TEST(SplitWordEngine, Mdt2000RoundTrips) {
  for (const SplitPlacement& p : kMdt2000) {
    SCOPED_TRACE(p.chip);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    std::shared_ptr<MdtOtp> chip = Seat(scope, p.chip, "mdt2000.bit");
    ASSERT_TRUE(chip);
    Mdt2000Wire wire(p, std::string(p.chip) == "MDT2051");
    const int words = int(chip->part().programWords);
    wire.Enter(1, true);
    EXPECT_EQ(wire.Read(1)[0], 0x3FFF);
    wire.Leave();
    wire.Enter(0, false);
    for (int a = 0; a < 64; ++a) wire.Program(Pattern(uint32_t(a)));
    wire.Leave();
    wire.Enter(1, false);
    // Bits 13..12 are 2 here, not the 1 that protects the part, so the program memory can still be
    // read below.
    wire.Program(0x2A96);
    wire.Leave();
    wire.Enter(0, true);
    std::vector<uint16_t> read = wire.Read(32);
    // A reply holds 32 words, so 64 take two reads; the second goes on at word 32 because the
    // session stays open.
    std::vector<uint16_t> more = wire.Read(32);
    read.insert(read.end(), more.begin(), more.end());
    // 64 words are behind, and skipping words - 65 leaves just the last. With 1024 words that is
    // 64 + 959 = 1023.
    wire.SkipRead(words - 65);
    EXPECT_EQ(wire.Read(1)[0], 0x3FFF);  // the last word
    wire.Leave();
    wire.Enter(1, true);
    EXPECT_EQ(wire.Read(1)[0], 0x2A96);
    wire.Leave();
    for (int a = 0; a < 64; ++a) ASSERT_EQ(read[size_t(a)], Pattern(uint32_t(a))) << a;
    EXPECT_EQ(chip->Word(MdtArea::kProgram, 63), Pattern(63));
    EXPECT_FALSE(chip->Protected());
    EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
  }
}

// A stuck bit at its word; a slow cell programmed by longer pulses; the
// security setting (bits 13..12 = 1) hides the program memory.
TEST(SplitWordEngine, Mdt2000FaultsAndSecurity) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  const SplitPlacement& p = kMdt2000[3];  // MDT2020 on port 1
  std::shared_ptr<MdtOtp> chip = Seat(scope, p.chip, "mdt2000.bit");
  Mdt2000Wire wire(p, false);
  // Bit 8 of word 2 is held at 0, so even a write of all ones reads back as 0x3EFF.
  chip->faults.words.push_back({AreaAddress(MdtArea::kProgram, 2), 0x0100, 0x0000});
  chip->faults.slow.push_back({AreaAddress(MdtArea::kProgram, 3), 3'000'000});
  wire.Enter(0, false);
  for (int a = 0; a < 4; ++a) wire.Program(0x3FFF);
  wire.Leave();
  wire.Enter(0, true);
  std::vector<uint16_t> read = wire.Read(4);
  wire.Leave();
  EXPECT_EQ(read, (std::vector<uint16_t>{0x3FFF, 0x3FFF, 0x3EFF, 0x3FFF}));
  wire.Enter(0, false);
  // Three words of all ones clear nothing and only move on to word 3.
  wire.Program(0x3FFF);
  wire.Program(0x3FFF);
  wire.Program(0x3FFF);
  wire.Program(0x0ABC, 1);  // 1 ms of 3
  wire.Leave();
  EXPECT_EQ(chip->Word(MdtArea::kProgram, 3), 0x3FFF);
  wire.Enter(0, false);
  wire.Program(0x3FFF);
  wire.Program(0x3FFF);
  wire.Program(0x3FFF);
  // Two waits add 2 ms to the 1 ms from the session before, which makes the 3 ms the cell needs.
  wire.Program(0x0ABC, 2);  // the three reached
  wire.Leave();
  EXPECT_EQ(chip->Word(MdtArea::kProgram, 3), 0x0ABC);
  wire.Enter(1, false);
  wire.Program(0x1FFF);
  wire.Leave();
  wire.Enter(0, true);
  EXPECT_EQ(wire.Read(4), std::vector<uint16_t>(4, 0));
  wire.Leave();
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

class Cr80Wire {
 public:
  explicit Cr80Wire(const SplitPlacement& p, bool p110) : p_(p), p110_(p110) {}
  static void Line(int n, bool up) { WritePort(2, uint8_t(up ? n : n | 0x80)); }
  int A() const { return p_.lines[0]; }
  int B() const { return p_.lines[1]; }
  int D() const { return p_.lines[2]; }
  int E() const { return p_.lines[3]; }
  int F() const { return p_.lines[4]; }
  int K() const { return p_.lines[5]; }
  void Clock(int n) {
    for (int k = 0; k < n; ++k) {
      Line(K(), false);
      Line(K(), true);
    }
  }
  // The area number is put on the port before VPP rises: 0 is program memory, 1 user information,
  // 2 the option words, 5 the security word. A must be high and B low at that moment or the entry
  // is refused, which is why B is lowered after the first three clocks. The CR80P110 takes two
  // clocks after VPP, the others five.
  void Enter(int area, bool reading) {
    SetGndPin(p_.gnd);
    SetVccLevel(3300);
    SetVppLevel(12000);
    LeavePinTestMode();
    Line(1, true);
    Line(1, true);
    Line(F(), false);
    Line(E(), false);
    Line(D(), false);
    Line(K(), true);
    Line(A(), true);
    Line(B(), true);
    SetVccPin(p_.vcc);
    Clock(3);
    FlushCommands();
    Line(B(), false);
    WritePort(uint8_t(p_.port), uint8_t(area));
    PutCmd1(0x1C);
    SetVppPin(p_.vpp);
    PutCmd1(0x1C);
    Clock(p110_ ? 2 : 5);
    FlushCommands();
    if (reading) {
      Line(1, false);
      Line(E(), true);
    }
  }
  void Leave() {
    SetVppPin(0);
    SetVccPin(0);
  }
  // F is high for one wait while E is low. E is left high again, the level a reading session also
  // starts with.
  void Pulse() {
    Line(E(), false);
    Line(F(), true);
    PutCmd1(0x19);
    Line(F(), false);
    Line(E(), true);
  }
  // The low part goes out with D high and the high part with D low, each with its own pulse. The
  // four clocks come last and step to the next word, unlike in Mdt2000Wire, where they come first.
  void Program(uint16_t w) {
    Line(D(), true);
    WritePort(uint8_t(p_.port), uint8_t(w));
    Pulse();
    Line(D(), false);
    WritePort(uint8_t(p_.port), uint8_t((w >> 7) & 0xFF));
    Pulse();
    Clock(4);
  }
  std::vector<uint16_t> Read(int count) {
    for (int k = 0; k < count; ++k) {
      // Both halves are sampled before the clocks step on, so the first word read is the one Enter
      // leaves the part at. `count` is at most 32, two reply bytes for each word.
      Line(D(), true);
      PutCmd1(p_.read);
      Line(D(), false);
      PutCmd1(p_.read);
      Line(D(), true);
      Clock(4);
    }
    ReadReply64(ReplyBuffer);
    std::vector<uint16_t> words;
    for (int k = 0; k < count; ++k) {
      // Bit 7 of the low sample is masked off, since that bit of the word comes from the high
      // sample's bit 0.
      words.push_back(uint16_t(ReplyBuffer[2 * k + 1] << 7 | (ReplyBuffer[2 * k] & 0x7F)));
    }
    return words;
  }
  // The read's fix-up gives the low byte: bit 7 from the high part's bit 0.
  uint8_t LowByte(int k) const { return uint8_t((ReplyBuffer[2 * k] & 0x7F) | (ReplyBuffer[2 * k + 1] & 1) << 7); }

 private:
  SplitPlacement p_;
  bool p110_;
};

const SplitPlacement kCr80[] = {
    {"CR80P100", 14, 25, 16, 0, 0x01, {5, 6, 8, 3, 4, 7}},
    {"CR80P200", 7, 8, 10, 1, 0x02, {2, 11, 3, 5, 6, 10}},
    {"CR80P110", 14, 25, 16, 0, 0x01, {5, 6, 8, 3, 4, 7}},
};

// Program memory written and read back (the CR80P110 from its third word),
// the option word and its complement, the user information, then the
// security word, after which the program memory reads 0.
TEST(SplitWordEngine, Cr80RoundTripsAreasAndLock) {
  for (const SplitPlacement& p : kCr80) {
    SCOPED_TRACE(p.chip);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    std::shared_ptr<MdtOtp> chip = Seat(scope, p.chip, "cr80px00.bit");
    ASSERT_TRUE(chip);
    const bool p110 = std::string(p.chip) == "CR80P110";
    Cr80Wire wire(p, p110);
    const uint32_t first = chip->part().reservedWords;
    wire.Enter(0, true);
    // The reserved words come first in the area, so the CR80P110 reads and throws away two before
    // the part under test.
    if (p110) wire.Read(2);
    EXPECT_EQ(wire.Read(32), std::vector<uint16_t>(32, 0x3FFF));
    wire.Leave();

    wire.Enter(0, false);
    if (p110) {
      // All ones leave the two reserved words blank and move the position to the third.
      wire.Program(0xFFFF);
      wire.Program(0xFFFF);
    }
    for (int a = 0; a < 32; ++a) wire.Program(Pattern(uint32_t(a)));
    wire.Leave();
    wire.Enter(0, true);
    if (p110) wire.Read(2);
    const std::vector<uint16_t> read = wire.Read(32);
    for (int a = 0; a < 32; ++a) {
      ASSERT_EQ(read[size_t(a)], Pattern(uint32_t(a))) << a;
      // Works on the bytes the Read above left in ReplyBuffer, so it has to run before the next
      // Read.
      ASSERT_EQ(wire.LowByte(a), Pattern(uint32_t(a)) & 0xFF) << a;
    }
    wire.Leave();
    EXPECT_EQ(chip->Word(MdtArea::kProgram, first), Pattern(0));
    EXPECT_EQ(chip->Word(MdtArea::kProgram, 0), p110 ? 0x3FFF : Pattern(0));

    if (!p110) {
      const uint16_t option = 0x1B;  // HF... item bits as the option word lays them
      wire.Enter(2, false);
      // The complement goes first. ~0x1B is 0xFFE4 in 16 bits, and the 14-bit word reads back as
      // 0x3FE4.
      wire.Program(uint16_t(~option));
      wire.Program(option);
      wire.Leave();
      wire.Enter(2, true);
      EXPECT_EQ(wire.Read(2), (std::vector<uint16_t>{uint16_t(~option & 0x3FFF), option}));
      wire.Leave();
      wire.Enter(1, false);
      for (uint16_t w : {0x12, 0x1234, 0, 0, 0, 0}) wire.Program(w);
      wire.Leave();
      wire.Enter(1, true);
      // Reads two words more than were written, to show that the programming stopped after the
      // sixth.
      EXPECT_EQ(wire.Read(8), (std::vector<uint16_t>{0x12, 0x1234, 0, 0, 0, 0, 0x3FFF, 0x3FFF}));
      wire.Leave();
    } else {
      wire.Enter(2, true);
      EXPECT_EQ(wire.Read(7)[3], 0x3FFF);
      wire.Leave();
    }

    wire.Enter(5, false);
    // Clearing the security word protects the part. The word itself can still be read afterwards,
    // while the program memory gives 0.
    wire.Program(0);
    wire.Leave();
    EXPECT_TRUE(chip->Protected());
    wire.Enter(5, true);
    EXPECT_EQ(wire.Read(1)[0], 0);
    wire.Leave();
    wire.Enter(0, true);
    if (p110) wire.Read(2);
    EXPECT_EQ(wire.Read(4), std::vector<uint16_t>(4, 0));
    wire.Leave();
    EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
  }
}

// A stuck bit read where it sits; a CR80P entered with B high is refused.
TEST(SplitWordEngine, Cr80StuckBitAndRefusedEntry) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  const SplitPlacement& p = kCr80[1];
  std::shared_ptr<MdtOtp> chip = Seat(scope, p.chip, "cr80px00.bit");
  Cr80Wire wire(p, false);
  // Bit 13 of word 1 is held at 0, so 0x3FFF reads back as 0x1FFF there and word 0 is not
  // affected.
  chip->faults.words.push_back({AreaAddress(MdtArea::kProgram, 1), 0x2000, 0x0000});
  wire.Enter(0, false);
  wire.Program(0x3FFF);
  wire.Program(0x3FFF);
  wire.Leave();
  wire.Enter(0, true);
  EXPECT_EQ(wire.Read(2), (std::vector<uint16_t>{0x3FFF, 0x1FFF}));
  wire.Leave();
  // No error so far, so the single one counted at the end must come from the entry below.
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});

  SetGndPin(p.gnd);
  SetVccPin(p.vcc);
  // Enter would lower B before VPP, so the entry is made by hand here.
  Cr80Wire::Line(p.lines[1], true);  // B stays high
  SetVppPin(p.vpp);
  wire.Leave();
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  EXPECT_NE(scope.sim.errors[0].find("VPP rose with A low or B high"), std::string::npos) << scope.sim.errors[0];
}

// The firmware-5 maps: each text is recognised as its configuration (the
// 16-pin "std" placement has the 8-pin one's pins, so its map and decoder).
TEST(MdtOtpPinMaps, TheMapsOfThePlacementsAreRecognised) {
  for (const auto& c : kMaps) {
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(c.text, map)) << c.text;
    const auto blocks = PinMapBlocks(map);
    const std::string name = c.name == std::string("mdt10p16std") ? "mdt10p8pin" : c.name;
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), name) << c.text;
  }
}

}  // namespace
