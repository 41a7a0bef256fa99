#include "platform/libusb_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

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

TEST(LibusbDriver, PresenceReportsEachDeviceOnceEachWay) {
  UsbPresence presence;
  // Hotplug with enumeration may report an arrival twice and a departure never announced.
  EXPECT_TRUE(presence.Arrived(1));
  EXPECT_FALSE(presence.Arrived(1));
  EXPECT_FALSE(presence.Left(2));
  EXPECT_TRUE(presence.Left(1));
  EXPECT_FALSE(presence.Left(1));

  // Polling: only the differences between two lists.
  std::vector<uint64_t> arrived, left;
  presence.Poll({10, 11}, &arrived, &left);
  EXPECT_EQ(arrived, (std::vector<uint64_t>{10, 11}));
  EXPECT_TRUE(left.empty());
  arrived.clear();
  presence.Poll({11, 12, 12}, &arrived, &left);
  EXPECT_EQ(arrived, (std::vector<uint64_t>{12}));
  EXPECT_EQ(left, (std::vector<uint64_t>{10}));
  arrived.clear();
  left.clear();
  presence.Poll({11, 12}, &arrived, &left);
  EXPECT_TRUE(arrived.empty());
  EXPECT_TRUE(left.empty());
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
