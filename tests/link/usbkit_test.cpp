/*
 * Drives the USB kit from init through attach, transfer and uninit, and checks the exact status
 * codes it returns. Tests that open a context start with a SimUsbScope and pass a KitEventTable
 * whose user pointer is a Seen. They then wait until the event thread has recorded the device, and
 * the recorded pointer is what UsbTransfer is given. Contexts share the global DeviceListLock, so
 * each successful init is paired with UsbUninit. The last tests call the match-record, status-text
 * and driver-name functions directly, with no context.
 */
#include "link/usbkit.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "support/usb_scope.h"

namespace {

const KdMatchEntry kSimIdentity = {0x2471, 0x3001, {}};

// What the callbacks saw, filled on the event thread.
struct Seen {
  // Guards the other fields, because the callbacks change them on the event thread while the test
  // thread polls.
  std::mutex lock;
  std::vector<KitDeviceRecord*> attached;
  int detached = 0;
  // SeenAttach returns this to the kit: 1 keeps the device, 0 refuses it.
  int accept = 1;

  size_t Attached() {
    std::lock_guard<std::mutex> guard(lock);
    return attached.size();
  }
  int Detached() {
    std::lock_guard<std::mutex> guard(lock);
    return detached;
  }
};

// Records the device before giving the verdict, so a refused device still counts in Attached().
int SeenAttach(KitDeviceRecord* device, KitDeviceInfo*, void* user) {
  auto* seen = static_cast<Seen*>(user);
  std::lock_guard<std::mutex> guard(seen->lock);
  seen->attached.push_back(device);
  return seen->accept;
}

int SeenDetach(KitDeviceRecord*, void* user) {
  auto* seen = static_cast<Seen*>(user);
  std::lock_guard<std::mutex> guard(seen->lock);
  ++seen->detached;
  return 0;
}

// A driver that opens and answers only the version request.
class VersionOnlyDriver : public KernelDriver {
 public:
  explicit VersionOnlyDriver(uint32_t version) : version_(version) {}
  bool Open() override { return true; }
  // The record is filled for the version request only; the debug line succeeds without data, and
  // other codes get kKdInvalidIoctl.
  uint32_t Control(uint32_t code, void* record, size_t) override {
    if (code == kKdVersion) static_cast<KdVersionRecord*>(record)->version = version_;
    return code == kKdVersion || code == kKdDebugLine ? kKdOk : kKdInvalidIoctl;
  }

 private:
  uint32_t version_;
};

TEST(UsbKit, DriverTooOldOrMissingFailsAndLeavesTheHandleAtMinusOne) {
  SimUsbScope scope;
  VersionOnlyDriver old(999);
  UseKernelDriver(&old);
  Seen seen;
  KitEventTable events = {SeenAttach, SeenDetach, nullptr, &seen};
  KitDriverHandle handle = nullptr;
  // 0x2000001c is the status whose text is "Incorrect driver kit version installed".
  EXPECT_EQ(KitUsbInit(&handle, &kSimIdentity, 1, &events, 1), 0x2000001cu);
  EXPECT_EQ(handle, kKitNoDriver);
  EXPECT_EQ(DeviceListLock, nullptr);  // the failed context gave its reference back

  // With no backend chosen and the driver override cleared, init finds no driver at all and
  // returns a different status from the version failure.
  ProgrammerChoice none;
  none.backend = ProgrammerBackend::kNone;
  ChooseProgrammer(none);
  UseKernelDriver(nullptr);
  // Cleared again so that the kKitNoDriver left by the first call cannot satisfy the check below.
  handle = nullptr;
  EXPECT_EQ(KitUsbInit(&handle, &kSimIdentity, 1, &events, 1), 0x20000007u);
  EXPECT_EQ(handle, kKitNoDriver);
  EXPECT_EQ(DeviceListLock, nullptr);
}

TEST(UsbKit, WithoutAnAttachCallbackNoEventsAreRegistered) {
  SimUsbScope scope;
  // Wraps the simulated driver to count requests by code, which lets the test prove that the event
  // requests were not sent.
  RecordingDriver driver(SimKernelDriver());
  UseKernelDriver(&driver);
  Seen seen;
  KitEventTable events = {nullptr, SeenDetach, nullptr, &seen};
  KitDriverHandle handle = nullptr;
  ASSERT_EQ(KitUsbInit(&handle, &kSimIdentity, 1, &events, 1), 0u);
  ASSERT_NE(handle, kKitNoDriver);
  EXPECT_EQ(handle->registration, nullptr);
  EXPECT_EQ(driver.Count(kKdRegisterEvents), 0u);
  EXPECT_EQ(driver.Count(kKdStartEvents), 0u);
  UsbUninit(handle);
  EXPECT_EQ(DeviceListLock, nullptr);
}

TEST(UsbKit, TwoContextsShareTheListLockAndTheLastReleaseClosesIt) {
  SimUsbScope scope;
  Seen first, second;
  KitEventTable events1 = {SeenAttach, SeenDetach, nullptr, &first};
  KitEventTable events2 = {SeenAttach, SeenDetach, nullptr, &second};
  KitDriverHandle h1 = nullptr, h2 = nullptr;
  ASSERT_EQ(KitUsbInit(&h1, &kSimIdentity, 1, &events1, 1), 0u);
  // Kept to show that the second init reuses this same lock object and that the first uninit
  // leaves it open.
  OsEvent* lock = DeviceListLock;
  ASSERT_NE(lock, nullptr);
  ASSERT_EQ(KitUsbInit(&h2, &kSimIdentity, 1, &events2, 1), 0u);
  EXPECT_EQ(DeviceListLock, lock);
  // One simulated device is reported to both contexts, each with its own record; attached[0] may
  // be read only after this wait.
  ASSERT_TRUE(WaitUntil([&] { return first.Attached() == 1 && second.Attached() == 1; }));

  UsbUninit(h1);
  EXPECT_EQ(DeviceListLock, lock);
  // The first context's record went with it; the second's still carries data.
  uint8_t byte = 0x5A;
  uint32_t done = 0;
  EXPECT_EQ(UsbTransfer(first.attached[0], 0x02, 0, 0, &byte, 1, &done, nullptr, 2000), 0x2000000fu);
  EXPECT_EQ(UsbTransfer(second.attached[0], 0x02, 0, 0, &byte, 1, &done, nullptr, 2000), 0u);
  EXPECT_EQ(done, 1u);

  UsbUninit(h2);
  EXPECT_EQ(DeviceListLock, nullptr);
}

TEST(UsbKit, TransferAfterDetachOrRefusalIsDeviceNotFound) {
  SimUsbScope scope;
  Seen seen;
  KitEventTable events = {SeenAttach, SeenDetach, nullptr, &seen};
  KitDriverHandle handle = nullptr;
  ASSERT_EQ(KitUsbInit(&handle, &kSimIdentity, 1, &events, 1), 0u);
  ASSERT_TRUE(WaitUntil([&] { return seen.Attached() == 1; }));
  // Read without the lock: the wait has already seen the push, and the next attach comes only from
  // SimAttach below.
  KitDeviceRecord* device = seen.attached[0];

  uint8_t packet[64] = {1, 2, 3};
  uint32_t done = 0;
  ASSERT_EQ(UsbTransfer(device, 0x02, 0, 0, packet, 64, &done, nullptr, 2000), 0u);
  EXPECT_EQ(done, 64u);

  SimDetach();
  ASSERT_TRUE(WaitUntil([&] { return seen.Detached() == 1; }));
  done = 99;
  EXPECT_EQ(UsbTransfer(device, 0x02, 0, 0, packet, 64, &done, nullptr, 2000), 0x2000000fu);
  // Still the one write from before the detach, so the failed transfer never reached the
  // programmer.
  EXPECT_EQ(TheSimProgrammer().WriteCount(), 1u);

  // A device the callback refuses never enters the list.
  seen.lock.lock();
  // Set before SimAttach, since the callback returns this value on the event thread as soon as the
  // device appears.
  seen.accept = 0;
  seen.lock.unlock();
  SimAttach();
  ASSERT_TRUE(WaitUntil([&] { return seen.Attached() == 2; }));
  EXPECT_EQ(UsbTransfer(seen.attached[1], 0x02, 0, 0, packet, 64, &done, nullptr, 2000), 0x2000000fu);
  EXPECT_EQ(TheSimProgrammer().WriteCount(), 1u);
  UsbUninit(handle);
}

TEST(UsbKit, TransferChecksPipeAndDirection) {
  SimUsbScope scope;
  Seen seen;
  KitEventTable events = {SeenAttach, SeenDetach, nullptr, &seen};
  KitDriverHandle handle = nullptr;
  ASSERT_EQ(KitUsbInit(&handle, &kSimIdentity, 1, &events, 1), 0u);
  ASSERT_TRUE(WaitUntil([&] { return seen.Attached() == 1; }));
  // Bit 7 of a USB endpoint address marks IN, so 0x82 needs direction 1 and 0x02 needs direction
  // 0. The swapped pairs give 0x20000003, while pipes 0x03 and 0x00 each have a status of their
  // own.
  struct Case {
    uint32_t pipe, direction, status;
  } cases[] = {
      {0x02, 0, 0}, {0x82, 1, 0}, {0x82, 0, 0x20000003}, {0x02, 1, 0x20000003}, {0x03, 0, 0x20000002}, {0x00, 0, 0x2000000a},
  };
  uint8_t buffer[8] = {};
  for (const Case& c : cases) {
    uint32_t done = 0;
    EXPECT_EQ(UsbTransfer(seen.attached[0], c.pipe, c.direction, 0, buffer, 8, &done, nullptr, 2000), c.status)
        << std::hex << "pipe " << c.pipe << " direction " << c.direction;
  }
  UsbUninit(handle);
}

TEST(UsbKit, MatchEventNeedsTableAndCountTogether) {
  // A table without a count, or a count without a table, yields no record; both absent is accepted
  // below.
  EXPECT_EQ(CreateMatchEvent(&kSimIdentity, 0, 1, 3), nullptr);
  EXPECT_EQ(CreateMatchEvent(nullptr, 1, 1, 3), nullptr);
  uint8_t* any = CreateMatchEvent(nullptr, 0, 1, 3);
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(EventRecordBytes(any), 68u);  // one entry counted even when none is given
  FreeEventRecord(any);

  const KdMatchEntry two[2] = {{0x2471, 0x0853, {}}, {0x2472, 0x0103, {}}};
  uint8_t* record = CreateMatchEvent(two, 2, 1, 3);
  ASSERT_NE(record, nullptr);
  // Each further entry adds 10 bytes: 68 for one, 78 for two.
  EXPECT_EQ(EventRecordBytes(record), 78u);
  EXPECT_EQ(KdGet32(record, 4), 3u);
  EXPECT_EQ(KdGet32(record, 16), 0xFFFFFFFEu);
  EXPECT_EQ(KdGet32(record, 24), 1u);
  EXPECT_EQ(KdGet32(record, 48), 1u);
  EXPECT_EQ(KdGet32(record, 52), 2u);
  // Entries start at 56, right after the 32-bit value at 52, so the second is at 56 + 10 = 66.
  EXPECT_EQ(KdGet32(record, 66), 0x01032472u);  // second entry: vendor, product little-endian
  FreeEventRecord(record);
}

TEST(UsbKit, StatusTextsFromBothHalvesOfTheTable) {
  struct Case {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0, "Success"},
      {0xFFFFFFFF, "Invalid driver kit handle"},
      {0x2000000f, "Device not found"},
      {0x2000001c, "Incorrect driver kit version installed"},
      {0x20000023, "Driver not installed"},
      {0xC0000030, "HCD: Transfer submitted to a stalled endpoint"},
      {0xC0006000, "USBD: Timeout"},
      {0xC0007000, "USBD: Device gone"},
      {0x20000009, "Unrecognized error code"},
      {0xC000000E, "Unrecognized error code"},
  };
  for (const Case& c : cases) EXPECT_STREQ(UsbStatusText(c.code), c.text) << std::hex << c.code;
  // Every code of the USB stack's half has a text with one of its prefixes.
  std::vector<uint32_t> stack = {0x40000000, 0x80000000, 0xC0000000, 0xC0010000, 0xC0000030};
  for (uint32_t c = 0xC0000001; c <= 0xC0000013; ++c) {
    // 0xC000000E is a gap in the table, expected above as "Unrecognized error code".
    if (c != 0xC000000E) stack.push_back(c);
  }
  for (uint32_t c = 0x80000100; c <= 0x80000900; c += 0x100) stack.push_back(c);
  for (uint32_t c = 0xC0000A00; c <= 0xC0000F00; c += 0x100) stack.push_back(c);
  for (uint32_t c = 0xC0001000; c <= 0xC0008000; c += 0x1000) stack.push_back(c);
  for (uint32_t c = 0xC0020000; c <= 0xC0050000; c += 0x10000) stack.push_back(c);
  for (uint32_t c : stack) {
    std::string text = UsbStatusText(c);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_TRUE(text.rfind("USBD: ", 0) == 0 || text.rfind("HC status: ", 0) == 0 || text.rfind("HCD: ", 0) == 0)
        << std::hex << c << " " << text;
  }
}

TEST(UsbKit, DriverNameIsKeptOnceAnotherWasAccepted) {
  // The accepted name outlives a call, so it is reset here and again at the end to keep tests
  // independent.
  ResetUsbKit();
  EXPECT_STREQ(SetDriverName(nullptr), "\\\\.\\usbkdrv");
  // Naming the default does not use up the one change: "other" is still accepted next.
  EXPECT_STREQ(SetDriverName("usbkdrv"), "\\\\.\\usbkdrv");
  EXPECT_STREQ(SetDriverName("other"), "\\\\.\\other");
  EXPECT_STREQ(SetDriverName("other"), "\\\\.\\other");
  EXPECT_EQ(SetDriverName("third"), nullptr);
  // After "other", even the default name is refused, while nullptr just returns the current path.
  EXPECT_EQ(SetDriverName("usbkdrv"), nullptr);
  EXPECT_STREQ(SetDriverName(nullptr), "\\\\.\\other");
  ResetUsbKit();
  // A name whose path would not fit in 127 characters is refused rather than cut.
  EXPECT_NE(SetDriverName(std::string(123, 'a').c_str()), nullptr);
  ResetUsbKit();
  // The prefix takes 4 characters: 4 + 123 = 127 fits, 4 + 124 = 128 does not.
  EXPECT_EQ(SetDriverName(std::string(124, 'a').c_str()), nullptr);
  // The refused name changed nothing, so the default path is still in force.
  EXPECT_STREQ(SetDriverName(nullptr), "\\\\.\\usbkdrv");
  ResetUsbKit();
}

}  // namespace
