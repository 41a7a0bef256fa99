#include "link/usb_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "link/detect.h"
#include "platform/end_process.h"
#include "shell/driver_install.h"
#include "support/recording_ui.h"
#include "support/usb_scope.h"

namespace {

// The event thread appends under the list lock.
int32_t AttachedCount() {
  OsMutexAcquire(AttachContext.listLock);
  int32_t count = AttachContext.deviceCount;
  OsMutexRelease(AttachContext.listLock);
  return count;
}

std::vector<uint8_t> Packet(uint8_t tag, size_t size = 64) {
  std::vector<uint8_t> p(size);
  for (size_t i = 0; i < size; ++i) p[i] = uint8_t(tag + i);
  return p;
}

TEST(UsbDevice, SimulatedProgrammerIsOpenedWrittenAndReadThroughTheWholeStack) {
  SimUsbScope scope;
  ASSERT_EQ(OpenUsbDevice(0x2471, 0x3001), 1);
  EXPECT_EQ(AttachedCount(), 1);
  ASSERT_NE(UsbDeviceHandle, nullptr);

  std::vector<uint8_t> out = Packet(0x10, 100);
  EXPECT_EQ(UsbBulkWrite(out.data(), uint32_t(out.size())), 100u);
  ASSERT_EQ(TheSimProgrammer().Writes(), std::vector<std::vector<uint8_t>>{out});

  // A reply longer than the read stays for the next one; nothing queued reads 0 bytes.
  TheSimProgrammer().QueueIn(Packet(0x80, 80));
  uint8_t in[64] = {};
  EXPECT_EQ(UsbBulkRead(in, 64), 64u);
  EXPECT_EQ(std::vector<uint8_t>(in, in + 64), Packet(0x80, 64));
  EXPECT_EQ(UsbBulkRead(in, 64), 16u);
  EXPECT_EQ(in[0], uint8_t(0x80 + 64));
  EXPECT_EQ(UsbBulkRead(in, 64), 0u);

  CloseUsbDriver();
  EXPECT_EQ(UsbDriverHandle, nullptr);
  EXPECT_EQ(UsbBulkWrite(out.data(), 64), 0u);  // nothing after the close
  EXPECT_EQ(TheSimProgrammer().WriteCount(), 1u);
}

TEST(UsbDevice, PipesFollowTheVendor) {
  SimUsbScope scope;
  // The simulated device offers the pipes the real one has under each vendor;
  // a transfer on the other vendor's pipes would be refused.
  const std::pair<uint16_t, uint16_t> identities[] = {{0x2471, 0x0853}, {0x2472, 0x0103}, {0x2471, 0x3001}};
  for (auto [vendor, product] : identities) {
    scope.Replug(vendor, product);
    ASSERT_EQ(OpenUsbDevice(vendor, product), 1) << std::hex << vendor << ":" << product;
    uint8_t byte = 0x42;
    EXPECT_EQ(UsbBulkWrite(&byte, 1), 1u) << std::hex << vendor;
    TheSimProgrammer().QueueIn({0x24});
    EXPECT_EQ(UsbBulkRead(&byte, 1), 1u) << std::hex << vendor;
    EXPECT_EQ(byte, 0x24);
    CloseUsbDriver();
  }
}

TEST(UsbDevice, DetachInTheMiddleOfTransfersLosesTheLinkForGood) {
  SimUsbScope scope;
  ASSERT_EQ(OpenUsbDevice(0x2471, 0x3001), 1);
  ProgrammerModel = 3000;

  std::vector<uint32_t> results;
  std::atomic<bool> timedOut{false};
  std::thread writer([&] {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (uint32_t i = 0;; ++i) {
      std::vector<uint8_t> p = Packet(uint8_t(i));
      results.push_back(UsbBulkWrite(p.data(), 64));
      if (ProgrammerModel.load() == -1 && results.back() == 0) break;
      if (std::chrono::steady_clock::now() > end) {
        timedOut = true;
        break;
      }
    }
    for (int i = 0; i < 5; ++i) results.push_back(UsbBulkWrite(Packet(0xEE).data(), 64));
  });
  ASSERT_TRUE(WaitUntil([] { return TheSimProgrammer().WriteCount() >= 10; }));
  SimDetach();
  writer.join();
  ASSERT_FALSE(timedOut);
  EXPECT_EQ(ProgrammerModel.load(), -1);

  // Every write up to the detach arrived whole and in order; none after it.
  auto writes = TheSimProgrammer().Writes();
  size_t good = 0;
  while (good < results.size() && results[good] == 64) ++good;
  ASSERT_GE(good, 10u);
  for (size_t i = good; i < results.size(); ++i) EXPECT_EQ(results[i], 0u) << i;
  ASSERT_EQ(writes.size(), good);
  for (size_t i = 0; i < good; ++i) EXPECT_EQ(writes[i], Packet(uint8_t(i))) << i;

  // Nothing reconnects, not even when the programmer is plugged in again.
  SimAttach();
  ASSERT_TRUE(WaitUntil([] { return AttachedCount() == 2; }));
  uint8_t byte = 0;
  EXPECT_EQ(UsbBulkWrite(&byte, 1), 0u);
  EXPECT_EQ(UsbBulkRead(&byte, 1), 0u);
  EXPECT_EQ(TheSimProgrammer().WriteCount(), good);
  CloseUsbDriver();
}

// The simulator's planned link faults, counted in transfers either way, as the
// link sees them. The transfer that finds the programmer gone is its departure
// at once, before the driver's notice; the programmer, powered by the bus, has
// lost its supplies. A stall lets writes through but no reply; a short reply is
// one reply cut.
TEST(UsbDevice, PlannedFaultsStrikeAfterTheirTransfers) {
  SimUsbScope scope;
  SimProgrammer& sim = TheSimProgrammer();
  const uint8_t vccOn[] = {0x0E, 0x13, 50, 0x00, 0x0E, 0x15, 8, 0x00};
  const uint8_t reply[] = {0x07};
  uint8_t in[64] = {};
  ASSERT_EQ(OpenUsbDevice(0x2471, 0x3001), 1);
  ProgrammerModel = 3000;

  sim.PlanLinkFault(SimProgrammer::LinkFault::kUnplug, 2);
  EXPECT_EQ(UsbBulkWrite(vccOn, sizeof vccOn), sizeof vccOn);
  EXPECT_EQ(sim.PinsCarryingSupply(), std::vector<int>{8});
  EXPECT_EQ(UsbBulkWrite(reply, 1), 1u);
  EXPECT_EQ(UsbBulkRead(in, 64), 0u);
  EXPECT_EQ(ProgrammerModel.load(), -1);
  EXPECT_FALSE(SimAttached());
  EXPECT_EQ(sim.PinsCarryingSupply(), std::vector<int>{});
  CloseUsbDriver();

  SimAttach();
  ASSERT_EQ(OpenUsbDevice(0x2471, 0x3001), 1);
  ProgrammerModel = 3000;
  sim.PlanLinkFault(SimProgrammer::LinkFault::kShortReply, 2);
  for (uint32_t expected : {64u, 10u, 64u}) {
    EXPECT_EQ(UsbBulkWrite(reply, 1), 1u);
    EXPECT_EQ(UsbBulkRead(in, 64), expected);
  }
  sim.PlanLinkFault(SimProgrammer::LinkFault::kStall, 1);
  EXPECT_EQ(UsbBulkWrite(reply, 1), 1u);
  EXPECT_EQ(UsbBulkWrite(vccOn, sizeof vccOn), sizeof vccOn);  // taken
  EXPECT_EQ(sim.PinsCarryingSupply(), std::vector<int>{8});
  EXPECT_EQ(UsbBulkRead(in, 64), 0u);
  EXPECT_EQ(UsbBulkRead(in, 64), 0u);
  EXPECT_EQ(ProgrammerModel.load(), 3000);  // still there
  CloseUsbDriver();
}

TEST(UsbDevice, OpeningAgainReleasesWhatTheEarlierOpenLeft) {
  SimUsbScope scope;
  ASSERT_EQ(OpenUsbDevice(0x2471, 0x3001), 1);
  // A second open without a close: the first event thread and records must go.
  ASSERT_EQ(OpenUsbDevice(0x2471, 0x3001), 1);
  EXPECT_EQ(AttachedCount(), 1);
  CloseUsbDriver();
  // After a close the old events, lock and nodes are released by the next open.
  ASSERT_EQ(OpenUsbDevice(0x2471, 0x3001), 1);
  uint8_t byte = 7;
  EXPECT_EQ(UsbBulkWrite(&byte, 1), 1u);
  EXPECT_EQ(TheSimProgrammer().WriteCount(), 1u);
  // LeakSanitizer reports anything left over at exit.
}

// Holds the event thread in the middle of an attach: the information request
// (made just before the attach callback) waits a little once it has started.
class SlowAttachDriver : public KernelDriver {
 public:
  bool Open() override { return SimKernelDriver().Open(); }
  uint32_t Control(uint32_t code, void* record, size_t size) override {
    if (code == kKdDeviceInfo && static_cast<KdDeviceInfoRequest*>(record)->buffer) {
      inAttach = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return SimKernelDriver().Control(code, record, size);
  }
  std::atomic<bool> inAttach{false};
};

TEST(UsbDevice, ClosingWhileAnAttachIsBeingDeliveredIsSafe) {
  SimUsbScope scope;
  SlowAttachDriver driver;
  UseKernelDriver(&driver);
  SimDetach();
  KdMatchEntry match = {0x2471, 0x3001, {}};
  ASSERT_EQ(DriverInit(&match, 1, "usbkdrv", &AttachContext), 0u);
  SimAttach();
  ASSERT_TRUE(WaitUntil([&] { return driver.inAttach.load(); }));
  // The attach callback is about to use the attach context's lock and event:
  // they must stay until the event thread has ended. Using them freed tends to
  // hang rather than crash, hence the watchdog.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    if (!WaitUntil([&] { return done.load(); }, 20)) {
      std::fprintf(stderr, "DriverUninit did not return\n");
      std::abort();
    }
  });
  DriverUninit(&AttachContext);
  done = true;
  watchdog.join();
  EXPECT_EQ(DeviceListLock, nullptr);
  EXPECT_EQ(AttachContext.head, nullptr);
}

TEST(UsbDevice, DriverVersionFromTheDriverOrOneWhenMissing) {
  SimUsbScope scope;
  EXPECT_GE(GetDriverVersion(), 1000u);
  EXPECT_EQ(DriverVersion, GetDriverVersion());
  ProgrammerChoice none = ParseProgrammerChoice("nonsense");
  ChooseProgrammer(none);
  EXPECT_EQ(GetDriverVersion(), 1u);
  EXPECT_EQ(OpenUsbDevice(0x2471, 0x3001), 0);
  EXPECT_EQ(UsbDriverHandle, kKitNoDriver);  // a failed start
}

// A programmer the user may not open (no udev rule yet) counts as a missing
// driver: detection says nothing and start-up offers the rule through the USB
// access dialog, whose poll succeeds once the device opens.
TEST(UsbDevice, AProgrammerThatMayNotBeOpenedCountsAsAMissingDriver) {
  SimUsbScope scope;
  RecordingUiScope ui;
  TheSimProgrammer().accessRefused = true;
  EXPECT_LT(GetDriverVersion(), kKdLowestVersion);
  EXPECT_EQ(OpenUsbDevice(0x2471, 0x3001), 0);
  EXPECT_EQ(DetectProgrammer(), 0);
  EXPECT_TRUE(ui.ui.messages.empty());  // no "cannot find the programmer": the dialog explains

  ResetDriverInstall();
  EXPECT_EQ(PollDriverInstall(int32_t(GetDriverVersion())), DriverPoll::Waiting);
  TheSimProgrammer().accessRefused = false;  // the rule is in place
  EXPECT_EQ(PollDriverInstall(int32_t(GetDriverVersion())), DriverPoll::Ready);
  EXPECT_EQ(OpenUsbDevice(0x2471, 0x3001), 1);
  ResetDriverInstall();
}

TEST(UsbDevice, RefusedDriverNameStartsNothing) {
  SimUsbScope scope;
  ResetUsbKit();
  ASSERT_NE(SetDriverName("elsewhere"), nullptr);
  // DriverInit cannot take its name: nothing starts, nothing is left over.
  EXPECT_EQ(OpenUsbDevice(0x2471, 0x3001), 0);
  EXPECT_EQ(UsbDriverHandle, nullptr);
  EXPECT_EQ(AttachContext.attachEvent, nullptr);
  ResetUsbKit();
}

TEST(UsbDevice, TakingWithoutAnAttachedDeviceEndsTheProcess) {
  SimUsbScope scope;
  AttachContextRecord empty = {};
  OsMutexCreate(&empty.listLock);
  EXPECT_THROW(
      try { TakeAttachedDevice(&empty); } catch (const ProcessEnded& e) {
        EXPECT_EQ(e.code, 1);
        throw;
      },
      ProcessEnded);
  OsMutexClose(empty.listLock);
}

TEST(UsbDevice, LastDrvLivesInTheConfigurationFolder) {
  SimUsbScope scope;
  EXPECT_EQ(ReadLastDrv(), 0);  // absent
  WriteLastDrv(1);
  EXPECT_EQ(ReadLastDrv(), 1);
  std::FILE* f = std::fopen(LastDrvPath().c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 1);
  EXPECT_EQ(std::fgetc(f), EOF);  // one byte
  std::fclose(f);
  WriteLastDrv(0);
  EXPECT_EQ(ReadLastDrv(), 0);
}

// OpenProgrammer tries the identities in a fixed order, each failure costing the
// 2-second attach wait, and remembers which of the first two answered.
struct OpenCase {
  const char* name;
  int lastDrv;  // -1: no file
  bool present;
  uint16_t vendor, product;
  std::vector<std::pair<uint16_t, uint16_t>> tried;
  int result;
  int lastDrvAfter;  // -1: still no file
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenProgrammerOrder : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenProgrammerOrder, TriesIdentitiesInOrder) {
  const OpenCase& c = GetParam();
  SimUsbScope scope;
  if (c.present) {
    scope.Replug(c.vendor, c.product);
  } else {
    SimDetach();
  }
  if (c.lastDrv >= 0) WriteLastDrv(uint8_t(c.lastDrv));
  RecordingDriver driver(SimKernelDriver());
  UseKernelDriver(&driver);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenProgrammer(), c.result);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(driver.Identities(), c.tried);
  // Every identity that did not answer waited out its 2 seconds.
  int64_t silent = int64_t(c.tried.size()) - c.result;
  EXPECT_GE(waited, std::chrono::seconds(2 * silent));
  std::FILE* f = std::fopen(LastDrvPath().c_str(), "rb");
  if (c.lastDrvAfter < 0) {
    EXPECT_EQ(f, nullptr);
  } else {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), c.lastDrvAfter);
  }
  if (f) std::fclose(f);
  if (c.result) {
    EXPECT_EQ(UsbVendorId, c.vendor);
    EXPECT_EQ(UsbProductId, c.product);
  }
  CloseUsbDriver();
}

const std::pair<uint16_t, uint16_t> k853 = {0x2471, 0x0853}, k103 = {0x2472, 0x0103}, k3001 = {0x2471, 0x3001};

INSTANTIATE_TEST_SUITE_P(
    UsbDevice, OpenProgrammerOrder,
    testing::Values(OpenCase{"Only3001NoFile", -1, true, 0x2471, 0x3001, {k853, k103, k3001}, 1, -1},
                    OpenCase{"Remembered103", 1, true, 0x2472, 0x0103, {k103}, 1, 1},
                    OpenCase{"Remembered103Found853", 1, true, 0x2471, 0x0853, {k103, k853}, 1, 0},
                    OpenCase{"Found103NoFile", -1, true, 0x2472, 0x0103, {k853, k103}, 1, 1},
                    OpenCase{"NoneFound", -1, false, 0, 0, {k853, k103, k3001}, 0, -1}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

}  // namespace
