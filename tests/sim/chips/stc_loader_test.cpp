// The STC12C5A loader model over the simulated bridge: it answers the sync
// bursts only at its line format in the window after it starts, reports its
// clock count, codes and option bytes, changes speed, erases, programs bits
// from 1 to 0 only, keeps the option bytes, and ignores frames it cannot read.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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

// The bit time 8F C0 E6 asks for, 16 (256 - 0xE6) clocks, for the count c of a
// loader caught at kConnectBitTime: f = baud x c x 12 / 7.
uint16_t FastBitTime(uint16_t c) { return uint16_t(16 * (256 - 0xE6) * 7 * kConnectBitTime / (12 * c)); }

Bytes HostFrame(uint8_t command, const Bytes& payload) {
  Bytes frame = {0x46, 0xB9, 0x6A, 0, 0, command};
  frame.insert(frame.end(), payload.begin(), payload.end());
  const size_t length = frame.size() + 3 - 2;
  frame[3] = uint8_t(length >> 8);
  frame[4] = uint8_t(length);
  uint16_t sum = 0;
  for (size_t i = 2; i < frame.size(); ++i) sum = uint16_t(sum + frame[i]);
  frame.push_back(uint8_t(sum >> 8));
  frame.push_back(uint8_t(sum));
  frame.push_back(0x16);
  return frame;
}

bool LoaderFrameSound(const Bytes& f) {
  if (f.size() < 9 || f[0] != 0x46 || f[1] != 0xB9 || f[2] != 0x68 || f.back() != 0x16) return false;
  if (size_t(f[3] << 8 | f[4]) != f.size() - 2) return false;
  uint16_t sum = 0;
  for (size_t i = 2; i < f.size() - 3; ++i) sum = uint16_t(sum + f[i]);
  return sum == uint16_t(f[f.size() - 3] << 8 | f[f.size() - 2]);
}

class StcLoaderTest : public testing::Test {
 protected:
  StcLoaderTest() : scope(3000, "6.00"), sim(scope.sim) {
    scope.Assume(3000, "6.00");
    sim.recording = false;
  }

  void Place(const char* part = "STC12C5A60S2") {
    sim.SetConfiguration(MakeSimConfiguration("stc89c52isp40"));
    chip = std::make_shared<StcLoader>(*FindStcLoaderPart(part));
    sim.InsertChip(chip, 1);
  }

  void ReplyWait(uint16_t units) { PutCmd4(0x4F, 0x1C, uint8_t(units >> 8), uint8_t(units)); }
  void LineFormat(uint16_t bitTime, uint8_t bits = 11, uint16_t parity = 1) {
    PutCmd4(0x4F, 0x1D, uint8_t(parity >> 8), uint8_t(parity));
    PutCmd4(0x4F, 0x1E, uint8_t(bitTime >> 8), uint8_t(bitTime));
    PutCmd4(0x4F, 0x1F, 0, bits);
  }

  // Power-up with RST held high, then released: the loader's start.
  void Start(int mv = 5000, uint16_t bitTime = kConnectBitTime, uint8_t bits = 11, uint16_t parity = 1,
             int clockPin = 19) {
    SetGndPin(20);
    SetVccLevel(mv);
    PutCmd1(0x65);
    ReplyWait(20);
    SetVccPin(0);
    PutCmd1(0x1B);
    LineFormat(bitTime, bits, parity);
    WritePort(0, 1);
    SetClockPin(clockPin);
    SetVccPin(40);
    PutCmd1(0x1B);
    WritePort(0, 0);
    FlushCommands();
  }
  void Stop() {
    SetClockPin(0);
    SetVccPin(0);
    FlushCommands();
  }

  Bytes Receive(uint16_t blocks = 1) {
    PutCmd4(0x4F, 0x21, 0, 0);
    PutCmd4(0x4F, 0x16, uint8_t(blocks >> 8), uint8_t(blocks));
    FlushCommands();
    Bytes transfer(64 * blocks);
    transfer.resize(ReceiveBulk(transfer.data(), uint32_t(transfer.size())));
    const size_t n = transfer.size() < 2 ? 0 : size_t(transfer[0] << 8 | transfer[1]);
    return Bytes(transfer.begin() + 2, transfer.begin() + 2 + long(std::min(n, transfer.size() - 2)));
  }
  void Send(const Bytes& bytes) {
    for (uint8_t b : bytes) PutCmd2(0x68, b);
  }
  // Up to `tries` bursts of two 0x7F; the try that was answered (0: none).
  int Sync(int tries, Bytes* status = nullptr) {
    for (int t = 1; t <= tries; ++t) {
      Send({0x7F, 0x7F});
      Bytes answer = Receive();
      if (!answer.empty() && answer[0] == 0x46) {
        if (status) *status = answer;
        return t;
      }
      for (int i = 0; i < 5; ++i) PutCmd1(0x1A);
    }
    return 0;
  }
  Bytes Exchange(const Bytes& frame, uint16_t wait = 1000, int calls = 1) {
    ReplyWait(wait);
    Send(frame);
    Bytes answer;
    for (int i = 0; i < calls && answer.empty(); ++i) answer = Receive();
    return answer;
  }
  // Sync, the 0x50 set-up and the speed change; the status frame. `heard`:
  // the speed answers come at the bit time the writer expects.
  Bytes Handshake(bool heard = true) {
    Start();
    Bytes status;
    EXPECT_NE(Sync(30, &status), 0);
    if (status.size() < 33) return status;
    EXPECT_EQ(Exchange(HostFrame(0x50, {0x09, 0x00, 0x36, 0x01, status[25], status[26]})),
              (Bytes{0x46, 0xB9, 0x68, 0x00, 0x07, 0x8F, 0x00, 0xFE, 0x16}));
    // Documented: both speed frames are answered at the new speed, 8F echoed
    // and 8E with 0x84; after 8F the loader is still at the old one (our reading).
    const uint16_t c = uint16_t(status[6] << 8 | status[7]);
    const uint16_t fast = FastBitTime(c);
    const Bytes speed = {0xC0, 0xE6, 0x3F, 0x34, 0xC8, 0x83};
    const Bytes trial = AnsweredAt(HostFrame(0x8F, speed), fast);
    EXPECT_EQ(LoaderFrameSound(trial), heard);
    EXPECT_EQ(trial.size() > 5 ? trial[5] : 0, heard ? 0x8F : 0);
    LineFormat(kConnectBitTime);
    const Bytes confirmed = AnsweredAt(HostFrame(0x8E, Bytes(speed.begin(), speed.end() - 1)), fast);
    EXPECT_EQ(LoaderFrameSound(confirmed), heard);
    EXPECT_EQ(confirmed.size() > 5 ? confirmed[5] : 0, heard ? 0x84 : 0);
    return status;
  }
  // A frame sent at the current line, its answer heard at `bitTime`.
  Bytes AnsweredAt(const Bytes& frame, uint16_t bitTime) {
    ReplyWait(500);
    Send(frame);
    LineFormat(bitTime);
    return Receive();
  }
  Bytes Block(uint32_t address, const Bytes& data) {
    Bytes payload = {0, 0, uint8_t(address >> 8), uint8_t(address), 0x00, 0x80};
    payload.insert(payload.end(), data.begin(), data.end());
    return HostFrame(0x00, payload);
  }
  Bytes Erase() {
    Bytes payload = {0xFF, 0x00, 0xF0, 0x00, 0x00, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
    for (int b = 0x7F; b >= 0x0E; --b) payload.push_back(uint8_t(b));
    return HostFrame(0x84, payload);
  }
  // MSR0..3, FF x 4, MSR3, FF x 7, the clock (here 0).
  Bytes Options(uint8_t o0, uint8_t o1, uint8_t o2, uint8_t o3) {
    Bytes payload = {o0, o1, o2, o3, 0xFF, 0xFF, 0xFF, 0xFF, o3};
    payload.insert(payload.end(), 7, 0xFF);
    payload.insert(payload.end(), 4, 0x00);
    return HostFrame(0x8D, payload);
  }

  SimLinkScope scope;
  SimProgrammer& sim;
  std::shared_ptr<StcLoader> chip;
};

TEST_F(StcLoaderTest, AnswersTheSyncOnlyAtItsFormatInTheWindowAfterItStarts) {
  const struct {
    const char* what;
    uint16_t bitTime;
    uint8_t bits;
    uint16_t parity;
    int clockPin;
    uint64_t lateNs;  // waited after the start before the first burst
    bool answers;
    bool thenAtItsFormat;  // a burst at its own format after these is answered
  } kCases[] = {
      {"its format", kConnectBitTime, 11, 1, 19, 0, true, false},
      {"any bit time: 2400 baud", 5000, 11, 1, 19, 0, true, false},
      {"eight bits without parity", kConnectBitTime, 10, 0, 19, 0, false, true},
      {"eight bits with parity", kConnectBitTime, 10, 1, 19, 0, false, true},
      {"no clock on XTAL1", kConnectBitTime, 11, 1, 0, 0, false, false},
      {"after the window", kConnectBitTime, 11, 1, 19, kStcListenWindowNs + 10'000'000, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Place();
    Start(5000, c.bitTime, c.bits, c.parity, c.clockPin);
    for (uint64_t waited = 0; waited < c.lateNs; waited += kWait1C) PutCmd1(0x1C);
    EXPECT_EQ(Sync(3) != 0, c.answers);
    LineFormat(kConnectBitTime);
    EXPECT_EQ(Sync(1) != 0, c.thenAtItsFormat);
    Stop();
  }
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(StcLoaderTest, StartsOnlyWithPowerAndResetReleased) {
  Place();
  SetGndPin(20);
  SetVccLevel(5000);
  PutCmd1(0x65);
  ReplyWait(20);
  LineFormat(kConnectBitTime);
  SetClockPin(19);
  WritePort(0, 1);  // held in reset
  SetVccPin(40);
  FlushCommands();
  EXPECT_EQ(Sync(2), 0);
  WritePort(0, 0);
  FlushCommands();
  EXPECT_EQ(Sync(2), 1);
  // Each start opens the window again; missed bursts count from the start.
  Stop();
  chip->missedBursts = 6;
  Start();
  EXPECT_EQ(Sync(30), 7);
  Stop();
  // A 3.3 V part at 5 V lies outside its range: no start, and the supply check answers weak.
  Place("STC12LE5A60S2");
  Start(5000);
  EXPECT_EQ(Sync(2), 0);
  EXPECT_EQ(CheckPower(), 0);
  Stop();
  Start(3300);
  EXPECT_EQ(Sync(2), 1);
  Stop();
}

TEST_F(StcLoaderTest, StatusFrameCarriesClockCountCodesAndOptions) {
  Place("STC12C5A32AD");
  Start();
  Bytes status;
  ASSERT_EQ(Sync(1, &status), 1);
  ASSERT_TRUE(LoaderFrameSound(status));
  ASSERT_LE(status.size(), 55u);
  EXPECT_EQ(status[5], 0x50);
  EXPECT_EQ(status[6] << 8 | status[7], 478);  // 8 MHz x 7 / (12 x 9756 baud)
  EXPECT_EQ(status[22], chip->firmwareVersion);
  EXPECT_EQ(status[23], chip->firmwareLetter);
  EXPECT_EQ(status[25], chip->part().mcuCode[0]);
  EXPECT_EQ(status[26], chip->part().mcuCode[1]);
  EXPECT_EQ((Bytes{status[28], status[29], status[30], status[32]}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  Stop();
  chip->clockCount = 0x0258;
  chip->options = {0xBF, 0x7F, 0xF7, 0xFE};  // option 3 bit 0 clear: download only with P1.0, P1.1 low
  sim.pins[2].driven = 1;
  Start();
  EXPECT_EQ(Sync(2), 0);
  Stop();
  sim.pins[2].driven = 0;
  Start();
  ASSERT_EQ(Sync(1, &status), 1);
  EXPECT_EQ(status[6] << 8 | status[7], 0x258);
  EXPECT_EQ((Bytes{status[28], status[29], status[30], status[32]}), (Bytes{0xBF, 0x7F, 0xF7, 0xFE}));
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(StcLoaderTest, ErasesProgramsAndKeepsTheOptionBytes) {
  Place("STC12C5A08S2");
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
  const Bytes status = Handshake();
  ASSERT_GE(status.size(), 33u);
  // The erase takes its time: answered only after it, 9 bytes.
  ReplyWait(100);  // 10 ms per receive call: the erase takes several
  Send(Erase());
  Bytes erased;
  int calls = 0;
  while (erased.empty() && calls < 50) {
    erased = Receive();
    ++calls;
  }
  EXPECT_GT(calls, 5);
  ASSERT_EQ(erased.size(), 9u);
  EXPECT_TRUE(LoaderFrameSound(erased));
  EXPECT_EQ(chip->Flash(), Bytes(8192, 0xFF));
  Bytes data(128);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
  const Bytes written = Exchange(Block(0x1F80, data));
  ASSERT_EQ(written.size(), 10u);
  EXPECT_EQ(written[0], 0x46);
  EXPECT_EQ(Bytes(chip->Flash().begin() + 0x1F80, chip->Flash().end()), data);
  // Past the flash: not answered, nothing written.
  EXPECT_TRUE(Exchange(Block(0x2000, data)).empty());
  // End of writing is answered 0x8D, the option frame 0x50 (documented);
  // unread, the first arrives with the next answer.
  Send(HostFrame(0x69, {0x00, 0x00, 0x36, 0x01, status[25], status[26]}));
  FlushCommands();
  const Bytes both = Exchange(Options(0xBF, 0x7F, 0xF7, 0xFF));
  ASSERT_EQ(both.size(), 38u);
  EXPECT_EQ(both[5], 0x8D);
  EXPECT_EQ(both[9 + 5], 0x50);
  Stop();
  Start();
  Bytes again;
  ASSERT_NE(Sync(3, &again), 0);
  EXPECT_EQ((Bytes{again[28], again[29], again[30], again[32]}), (Bytes{0xBF, 0x7F, 0xF7, 0xFF}));
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();

  // Programming only clears bits: a block over data not erased is a broken rule.
  Handshake();
  EXPECT_EQ(Exchange(Block(0x1F80, Bytes(128, 0xFF))).size(), 10u);
  EXPECT_EQ(Bytes(chip->Flash().begin() + 0x1F80, chip->Flash().end()), data);
  ASSERT_EQ(sim.errors.size(), 1u);
  EXPECT_NE(sim.errors.front().find("not erased"), std::string::npos) << sim.errors.front();
  sim.errors.clear();
  Stop();
}

TEST_F(StcLoaderTest, AfterTheSpeedChangeOnlyTheNewBitTimeIsUnderstood) {
  Place("STC12C5A16S2");
  const Bytes status = Handshake();
  ASSERT_GE(status.size(), 33u);
  const uint16_t c = uint16_t(status[6] << 8 | status[7]);
  EXPECT_EQ(FastBitTime(c), 624u);  // 416 clocks of 8 MHz: 624 ticks of 12 MHz
  LineFormat(kConnectBitTime);
  EXPECT_TRUE(Exchange(Erase(), 1000, 5).empty());  // the old speed: garbled
  LineFormat(624);
  EXPECT_EQ(Exchange(Erase(), 1000, 5).size(), 9u);
  Stop();
  // A loader that takes another bit time after the change hears nothing at the asked one.
  chip->newBitTime = 700;
  Handshake(false);
  EXPECT_TRUE(Exchange(Erase(), 1000, 5).empty());
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(StcLoaderTest, FramesItCannotReadAreIgnored) {
  Place("STC12C5A08S2");
  Handshake();
  const Bytes good = Block(0, Bytes(128, 0x00));
  auto changed = [&good](size_t at, uint8_t value) {
    Bytes bad = good;
    bad[at] = value;
    return bad;
  };
  const struct {
    const char* what;
    Bytes frame;
  } kCases[] = {{"header", changed(1, 0xB8)},
                {"length", changed(4, 0x8E)},
                {"checksum", changed(good.size() - 2, 0x00)},
                {"end byte", changed(good.size() - 1, 0x17)},
                {"block length: 64 said, 128 carried", HostFrame(0x00, [] {
                   Bytes p = {0, 0, 0, 0, 0x00, 0x40};
                   p.insert(p.end(), 128, 0x00);
                   return p;
                 }())}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Exchange(c.frame).empty());
    // Zeros end whatever frame the loader was still counting.
    Exchange(Bytes(200, 0x00), 20);
  }
  EXPECT_EQ(chip->Flash()[0], 0xFF);
  EXPECT_EQ(Exchange(good).size(), 10u);
  EXPECT_EQ(chip->Flash()[0], 0x00);
  // A command it does not know is a broken rule, never an answer.
  EXPECT_TRUE(Exchange(HostFrame(0x33, {0x01})).empty());
  ASSERT_EQ(sim.errors.size(), 1u);
  EXPECT_NE(sim.errors.front().find("not modelled"), std::string::npos);
  sim.errors.clear();
  Stop();
}

TEST_F(StcLoaderTest, PlantedFaultsShowOnTheWire) {
  Place("STC12C5A08S2");
  chip->refuseSpeed = true;
  Start();
  Bytes status;
  ASSERT_EQ(Sync(1, &status), 1);
  ASSERT_GE(status.size(), 33u);
  const Bytes refused = Exchange(HostFrame(0x50, {0x09, 0x00, 0x36, 0x01, status[25], status[26]}));
  ASSERT_EQ(refused.size(), 9u);
  EXPECT_NE(refused[7], 0xFE);
  Stop();
  chip->refuseSpeed = false;

  chip->eraseLateCalls = 39;
  Handshake();
  ReplyWait(100);
  Send(Erase());
  int call = 0;
  Bytes answer;
  while (answer.empty() && call < 50) {
    answer = Receive();
    ++call;
  }
  EXPECT_EQ(call, 40);
  EXPECT_EQ(answer.size(), 9u);

  chip->shortAnswerAt = 0x0080;
  chip->faults.stuck.push_back({0x0005, 0x01, 0x01});
  EXPECT_EQ(Exchange(Block(0x0000, Bytes(128, 0x00))).size(), 10u);
  EXPECT_EQ(chip->Flash()[5], 0x01);
  EXPECT_EQ(Exchange(Block(0x0080, Bytes(128, 0x00))).size(), 9u);
  EXPECT_EQ(chip->Flash()[0x80], 0xFF);
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(StcLoaderTest, OnTheCableTheBoardGivesGroundAndReset) {
  sim.SetConfiguration(MakeSimConfiguration("stc_isp"));
  sim.InsertChip(MakeSimChipByName("stc12c5a60s2-isp"), 1);
  SetVccLevel(5000);
  PutCmd1(0x65);
  ReplyWait(20);
  LineFormat(kConnectBitTime);
  SetClockPin(kUartCableClockPin);
  SetVccPin(kUartCableVccPin);
  PutCmd1(0x1B);
  FlushCommands();
  EXPECT_EQ(CheckPower(), 1);
  EXPECT_EQ(Sync(2), 1);
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST(StcLoaderParts, SizesRangesAndNames) {
  EXPECT_EQ(std::count_if(StcLoaderParts().begin(), StcLoaderParts().end(),
                          [](const StcLoaderPart& p) { return p.variant == &Stc12c5aVariant(); }),
            32);
  const StcLoaderPart* part = FindStcLoaderPart("stc12c5a60s2");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->flashBytes, 60u * 1024);
  EXPECT_EQ(part->minMv, 3500);
  part = FindStcLoaderPart("STC12LE5A52AD");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->flashBytes, 52u * 1024);
  EXPECT_EQ(part->maxMv, 3600);
  EXPECT_EQ(FindStcLoaderPart("STC12C5A62S2"), nullptr);
  EXPECT_NE(MakeSimChipByName("STC12C5A56S2"), nullptr);
}

}  // namespace
