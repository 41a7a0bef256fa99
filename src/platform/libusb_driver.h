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

// The programmer's USB identities, the ones our udev rule opens to the user.
bool IsProgrammerIdentity(uint16_t vendor, uint16_t product);

// Turns what libusb reports into one arrival and one departure per device for
// the bus listener: hotplug may report an arrival twice, or a departure of a
// device never reported; polling sees only lists of the devices present. The
// bus keeps a device before its arrival is told, and lets it go before its
// departure is told, so the listener never hears of a device the bus cannot use.
class UsbDeviceTracker {
 public:
  // What the bus does for the tracker.
  class Devices {
   public:
    virtual ~Devices() = default;
    // Keep the device (a reference, an entry for transfers) and describe it.
    virtual UsbDeviceFacts Keep(uint64_t key) = 0;
    virtual void Drop(uint64_t key) = 0;
  };

  explicit UsbDeviceTracker(Devices& devices) : devices_(devices) {}
  // Reports go to `listener` (nullptr: none).
  void Watch(UsbBusListener* listener) { listener_ = listener; }
  // Hotplug reports.
  void Arrived(uint64_t key);
  void Left(uint64_t key);
  // Polling: the devices present now.
  void Poll(const std::vector<uint64_t>& present);
  // Lets every device go without a report (watching ends).
  void Forget();

 private:
  void Enter(uint64_t key);
  void Leave(uint64_t key);

  Devices& devices_;
  UsbBusListener* listener_ = nullptr;
  std::set<uint64_t> known_;
};
