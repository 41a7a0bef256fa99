// The kernel-driver stand-in's libusb backend, for real hardware. Hotplug (or
// polling where libusb has none) reports devices; transfers are libusb bulk
// transfers. The pieces with logic of their own are declared here so that they
// can be tried without a device.
#pragma once

#include <libusb-1.0/libusb.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "platform/usb_driver_core.h"

KernelDriver& LibusbKernelDriver();

// A libusb backend that starts libusb with `init` (tests make it fail).
using LibusbInitFunction = int (*)(libusb_context** context);
std::unique_ptr<KernelDriver> MakeLibusbKernelDriver(LibusbInitFunction init);

// libusb's error codes as the kit's statuses.
uint32_t KitStatusFromLibusb(int error);

// The facts of a device from its descriptors; the active interface is the first
// interface's first alternate setting. `config` may be null (descriptor unreadable).
UsbDeviceFacts FactsFromDescriptors(const libusb_device_descriptor& device, const libusb_config_descriptor* config);

// Turns libusb's reports into one arrival and one departure per device: hotplug
// may report an arrival twice and a departure of a device never reported, and
// polling sees only lists of the devices present.
class UsbPresence {
 public:
  bool Arrived(uint64_t key);  // true when the device is new
  bool Left(uint64_t key);     // true when the device was known
  void Poll(const std::vector<uint64_t>& present, std::vector<uint64_t>* arrived, std::vector<uint64_t>* left);
  void Clear() { known_.clear(); }

 private:
  std::set<uint64_t> known_;
};
