#include "platform/libusb_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/usb_scope.h"

namespace {

TEST(LibusbDriver, LibusbErrorsBecomeKitStatuses) {
  struct Case {
    int error;
    uint32_t status;
  } cases[] = {
      {LIBUSB_SUCCESS, 0},
      {LIBUSB_ERROR_TIMEOUT, 0x20000015},
      {LIBUSB_ERROR_NO_DEVICE, 0x2000000f},
      {LIBUSB_ERROR_NOT_FOUND, 0x2000000f},
      {LIBUSB_ERROR_PIPE, 0xC0000030},
      {LIBUSB_ERROR_OVERFLOW, 0xC0000008},
      {LIBUSB_ERROR_ACCESS, 0x20000007},
      {LIBUSB_ERROR_NO_MEM, 0x20000005},
      {LIBUSB_ERROR_INVALID_PARAM, 0x2000001b},
      {LIBUSB_ERROR_IO, 0x20000020},
      {LIBUSB_ERROR_OTHER, 0x20000000},
      {-1234, 0x20000000},
  };
  for (const Case& c : cases) EXPECT_EQ(KitStatusFromLibusb(c.error), c.status) << c.error;
  // No failure may read as success.
  for (int e = -99; e < 0; ++e) EXPECT_NE(KitStatusFromLibusb(e), 0u) << e;
}

// A programmer-like device: one vendor interface with two bulk pipes and an interrupt pipe.
struct Descriptors {
  libusb_endpoint_descriptor endpoints[3] = {};
  libusb_interface_descriptor alt = {};
  libusb_interface interface = {};
  libusb_config_descriptor config = {};
  libusb_device_descriptor device = {};

  Descriptors(uint16_t vendor, uint16_t product) {
    const uint8_t addresses[3] = {0x02, 0x82, 0x83};
    const uint8_t types[3] = {LIBUSB_TRANSFER_TYPE_BULK, LIBUSB_TRANSFER_TYPE_BULK, LIBUSB_TRANSFER_TYPE_INTERRUPT};
    for (int i = 0; i < 3; ++i) {
      endpoints[i].bEndpointAddress = addresses[i];
      endpoints[i].bmAttributes = types[i];
    }
    alt.bInterfaceNumber = 1;
    alt.bAlternateSetting = 0;
    alt.bNumEndpoints = 3;
    alt.bInterfaceClass = 0xFF;
    alt.endpoint = endpoints;
    interface.altsetting = &alt;
    interface.num_altsetting = 1;
    config.bNumInterfaces = 1;
    config.interface = &interface;
    device.bLength = 18;
    device.bDescriptorType = 1;
    device.idVendor = vendor;
    device.idProduct = product;
    device.bNumConfigurations = 1;
  }
};

TEST(LibusbDriver, FactsAndEndpointsFromDescriptors) {
  Descriptors d(0x2471, 0x0853);
  UsbDeviceFacts facts = FactsFromDescriptors(d.device, &d.config);
  EXPECT_EQ(facts.VendorId(), 0x2471);
  EXPECT_EQ(facts.ProductId(), 0x0853);
  EXPECT_EQ(facts.interfaceNumber, 1);
  EXPECT_EQ(facts.interfaceClass, 0xFF);
  ASSERT_EQ(facts.endpoints.size(), 3u);

  struct Case {
    uint32_t pipe;
    bool in;
    uint32_t status;
  } cases[] = {
      {0x02, false, 0},          {0x82, true, 0},           {0x82, false, 0x20000003},
      {0x02, true, 0x20000003},  {0x03, false, 0x20000002}, {0x81, true, 0x20000002},
      {0x83, true, 0x20000006},  {0x00, false, 0x2000000a}, {0x102, false, 0x20000002},
  };
  for (const Case& c : cases) {
    uint8_t endpoint = 0;
    EXPECT_EQ(ChooseEndpoint(facts, c.pipe, c.in, &endpoint), c.status) << std::hex << c.pipe;
    if (c.status == 0) {
      EXPECT_EQ(endpoint, c.pipe);
    }
  }

  // Match entries: 0 is "any"; the class bytes compare with device and interface classes.
  EXPECT_TRUE(MatchesEntry({0x2471, 0x0853, {}}, facts));
  EXPECT_TRUE(MatchesEntry({0, 0, {}}, facts));
  EXPECT_FALSE(MatchesEntry({0x2471, 0x3001, {}}, facts));
  EXPECT_TRUE(MatchesEntry({0x2471, 0, {0, 0, 0, 0xFF, 0, 0}}, facts));
  EXPECT_FALSE(MatchesEntry({0x2471, 0, {0x03, 0, 0, 0, 0, 0}}, facts));

  // Unreadable configuration: the identity is still known, no pipe is.
  UsbDeviceFacts bare = FactsFromDescriptors(d.device, nullptr);
  EXPECT_EQ(bare.VendorId(), 0x2471);
  EXPECT_TRUE(bare.endpoints.empty());
  d.config.bNumInterfaces = 0;
  EXPECT_TRUE(FactsFromDescriptors(d.device, &d.config).endpoints.empty());
}

// The bus side of the tracker and a listener, writing one shared story: what
// the bus kept and let go, and what the listener heard, in order.
class TrackerStory : public UsbDeviceTracker::Devices, public UsbBusListener {
 public:
  UsbDeviceFacts Keep(uint64_t key) override {
    kept.insert(key);
    story.push_back("keep " + std::to_string(key));
    UsbDeviceFacts facts;
    MakeDeviceDescriptor(0x2471, uint16_t(key), facts.deviceDescriptor);
    return facts;
  }
  void Drop(uint64_t key) override {
    kept.erase(key);
    story.push_back("drop " + std::to_string(key));
  }
  void DeviceArrived(uint64_t key, const UsbDeviceFacts& facts) override {
    // The bus must hold the device before anyone hears of it.
    EXPECT_TRUE(kept.count(key)) << key;
    EXPECT_EQ(facts.ProductId(), key);
    story.push_back("arrived " + std::to_string(key));
  }
  void DeviceLeft(uint64_t key) override {
    EXPECT_FALSE(kept.count(key)) << key;
    story.push_back("left " + std::to_string(key));
  }
  std::vector<std::string> Take() { return std::exchange(story, {}); }

  std::set<uint64_t> kept;
  std::vector<std::string> story;
};

using Story = std::vector<std::string>;

TEST(UsbDeviceTracker, HotplugReportsEachDeviceOnceEachWay) {
  TrackerStory t;
  UsbDeviceTracker tracker(t);
  tracker.Watch(&t);
  // Enumeration at registration and the first event may both report a device.
  tracker.Arrived(1);
  tracker.Arrived(1);
  tracker.Left(2);  // never reported
  EXPECT_EQ(t.Take(), (Story{"keep 1", "arrived 1"}));
  tracker.Left(1);
  tracker.Left(1);
  EXPECT_EQ(t.Take(), (Story{"drop 1", "left 1"}));
  tracker.Arrived(1);  // plugged in again
  EXPECT_EQ(t.Take(), (Story{"keep 1", "arrived 1"}));

  // Watching ends: every device is let go without a report; none is heard of after.
  tracker.Arrived(3);
  t.Take();
  tracker.Forget();
  tracker.Watch(nullptr);
  EXPECT_EQ(t.Take(), (Story{"drop 1", "drop 3"}));
  EXPECT_TRUE(t.kept.empty());
  tracker.Arrived(4);
  EXPECT_EQ(t.Take(), (Story{"keep 4"}));
}

TEST(UsbDeviceTracker, PollingReportsTheDifferencesBetweenLists) {
  TrackerStory t;
  UsbDeviceTracker tracker(t);
  tracker.Watch(&t);
  tracker.Poll({10, 11});
  EXPECT_EQ(t.Take(), (Story{"keep 10", "arrived 10", "keep 11", "arrived 11"}));
  tracker.Poll({11, 12, 12});  // departures first, then arrivals; a device listed twice is one
  EXPECT_EQ(t.Take(), (Story{"drop 10", "left 10", "keep 12", "arrived 12"}));
  tracker.Poll({11, 12});
  EXPECT_TRUE(t.Take().empty());
  tracker.Poll({});
  EXPECT_EQ(t.Take(), (Story{"drop 11", "left 11", "drop 12", "left 12"}));
  EXPECT_TRUE(t.kept.empty());
}

// The identities the program lets the user at: exactly those of our udev rule.
TEST(LibusbDriver, ProgrammerIdentitiesAreThoseOfTheUdevRule) {
  std::ifstream rule(std::string(QUOLVENDER_DATA) + "/udev/60-quolvender.rules");
  ASSERT_TRUE(rule);
  std::set<std::pair<unsigned, unsigned>> granted;
  const std::regex line(R"re(ATTR\{idVendor\}=="([0-9a-f]{4})", ATTR\{idProduct\}=="([0-9a-f]{4})")re");
  for (std::string text; std::getline(rule, text);) {
    std::smatch m;
    if (std::regex_search(text, m, line)) granted.insert({std::stoul(m[1], nullptr, 16), std::stoul(m[2], nullptr, 16)});
  }
  EXPECT_EQ(granted.size(), 3u);
  for (const auto& [vendor, product] : granted) EXPECT_TRUE(IsProgrammerIdentity(uint16_t(vendor), uint16_t(product)));
  EXPECT_FALSE(IsProgrammerIdentity(0x2471, 0x0103));
  EXPECT_FALSE(IsProgrammerIdentity(0x2472, 0x0853));
}

int FailingInit(libusb_context** context) {
  *context = nullptr;
  return LIBUSB_ERROR_OTHER;
}

TEST(LibusbDriver, LibusbThatCannotStartIsAMissingDriver) {
  SimUsbScope scope;
  std::unique_ptr<KernelDriver> driver = MakeLibusbKernelDriver(FailingInit);
  UseKernelDriver(driver.get());
  EXPECT_EQ(GetDriverVersion(), 1u);
  KitDriverHandle handle = nullptr;
  KdMatchEntry match = {0x2471, 0x0853, {}};
  EXPECT_EQ(KitUsbInit(&handle, &match, 1, nullptr, 1), 0x20000007u);
  EXPECT_EQ(handle, kKitNoDriver);
  EXPECT_EQ(OpenUsbDevice(0x2471, 0x0853), 0);
  UseKernelDriver(nullptr);
}

TEST(LibusbDriver, RealLibusbWithoutTheDeviceFailsCleanly) {
  SimUsbScope scope;
  ProgrammerChoice usb;
  ChooseProgrammer(usb);
  uint32_t version = GetDriverVersion();
  EXPECT_TRUE(version == 1 || version >= 1000) << version;
  // An identity no device has: the attach wait runs out and everything is released.
  EXPECT_EQ(OpenUsbDevice(0xFFFF, 0xFFFE), 0);
  EXPECT_EQ(DeviceListLock, nullptr);
  EXPECT_EQ(AttachContext.attachEvent, nullptr);
}

}  // namespace
