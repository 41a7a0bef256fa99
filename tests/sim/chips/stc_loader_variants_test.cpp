// The other STC loader families over the simulated bridge: each one's line
// format, checksum, speed change, answer lengths, option frame and status
// layout, driven with the frames the writer sends, from sync to a restart
// that reports the option bytes kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/stc_loader.h"
#include "sim/config_uart_bridge.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kConnectBitTime = 1230;

// The bit time of 16 (256 - brt) clocks for the count c of a loader caught at
// kConnectBitTime: f = baud x c x 12 / 7.
uint16_t AskedBitTime(uint8_t brt, uint16_t c) {
  return uint16_t(16 * (256 - brt) * 7 * kConnectBitTime / (12 * c));
}

Bytes FromHex(const std::string& text) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

Bytes HostFrame(uint8_t command, const Bytes& payload, bool sum8) {
  Bytes frame = {0x46, 0xB9, 0x6A, 0, 0, command};
  frame.insert(frame.end(), payload.begin(), payload.end());
  const size_t length = frame.size() + (sum8 ? 2 : 3) - 2;
  frame[3] = uint8_t(length >> 8);
  frame[4] = uint8_t(length);
  uint16_t sum = 0;
  for (size_t i = 2; i < frame.size(); ++i) sum = uint16_t(sum + frame[i]);
  if (!sum8) frame.push_back(uint8_t(sum >> 8));
  frame.push_back(uint8_t(sum));
  frame.push_back(0x16);
  return frame;
}

bool LoaderFrameSound(const Bytes& f, bool sum8) {
  const size_t trailer = sum8 ? 2 : 3;
  if (f.size() < 6 + trailer || f[0] != 0x46 || f[1] != 0xB9 || f[2] != 0x68 || f.back() != 0x16) return false;
  if (size_t(f[3] << 8 | f[4]) != f.size() - 2) return false;
  uint16_t sum = 0;
  for (size_t i = 2; i < f.size() - trailer; ++i) sum = uint16_t(sum + f[i]);
  if (sum8) return uint8_t(sum) == f[f.size() - 2];
  return sum == uint16_t(f[f.size() - 3] << 8 | f[f.size() - 2]);
}

// Where a package sits and what the bridge is loaded as.
struct Place {
  int pins;
  const char* configuration;
  int row;
  int gnd, vcc, clock;
};
const Place kPlaces[] = {
    {40, "stc89c52isp40", 1, 20, 40, 19},
    {20, "stc20pin", 11, 20, 30, 15},
    {18, "stc18pin", 11, 19, 30, 15},
    {16, "stc16pin", 11, 18, 30, 15},
    {8, "stc8pin3100", 17, 20, 18, 0},
};
const Place& PlaceOf(int pins) {
  for (const Place& p : kPlaces) {
    if (p.pins == pins) return p;
  }
  return kPlaces[0];
}

class StcVariantTest : public testing::Test {
 protected:
  StcVariantTest() : scope(3000, "6.00"), sim(scope.sim) {
    scope.Assume(3000, "6.00");
    sim.recording = false;
  }

  void Insert(const char* part, int pins = 0) {
    const StcLoaderPart* found = FindStcLoaderPart(part);
    ASSERT_NE(found, nullptr) << part;
    place = &PlaceOf(pins ? pins : found->pins);
    sum8 = found->variant->sum8;
    sim.SetConfiguration(MakeSimConfiguration(place->configuration));
    chip = std::make_shared<StcLoader>(*found, StcLoaderPackage(place->pins));
    sim.InsertChip(chip, place->row);
  }

  void ReplyWait(uint16_t units) { PutCmd4(0x4F, 0x1C, uint8_t(units >> 8), uint8_t(units)); }
  void LineFormat(uint16_t bitTime) {
    const uint16_t parity = sum8 ? 0 : 1;
    PutCmd4(0x4F, 0x1D, uint8_t(parity >> 8), uint8_t(parity));
    PutCmd4(0x4F, 0x1E, uint8_t(bitTime >> 8), uint8_t(bitTime));
    PutCmd4(0x4F, 0x1F, 0, sum8 ? 10 : 11);
  }
  void Start() {
    SetGndPin(place->gnd);
    SetVccLevel(5000);
    PutCmd1(0x65);
    ReplyWait(20);
    SetVccPin(0);
    PutCmd1(0x1B);
    LineFormat(kConnectBitTime);
    WritePort(0, 1);
    SetClockPin(place->clock);
    SetVccPin(place->vcc);
    PutCmd1(0x1B);
    WritePort(0, 0);
    FlushCommands();
  }
  void Stop() {
    SetClockPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  Bytes Receive() {
    PutCmd4(0x4F, 0x21, 0, 0);
    PutCmd4(0x4F, 0x16, 0, 1);
    FlushCommands();
    Bytes transfer(64);
    transfer.resize(ReceiveBulk(transfer.data(), uint32_t(transfer.size())));
    const size_t n = transfer.size() < 2 ? 0 : size_t(transfer[0] << 8 | transfer[1]);
    return Bytes(transfer.begin() + 2, transfer.begin() + 2 + long(std::min(n, transfer.size() - 2)));
  }
  void Send(const Bytes& bytes) {
    for (uint8_t b : bytes) PutCmd2(0x68, b);
  }
  Bytes Sync() {
    for (int t = 0; t < 30; ++t) {
      Send({0x7F, 0x7F});
      Bytes answer = Receive();
      if (!answer.empty()) return answer;
      for (int i = 0; i < 5; ++i) PutCmd1(0x1A);
    }
    return {};
  }
  Bytes Exchange(const Bytes& frame, uint16_t wait = 1000, int calls = 1) {
    ReplyWait(wait);
    Send(frame);
    Bytes answer;
    for (int i = 0; i < calls && answer.empty(); ++i) answer = Receive();
    return answer;
  }
  // Sync and the speed change of the family; the status frame. `heard`: the
  // speed answers come at the bit time the writer expects.
  Bytes Handshake(bool heard = true) {
    Start();
    const Bytes status = Sync();
    EXPECT_TRUE(LoaderFrameSound(status, sum8));
    if (status.size() < 33) return status;
    const uint16_t c = uint16_t(status[6] << 8 | status[7]);
    // Documented: the speed frames are answered at the new speed (8F echoed,
    // 8E echoed by the 8-bit loaders, else answered 0x84), the checks after
    // the change answered 0x80 there.
    if (sum8) {
      const uint16_t fast = AskedBitTime(0xCC, c);
      EXPECT_EQ(CommandOf(AnsweredAt(FromHex("46b96a000c8fc0cc3f6878833316"), fast), heard), heard ? 0x8F : 0);
      LineFormat(kConnectBitTime);
      EXPECT_EQ(CommandOf(AnsweredAt(FromHex("46b96a000b8ec0cc3f6878ae16"), fast), heard), heard ? 0x8E : 0);
      // 80 00 00 36 01 ID (the STC12C54's writer: 80 04 ..).
      const uint8_t lead = chip->part().variant->checkLead;
      const Bytes check = HostFrame(0x80, {lead, 0x00, 0x36, 0x01, status[25], status[26]}, true);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(CommandOf(Exchange(check), heard), heard ? 0x80 : 0);
    } else {
      EXPECT_EQ(Exchange(HostFrame(0x50, {0x09, 0x00, 0x36, 0x01, status[25], status[26]}, false)).size(), 9u);
      const uint16_t fast = AskedBitTime(0xE6, c);
      const Bytes speed = {0xC0, 0xE6, 0x3F, 0x34, 0xC8, 0x83};
      EXPECT_EQ(CommandOf(AnsweredAt(HostFrame(0x8F, speed, false), fast), heard), heard ? 0x8F : 0);
      LineFormat(kConnectBitTime);
      const Bytes confirm = HostFrame(0x8E, Bytes(speed.begin(), speed.end() - 1), false);
      EXPECT_EQ(CommandOf(AnsweredAt(confirm, fast), heard), heard ? 0x84 : 0);
    }
    FlushCommands();
    return status;
  }
  // A frame sent at the current line, its answer heard at `bitTime`.
  Bytes AnsweredAt(const Bytes& frame, uint16_t bitTime) {
    ReplyWait(500);
    Send(frame);
    LineFormat(bitTime);
    return Receive();
  }
  uint8_t CommandOf(const Bytes& answer, bool sound = true) const {
    EXPECT_EQ(LoaderFrameSound(answer, sum8), sound);
    return answer.size() > 5 ? answer[5] : 0;
  }
  // The erase of `blocks` 256-byte blocks (unset: the whole flash).
  Bytes Erase(std::optional<uint8_t> blocks = {}) {
    Bytes payload = FromHex("ff000200003000000000000000000000000080");
    payload[2] = blocks ? *blocks : uint8_t(std::min<uint32_t>(0xFF, chip->part().flashBytes / 256));
    for (int b = 0x7F; b >= 0x0E; --b) payload.push_back(uint8_t(b));
    return HostFrame(0x84, payload, sum8);
  }
  Bytes Block(uint32_t address, const Bytes& data) {
    Bytes payload = {0, 0, uint8_t(address >> 8), uint8_t(address), 0x00, 0x80};
    payload.insert(payload.end(), data.begin(), data.end());
    return HostFrame(0x00, payload, sum8);
  }
  // MSR0..3 in the 29-byte frame (0..3, MSR3 again at 8) or the long one
  // (0, 1, 2, 4, again at 11, 12, 17, 9).
  Bytes Options(const Bytes& o, bool wide) {
    Bytes p;
    if (!wide) {
      p = {o[0], o[1], o[2], o[3], 0xFF, 0xFF, 0xFF, 0xFF, o[3]};
      p.insert(p.end(), 7, 0xFF);
      p.insert(p.end(), 4, 0x00);
    } else {
      p = {o[0], o[1], o[2], 0xFF, o[3], 0x00, 0x5B, 0x82, 0x90, o[3], 0xFF, o[0], o[1], 0xFF, 0xFF, 0xFF, 0xFF, o[2]};
      p.insert(p.end(), 7, 0xFF);
      p.insert(p.end(), {0x00, 0x5B, 0x82, 0x90, 0xFF, 0xFF, 0xFF});
    }
    return HostFrame(0x8D, p, sum8);
  }
  // MSR0..3 as the status frame reports them.
  Bytes StatusOptions(const Bytes& s) {
    if (sum8) return s.size() > 34 ? Bytes{s[28], s[29], s[30], s[34]} : Bytes{};
    return s.size() > 32 ? Bytes{s[28], s[29], s[30], s[32]} : Bytes{};
  }

  SimLinkScope scope;
  SimProgrammer& sim;
  std::shared_ptr<StcLoader> chip;
  const Place* place = &kPlaces[0];
  bool sum8 = false;
};

TEST_F(StcVariantTest, EachFamilyErasesWritesAndKeepsItsOptions) {
  const struct {
    const char* part;
    int pins;
    size_t eraseAnswer, blockAnswer;
    bool wideOptions;
    size_t optionAnswer;
    size_t statusLength;
  } kCases[] = {
      {"STC12C5630AD", 40, 9, 10, true, 13, 36},  {"STC12C5630AD", 20, 9, 10, true, 13, 36},
      {"STC12C5206AD", 20, 9, 10, true, 13, 36},  {"STC12C5206AD", 16, 9, 10, true, 13, 36},
      {"STC12C5206AD", 18, 9, 10, true, 13, 36},  {"STC10F12XE", 40, 16, 10, false, 29, 36},
      {"STC11F60XE", 40, 16, 10, false, 29, 36},  {"STC11F60XE", 16, 16, 10, false, 29, 36},
      {"STC11F05E", 18, 16, 10, false, 29, 36},   {"STC12C5412AD", 40, 8, 9, true, 8, 41},
      {"STC12C5412AD", 16, 8, 9, true, 8, 41},    {"STC12C2052AD", 20, 8, 9, true, 8, 41},
      {"STC12C4052", 40, 8, 9, true, 8, 41},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.part) + " in DIP" + std::to_string(c.pins));
    Insert(c.part, c.pins);
    if (HasFatalFailure()) return;
    const uint32_t size = chip->part().flashBytes;
    std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
    const Bytes status = Handshake();
    EXPECT_EQ(status.size(), c.statusLength);
    ReplyWait(1000);  // 100 ms a call, as the writers wait for the erase
    Send(Erase());
    Bytes erased;
    for (int call = 0; call < 60 && erased.empty(); ++call) erased = Receive();
    EXPECT_EQ(erased.size(), c.eraseAnswer);
    EXPECT_TRUE(LoaderFrameSound(erased, sum8));
    EXPECT_EQ(chip->Flash(), Bytes(size, 0xFF));
    Bytes data(128);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 5 + 1);
    // The last block, or the last one the STC12C54 loader answers.
    const uint32_t blind = chip->part().variant->blindFrom;
    const uint32_t at = blind ? blind - 128 : size - 128;
    const Bytes written = Exchange(Block(at, data));
    EXPECT_EQ(written.size(), c.blockAnswer);
    EXPECT_TRUE(LoaderFrameSound(written, sum8));
    EXPECT_EQ(Bytes(chip->Flash().begin() + at, chip->Flash().begin() + at + 128), data);
    const Bytes kept = {0xEF, 0x7E, 0xF3, 0xFD};
    const Bytes answer = Exchange(Options(kept, c.wideOptions));
    EXPECT_EQ(answer.size(), c.optionAnswer);
    EXPECT_TRUE(LoaderFrameSound(answer, sum8));
    Stop();
    Start();
    EXPECT_EQ(StatusOptions(Sync()), kept);
    Stop();
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
    sim.errors.clear();
  }
}

// Documented: the erase count is in 256-byte blocks from address 0; the flash
// past them keeps its contents.
TEST_F(StcVariantTest, EraseCoversOnlyTheBlocksItsCountNames) {
  const struct {
    const char* part;
    uint8_t blocks;
    uint32_t erased;
  } kCases[] = {
      {"STC10F12XE", 0x02, 512},   {"STC12C5630AD", 0x10, 4096}, {"STC12C2052AD", 0x04, 1024},
      {"STC12C5A60S2", 0xF0, 61440}, {"STC11F02E", 0x80, 2048},  {"STC12C2052AD", 0x03, 768},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.part);
    Insert(c.part);
    std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
    Handshake();
    EXPECT_FALSE(Exchange(Erase(c.blocks), 1000, 60).empty());
    const auto firstKept = std::find(chip->Flash().begin(), chip->Flash().end(), 0x00);
    EXPECT_EQ(uint32_t(firstKept - chip->Flash().begin()), c.erased);
    EXPECT_TRUE(std::all_of(firstKept, chip->Flash().end(), [](uint8_t b) { return b == 0x00; }));
    Stop();
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  }
}

// Documented: the stc12 loaders (STC10, STC11, STC12C5A) expect erases of
// whole 512-byte sectors. An odd count is a broken rule here (our reading of
// what such a loader would do), erases nothing and is not answered.
TEST_F(StcVariantTest, Stc12LoadersTakeOnlyWholeSectorCounts) {
  for (const char* part : {"STC10F12XE", "STC11F60XE", "STC12C5A16S2"}) {
    SCOPED_TRACE(part);
    Insert(part);
    std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
    Handshake();
    EXPECT_TRUE(Exchange(Erase(0x05), 1000, 60).empty());
    EXPECT_EQ(std::count(chip->Flash().begin(), chip->Flash().end(), 0xFF), 0);
    ASSERT_EQ(sim.errors.size(), 1u);
    EXPECT_NE(sim.errors.front().find("512-byte"), std::string::npos) << sim.errors.front();
    sim.errors.clear();
    EXPECT_FALSE(Exchange(Erase(0x06), 1000, 60).empty());
    EXPECT_EQ(std::count(chip->Flash().begin(), chip->Flash().end(), 0xFF), 0x600);
    Stop();
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  }
}

// Documented: f = baud x c x 12 / 7 for the counts c of the status frame, baud
// the sync's (STC89 in six-clock mode: x 6 / 7). The same 8 MHz crystal reports
// twice the count when caught at half the speed, and an STC89 in six-clock mode
// twice the count of one in twelve-clock mode.
TEST_F(StcVariantTest, ClockCountFollowsTheBaudOfTheSync) {
  const auto count = [](const Bytes& status) { return status.size() > 7 ? status[6] << 8 | status[7] : -1; };
  Insert("STC10F12XE");
  Start();
  const int atConnect = count(Sync());
  Stop();
  Start();
  LineFormat(2 * kConnectBitTime);
  const int atHalf = count(Sync());
  Stop();
  EXPECT_EQ(atConnect, 478);  // 8 MHz x 7 / (12 x 12 MHz / 1230)
  EXPECT_EQ(atHalf, 957);

  Insert("STC89C52RC");
  int counts[2] = {};
  for (const uint8_t option : {0xFF, 0xFE}) {  // bit 0 clear: six clocks a cycle
    chip->options[0] = option;
    Start();
    LineFormat(kConnectBitTime);
    counts[option & 1 ? 0 : 1] = count(Sync());
    Stop();
  }
  EXPECT_EQ(counts[0], 478);
  EXPECT_EQ(counts[1], 957);
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

// Documented: the set-up, the checks after the speed change and the finish
// frame carry the chip's MCU ID as its status frame gives it; the finish is
// 69 00 00 36 01 ID, the checks 80 00 00 36 01 ID; the stc12a loader has no
// finish frame. Our reading: another ID, or other bytes where the source gives
// them, is a broken rule and gets no answer.
TEST_F(StcVariantTest, FramesThatNameTheChipCarryItsOwnId) {
  const auto broken = [this](const Bytes& frame, const char* said) {
    const bool silent = Exchange(frame).empty();
    const bool reported = sim.errors.size() == 1 && sim.errors.front().find(said) != std::string::npos;
    if (!reported) ADD_FAILURE() << (sim.errors.empty() ? "no error" : sim.errors.front());
    sim.errors.clear();
    return silent && reported;
  };
  Insert("STC12C5630AD");
  Start();
  Bytes status = Sync();
  ASSERT_GE(status.size(), 33u);
  EXPECT_TRUE(broken(HostFrame(0x50, {0x09, 0x00, 0x36, 0x01, 0xD2, 0x68}, false), "MCU ID 0xD268"));
  Stop();
  status = Handshake();
  ASSERT_GE(status.size(), 33u);
  EXPECT_TRUE(broken(HostFrame(0x69, {0x05, 0x00, 0x36, 0x01, status[25], status[26]}, false), "finish frame"));
  EXPECT_TRUE(broken(HostFrame(0x69, {0x00, 0x00, 0x36, 0x01, 0xE6, 0x68}, false), "MCU ID 0xE668"));
  const Bytes finished = Exchange(HostFrame(0x69, {0x00, 0x00, 0x36, 0x01, status[25], status[26]}, false));
  EXPECT_EQ(CommandOf(finished), 0x8D);
  Stop();

  Insert("STC12C2052AD");
  status = Handshake();
  ASSERT_GE(status.size(), 33u);
  EXPECT_TRUE(broken(HostFrame(0x80, {0x03, 0x00, 0x36, 0x01, status[25], status[26]}, true), "check frame"));
  EXPECT_TRUE(broken(HostFrame(0x80, {0x00, 0x00, 0x36, 0x01, 0xF2, 0x14}, true), "MCU ID 0xF214"));
  EXPECT_TRUE(broken(HostFrame(0x69, {0x00, 0x00, 0x36, 0x01, status[25], status[26]}, true), "not modelled"));
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

// Documented: the 32-byte option frame carries MSR0..MSR2 at 0..2 (again at
// 11, 12, 17) and MSR3 at 4 (again at 9); MSR0 bit 0 makes pin 9 the reset.
// A frame whose two places of one byte differ is a broken rule (our reading).
TEST_F(StcVariantTest, OptionFrameTakesEachByteFromItsDocumentedPlaces) {
  Insert("STC12C5630AD");
  const auto startsHeldInReset = [this] {
    Start();
    WritePort(0, 1);  // RST high once the chip runs
    FlushCommands();
    const bool answered = !Sync().empty();
    Stop();
    return answered;
  };
  for (const uint8_t msr0 : {0xFE, 0xFF}) {  // bit 0 clear: pin 9 is P4.7
    SCOPED_TRACE(int(msr0));
    Handshake();
    EXPECT_EQ(Exchange(Options({msr0, 0xFF, 0xFF, 0xFF}, true)).size(), 13u);
    Stop();
    EXPECT_EQ(chip->options, (std::array<uint8_t, 4>{msr0, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(startsHeldInReset(), msr0 == 0xFE);
  }
  Handshake();
  Bytes frame = Options({0xFF, 0xFF, 0xFF, 0xFD}, true);
  frame[6 + 9] = 0xFF;  // MSR3's second place
  uint16_t sum = 0;
  for (size_t i = 2; i < frame.size() - 3; ++i) sum = uint16_t(sum + frame[i]);
  frame[frame.size() - 3] = uint8_t(sum >> 8);
  frame[frame.size() - 2] = uint8_t(sum);
  EXPECT_TRUE(Exchange(frame).empty());
  ASSERT_EQ(sim.errors.size(), 1u);
  EXPECT_NE(sim.errors.front().find("MSR3"), std::string::npos) << sim.errors.front();
  sim.errors.clear();
  Stop();
}

TEST_F(StcVariantTest, EightBitLoadersCheckTheirSumAndSpeakOnlyTheirFormat) {
  Insert("STC12C2052");
  Start();
  // 11-bit characters with parity get no answer; 10-bit ones do.
  PutCmd4(0x4F, 0x1D, 0, 1);
  PutCmd4(0x4F, 0x1F, 0, 11);
  EXPECT_TRUE(Sync().empty());
  LineFormat(kConnectBitTime);
  EXPECT_FALSE(Sync().empty());
  Stop();
  const Bytes status = Handshake();
  ASSERT_GE(status.size(), 8u);
  const uint16_t c = uint16_t(status[6] << 8 | status[7]);
  // At half the new bit time nothing is understood.
  LineFormat(AskedBitTime(0xE6, c));
  EXPECT_TRUE(Exchange(Erase(), 100, 10).empty());
  LineFormat(AskedBitTime(0xCC, c));
  Bytes bad = Erase();
  bad[bad.size() - 2] ^= 0x01;
  EXPECT_TRUE(Exchange(bad, 100, 10).empty());
  EXPECT_EQ(Exchange(Erase(), 100, 60).size(), 8u);
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  // The 0x80 check before the speed change is no frame it knows.
  Start();
  Sync();
  Send(HostFrame(0x80, {0x00, 0x00, 0x36, 0x01, status[25], status[26]}, true));
  FlushCommands();
  Stop();
  ASSERT_EQ(sim.errors.size(), 1u);
  EXPECT_NE(sim.errors.front().find("not modelled"), std::string::npos);
  sim.errors.clear();
}

TEST_F(StcVariantTest, Stc12c54AnswersTheFirstFourBlocksAndTheFirstOptionFrame) {
  Insert("STC12C5404");
  Handshake();
  EXPECT_EQ(Exchange(Erase(), 100, 60).size(), 8u);
  for (uint32_t address = 0; address < 1024; address += 128) {
    SCOPED_TRACE(address);
    const Bytes answer = Exchange(Block(address, Bytes(128, uint8_t(address >> 7))));
    EXPECT_EQ(answer.size(), address < 512 ? 9u : 0u);
    EXPECT_EQ(chip->Flash()[address + 127], uint8_t(address >> 7));
    for (int i = 0; i < 40; ++i) PutCmd1(0x1B);
  }
  const Bytes frame = Options({0x7F, 0xFF, 0xF7, 0xFE}, true);
  EXPECT_EQ(frame.size(), 40u);
  ReplyWait(200);
  for (int copy = 0; copy < 3; ++copy) {
    Send(frame);
    for (int i = 0; i < 20; ++i) PutCmd1(0x1B);
    FlushCommands();
  }
  EXPECT_EQ(Receive().size(), 8u);
  EXPECT_EQ(chip->options, (std::array<uint8_t, 4>{0x7F, 0xFF, 0xF7, 0xFE}));
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(StcVariantTest, PlantedFaults) {
  // A garbled status frame, and a loader that takes another bit time after the change.
  Insert("STC10F08");
  chip->statusLead = 0x45;
  Start();
  const Bytes status = Sync();
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status[0], 0x45);
  Stop();
  chip->statusLead.reset();
  chip->newBitTime = 800;
  Handshake(false);
  EXPECT_TRUE(Exchange(Erase(), 100, 60).empty());
  Stop();
  chip->newBitTime.reset();
  // The erase answer held back: 45 receive calls.
  chip->eraseLateCalls = 44;
  Handshake();
  ReplyWait(100);
  Send(Erase());
  int calls = 0;
  Bytes answer;
  while (answer.empty() && calls < 50) {
    answer = Receive();
    ++calls;
  }
  EXPECT_EQ(calls, 45);
  EXPECT_EQ(answer.size(), 16u);
  Stop();
  // A clock count of 0: the loader keeps the old bit time.
  chip->clockCount = 0;
  Start();
  EXPECT_EQ(Sync().at(7), 0);
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST(StcLoaderVariantParts, NamesSizesAndPlaces) {
  const struct {
    const char* name;
    uint32_t kib;
    int pins;
    int minMv;
  } kParts[] = {
      {"STC12C5630AD", 30, 40, 3500}, {"STC12LE5604", 4, 40, 2200}, {"STC12C5201", 1, 20, 3500},
      {"STC10F12XE", 12, 40, 3800},  {"STC11F60XE", 60, 40, 3800},  {"STC11L16XE", 16, 40, 2200},
      {"STC11F02E", 2, 20, 3800},    {"STC12C5412AD", 12, 40, 3500}, {"STC12C2052AD", 2, 20, 3500},
  };
  for (const auto& p : kParts) {
    SCOPED_TRACE(p.name);
    const StcLoaderPart* part = FindStcLoaderPart(p.name);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->flashBytes, p.kib * 1024);
    EXPECT_EQ(part->pins, p.pins);
    EXPECT_EQ(part->minMv, p.minMv);
    EXPECT_NE(MakeSimChipByName(p.name), nullptr);
  }
  EXPECT_NE(MakeSimChipByName("STC12C5206_DIP16"), nullptr);
  EXPECT_NE(MakeSimChipByName("STC11F05E_DIP18"), nullptr);
  EXPECT_EQ(MakeSimChipByName("STC10F12XE_DIP20"), nullptr);  // the STC10 comes in no 20-pin DIP
  for (const auto& [pins, gnd, vcc] : {std::tuple{16, 8, 16}, std::tuple{18, 9, 18}}) {
    const Mcs51Package& package = StcLoaderPackage(pins);
    EXPECT_EQ(package.pinCount, pins);
    EXPECT_EQ(package.pin[kMcs51Gnd], gnd);
    EXPECT_EQ(package.pin[kMcs51Vcc], vcc);
  }
}

// The STC15F100 loader: status on request, calibration, the speed byte, 64-byte
// blocks and the RC word kept with the option bytes.
class Stc15Test : public StcVariantTest {
 protected:
  // Four 0x7F ahead of each receive, as its writer does.
  Bytes ReceiveSynced() {
    for (int round = 0; round < 20; ++round) {
      Send({0x7F, 0x7F, 0x7F, 0x7F});
      Bytes answer = Receive();
      if (!answer.empty()) return answer;
      PutCmd1(0x1A);
      PutCmd1(0x1A);
    }
    return {};
  }
  // Connection at `bitTime`: the status frame, empty when silent.
  Bytes Connect(uint16_t bitTime) {
    SetGndPin(20);
    SetVccLevel(5000);
    PutCmd1(0x65);
    ReplyWait(20);
    SetVccPin(0);
    for (int i = 0; i < 10; ++i) PutCmd1(0x1B);
    LineFormat(bitTime);
    WritePort(0, 1);
    SetVccPin(18);
    WritePort(0, 0);
    FlushCommands();
    Bytes hello;
    for (int t = 0; t < 20 && hello.empty(); ++t) {
      Send({0x7F, 0x7F});
      hello = Receive();
      if (hello.empty()) for (int i = 0; i < 5; ++i) PutCmd1(0x1A);
    }
    if (hello.empty()) return {};
    Send(FromHex("46b96a00078000f116"));
    ReplyWait(100);
    return ReceiveSynced();
  }
  bool Handshake15(const Bytes& status) {
    ReplyWait(20);
    const Bytes setUp = HostFrame(0x50, {0x0F, 0x00, 0x36, 0x01, status[25], status[26]}, false);
    const Bytes accepted = Exchange(setUp, 20);
    if (accepted.size() != 9 || accepted[7] != 0xFE) return false;
    ReplyWait(20);
    Send(FromHex("46b96a002a6558500C9521FF2BFF06FF0658000200588002005880020058FF020098000200988002000AB216"));
    if (ReceiveSynced().empty()) return false;
    Send(FromHex("46b96a003e6558500C9521FF2BFF0AFF0B582A0200582B0200582c0200582d0200582e0200582f020058300200583102005832020058330200583402000b9716"));
    if (ReceiveSynced().empty()) return false;
    // Documented: 8E's third byte d asks for 230400 / d baud (5: 260 ticks),
    // answered 0x84 there.
    Send(FromHex("46b96a00128e984f05ad35b1e0810cff0005f516"));
    LineFormat(260);
    ReplyWait(2000);
    const Bytes confirmed = Receive();
    return confirmed.size() > 5 && confirmed[0] == 0x46 && confirmed[5] == 0x84;
  }
};

TEST_F(Stc15Test, CalibratesWritesSixtyFourByteBlocksAndKeepsTheRcWord) {
  Insert("STC15F104");
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
  const Bytes status = Connect(kConnectBitTime);
  ASSERT_GE(status.size(), 33u);
  EXPECT_EQ(status[0], 0x46);
  ASSERT_TRUE(Handshake15(status));
  Bytes erase = FromHex("46b96a003b84ff001000002000000000000000000000000080");
  for (int b = 0x7F; b >= 0x5F; --b) erase.push_back(uint8_t(b));
  erase.insert(erase.end(), {0x11, 0x27, 0x16});
  const Bytes erased = Exchange(erase, 1000, 5);
  EXPECT_EQ(erased.size(), 16u);
  EXPECT_EQ(chip->Flash(), Bytes(4096, 0xFF));
  Bytes data(64, 0x5A);
  Bytes block = {0, 0, 0x0F, 0xC0, 0x00, 0x40};
  block.insert(block.end(), data.begin(), data.end());
  EXPECT_EQ(Exchange(HostFrame(0x00, block, false), 2000).size(), 10u);
  EXPECT_EQ(Bytes(chip->Flash().end() - 64, chip->Flash().end()), data);
  EXPECT_EQ(Exchange(HostFrame(0x69, {0x00, 0x00, 0x36, 0x01, status[25], status[26]}, false), 2000).size(), 9u);
  Bytes options = {0xBF, 0xFD, 0xF7, 0x58, 0x4B};
  options.insert(options.end(), 7, 0xFF);
  options.insert(options.end(), {0xFD, 0xFF, 0xFF, 0xFF, 0x02, 0x63, 0x08, 0xD0});
  const Bytes frame = HostFrame(0x8D, options, false);
  EXPECT_EQ(frame.size(), 29u);
  EXPECT_EQ(Exchange(frame, 1000).size(), 29u);
  EXPECT_EQ(chip->rcWord, 0x584B);
  Stop();
  const Bytes again = Connect(kConnectBitTime);
  ASSERT_GE(again.size(), 33u);
  EXPECT_EQ((Bytes{again[28], again[29], again[30], again[32]}), (Bytes{0xBF, 0xFD, 0xF7, 0xFD}));
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Stc15Test, ConnectBitTimeAndTheSpeedAfterCalibration) {
  Insert("STC15F101");
  chip->syncBitTime = 2480;
  EXPECT_TRUE(Connect(kConnectBitTime).empty());
  Stop();
  const Bytes status = Connect(2480);
  ASSERT_GE(status.size(), 33u);
  // A loader that takes another bit time than 260: its confirmation is lost.
  chip->newBitTime = 300;
  EXPECT_FALSE(Handshake15(status));
  Stop();
  chip->silentLoader = true;
  EXPECT_TRUE(Connect(kConnectBitTime).empty());
  EXPECT_TRUE(Connect(2480).empty());
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

// The STC89 loader: 0x68 status, the reload speed, EN6T halving, the mode frame.
class Stc89LoaderTest : public StcVariantTest {
 protected:
  Bytes Connect89(uint16_t bitTime) {
    Start();
    LineFormat(bitTime);
    FlushCommands();
    for (int t = 0; t < 30; ++t) {
      Send({0x7F, 0x7F});
      Bytes answer = Receive();
      if (!answer.empty()) return answer;
      for (int i = 0; i < 5; ++i) PutCmd1(0x1A);
    }
    return {};
  }
  // Speed 1 or 3; the last check's answer.
  Bytes Switch(int speed, uint16_t lineBitTime) {
    const Bytes status = Connect89(speed == 1 ? 1240 : 626);
    EXPECT_GE(status.size(), 25u);
    if (status.size() < 25) return {};
    Send(FromHex(speed == 1 ? "46b96a000c8fffe6003478821816" : "46b96a000c8ffff3001ac8825b16"));
    Send(FromHex(speed == 1 ? "46b96a000b8effe60034789416" : "46b96a000b8efff3001ac8d716"));
    LineFormat(lineBitTime);
    // Documented: 80 00 00 36 01 ID, the ID from the status (23, 24).
    const Bytes check = HostFrame(0x80, {0x00, 0x00, 0x36, 0x01, status[23], status[24]}, true);
    Bytes answer;
    for (int i = 0; i < 5; ++i) answer = Exchange(check, 1000);
    return answer;
  }
};

TEST_F(Stc89LoaderTest, StatusSpeedTableEraseBlocksAndModeFrame) {
  Insert("STC89C52RC");
  const Bytes status = Connect89(2480);
  // Documented: 68 00 length, payload 00 first, the option byte at 22, the
  // ID (F002 for this part) at 23 and 24.
  ASSERT_EQ(status.size(), 27u);
  EXPECT_EQ(status[0], 0x68);
  EXPECT_EQ(status[3], 0x00);
  EXPECT_EQ(status[22], 0xFF);
  EXPECT_EQ((Bytes{status[23], status[24]}), (Bytes{0xF0, 0x02}));
  Stop();
  // Documented: option bit 2 clear, the loader starts only with P1.0 and P1.1 low.
  chip->options[0] = 0xFB;
  sim.pins[2].driven = 1;
  EXPECT_TRUE(Connect89(2480).empty());
  Stop();
  sim.pins[2].driven = 0;
  EXPECT_FALSE(Connect89(2480).empty());
  Stop();
  chip->options[0] = 0xFF;
  // EN6T set: speed 3 at 626; clear: speed 1 at half of 1240.
  const Bytes ready = {0x46, 0xB9, 0x68, 0x00, 0x06, 0x80, 0xEE, 0x16};
  EXPECT_EQ(Switch(3, 626), ready);
  Stop();
  chip->options[0] = 0xFE;
  EXPECT_TRUE(Switch(1, 1240).empty());
  Stop();
  chip->refuseSpeed = true;
  const Bytes refused = Switch(1, 620);
  ASSERT_EQ(refused.size(), 8u);
  EXPECT_NE(refused[6], 0xEE);
  Stop();
  chip->refuseSpeed = false;
  EXPECT_EQ(Switch(1, 620), ready);
  // Documented: the erase count (payload byte 0) in 256-byte blocks.
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
  EXPECT_EQ(Exchange(FromHex("46b96a000d84103333333333333d16"), 1000, 30), ready);
  EXPECT_EQ(std::count(chip->Flash().begin(), chip->Flash().begin() + 4096, 0xFF), 4096);
  EXPECT_EQ(std::count(chip->Flash().begin() + 4096, chip->Flash().end(), 0x00), 4096);
  EXPECT_EQ(Exchange(HostFrame(0x84, {0x20, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}, true), 1000, 30), ready);
  EXPECT_EQ(chip->Flash(), Bytes(8192, 0xFF));
  Bytes block = {0, 0, 0x1F, 0x80, 0x00, 0x80};
  block.insert(block.end(), 128, 0x12);
  const Bytes written = Exchange(HostFrame(0x00, block, true), 1000);
  ASSERT_EQ(written.size(), 9u);
  EXPECT_EQ(written[0], 0x46);
  EXPECT_EQ(chip->Flash()[0x1FFF], 0x12);
  // Documented: the mode frame 8D b FF FF FF, answered 0x8D. Our reading:
  // any other form is not taken.
  EXPECT_TRUE(Exchange(HostFrame(0x8D, {0xF5, 0xFF, 0xCC, 0xFF}, true), 300).empty());
  const Bytes mode = HostFrame(0x8D, {0xFD, 0xFF, 0xFF, 0xFF}, true);
  EXPECT_EQ(mode.size(), 12u);
  const Bytes taken = Exchange(mode, 300);
  ASSERT_EQ(taken.size(), 8u);
  EXPECT_EQ(taken[5], 0x8D);
  Stop();
  EXPECT_EQ(Connect89(2480).at(22), 0xFD);
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST(StcLoaderLaterParts, Stc15AndStc89Names) {
  EXPECT_EQ(FindStcLoaderPart("STC15F104")->flashBytes, 4096u);
  EXPECT_EQ(FindStcLoaderPart("STC15L100")->maxMv, 3600);
  EXPECT_EQ(FindStcLoaderPart("STC89C516RD+")->flashBytes, 61u * 1024);
  EXPECT_NE(MakeSimChipByName("STC15F104"), nullptr);
  EXPECT_NE(MakeSimChipByName("STC89C52RC_LOADER"), nullptr);
  EXPECT_NE(MakeSimChipByName("STC89C58RD+-ISP"), nullptr);
  EXPECT_NE(MakeSimChipByName("STC15F104-ISP"), nullptr);
}

}  // namespace
