// The part of the kernel-driver stand-in that both backends share: event
// registrations with their queues, the blocking event wait, unique ids of the
// devices present, device information blocks and the checks before a transfer.
// A backend supplies only a UsbBus: which devices are there, and the transfers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel_driver.h"

struct UsbEndpointFacts {
  uint8_t address;     // bit 7 set = IN
  uint8_t attributes;  // bits 0-1: 0 control, 1 isochronous, 2 bulk, 3 interrupt
};

// What the driver knows of a device from its descriptors.
struct UsbDeviceFacts {
  uint8_t deviceDescriptor[18] = {};
  uint8_t interfaceNumber = 0;
  uint8_t alternateSetting = 0;
  uint8_t interfaceClass = 0;
  uint8_t interfaceSubClass = 0;
  uint8_t interfaceProtocol = 0;
  std::vector<UsbEndpointFacts> endpoints;  // of the active alternate setting

  uint16_t VendorId() const { return uint16_t(deviceDescriptor[8] | deviceDescriptor[9] << 8); }
  uint16_t ProductId() const { return uint16_t(deviceDescriptor[10] | deviceDescriptor[11] << 8); }
};

// Fills a device descriptor with the given identity (class 0xFF, one configuration).
void MakeDeviceDescriptor(uint16_t vendor, uint16_t product, uint8_t descriptor[18]);

// True when the entry admits the device (0 in a field matches anything).
bool MatchesEntry(const KdMatchEntry& entry, const UsbDeviceFacts& facts);

// The endpoint address a transfer on `pipe` in the given direction uses: the
// pipe must be a bulk endpoint of the active alternate setting, in the direction asked.
uint32_t ChooseEndpoint(const UsbDeviceFacts& facts, uint32_t pipe, bool in, uint8_t* endpoint);

// Told by a bus about devices; keys are the bus's own, stable while the device is there.
class UsbBusListener {
 public:
  virtual ~UsbBusListener() = default;
  virtual void DeviceArrived(uint64_t key, const UsbDeviceFacts& facts) = 0;
  virtual void DeviceLeft(uint64_t key) = 0;
};

class UsbBus {
 public:
  virtual ~UsbBus() = default;
  // False: the bus cannot be reached (the driver counts as missing).
  virtual bool Start() = 0;
  virtual std::string VersionText() = 0;
  // True while a programmer is present that this user may not open (on Linux,
  // before the udev rule is installed). The driver then counts as missing, so
  // that start-up offers the rule, and its version answers once the device opens.
  virtual bool AccessRefused() { return false; }
  // Report every device present and then every arrival and departure until
  // Unwatch, which returns only when no more reports come. Never called with
  // the listener's own lock held.
  virtual void Watch(UsbBusListener* listener) = 0;
  virtual void Unwatch() = 0;
  // One transfer; the status of the kit's table.
  virtual uint32_t Transfer(uint64_t key, uint8_t endpoint, bool in, uint8_t* data, uint32_t length,
                            uint32_t* transferred, uint32_t timeoutMs) = 0;
};

class UsbDriverCore : public KernelDriver, private UsbBusListener {
 public:
  explicit UsbDriverCore(std::unique_ptr<UsbBus> bus);
  ~UsbDriverCore() override;

  bool Open() override;
  uint32_t Control(uint32_t code, void* record, size_t size) override;

  UsbBus& Bus() { return *bus_; }

 private:
  struct Pending {
    uint32_t action;
    uint32_t uniqueId;
    uint16_t vendorId;
    uint16_t productId;
  };
  struct Registration {
    uint32_t actions = 0;
    uint32_t options = 0;
    std::vector<KdMatchEntry> matches;
    std::deque<Pending> pending;
    bool delivering = false;
  };
  struct Device {
    uint64_t key;
    UsbDeviceFacts facts;
  };

  void DeviceArrived(uint64_t key, const UsbDeviceFacts& facts) override;
  void DeviceLeft(uint64_t key) override;
  void QueueLocked(uint32_t action, uint32_t uniqueId, const UsbDeviceFacts& facts);
  bool WantsLocked(const Registration& r, uint32_t action, const UsbDeviceFacts& facts) const;

  uint32_t Version(void* record, size_t size);
  uint32_t Register(void* record, size_t size);
  uint32_t Unregister(void* record, size_t size);
  uint32_t Fetch(void* record, size_t size);
  uint32_t Acknowledge(void* record, size_t size);
  uint32_t Delivery(void* record, size_t size, bool start);
  uint32_t Wait(void* record, size_t size);
  uint32_t Info(void* record, size_t size);
  uint32_t Transfer(void* record, size_t size);

  std::unique_ptr<UsbBus> bus_;
  std::mutex watchLock_;  // orders Watch and Unwatch; never held by bus reports
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<uint32_t, Registration> registrations_;
  std::map<uint32_t, Device> devices_;  // by unique id
  bool watching_ = false;
  uint32_t nextEvent_ = 1;
  uint32_t nextUniqueId_ = 1;
};
