// The Winbond writer-mode model through the simulated programmer: every front
// end in each of its placements erased, written, configured and read back; the
// entries it stays deaf without; bits only cleared; planted faults; the lock;
// and the rules a wire can break.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../w79e_wire.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/w79e_core.h"
#include "sim/config_w79e.h"
#include "support/sim_link.h"

namespace {

// Any 256 bytes in a row are all different, and each further page is shifted by one: with seed
// 0x11 byte 0 is 0x11 and byte 256 is 0x12. Data longer than a page thus shows a lost address bit
// 8.
std::vector<uint8_t> Pattern(size_t count, uint8_t seed) {
  std::vector<uint8_t> bytes;
  for (size_t k = 0; k < count; ++k) bytes.push_back(uint8_t(seed + k * 37 + (k >> 8)));
  return bytes;
}

// Matches part of a message, so the tests need not repeat whole errors. An empty list gives false.
bool Has(const std::vector<std::string>& errors, const std::string& text) {
  for (const std::string& e : errors) {
    if (e.find(text) != std::string::npos) return true;
  }
  return false;
}

// A part on a bus configuration, and where the bus reaches it.
struct BusSeat {
  const char* chip;  // catalogue name; "W78E366-44" and "-48" sit on their adapters
  const char* configuration;
  W79eLines lines;
  // Pin numbers; vpp is 0 where no programming voltage is used.
  int vcc, gnd, vpp;
  int row;  // 0: the adapter
};

// Tests pick entries by index (0, 3, 7 and 10), so new placements belong at the end.
const BusSeat kBusSeats[] = {
    {"W78E366", "W78e366dip40", kW78e366Lines, 40, 20, 0, 1},
    {"W78E366-44", "W78e366_44pin", kW78e366Lines, 42, 20, 0, 0},
    {"W78E366-48", "W78e366_48pin", kW78e366Lines, 43, 19, 0, 0},
    {"W79E2051", "w79e2051dip20", kW79e2051Lines, 30, 20, 11, 11},
    {"W79E2051-DIP16", "w79e2051dip16", kW79e2051Lines, 30, 18, 11, 11},
    {"W79E2051-DIP14", "w79e2051dip14", kW79e2051Lines, 30, 17, 11, 11},
    {"W79E9311", "w79e82xp20", kW79e2051Lines, 25, 15, 14, 11},
    {"W79E825", "w79e82xp20", kW79eByteLines, 25, 15, 14, 11},
    {"W79E825", "w79e82x", kW79eByteLines, 30, 10, 9, 6},
    {"W79E8213", "w79e82x", kW79eByteLines, 30, 10, 9, 4},
    {"W79E225", "w79e225p44", kW79eByteLines, 27, 15, 0, 1},
};

// The two adapter versions of the W78E366 are built directly and inserted with their adapter. The
// others come from MakeW79eChip by name and go into the given row.
std::shared_ptr<W79eChip> Seat(SimLinkScope& scope, const BusSeat& seat) {
  LoadW79eConfiguration(seat.configuration);
  std::shared_ptr<W79eChip> chip;
  const std::string name = seat.chip;
  if (name == "W78E366-44" || name == "W78E366-48") {
    chip = std::make_shared<W79eChip>(name == "W78E366-44" ? W78e366On44Pin() : W78e366On48Pin());
    InsertW79eOnAdapter(scope.sim, chip);
  } else {
    chip = MakeW79eChip(name);
    scope.sim.InsertChip(chip, seat.row);
  }
  return chip;
}

// The bus wire together with the part it talks to, so the tests can ask for a memory space and get
// the entry, command and base address that suit the part.
struct Bus {
  W79eBusWire wire;
  const W79ePart& part;
  void Enter(int mv = 5000) {
    // Parts differ in how they are entered: by levels on mode pins, or by the wire's ordinary
    // Enter.
    part.entry == W79eEntry::ModePins ? wire.EnterByModePins(mv) : wire.Enter(mv);
  }
  // Configuration, boot ROM and data area commands of the part.
  uint8_t ReadOf(W79eSpace s) const { return part.splitSpaces ? uint8_t(s == W79eSpace::Data ? 0xC0 : s == W79eSpace::Code ? 0x00 : 0x40) : 0x00; }
  // The lowest bit turns a read into its program command: 0x40 becomes 0x41, 0xC0 becomes 0xC1.
  uint8_t ProgramOf(W79eSpace s) const { return uint8_t(ReadOf(s) | 1); }
  uint32_t Base(W79eSpace s) const { return part.base[size_t(s)]; }
};

Bus BusFor(const BusSeat& seat, const W79eChip& chip) {
  Bus bus{W79eBusWire(seat.lines, seat.vcc, seat.gnd, seat.vpp), chip.part()};
  // Parts with more than 16 address bits need the wide form, and it has to be set before the first
  // address goes out.
  bus.wire.wide = chip.part().addressBits > 16;
  return bus;
}

// Configuration bytes that leave the code lock open on every part.
const std::vector<uint8_t> kConfig = {0xF7, 0xFE};

// Erases, writes each space the part has, then reads them all back. Each write has a session of
// its own, so what is read has also survived a power cycle.
TEST(W79eChip, BusRoundTripInEveryPlacement) {
  for (const BusSeat& seat : kBusSeats) {
    SCOPED_TRACE(std::string(seat.chip) + " on " + seat.configuration);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    std::shared_ptr<W79eChip> chip = Seat(scope, seat);
    ASSERT_TRUE(chip);
    Bus bus = BusFor(seat, *chip);
    const W79ePart& part = chip->part();
    chip->Cells(W79eSpace::Code).assign(part.size[0], 0x00);  // not blank: the erase must clear it

    bus.Enter();
    bus.wire.Address(0);
    bus.wire.Erase();
    bus.wire.Off();
    EXPECT_EQ(chip->Cells(W79eSpace::Code), std::vector<uint8_t>(part.size[0], 0xFF));

    // 300 bytes run past the first 256, so address bit 8 has to work as well.
    const std::vector<uint8_t> code = Pattern(300, 0x11);
    std::vector<std::pair<W79eSpace, std::vector<uint8_t>>> writes = {{W79eSpace::Code, code},
                                                                      {W79eSpace::Config, kConfig}};
    for (W79eSpace s : {W79eSpace::Boot, W79eSpace::Data}) {
      // Spaces of size 0 are left out, and the others are written with at most 100 bytes.
      if (part.size[size_t(s)]) writes.emplace_back(s, Pattern(std::min<size_t>(part.size[size_t(s)], 100), 0x40));
    }
    for (const auto& [space, bytes] : writes) {
      bus.Enter();
      bus.wire.Address(bus.Base(space));
      bus.wire.Command(bus.ProgramOf(space));
      bus.wire.Program(bytes);
      bus.wire.Off();
    }
    // One session reads all spaces in turn, so switching the command and address between them is
    // tested too.
    bus.Enter();
    for (const auto& [space, bytes] : writes) {
      SCOPED_TRACE(int(space));
      bus.wire.Address(bus.Base(space));
      bus.wire.Command(bus.ReadOf(space));
      EXPECT_EQ(bus.wire.Read(bytes.size()), bytes);
    }
    bus.wire.Address(0);
    bus.wire.Command(0x0B);
    // Command 0x0B gives the company byte and 0x0C the two device bytes, each with the address set
    // back to 0 first.
    EXPECT_EQ(bus.wire.Read(1), std::vector<uint8_t>{0xDA});
    bus.wire.Address(0);
    bus.wire.Command(0x0C);
    EXPECT_EQ(bus.wire.Read(2), std::vector<uint8_t>(part.deviceId.begin(), part.deviceId.end()));
    bus.wire.Off();
    // The cells are compared directly as well: an address error made alike in writing and reading
    // would cancel out on the wire.
    EXPECT_TRUE(std::equal(code.begin(), code.end(), chip->Cells(W79eSpace::Code).begin()));
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

// A part on an in-circuit configuration: on the cable, or in the socket from `row`.
struct IcpSeat {
  const char* chip;
  const char* configuration;
  // On the cable the chip is wrapped by W79eOnIspCable before insertion; otherwise it goes into
  // the socket itself.
  bool cable;
  int vcc, gnd, vpp;
  int row;
};

const IcpSeat kIcpSeats[] = {
    {"W79E825", "w79e82iw", true, 21, 0, 22, 1},
    {"W79E2051", "w79e82iw", true, 21, 0, 22, 1},
    {"W79E8213", "w79e82iw", true, 21, 0, 22, 1},
    {"W79E825", "w79e82iw20", false, 25, 15, 14, 11},
    {"W78E366", "w79e82iw366dip40", false, 40, 20, 9, 1},
};

// The same round trip over the in-circuit wire, where a frame carries a 16-bit address together
// with its command.
TEST(W79eChip, InCircuitRoundTrip) {
  for (const IcpSeat& seat : kIcpSeats) {
    SCOPED_TRACE(std::string(seat.chip) + " on " + seat.configuration);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    LoadW79eConfiguration(seat.configuration);
    std::shared_ptr<W79eChip> chip = MakeW79eChip(seat.chip);
    ASSERT_TRUE(chip);
    scope.sim.InsertChip(seat.cable ? W79eOnIspCable(chip) : std::shared_ptr<SimChip>(chip), seat.row);
    const W79ePart& part = chip->part();
    W79eIcpWire wire(seat.vcc, seat.gnd, seat.vpp);
    // Anything but 0xFF will do, so that a blank result proves the erase.
    chip->Cells(W79eSpace::Code).assign(part.size[0], 0x5A);

    wire.Enter();
    wire.Erase();
    wire.Off();
    EXPECT_EQ(chip->Cells(W79eSpace::Code), std::vector<uint8_t>(part.size[0], 0xFF));

    const std::vector<uint8_t> code = Pattern(200, 0x23);
    // Empty for a part without a data area, and the data steps below are then skipped.
    const std::vector<uint8_t> data = Pattern(part.size[size_t(W79eSpace::Data)], 0x77);
    const uint32_t config = part.base[size_t(W79eSpace::Config)];
    // A frame holds 16 address bits. A higher configuration base would be cut off by the cast
    // below and land on other cells, so those parts skip the configuration steps.
    const bool configReached = config <= 0xFFFF;
    wire.Enter();
    wire.Frame(0, 0x21);
    wire.Write(code);
    wire.Off();
    if (configReached) {
      wire.Enter();
      wire.Frame(uint16_t(config), 0x21);
      wire.Write(kConfig);
      wire.Off();
    }
    if (!data.empty()) {
      wire.Enter();
      // Data is programmed with 0x61 where code and configuration take 0x21.
      wire.Frame(0xFC00, 0x61);
      wire.Write(data);
      wire.Off();
    }

    wire.Enter();
    wire.Frame(0, 0x0B);
    EXPECT_EQ(wire.ReadOne(), 0xDA);
    wire.Frame(0, 0x0C);
    EXPECT_EQ(wire.Read(1)[0], part.deviceId[0]);
    // Each device byte is asked for with a frame of its own, at address 0 and then at 1.
    wire.Frame(1, 0x0C);
    EXPECT_EQ(wire.Read(1)[0], part.deviceId[1]);
    wire.Frame(0, 0x00);
    EXPECT_EQ(wire.Read(code.size()), code);
    // A new frame straight after a run.
    if (!data.empty()) {
      wire.Frame(0xFC00, 0x00);
      EXPECT_EQ(wire.Read(data.size()), data);
      // The data area answers to 0x40 as well as to 0x00 at this address.
      wire.Frame(0xFC00, 0x40);
      EXPECT_EQ(wire.Read(data.size()), data);
    }
    if (configReached) {
      wire.Frame(uint16_t(config), 0x00);
      EXPECT_EQ(wire.Read(2), kConfig);
    }
    wire.Off();
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

// Ways a part is not entered: it neither answers nor programs.
TEST(W79eChip, StaysDeafWithoutItsEntry) {
  const struct {
    const char* what;
    int seat;  // index in kBusSeats
    int vccMv;
    bool keyIgnored;
    bool withoutVpp;
    // Null means the chip must stay deaf without reporting anything.
    const char* violation;
  } cases[] = {
      {"key ignored", 0, 5000, true, false, nullptr},
      {"below its supply window", 0, 3300, false, false, nullptr},
      {"key without VPP", 3, 5000, false, true, "entry key without VPP on RST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    // A copy, because the case may take the VPP pin away from it.
    BusSeat seat = kBusSeats[c.seat];
    if (c.withoutVpp) seat.vpp = 0;
    std::shared_ptr<W79eChip> chip = Seat(scope, seat);
    chip->keyIgnored = c.keyIgnored;
    Bus bus = BusFor(seat, *chip);
    bus.Enter(c.vccMv);
    EXPECT_FALSE(chip->InWriterMode());
    bus.wire.Address(0);
    bus.wire.Command(0x01);
    bus.wire.Program({0x00, 0x12});
    bus.wire.Address(0);
    bus.wire.Command(0x00);
    // Checks merely that the written bytes do not come back; the test does not settle what an idle
    // bus reads as. The cells below prove that nothing was programmed.
    EXPECT_NE(bus.wire.Read(2), (std::vector<uint8_t>{0x00, 0x12}));
    bus.wire.Off();
    EXPECT_EQ(chip->Cells(W79eSpace::Code)[0], 0xFF);
    EXPECT_EQ(chip->Cells(W79eSpace::Code)[1], 0xFF);
    if (c.violation) {
      EXPECT_TRUE(Has(scope.sim.errors, c.violation));
    } else {
      EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
    }
  }
}

TEST(W79eChip, ProgramsOnlyClearBitsAndFaultsShowAtTheirAddress) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  const BusSeat& seat = kBusSeats[7];  // W79E825 on w79e82xp20
  std::shared_ptr<W79eChip> chip = Seat(scope, seat);
  // Bit 0 at 0x123 is stuck at 1, so a programmed 0x00 stays 0x01. The data fault flips bit 7 on
  // reading alone.
  chip->faults[size_t(W79eSpace::Code)].stuck.push_back({0x123, 0x01, 0x01});
  chip->faults[size_t(W79eSpace::Data)].misread.push_back({0x05, 0x80});
  Bus bus = BusFor(seat, *chip);
  const std::vector<uint8_t> code(0x200, 0x00);
  bus.Enter();
  bus.wire.Address(0);
  bus.wire.Command(0x01);
  bus.wire.Program({0xF0});
  bus.wire.Address(0);
  bus.wire.Command(0x01);
  // The zeros reach beyond 0x123, so the stuck cell is covered, and the 0xF0 at address 0 ends as
  // 0x00.
  bus.wire.Program(code);  // over the 0xF0 without an erase
  bus.wire.Address(0xFC00);
  bus.wire.Command(0x01);
  bus.wire.Program(std::vector<uint8_t>(8, 0x00));
  bus.wire.Address(0);
  bus.wire.Command(0x00);
  std::vector<uint8_t> read = bus.wire.Read(code.size());
  bus.wire.Address(0xFC00);
  bus.wire.Command(0x00);
  std::vector<uint8_t> data = bus.wire.Read(8);
  bus.wire.Off();
  std::vector<uint8_t> expected = code;
  expected[0x123] = 0x01;
  EXPECT_EQ(read, expected);
  EXPECT_EQ(data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0x80, 0, 0}));
  EXPECT_EQ(chip->Cells(W79eSpace::Data)[5], 0x00);  // the cell holds; only its read is wrong

  // 0x0F over 0x00 stays 0x00; erase brings every space, configuration included, back to 0xFF.
  chip->Cells(W79eSpace::Config) = {0x00, 0x00};
  bus.Enter();
  bus.wire.Address(1);
  bus.wire.Command(0x01);
  bus.wire.Program({0x0F});
  EXPECT_EQ(chip->Cells(W79eSpace::Code)[1], 0x00);
  bus.wire.Address(0);
  bus.wire.Erase();
  bus.wire.Off();
  EXPECT_EQ(chip->Cells(W79eSpace::Code)[1], 0xFF);
  // Works out as 0xFF: the stuck bit is already 1 and the erase sets the other seven.
  EXPECT_EQ(chip->Cells(W79eSpace::Code)[0x123], 0x01 | 0xFE);
  EXPECT_EQ(chip->Cells(W79eSpace::Config), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(chip->Cells(W79eSpace::Data), std::vector<uint8_t>(128, 0xFF));
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST(W79eChip, CodeLockHidesCodeUntilErased) {
  for (int seatIndex : {0, 7, 10}) {  // W78E366, W79E825, W79E225
    const BusSeat& seat = kBusSeats[seatIndex];
    SCOPED_TRACE(seat.chip);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    std::shared_ptr<W79eChip> chip = Seat(scope, seat);
    Bus bus = BusFor(seat, *chip);
    const W79ePart& part = chip->part();
    chip->Cells(W79eSpace::Code)[0] = 0x12;
    std::vector<uint8_t> config = chip->Cells(W79eSpace::Config);
    // Clears just the lock bits in a copy of the present configuration. With a mask of 0x01, for
    // example, the byte would be 0xFE.
    config[size_t(part.lockByte)] = uint8_t(~part.lockMask);
    bus.Enter();
    bus.wire.Address(bus.Base(W79eSpace::Config));
    bus.wire.Command(bus.ProgramOf(W79eSpace::Config));
    bus.wire.Program(config);
    bus.wire.Address(0);
    bus.wire.Command(0x00);
    // The cell holds 0x12, so 0xFF is the lock at work. It acts within the session, as soon as the
    // configuration is written.
    EXPECT_EQ(bus.wire.Read(1)[0], 0xFF);
    bus.wire.Address(0);
    bus.wire.Erase();
    bus.wire.Address(0);
    bus.wire.Command(0x01);
    // The erase has cleared the configuration too, so the lock is gone and programming works
    // without a new entry.
    bus.wire.Program({0x34});
    bus.wire.Address(0);
    bus.wire.Command(0x00);
    EXPECT_EQ(bus.wire.Read(1)[0], 0x34);
    bus.wire.Off();
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

TEST(W79eChip, BrokenRulesAreReportedAndDoNothing) {
  const BusSeat& seat = kBusSeats[7];  // W79E825 on w79e82xp20
  const struct {
    const char* what;
    void (*run)(W79eBusWire&);
    const char* violation;
  } cases[] = {
      {"program pulse too short",
       [](W79eBusWire& w) {
         w.Enter();
         w.Address(0);
         w.Command(0x01);
         // The second argument sets the pulse, and this value comes out below the 5 us the chip
         // asks for.
         w.Program({0x00}, 0x00);
         w.Off();
       },
       "shorter than 5 us: nothing programmed"},
      {"erase pulse too short",
       [](W79eBusWire& w) {
         w.Enter();
         w.Address(0);
         w.Erase(0x19);
         w.Off();
       },
       "nothing erased"},
      {"VPP before VCC",
       [](W79eBusWire& w) {
         // Pins 15 and 14 are GND and VPP of this placement. VCC is left out on purpose, and VPP
         // is taken off again at once.
         SetGndPin(15);
         SetVppLevel(10500);
         SetVppPin(14);
         SetVppPin(0);
         // No Off or read follows that could be relied on, so the queued pin commands are sent
         // here.
         FlushCommands();
       },
       "VPP on RST without VCC"},
      {"VCC off under VPP",
       [](W79eBusWire& w) {
         w.Enter();
         // The wrong way round: VCC goes first while RST still carries VPP.
         SetVccPin(0);
         SetVppPin(0);
         FlushCommands();
       },
       "VCC removed while RST carries VPP"},
      {"unknown command",
       [](W79eBusWire& w) {
         w.Enter();
         w.Command(0x07);
         w.Off();
       },
       "command 0x07 is none of its writer-mode commands"},
      {"program pulse under a read",
       [](W79eBusWire& w) {
         w.Enter();
         w.Address(0);
         w.Command(0x00);
         // The pulse comes under 0x00, a read command, so it must not program.
         w.Program({0x00});
         w.Off();
       },
       "PGM pulse under command 0x00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    std::shared_ptr<W79eChip> chip = Seat(scope, seat);
    // Neither 0x00 nor 0xFF, so a program or an erase that took effect by mistake would both show.
    chip->Cells(W79eSpace::Code)[0] = 0x5A;
    W79eBusWire wire(seat.lines, seat.vcc, seat.gnd, seat.vpp);
    c.run(wire);
    EXPECT_TRUE(Has(scope.sim.errors, c.violation)) << (scope.sim.errors.empty() ? "" : scope.sim.errors.front());
    EXPECT_EQ(chip->Cells(W79eSpace::Code)[0], 0x5A);
  }
}

// By name, each part sits where its configurations reach it.
TEST(W79eChip, SitsWhereItsWiringReachesIt) {
  const struct {
    const char* name;
    int32_t model;
    int row;
  } cases[] = {
      {"W79E825", 3000, 6},  {"W79E825", 3100, 11}, {"W79E8213", 3100, 4}, {"W79E2051-DIP14", 3000, 11},
      {"W79E9311", 3000, 11}, {"W78E366", 3000, 1},  {"W79E225", 3000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<SimChip> chip = MakeSimChipByName(c.name);
    ASSERT_TRUE(chip);
    EXPECT_EQ(SimChipPlace(*chip, c.model).row, c.row);
  }
  std::shared_ptr<SimChip> board = MakeSimChipByName("w79e825-isp");
  ASSERT_TRUE(board);
  EXPECT_FALSE(std::dynamic_pointer_cast<W79eChip>(board));  // the chip is on the cable's board
  // The board reports the name of the chip it carries, without the suffix.
  EXPECT_EQ(board->Name(), "W79E825");
  EXPECT_FALSE(MakeSimChipByName("W79E225-ISP"));  // no in-circuit pins
}

TEST(W79eChip, InCircuitStrokeTooShortProgramsNothing) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  LoadW79eConfiguration("w79e82iw20");
  std::shared_ptr<W79eChip> chip = MakeW79eChip("W79E825");
  scope.sim.InsertChip(chip, 11);
  W79eIcpWire wire(25, 15, 14);
  wire.Enter();
  wire.Frame(0, 0x21);
  // As on the bus, the second argument sets the length, here too short. Zeros are written so that
  // even one programmed bit would show against the blank 0xFF.
  wire.Write({0x00, 0x00}, 0x00);
  wire.Off();
  EXPECT_TRUE(Has(scope.sim.errors, "shorter than 5 us"));
  EXPECT_EQ(chip->Cells(W79eSpace::Code)[0], 0xFF);
  EXPECT_EQ(chip->Cells(W79eSpace::Code)[1], 0xFF);
}

}  // namespace
