/*
 * Runs LoadFpgaBitstream against a simulated programmer and checks the packets sent, the messages
 * shown and the file name recorded. The model and firmware set through scope.Assume decide the
 * folder and the road: one write with all packets, one write for each packet, a built-in pin map,
 * or no configuration at all. Small files written under a temporary ProgramFolder carry a tag that
 * the simulator reports back as the configuration's name. LastBitstreamName links the loads: it
 * lets a repeated load be skipped on the new road and tells the contact check whether a
 * configuration is present.
 */
#include "link/bitstream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "platform/end_process.h"
#include "sim/sim_pin_map.h"
#include "support/sim_link.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Writes = std::vector<Bytes>;

const Bytes kTestModeOff = {0x0A, 0x1B, 0x00};  // pin test mode off below firmware 5

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Configuration data that carries a stand-in tag naming `tag`, `size` bytes long.
Bytes TaggedData(const std::string& tag, size_t size = 80) {
  // The data starts with 0xFF because the loader skips everything before that byte. A size below
  // the tag's length plus 8 would cut the tag: "ff" needs 1 + 6 + 2 + 1 = 10 bytes, exactly what
  // one case uses.
  Bytes data = Concat({0xFF}, Text("QVCFG:" + tag));
  data.push_back(0);
  data.resize(size, 0x5A);
  return data;
}

// A file of some header and the given configuration data.
Bytes File(const Bytes& data) { return Concat(Text("header\n"), data); }

// Gives each test its own folder tree in place of the program's, together with a fresh simulator
// and recording user interface.
class BitstreamTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "bitstream_test_XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so pattern holds the real folder
    // name only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    saved = ProgramFolder;
    // The closing slash is needed: the recorded names are expected as ProgramFolder followed
    // directly by "BLib4/" and the file name.
    ProgramFolder = root.string() + "/";
  }
  void TearDown() override {
    ProgramFolder = saved;
    fs::remove_all(root);
  }

  void Write(const std::string& folder, const std::string& name, const Bytes& bytes) {
    fs::create_directories(root / folder);
    std::ofstream(root / folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // The configuration data the simulator received, and the packets it came in.
  static Bytes Padded(const Bytes& data, size_t packets) {
    // A packet has 64 bytes, 4 of command and 60 of data; what the file does not fill is sent as
    // zeros.
    Bytes padded = data;
    padded.resize(packets * 60, 0x00);
    return padded;
  }

  SimLinkScope scope;
  SimProgrammer& sim = scope.sim;
  RecordingUi& ui = scope.ui;
  fs::path root;
  std::string saved;
};

// The number of packets is the data size divided by 60, plus one. So 59 bytes fit into one packet
// with a zero at its end, while 60 bytes fill one and are followed by a packet of zeros.
TEST_F(BitstreamTest, NewRoadSendsTheDataFromTheFirstFFInOneWrite) {
  Bytes noFF(130);
  // The values run from 0 to 129, so 0xFF does not occur and the data is taken from byte 99 on: 31
  // bytes, one packet.
  for (size_t i = 0; i < noFF.size(); ++i) noFF[i] = uint8_t(i);  // 0xFF only past byte 100
  const struct {
    const char* name;
    Bytes file;
    Bytes data;  // expected from the first 0xFF (or byte 99) on
    size_t packets;
  } cases[] = {
      {"a59.bit", File(TaggedData("a59", 59)), TaggedData("a59", 59), 1},  // last byte of the packet 0x00
      {"a60.bit", File(TaggedData("a60", 60)), TaggedData("a60", 60), 2},  // then one all-zero packet
      {"ff.bit", TaggedData("ff", 10), TaggedData("ff", 10), 1},           // nothing skipped
      {"noff.bit", noFF, Bytes(noFF.begin() + 99, noFF.end()), 1},
  };
  scope.Assume(2049, "4.00");
  for (const auto& c : cases) {
    Write("BLib4", c.name, c.file);
    sim.ClearRecord();
    ui.waitBoxShows = 0;
    LoadFpgaBitstream(c.name);
    // Pin test mode off, start, the question for the FPGA, then the packets joined in a single
    // write. The assertion also protects the indexing below.
    ASSERT_EQ(sim.writes.size(), 4u) << c.name;
    EXPECT_EQ(sim.writes[0], kTestModeOff);
    EXPECT_EQ(sim.writes[1], (Bytes{0x0E, 0x21, 0, 0}));
    EXPECT_EQ(sim.writes[2], (Bytes{0x07}));  // is an FPGA fitted?
    ASSERT_EQ(sim.writes[3].size(), 64 * c.packets) << c.name;
    for (size_t k = 0; k < c.packets; ++k) {
      EXPECT_EQ(Bytes(sim.writes[3].begin() + 64 * k, sim.writes[3].begin() + 64 * k + 4), (Bytes{0x0E, 0x22, 0, 0}));
    }
    EXPECT_EQ(sim.bitstream, Padded(c.data, c.packets)) << c.name;
    EXPECT_EQ(LastBitstreamName, ProgramFolder + "BLib4/" + c.name);
    EXPECT_EQ(ui.waitBoxShows, 1);
    EXPECT_FALSE(ui.waitBoxVisible);
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  }
  EXPECT_EQ(sim.ConfigurationName(), "");  // a file without our tag is no known configuration
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(BitstreamTest, FolderFollowsModelAndFirmware) {
  // Each folder gets the same file name with its own name as the tag, so the simulator shows which
  // copy was read.
  for (const char* folder : {"BLib", "BLib2", "BLib3", "BLib4"}) Write(folder, "x.bit", File(TaggedData(folder)));
  const struct {
    int32_t model;
    const char* firmware;
    const char* folder;
  } cases[] = {
      {2049, "1.20", "BLib2"}, {3000, "2.10", "BLib3"}, {2006, "3.00", "BLib4"}, {3200, "4.00", "BLib4"},
      {2007, "0.90", "BLib2"}, {2004, "4.00", "BLib"},  {2011, "1.00", "BLib"},  {2008, "2.00", "BLib"},
  };
  for (const auto& c : cases) {
    // Several neighbouring cases lead to the same path. Without the reset the second load would be
    // skipped as already done and would test nothing.
    ResetBitstream();
    scope.Assume(c.model, c.firmware);
    LoadFpgaBitstream("x.bit");
    EXPECT_EQ(sim.ConfigurationName(), c.folder) << c.model << " " << c.firmware;
    EXPECT_EQ(LastBitstreamName, ProgramFolder + c.folder + "/x.bit");
  }
  EXPECT_TRUE(ui.messages.empty());
}

// The old road asks for the FPGA only after the data, then reads the status. 130 bytes make three
// packets, the last with 10 data bytes and 50 zeros.
TEST_F(BitstreamTest, OldRoadSendsEachPacketAloneAndChecksTheStatus) {
  const Bytes data = TaggedData("old", 130);  // three packets
  Write("BLib", "old.bit", File(data));
  scope.Assume(2005, "4.00");
  LoadFpgaBitstream("old.bit");
  Writes expected = {kTestModeOff, {0x0E, 0x21, 0, 0}};
  const Bytes padded = Padded(data, 3);
  for (size_t k = 0; k < 3; ++k) {
    expected.push_back(Concat({0x0E, 0x22, 0, 0}, Bytes(padded.begin() + 60 * k, padded.begin() + 60 * k + 60)));
  }
  Writes tail = {{0x0E, 0x23, 0, 0}, {0x07}, {0x0E, 0x14, 0, 0}};
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(sim.writes, expected);
  EXPECT_EQ(ui.waitBoxShows, 0);
  EXPECT_TRUE(ui.log.empty());
  EXPECT_EQ(sim.ConfigurationName(), "old");
  // Recorded on this road too, so the contact check lets operations run.
  EXPECT_EQ(LastBitstreamName, ProgramFolder + "BLib/old.bit");

  // The old road always loads; a refused configuration is reported and forgotten.
  sim.ClearRecord();
  // The name is the one just loaded, yet three packets go out again, which shows that this road
  // does not skip a repeated load.
  sim.bitstreamOk = false;
  LoadFpgaBitstream("old.bit");
  EXPECT_EQ(sim.TraceWith("param 0x22").size(), 3u);
  EXPECT_EQ(ui.LogTexts(), (std::vector<std::string>{"Load bit status error!(FPGA bit status error!)"}));
  EXPECT_EQ(LastBitstreamName, kNoBitstream);
  EXPECT_EQ(sim.ConfigurationName(), "");
}

// The question comes before the data, so without an FPGA no packet is sent. No name may be
// recorded then; otherwise the second load of the same file would be skipped.
TEST_F(BitstreamTest, NoFpgaIsReportedAndTheLoadIsTriedAgain) {
  Write("BLib4", "vtm2003.bit", File(TaggedData("vtm2003")));
  scope.Assume(3000, "4.00");
  sim.fpgaFitted = false;
  LoadFpgaBitstream("vtm2003.bit");
  EXPECT_EQ(ui.LogTexts(), (std::vector<std::string>{"Отсутствует FPGA!"}));
  EXPECT_TRUE(sim.TraceWith("param 0x22").empty());
  EXPECT_EQ(ui.waitBoxShows, 0);
  EXPECT_EQ(LastBitstreamName, kNoBitstream);

  sim.fpgaFitted = true;
  LoadFpgaBitstream("vtm2003.bit");
  EXPECT_EQ(sim.ConfigurationName(), "vtm2003");
  EXPECT_EQ(LastBitstreamName, ProgramFolder + "BLib4/vtm2003.bit");
}

// The recorded name already equals the wanted path, so the second call stops after its first
// command.
TEST_F(BitstreamTest, SameFileTwiceOnlySwitchesPinTestModeOff) {
  Write("BLib4", "pic16dip18.bit", File(TaggedData("pic16dip18")));
  scope.Assume(2049, "4.00");
  LoadFpgaBitstream("pic16dip18.bit");
  sim.ClearRecord();
  LoadFpgaBitstream("pic16dip18.bit");
  EXPECT_EQ(sim.writes, (Writes{kTestModeOff}));
  EXPECT_EQ(sim.ConfigurationName(), "pic16dip18");
}

TEST_F(BitstreamTest, NameInAnotherCaseIsFound) {
  Write("BLib4", "LP76XPISP.BIT", File(TaggedData("lp76xpisp")));
  scope.Assume(3000, "4.00");
  LoadFpgaBitstream("lp76xpIsp.bit");
  // The simulator's decoder of that configuration names it in its own case.
  EXPECT_EQ(sim.ConfigurationName(), "lp76xpIsp");
  // The recorded name keeps the spelling that was asked for, not the one on disk, so asking again
  // in the same way matches it.
  EXPECT_EQ(LastBitstreamName, ProgramFolder + "BLib4/lp76xpIsp.bit");
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(BitstreamTest, MissingFileNewRoadGoesOnOldRoadEndsTheProcess) {
  scope.Assume(3000, "4.00");
  LoadFpgaBitstream("absent.bit");
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Не найден .bit файл!"}));
  EXPECT_EQ(sim.writes, (Writes{kTestModeOff}));
  EXPECT_EQ(LastBitstreamName, kNoBitstream);

  ui.messages.clear();
  scope.Assume(2008, "4.00");
  // The end of the process reaches the test as a ProcessEnded exception, which makes the exit code
  // visible.
  try {
    LoadFpgaBitstream("absent.bit");
    FAIL() << "the process should have ended";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.code, 1);
  }
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Не найден .bit файл!"}));
}

// The limits are 533 packets on the new road and 136 on the old one. The long files exceed them by
// one byte: 1 + 533 * 60 = 31981 against 31980, and 1 + 136 * 60 = 8161 against 8160.
TEST_F(BitstreamTest, EmptyOrOverlongFilesAreRefusedWithoutTraffic) {
  const std::string empty = "Пустой .bit файл: e.bit";
  const std::string tooLong = "Слишком длинный .bit файл: e.bit";
  Bytes shortNoFF(50, 0x20);
  const struct {
    int32_t model;
    Bytes file;
    std::string message;
  } cases[] = {
      {3000, Bytes{}, empty},
      {3000, Text("only a header"), empty},
      {2004, shortNoFF, empty},  // under 100 bytes and no 0xFF: no configuration at all
      {3000, File(Concat({0xFF}, Bytes(533 * 60, 0x11))), tooLong},
      {2004, File(Concat({0xFF}, Bytes(136 * 60, 0x11))), tooLong},
  };
  for (const auto& c : cases) {
    ResetBitstream();
    Write(c.model == 2004 ? "BLib" : "BLib4", "e.bit", c.file);
    scope.Assume(c.model, "4.00");
    sim.ClearRecord();
    ui.messages.clear();
    LoadFpgaBitstream("e.bit");
    EXPECT_EQ(ui.messages, (std::vector<std::string>{c.message})) << c.model << " " << c.file.size();
    EXPECT_EQ(sim.writes, (Writes{kTestModeOff}));
    EXPECT_EQ(LastBitstreamName, kNoBitstream);
  }
}

// Any load that fails leaves no configuration recorded, so the contact check
// refuses the chip's operations instead of running them on the configuration of
// the chip before. Each case loads a good configuration first.
TEST_F(BitstreamTest, AFailedLoadLeavesNothingForTheChipsOperationsToRunOn) {
  for (const char* folder : {"BLib", "BLib4"}) {
    Write(folder, "good.bit", File(TaggedData("good")));
    Write(folder, "other.bit", File(TaggedData("other")));
    Write(folder, "empty.bit", Text("a header and nothing after it"));
  }
  Write("BLib4", "long.bit", File(Concat({0xFF}, Bytes(533 * 60, 0x11))));
  const struct {
    const char* what;
    int32_t model;
    const char* firmware;
    const char* name;
    bool noFpga;
    bool badStatus;
  } cases[] = {
      {"missing file", 3000, "4.00", "absent.bit", false, false},
      {"empty file", 3000, "4.00", "empty.bit", false, false},
      {"over-long file", 3000, "4.00", "long.bit", false, false},
      {"no FPGA answers", 3000, "4.00", "other.bit", true, false},
      {"empty file, old road", 2004, "4.00", "empty.bit", false, false},
      {"status failure, old road", 2004, "4.00", "other.bit", false, true},
      {"no pin map of that name", 3000, "6.00", "absent.bit", false, false},
  };
  // ChipIndex is global, so it is set for the contact check and put back to -1 after the cases.
  ChipIndex = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetBitstream();
    scope.Assume(c.model, c.firmware);
    // From firmware 5 on the name selects a built-in pin map and no file is read, so the good load
    // needs a name known there.
    LoadFpgaBitstream(c.firmware[0] >= '5' ? "vtm2003.bit" : "good.bit");
    ASSERT_TRUE(ConfigurationLoaded());
    EXPECT_EQ(CheckPinContact(20, 0, 0), kContactGood);

    // The faults are switched on only after the good load, which has to succeed first. They are
    // cleared at the end of each case for the same reason.
    sim.fpgaFitted = !c.noFpga;
    sim.bitstreamOk = !c.badStatus;
    ui.messages.clear();
    LoadFpgaBitstream(c.name);
    EXPECT_EQ(LastBitstreamName, kNoBitstream);
    EXPECT_FALSE(ConfigurationLoaded());
    // The failed load may have shown a message of its own; clearing it leaves only what the
    // contact check says.
    ui.messages.clear();
    EXPECT_EQ(CheckPinContact(20, 0, 0), kContactStop);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Не выбрано устройство!"});
    sim.fpgaFitted = sim.bitstreamOk = true;
  }
  ChipIndex = -1;
}

TEST_F(BitstreamTest, LargestFilesLoadWhole) {
  const struct {
    int32_t model;
    const char* folder;
    size_t packets;
    int waitBoxes;  // before packets 0, 256 and 512 on the new road
  } cases[] = {{3000, "BLib4", 533, 3}, {2004, "BLib", 136, 0}};
  for (const auto& c : cases) {
    // The leading 0xFF counts as data, hence one filler byte less: 31980 bytes in all for the new
    // road and 8160 for the old one, exactly full packets.
    Bytes data = Concat({0xFF}, Bytes(c.packets * 60 - 1, 0x11));
    Write(c.folder, "big.bit", File(data));
    scope.Assume(c.model, "4.00");
    ui.waitBoxShows = 0;
    LoadFpgaBitstream("big.bit");
    EXPECT_EQ(sim.bitstream, data) << c.model;  // no room left for a closing zero packet
    EXPECT_EQ(ui.waitBoxShows, c.waitBoxes);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(sim.errors.empty());
  }
}

// No file is written in this test, so an attempt to open one would show up as a message. The pin
// map is recorded under a name with the prefix "pin map ", which keeps it apart from a file's
// path.
TEST_F(BitstreamTest, WhatEachProgrammerTakesInsteadOfAFile) {
  // Firmware 5: the built-in pin map, no file wanted.
  scope.Assume(2049, "5.03");
  LoadFpgaBitstream("Atiny15.bit");
  ASSERT_EQ(sim.writes.size(), 3u);
  EXPECT_EQ(sim.writes[0].size(), 63u);
  std::optional<SimPinMap> map = DecodePinMap(sim.pinMap);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->function, 7);
  EXPECT_EQ(map->sck, 13);
  EXPECT_EQ(LastBitstreamName, "pin map Atiny15.bit");
  EXPECT_TRUE(ui.messages.empty());

  // Model 853: pin test mode off and nothing else; older models: nothing at all.
  sim.ClearRecord();
  scope.Assume(853, "4.00");
  LoadFpgaBitstream("vtm2003.bit");
  EXPECT_EQ(sim.writes, (Writes{kTestModeOff}));
  sim.ClearRecord();
  scope.Assume(159, "4.00");
  LoadFpgaBitstream("vtm2003.bit");
  EXPECT_TRUE(sim.writes.empty());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(BitstreamFolder(), "");
}

}  // namespace
