// The SH88F loader model over the simulated bridge: it listens after each start
// for 0x55 at its connect line, answers the first connect record at that speed
// and the second only at the fast bit time it then took, programs data records
// from 1 to 0 only and checks them, keeps the configuration and protection,
// erases, and drops records it cannot read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/sh88f_loader.h"
#include "sim/config_uart_bridge.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char kConnect1[] = ":0400001504080000DB.";
const char kConnect2[] = ":050000140A800A8400CF";
const char kEraseRecord[] = ":0100000307F5.";
const char kProtection[] = ":11080A1033333333333333333333333333333333039A.";

// An Intel HEX record with its checksum.
std::string Record(uint8_t type, uint16_t address, const Bytes& data) {
  Bytes bytes = {uint8_t(data.size()), uint8_t(address >> 8), uint8_t(address), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = uint8_t(sum + b);
  bytes.push_back(uint8_t(-sum));
  std::string text = ":";
  for (uint8_t b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    text += hex;
  }
  return text;
}

std::string Configuration(uint32_t value) {
  return Record(0x10, 0x0806, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

struct Placement {
  const char* what;
  const char* configuration;
  const char* chip;
  int gnd;
  int vcc;
  uint16_t fast;
  int row;  // 0: on the cable
};

const Placement kDip40{"DIP40", "stc89c52isp40", "SH88F516", 20, 40, 154, 1};
const Placement kPlacements[] = {
    kDip40,
    {"LQFP48 adapter", "Sh88f48", "SH88F516", 20, 40, 154, 1},
    {"DIP20", "stc20pin", "SH88F4051", 20, 30, 154, 11},
    {"cable", "stc_isp", "SH88F2051", 0, kUartCableVccPin, 250, 0},
};

class Sh88fLoaderTest : public testing::Test {
 protected:
  Sh88fLoaderTest() : scope(3000, "6.00"), sim(scope.sim) {
    scope.Assume(3000, "6.00");
    sim.recording = false;
  }

  std::shared_ptr<Sh88fLoader> Place(const Placement& p = kDip40) {
    placement = p;
    sim.SetConfiguration(MakeSimConfiguration(p.configuration));
    chip = std::make_shared<Sh88fLoader>(*FindSh88fPart(p.chip));
    if (p.row) {
      sim.InsertChip(chip, p.row);
    } else {
      sim.InsertChip(Sh88fLoaderOnIspCable(chip), 1);
    }
    return chip;
  }

  void ReplyWait(uint16_t units) { PutCmd4(0x4F, 0x1C, uint8_t(units >> 8), uint8_t(units)); }
  void LineFormat(uint16_t bitTime) {
    PutCmd4(0x4F, 0x1D, 0, 0);
    PutCmd4(0x4F, 0x1E, uint8_t(bitTime >> 8), uint8_t(bitTime));
    PutCmd4(0x4F, 0x1F, 0, 10);
  }
  // Power-up with RST high, then released.
  void Start(int mv = 5000) {
    SetGndPin(uint8_t(placement.gnd));
    SetVccLevel(mv);
    PutCmd1(0x65);
    ReplyWait(1000);
    SetVccPin(0);
    PutCmd1(0x1B);
    LineFormat(kSh88fSyncLine.bitTime);
    WritePort(0, 1);
    SendParam(0x15, uint8_t(placement.vcc));
    WritePort(0, 0);
    FlushCommands();
  }
  void Stop() {
    SetVccPin(0);
    FlushCommands();
  }
  void Send(const std::string& text) {
    for (char c : text) PutCmd2(0x68, uint8_t(c));
  }
  void Burst(int count) {
    for (int i = 0; i < count; ++i) PutCmd2(0x68, 0x55);
  }
  Bytes Receive() {
    PutCmd4(0x4F, 0x21, 0, 0);
    PutCmd4(0x4F, 0x16, 0, 1);
    FlushCommands();
    Bytes transfer(64);
    transfer.resize(ReceiveBulk(transfer.data(), 64));
    const size_t n = transfer.size() < 2 ? 0 : size_t(transfer[0] << 8 | transfer[1]);
    return Bytes(transfer.begin() + 2, transfer.begin() + 2 + long(std::min(n, transfer.size() - 2)));
  }
  Bytes Exchange(const std::string& text) {
    Send(text);
    return Receive();
  }
  // Start, both connect records; the second's answer.
  Bytes Connect(uint16_t fast = 0) {
    Start();
    Burst(100);
    const Bytes first = Exchange(kConnect1);
    EXPECT_EQ(first.size(), 11u);
    EXPECT_EQ(first.empty() ? 0 : first[0], 0x0D);
    LineFormat(fast ? fast : placement.fast);
    Burst(50);
    return Exchange(kConnect2);
  }
  static Bytes Ack() { return {'.', '\r', '\n'}; }

  SimLinkScope scope;
  SimProgrammer& sim;
  Placement placement = kDip40;
  std::shared_ptr<Sh88fLoader> chip;
};


TEST_F(Sh88fLoaderTest, ConnectsInEveryPlaceAndGivesItsName) {
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.what);
    Place(p);
    const Bytes answer = Connect();
    ASSERT_EQ(answer.size(), 21u);
    EXPECT_EQ(answer[0], 0x0D);
    const std::string name(answer.begin() + 8, answer.end());
    const std::string padded = std::string(p.chip) + std::string(13 - std::string(p.chip).size(), '0');
    EXPECT_EQ(name, padded);
    EXPECT_EQ(chip->FastBitTime(), p.fast);
    Stop();
  }
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Sh88fLoaderTest, HearsOnlyItsLinesAfterAStart) {
  Place();
  // At another bit time the burst and the record go unheard.
  Start();
  LineFormat(1230);
  Burst(100);
  EXPECT_TRUE(Exchange(kConnect1).empty());
  Stop();
  // The record without a burst before it: ignored.
  Start();
  EXPECT_TRUE(Exchange(kConnect1).empty());
  Stop();
  // After the listen window the user program runs.
  Start();
  PutCmd1(0x1C);
  PutCmd1(0x1C);
  Burst(100);
  EXPECT_TRUE(Exchange(kConnect1).empty());
  Stop();
  // Held in reset: no start until RST is released.
  SetGndPin(20);
  SetVccLevel(5000);
  PutCmd1(0x65);
  ReplyWait(1000);
  LineFormat(kSh88fSyncLine.bitTime);
  WritePort(0, 1);
  SendParam(0x15, 40);
  Burst(100);
  EXPECT_TRUE(Exchange(kConnect1).empty());
  Stop();
  // The second record at the old speed, or at a bit time the loader does not take.
  for (uint16_t bitTime : {kSh88fSyncLine.bitTime, uint16_t(200)}) {
    SCOPED_TRACE(bitTime);
    Start();
    Burst(100);
    ASSERT_FALSE(Exchange(kConnect1).empty());
    LineFormat(bitTime);
    Burst(50);
    EXPECT_TRUE(Exchange(kConnect2).empty());
    Stop();
  }
  // Once it took 154, 250 is lost on it.
  Start();
  Burst(100);
  Exchange(kConnect1);
  LineFormat(154);
  Burst(50);
  LineFormat(250);
  EXPECT_TRUE(Exchange(kConnect2).empty());
  Stop();
  // A loader that never switches speed.
  chip->neverSwitchSpeed = true;
  EXPECT_TRUE(Connect().empty());
  Stop();
  chip->neverSwitchSpeed = false;
  chip->silentLoader = true;
  Start();
  Burst(100);
  EXPECT_TRUE(Exchange(kConnect1).empty());
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Sh88fLoaderTest, WritesConfigurationAndProtectionInOnePass) {
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.what);
    Place(p);
    Bytes image(chip->Flash().size());
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + (i >> 8));
    ASSERT_EQ(Connect().size(), 21u);
    Send(kEraseRecord);
    EXPECT_EQ(Receive(), Ack());
    for (uint32_t at = 0; at < image.size(); at += 64) {
      const Bytes block(image.begin() + at, image.begin() + at + 64);
      ASSERT_EQ(Exchange(Record(0x00, uint16_t(at), block) + "."), Ack()) << at;
    }
    EXPECT_EQ(Exchange(Configuration(0x12345678)), Ack());
    EXPECT_EQ(Exchange(kProtection), Ack());
    Stop();
    EXPECT_EQ(chip->Flash(), image);
    EXPECT_EQ(chip->configuration, 0x12345678u);
    EXPECT_TRUE(chip->Protected());
    EXPECT_EQ(chip->ProtectionBytes().back(), 0x03);
  }
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Sh88fLoaderTest, ProtectedUntilErased) {
  Place();
  ASSERT_EQ(Connect().size(), 21u);
  EXPECT_EQ(Exchange(Record(0x00, 0x0000, Bytes(64, 0x00))), Ack());
  EXPECT_EQ(Exchange(kProtection), Ack());
  EXPECT_TRUE(Exchange(Record(0x00, 0x0040, Bytes(64, 0x00))).empty());
  EXPECT_TRUE(Exchange(Configuration(0x00000100)).empty());
  EXPECT_EQ(chip->configuration, kSh88fFactoryConfiguration);
  EXPECT_EQ(Exchange(kEraseRecord), Ack());
  EXPECT_FALSE(chip->Protected());
  EXPECT_EQ(chip->Flash(), Bytes(chip->Flash().size(), 0xFF));
  EXPECT_EQ(Exchange(Record(0x00, 0x0040, Bytes(64, 0x00))), Ack());
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Sh88fLoaderTest, DropsRecordsItCannotReadAndFailsACellThatDoesNotTake) {
  Place();
  chip->faults.stuck.push_back({0x0412, 0x01, 0x01});
  ASSERT_EQ(Connect().size(), 21u);
  std::string bad = Record(0x00, 0x0000, Bytes(64, 0x00));
  bad[bad.size() - 1] = bad[bad.size() - 1] == '0' ? '1' : '0';
  EXPECT_TRUE(Exchange(bad).empty());
  std::string torn = Record(0x00, 0x0000, Bytes(64, 0x00));
  torn[20] = 'G';
  EXPECT_TRUE(Exchange(torn).empty());
  EXPECT_EQ(chip->Flash()[0], 0xFF);
  EXPECT_EQ(Exchange(Record(0x00, 0x03C0, Bytes(64, 0xA5))), Ack());
  EXPECT_EQ(Exchange(Record(0x00, 0x0400, Bytes(64, 0xA4))), (Bytes{'E', '\r', '\n'}));
  EXPECT_EQ(chip->Flash()[0x0412], 0xA5);
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Sh88fLoaderTest, HostFaultsAreViolations) {
  const struct {
    const char* what;
    std::string record;
  } kCases[] = {
      {"unknown type", Record(0x05, 0x0000, {0x00})},
      {"information at another address", Record(0x10, 0x0900, {1, 2, 3, 4})},
      {"past the flash", Record(0x00, 0xFFC0, Bytes(64, 0))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Place(kPlacements[2]);  // 4 KiB
    ASSERT_EQ(Connect().size(), 21u);
    Exchange(c.record);
    Stop();
    EXPECT_FALSE(sim.errors.empty());
    sim.errors.clear();
  }
  // Programming over cells not erased.
  Place();
  ASSERT_EQ(Connect().size(), 21u);
  Exchange(Record(0x00, 0x0000, Bytes(64, 0xF0)));
  EXPECT_TRUE(sim.errors.empty());
  Exchange(Record(0x00, 0x0000, Bytes(64, 0x0F)));
  EXPECT_FALSE(sim.errors.empty());
  sim.errors.clear();
  // Power taken away while it erases.
  Send(kEraseRecord);
  Stop();
  EXPECT_FALSE(sim.errors.empty());
}

TEST_F(Sh88fLoaderTest, ConfigurationActsAtTheNextStart) {
  Place(kPlacements[2]);  // a part with the RST/P4.0 option
  ASSERT_EQ(Connect().size(), 21u);
  EXPECT_EQ(Exchange(Configuration(kSh88fIspAnyPins | kSh88fResetIsPort)), Ack());
  Stop();
  // RST is a port pin now: RST held high does not stop the start.
  SetVccLevel(5000);
  WritePort(0, 1);
  SendParam(0x15, 30);
  LineFormat(kSh88fSyncLine.bitTime);
  Burst(100);
  EXPECT_EQ(Exchange(kConnect1).size(), 11u);
  LineFormat(154);
  Burst(50);
  EXPECT_EQ(Exchange(kConnect2).size(), 21u);
  // ISP disabled: silent from the next start on.
  EXPECT_EQ(Exchange(Configuration(kSh88fIspDisabled | kSh88fIspAnyPins)), Ack());
  Stop();
  Start();
  Burst(100);
  EXPECT_TRUE(Exchange(kConnect1).empty());
  Stop();
  // ISPIN clear: it listens, since the socket holds P1.0 and P1.1 low.
  chip->configuration = 0;
  Start();
  Burst(100);
  EXPECT_EQ(Exchange(kConnect1).size(), 11u);
  Stop();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

// The writer's own connect, with its waits (0x1B steps) and its 2 ms reply
// wait: the first answer's first byte is a carriage return, the rest of it is
// read with it, and the second answer comes whole at the new speed.
TEST_F(Sh88fLoaderTest, TheWritersConnectAndOnePassGetEveryAnswer) {
  for (BusyTime busy : {BusyTime::Typical, BusyTime::Worst}) {
    SCOPED_TRACE(busy == BusyTime::Worst ? "worst" : "typical");
    Place();
    chip->busy = busy;
    auto waitSteps = [](int steps) {
      for (int i = 0; i < steps / 10; ++i) PutCmd1(0x1B);
      FlushCommands();
    };
    auto connect = [&] {
      SetGndPin(20);
      SetVccLevel(5000);
      PutCmd1(0x65);
      ReplyWait(20);
      SetVccPin(0);
      PutCmd1(0x1B);
      LineFormat(kSh88fSyncLine.bitTime);
      WritePort(0, 1);
      SetClockPin(0);
      SendParam(0x15, 40);
      WritePort(0, 0);
      FlushCommands();
      Burst(100);
      waitSteps(300);
      const Bytes first = Exchange(kConnect1);
      EXPECT_EQ(first.size(), 11u);
      waitSteps(10);
      LineFormat(154);
      Burst(50);
      waitSteps(250);
      const Bytes second = Exchange(kConnect2);
      EXPECT_EQ(second.size(), 21u);
      return !first.empty() && first[0] == 0x0D && !second.empty() && second[0] == 0x0D;
    };
    ASSERT_TRUE(connect());
    waitSteps(10);
    Send(kEraseRecord);
    Burst(100);
    ReplyWait(1000);  // the slowest erase outlasts the 100 characters
    EXPECT_EQ(Receive(), Ack());
    Stop();
    ASSERT_TRUE(connect());
    waitSteps(100);
    ReplyWait(1000);
    for (uint32_t at = 0; at < 0x400; at += 64) EXPECT_EQ(Exchange(Record(0x00, uint16_t(at), Bytes(64, 0x5A)) + "."), Ack());
    Send(Configuration(0x13));
    FlushCommands();
    ReplyWait(20);
    EXPECT_EQ(Receive(), Ack());
    waitSteps(20);
    EXPECT_EQ(Exchange(kProtection), Ack());
    Stop();
    EXPECT_EQ(chip->configuration, 0x13u);
    EXPECT_TRUE(chip->Protected());
    EXPECT_EQ(chip->Flash()[0x3FF], 0x5A);
  }
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

// Power taken away right after the erase record and its 100 characters: at
// 154 they last about 13 ms, so a chip at its slowest erase (20 ms) is cut off.
TEST_F(Sh88fLoaderTest, AnEraseCutOffBeforeItsAnswerIsAViolationAtTheSlowestErase) {
  Place();
  chip->busy = BusyTime::Worst;
  ASSERT_EQ(Connect().size(), 21u);
  Send(kEraseRecord);
  Burst(100);
  Stop();
  ASSERT_FALSE(sim.errors.empty());
  EXPECT_NE(sim.errors.front().find("erasing"), std::string::npos) << sim.errors.front();
  sim.errors.clear();
}

TEST(Sh88fLoaderParts, TheAdapterStandInLoadsTheBridge) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  const std::string saved = ProgramFolder;
  ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  LoadFpgaBitstream("Sh88f48.bit");
  ProgramFolder = saved;
  EXPECT_EQ(scope.sim.ConfigurationName(), "Sh88f48");
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST(Sh88fLoaderParts, InTheCatalogue) {
  for (const Sh88fPart& part : Sh88fParts()) {
    SCOPED_TRACE(part.name);
    EXPECT_NE(dynamic_cast<Sh88fLoader*>(MakeSimChipByName(part.name).get()), nullptr);
    EXPECT_NE(MakeSimChipByName(part.name + kOnIspCable), nullptr);
  }
  EXPECT_EQ(FindSh88fPart("sh88f516")->flashBytes, 64u * 1024);
}

}  // namespace
