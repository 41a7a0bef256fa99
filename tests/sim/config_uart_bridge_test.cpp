// The UART bridge over the wire: bytes reach the chip with the line settings
// they left at, answers come back in read-back blocks (count, bytes, filler),
// late answers wait in the receive FIFO, captures fill the next 64-byte reply,
// and each wiring is known by its stand-in and its firmware-5 map.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/pin_map.h"
#include "sim/config_uart_bridge.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"
#include "support/uart_probe.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Parity word, ticks of 12 MHz per bit, bits per character: 1230 ticks make 102.5 us a bit, about
// 9756 baud.
constexpr UartLine kConnect{1, 1230, 11};
// Simulated times are in nanoseconds, so this is one microsecond.
constexpr uint64_t kUs = 1000;

// One unit is 100 us: 20 asks for 2 ms of quiet line. The high byte goes first.
void ReplyWait(uint16_t units) { PutCmd4(0x4F, 0x1C, uint8_t(units >> 8), uint8_t(units)); }

// The three settings go out as separate commands, 16-bit values high byte first: a bit time of
// 1230 (0x04CE) is sent as 0x04, 0xCE.
void LineFormat(const UartLine& line) {
  PutCmd4(0x4F, 0x1D, uint8_t(line.parity >> 8), uint8_t(line.parity));
  PutCmd4(0x4F, 0x1E, uint8_t(line.bitTime >> 8), uint8_t(line.bitTime));
  PutCmd4(0x4F, 0x1F, 0, line.charBits);
}

// One 0x68 command per byte. The caller still has to flush, directly or through ReadBack.
void Send(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) PutCmd2(0x68, b);
}

// Arms the receiver (open, or for `count` bytes) and reads back m blocks.
Bytes ReadBack(uint16_t blocks, uint16_t count = 0) {
  // A count of 0 means an open receive, so a counted receive of zero bytes cannot be asked for
  // here.
  if (count) {
    PutCmd3(0x6B, uint8_t(count >> 8), uint8_t(count));
  } else {
    PutCmd4(0x4F, 0x21, 0, 0);
  }
  // The arming command has to come before this one: a read-back with no receive armed is a fault.
  PutCmd4(0x4F, 0x16, uint8_t(blocks >> 8), uint8_t(blocks));
  FlushCommands();
  // The buffer has one block to spare over the largest read-back, and `blocks` must stay within
  // that. The resize then cuts it to what really arrived, so a short transfer shows up in its
  // size.
  Bytes transfer(64 * kBridgeMaxBlocks + 64);
  transfer.resize(ReceiveBulk(transfer.data(), uint32_t(64 * blocks)));
  return transfer;
}

// The count is sent high byte first: 0x00, 0xC8 is 200. A transfer too short to hold it also gives
// 0, so tests that care about the difference check the size as well.
size_t Count(const Bytes& transfer) { return transfer.size() < 2 ? 0 : size_t(transfer[0] << 8 | transfer[1]); }

// Values wrap past 0xFF: Series(0x80, 200) reaches 0x00 again at index 128.
Bytes Series(uint8_t first, size_t length) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(first + i);
  return bytes;
}

// Each test works in the order Load, AnswerOn, Open, Send, ReadBack. Load comes first because it
// replaces the probe, and with it the answers set up and the bytes heard so far.
class UartBridgeTest : public testing::Test {
 protected:
  UartBridgeTest() : scope(3000, "6.00"), sim(scope.sim) { scope.Assume(3000, "6.00"); }

  void Load(const char* name, int row = 1) {
    sim.SetConfiguration(MakeSimConfiguration(name));
    probe = std::make_shared<UartProbe>();
    sim.InsertChip(probe, row);
  }
  // Line format, reply wait (in the bridge's units) and the idle line.
  void Open(const UartLine& line = kConnect, uint16_t wait = 20) {
    // A byte sent before both the line format and the idle line (0x65) are set is a fault, so Open
    // does all the setup that Send relies on.
    ReplyWait(wait);
    LineFormat(line);
    PutCmd1(0x65);
  }
  // The probe answers the byte `trigger` with `answer`, `delay` after it.
  void AnswerOn(uint8_t trigger, Bytes answer, uint64_t delay = 100 * kUs, int lateCalls = 0,
                UartLine line = kConnect) {
    // The earlier handler is copied into the new one, so calls stack up: each trigger keeps its
    // own answer, and two calls for the same trigger would queue both.
    auto previous = probe->onByte;
    probe->onByte = [this, trigger, answer, delay, lateCalls, line, previous](uint8_t b, const UartLine& l,
                                                                              uint64_t at) {
      if (b == trigger) probe->answers.Queue(answer, line, at + delay, lateCalls);
      if (previous) previous(b, l, at);
    };
  }

  // `sim` refers into `scope`, so `scope` must stay declared first: members are built in
  // declaration order.
  SimLinkScope scope;
  SimProgrammer& sim;
  std::shared_ptr<UartProbe> probe;
};

// The settings change while bytes are still queued, so this fails if the bridge applied the latest
// format to bytes sent earlier.
TEST_F(UartBridgeTest, EachByteReachesTheChipWithTheSettingsItLeftAt) {
  Load("stc89c52isp40");
  Open();
  Send({0x7F, 0x7F});
  const UartLine fast{1, 615, 11};
  LineFormat(fast);
  Send({0x46});
  PutCmd1(0x00);
  FlushCommands();
  ASSERT_EQ(probe->heard.size(), 3u);
  EXPECT_EQ(probe->heard[0].byte, 0x7F);
  EXPECT_EQ(probe->heard[0].line, kConnect);
  EXPECT_EQ(probe->heard[2].byte, 0x46);
  EXPECT_EQ(probe->heard[2].line, fast);
  // One character of 11 bits at 1230 ticks of 12 MHz apart.
  EXPECT_EQ(probe->heard[1].at - probe->heard[0].at, 1'127'500u);
  // Half the bit time halves the character: 11 * 615 / 12 MHz = 563.75 us.
  EXPECT_EQ(UartCharNs(fast), 563'750u);
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(UartBridgeTest, NothingReachesAChipOffTheLinesOrWithoutContact) {
  // The 20-pin wiring transmits on socket pin 12; the probe listens on 10.
  Load("stc20pin");
  Open();
  Send({0x7F});
  FlushCommands();
  EXPECT_TRUE(probe->heard.empty());

  Load("stc89c52isp40");
  // Bit n - 1 stands for socket pin n. It is set after Load, with a wiring that does transmit on
  // the probe's pin, so only the missing contact can keep the byte away.
  sim.badPins = uint64_t(1) << 9;  // socket pin 10
  Open();
  Send({0x7F});
  FlushCommands();
  EXPECT_TRUE(probe->heard.empty());
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(UartBridgeTest, CommandsOutsideTheBridgesRulesAreFaults) {
  const struct {
    const char* what;
    std::function<void()> send;
    const char* error;
  } kCases[] = {
      {"byte before the idle line", [] { LineFormat(kConnect); Send({0x01}); }, "before the line was set idle"},
      {"byte with no line format", [] { PutCmd1(0x65); Send({0x01}); }, "no bit time"},
      {"read-back of no block", [] { PutCmd4(0x4F, 0x21, 0, 0); PutCmd4(0x4F, 0x16, 0, 0); }, "0 blocks"},
      {"read-back of 17 blocks", [] { PutCmd4(0x4F, 0x21, 0, 0); PutCmd4(0x4F, 0x16, 0, 17); }, "17 blocks"},
      {"read-back never armed", [] { PutCmd4(0x4F, 0x16, 0, 1); }, "no receive armed"},
      {"unknown sub-code", [] { PutCmd4(0x4F, 0x20, 0, 0); }, "unknown command 0x4F"},
  };
  // Each case starts from a newly loaded configuration without Open, so no idle line, line format
  // or armed receive carries over from the case before.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Load("stc89c52isp40");
    sim.errors.clear();
    c.send();
    FlushCommands();
    // This must stop the test, since front() on an empty list is undefined.
    ASSERT_FALSE(sim.errors.empty());
    EXPECT_NE(sim.errors.front().find(c.error), std::string::npos) << sim.errors.front();
    EXPECT_TRUE(probe->heard.empty());
    // A refused read-back must leave no reply queued, or a later read would take it for its own.
    EXPECT_EQ(sim.QueuedReplies(), 0u);
  }
  sim.errors.clear();
}

// One block holds 64 - 2 = 62 bytes, so 62 fills it exactly and 63 is one too many. Two blocks
// hold 126, leaving 63 zeros after 63 bytes; four hold 254, leaving 54 after 200.
TEST_F(UartBridgeTest, ReadBackHoldsTheCountTheBytesAndFiller) {
  const struct {
    size_t answer;
    uint16_t blocks;
  } kCases[] = {{0, 1}, {9, 1}, {62, 1}, {63, 1}, {63, 2}, {200, 4}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.answer << " bytes in " << c.blocks << " blocks");
    Load("stc89c52isp40");
    const Bytes answer = Series(0x80, c.answer);
    AnswerOn(0x55, answer);
    Open();
    Send({0x55});
    const Bytes transfer = ReadBack(c.blocks);
    ASSERT_EQ(transfer.size(), 64u * c.blocks);
    EXPECT_EQ(Count(transfer), c.answer);  // what came, even past what the blocks hold
    // For 63 bytes in one block the count says 63 but only 62 are held. The last byte is dropped,
    // not kept for later, as the empty read-back below shows.
    const size_t held = std::min(c.answer, transfer.size() - 2);
    EXPECT_EQ(Bytes(transfer.begin() + 2, transfer.begin() + 2 + long(held)), Bytes(answer.begin(), answer.begin() + long(held)));
    EXPECT_EQ(Bytes(transfer.begin() + 2 + long(held), transfer.end()), Bytes(transfer.size() - 2 - held, 0));
    // The FIFO is emptied: the next read-back finds nothing.
    EXPECT_EQ(Count(ReadBack(1)), 0u);
  }
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(UartBridgeTest, AnAnswerThatCameWhileNoneWasPendingArrivesWithTheNextReadBack) {
  Load("stc89c52isp40");
  AnswerOn(0x01, Series(0x10, 9));
  AnswerOn(0x02, Series(0x40, 29));
  // The long wait, 100 ms, keeps the receive open across the gap before the second answer.
  Open(kConnect, 1000);
  Send({0x01});
  PutCmd1(0x00);
  FlushCommands();  // no receive: the answer waits in the FIFO
  // Nine characters of 1.1275 ms take about 10.1 ms on the line; these commands let that time pass
  // before the second trigger goes out.
  for (int i = 0; i < 3; ++i) PutCmd1(0x1B);
  Send({0x02});
  // 9 + 29 = 38 bytes in order of arrival: the first answer at offsets 2 to 10, the second at 11
  // to 39.
  const Bytes transfer = ReadBack(1);
  ASSERT_EQ(Count(transfer), 38u);
  EXPECT_EQ(transfer[2], 0x10);
  EXPECT_EQ(transfer[2 + 9], 0x40);
  EXPECT_EQ(transfer[2 + 37], 0x40 + 28);
}

TEST_F(UartBridgeTest, ReceiveEndsWhenTheLineStaysQuietForTheReplyWait) {
  Load("stc89c52isp40");
  // 2 ms of reply wait: an answer starting 3 ms after the byte misses this
  // read-back and comes with the next; one whose characters follow each
  // other closer than the wait arrives whole.
  AnswerOn(0x01, Series(0x10, 9), 3'000 * kUs);
  AnswerOn(0x02, Series(0x20, 40), 500 * kUs);
  Open(kConnect, 20);
  Send({0x01});
  EXPECT_EQ(Count(ReadBack(1)), 0u);
  EXPECT_EQ(Count(ReadBack(1)), 9u);
  Send({0x02});
  // Forty characters last about 45 ms, far beyond the 2 ms wait, so the wait must start again with
  // each character and not limit the whole answer.
  EXPECT_EQ(Count(ReadBack(1)), 40u);
  // Characters longer than the wait (2480 ticks, 10 bits: 2.07 ms), back to
  // back: the line is never quiet, so the answer arrives whole.
  const UartLine slow{0, 2480, 10};
  // The answer uses the slow settings too, since one at other settings would be lost.
  AnswerOn(0x03, Series(0x30, 11), 100 * kUs, 0, slow);
  Open(slow, 20);
  Send({0x03});
  EXPECT_EQ(Count(ReadBack(1)), 11u);
}

// The last argument of AnswerOn is the number of receive calls that go by empty. The 100 us delay
// is long over by then, so the calls alone hold the answer back.
TEST_F(UartBridgeTest, AChipMayAnswerSomeReceiveCallsLate) {
  Load("stc89c52isp40");
  AnswerOn(0x84, Series(0x46, 9), 100 * kUs, 3);
  Open(kConnect, 100);
  Send({0x84});
  for (int call = 1; call <= 3; ++call) EXPECT_EQ(Count(ReadBack(1)), 0u) << call;
  EXPECT_EQ(Count(ReadBack(1)), 9u);
  // Each ReadBack arms the receiver once: three empty calls and the one that delivers.
  EXPECT_EQ(probe->armed, 4);
}

TEST_F(UartBridgeTest, CountedReceiveStopsAtItsCount) {
  Load("stc89c52isp40");
  AnswerOn(0x11, Series(0x79, 6));
  Open(kConnect, 100);
  Send({0x11});
  // Of the six bytes 0x79 to 0x7E the counted receive takes four; the other two stay in the FIFO
  // for the open receive below, which starts at 0x7D.
  Bytes transfer = ReadBack(1, 4);
  ASSERT_EQ(Count(transfer), 4u);
  EXPECT_EQ(Bytes(transfer.begin() + 2, transfer.begin() + 6), Series(0x79, 4));
  transfer = ReadBack(1);
  ASSERT_EQ(Count(transfer), 2u);
  EXPECT_EQ(transfer[2], 0x79 + 4);
}

TEST_F(UartBridgeTest, CapturesFillTheNextReplyAndAReadBackLeavesThem) {
  Load("stc89c52isp40");
  // This answers every byte with its successor at the same settings, so each captured value shows
  // which byte it belongs to.
  probe->onByte = [this](uint8_t b, const UartLine& line, uint64_t at) {
    probe->answers.Queue({uint8_t(b + 1)}, line, at + 100 * kUs);
  };
  Open(kConnect, 20);
  Send({0x10});
  PutCmd1(0x69);
  Send({0x20});
  PutCmd1(0x69);
  PutCmd1(0x69);  // nothing more comes: 0x00
  // Both answers were already taken by the captures, so the count is 0. Reading back before the
  // 64-byte reply shows that the two paths do not consume each other's data.
  const Bytes transfer = ReadBack(1);
  EXPECT_EQ(Count(transfer), 0u);
  uint8_t reply[64];
  ReadReply64(reply);
  EXPECT_EQ(Bytes(reply, reply + 4), (Bytes{0x11, 0x21, 0x00, 0x00}));
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

// The three answers differ from the open line in bit time, in parity and length, and in a bit time
// only slightly off.
TEST_F(UartBridgeTest, AnAnswerAtOtherLineSettingsIsLost) {
  Load("stc89c52isp40");
  AnswerOn(0x01, Series(0x10, 9), 100 * kUs, 0, UartLine{1, 615, 11});
  AnswerOn(0x02, Series(0x10, 9), 100 * kUs, 0, UartLine{0, 1230, 10});
  AnswerOn(0x03, Series(0x10, 9), 100 * kUs, 0, UartLine{1, 1260, 11});  // 2.4 % slow: still read
  Open();
  Send({0x01});
  EXPECT_EQ(Count(ReadBack(1)), 0u);
  Send({0x02});
  EXPECT_EQ(Count(ReadBack(1)), 0u);
  Send({0x03});
  // Nine, not 18 or 27: the two earlier answers were dropped for good and not merely delayed.
  EXPECT_EQ(Count(ReadBack(1)), 9u);
}

TEST_F(UartBridgeTest, ResetFollowsPortZeroAndTheDownloadPinsStayLow) {
  const struct {
    const char* name;
    int reset;
    std::vector<int> low;
  } kCases[] = {{"stc89c52isp40", 9, {1, 2}}, {"Stc12c5aIsp48", 9, {1, 2}}, {"stc20pin", 11, {22, 23}},
                 {"Sh88f48", 9, {1, 2}}};
  // The pins follow the maps in the last test: y0 is the reset line and lo lists the pins held
  // low. They are checked while reset is high, so they cannot simply be following port 0.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Load(c.name);
    WritePort(0, 1);
    FlushCommands();
    EXPECT_EQ(sim.pins[c.reset].driven, 1);
    for (int pin : c.low) EXPECT_EQ(sim.pins[pin].driven, 0) << pin;
    WritePort(0, 0);
    FlushCommands();
    EXPECT_EQ(sim.pins[c.reset].driven, 0);
  }
  Load("stc_isp");
  // This wiring's map has no y0 and no lo pins, yet writing port 0 must still not count as a
  // fault.
  WritePort(0, 1);
  Open();
  FlushCommands();
  EXPECT_EQ(sim.pins[kUartCableTxPin].driven, 1);  // the idle line
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST(UartBridgeConfigurations, KnownByStandInAndByMap) {
  const struct {
    const char* name;
    const char* map;
  } kMaps[] = {
      {"stc89c52isp40", "f=11,y0=9,sdi=10,sdo=11,lo=1,2,gnd=20,40,"},
      {"stc20pin", "f=11,y0=11,sdi=12,sdo=13,lo=22,23,gnd=20,30,"},
      {"Stc12c5aIsp48", "f=11,y0=9,sdi=10,sdo=11,lo=1,2,gnd=20,40,pkg=48,"},
      {"stc_isp", "f=11,sdi=23,sdo=18,gnd=21,"},
      {"stc16pin", "f=11,y0=11,sdi=12,sdo=13,lo=24,25,gnd=18,30,"},
      {"stc18pin", "f=11,y0=11,sdi=12,sdo=13,lo=23,24,gnd=19,30,"},
      {"stc8pin3100", "f=11,sdi=23,sdo=22,lo=21,24,gnd=20,18,"},
  };
  for (const auto& m : kMaps) {
    SCOPED_TRACE(m.name);
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(m.map, map));
    const auto blocks = PinMapBlocks(map);
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), m.name);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    // ProgramFolder is global, so it is pointed at the test data just for the load and put back
    // for whatever runs next.
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(std::string(m.name) + ".bit");
    ProgramFolder = saved;
    EXPECT_EQ(scope.sim.ConfigurationName(), m.name);
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
  // The other loaders' 48-pin adapters: their own stand-ins, the STC12C5A adapter's map.
  for (const char* name : {"Stc12c56xxisp48", "Stc10isp48", "Stc11isp48", "Stc12c2051isp48", "stc89c52isp48"}) {
    SCOPED_TRACE(name);
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap("f=11,y0=9,sdi=10,sdo=11,lo=1,2,gnd=20,40,pkg=48,", map));
    const auto blocks = PinMapBlocks(map);
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), "Stc12c5aIsp48");
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(std::string(name) + ".bit");
    ProgramFolder = saved;
    EXPECT_EQ(scope.sim.ConfigurationName(), name);
  }
}

}  // namespace
