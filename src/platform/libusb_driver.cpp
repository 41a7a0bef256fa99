/*
 * Joins UsbDriverCore to real devices through libusb. A watching thread collects arrivals and
 * departures, from hotplug notices or by polling the device list, and hands them to the tracker,
 * which keeps or drops the device before telling the listener. Transfers run on their callers'
 * threads: they find the device by key, open it at first use and queue a departure notice when it
 * turns out to be gone. Start has to succeed before Watch, which uses the context. Separate locks
 * guard the notices, the device map and each device's transfers, so a slow transfer does not hold
 * up the watching thread's bookkeeping.
 */
#include "platform/libusb_driver.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

uint32_t KitStatusFromLibusb(int error) {
  // Two errors map to kKdDeviceNotFound, which Transfer takes as a departure when opening fails. A
  // permission error maps elsewhere, so such a device stays known and can be tried again.
  switch (error) {
    case LIBUSB_SUCCESS: return kKdOk;
    case LIBUSB_ERROR_IO: return kKdOperationFailed;
    case LIBUSB_ERROR_INVALID_PARAM: return kKdInvalidParameter;
    case LIBUSB_ERROR_ACCESS: return kKdSystemError;
    case LIBUSB_ERROR_NO_DEVICE: return kKdDeviceNotFound;
    case LIBUSB_ERROR_NOT_FOUND: return kKdDeviceNotFound;
    case LIBUSB_ERROR_BUSY: return kKdBusy;
    case LIBUSB_ERROR_TIMEOUT: return kKdTimeout;
    case LIBUSB_ERROR_OVERFLOW: return kKdDataOverrun;
    case LIBUSB_ERROR_PIPE: return kKdStalledEndpoint;
    case LIBUSB_ERROR_INTERRUPTED: return kKdCancelled;
    case LIBUSB_ERROR_NO_MEM: return kKdInsufficientResources;
    case LIBUSB_ERROR_NOT_SUPPORTED: return kKdNotImplemented;
    default: return kKdError;
  }
}

UsbDeviceFacts FactsFromDescriptors(const libusb_device_descriptor& d, const libusb_config_descriptor* config) {
  UsbDeviceFacts facts;
  // Rebuilds the descriptor in USB wire order, where 16-bit fields have the low byte first:
  // idVendor 0x2471 puts 0x71 at byte 8 and 0x24 at byte 9.
  const uint8_t bytes[18] = {d.bLength, d.bDescriptorType, uint8_t(d.bcdUSB), uint8_t(d.bcdUSB >> 8),
                             d.bDeviceClass, d.bDeviceSubClass, d.bDeviceProtocol, d.bMaxPacketSize0,
                             uint8_t(d.idVendor), uint8_t(d.idVendor >> 8), uint8_t(d.idProduct),
                             uint8_t(d.idProduct >> 8), uint8_t(d.bcdDevice), uint8_t(d.bcdDevice >> 8),
                             d.iManufacturer, d.iProduct, d.iSerialNumber, d.bNumConfigurations};
  std::copy(bytes, bytes + 18, facts.deviceDescriptor);
  // Without a usable first interface only the device descriptor is filled in; the other facts keep
  // their defaults.
  if (!config || config->bNumInterfaces == 0 || !config->interface || config->interface[0].num_altsetting < 1 ||
      !config->interface[0].altsetting) {
    return facts;
  }
  const libusb_interface_descriptor& alt = config->interface[0].altsetting[0];
  facts.interfaceNumber = alt.bInterfaceNumber;
  facts.alternateSetting = alt.bAlternateSetting;
  facts.interfaceClass = alt.bInterfaceClass;
  facts.interfaceSubClass = alt.bInterfaceSubClass;
  facts.interfaceProtocol = alt.bInterfaceProtocol;
  for (int i = 0; alt.endpoint && i < alt.bNumEndpoints; ++i) {
    facts.endpoints.push_back({alt.endpoint[i].bEndpointAddress, alt.endpoint[i].bmAttributes});
  }
  return facts;
}

bool IsProgrammerIdentity(uint16_t vendor, uint16_t product) {
  return (vendor == 0x2471 && product == 0x0853) || (vendor == 0x2472 && product == 0x0103) ||
         (vendor == 0x2471 && product == 0x3001);
}

void UsbDeviceTracker::Arrived(uint64_t key) {
  if (!known_.count(key)) Enter(key);
}

void UsbDeviceTracker::Left(uint64_t key) {
  if (known_.count(key)) Leave(key);
}

// Departures are gathered before they are acted on, because Leave erases from known_ and would
// invalidate the loop's iterator. With 1 and 2 known and 2 and 3 present, Leave(1) runs first,
// then Enter(3); 2 causes no report.
void UsbDeviceTracker::Poll(const std::vector<uint64_t>& present) {
  const std::set<uint64_t> now(present.begin(), present.end());
  std::vector<uint64_t> gone;
  for (uint64_t key : known_) {
    if (!now.count(key)) gone.push_back(key);
  }
  for (uint64_t key : gone) Leave(key);
  for (uint64_t key : now) {
    if (!known_.count(key)) Enter(key);
  }
}

void UsbDeviceTracker::Forget() {
  for (uint64_t key : known_) devices_.Drop(key);
  known_.clear();
}

// Keep comes before the report, so the listener can already start a transfer on the key while it
// is being told.
void UsbDeviceTracker::Enter(uint64_t key) {
  known_.insert(key);
  const UsbDeviceFacts facts = devices_.Keep(key);
  if (listener_) listener_->DeviceArrived(key, facts);
}

void UsbDeviceTracker::Leave(uint64_t key) {
  known_.erase(key);
  devices_.Drop(key);
  if (listener_) listener_->DeviceLeft(key);
}

namespace {

// The address serves as the key. It identifies one device only while a reference is held, since
// libusb may reuse the memory after the last one is given back.
uint64_t KeyOf(libusb_device* device) { return reinterpret_cast<uintptr_t>(device); }

// One device present, with a reference held; opened at its first transfer.
struct DeviceEntry {
  // Takes over the caller's reference; the destructor gives it back.
  libusb_device* device;
  uint8_t interfaceNumber;
  std::mutex lock;  // one transfer at a time per device
  libusb_device_handle* handle = nullptr;

  DeviceEntry(libusb_device* d, uint8_t number) : device(d), interfaceNumber(number) {}
  // Runs when the last shared_ptr goes, which may be at the end of a transfer that outlived Drop.
  // The interface has to be released before its handle is closed.
  ~DeviceEntry() {
    if (handle) {
      libusb_release_interface(handle, interfaceNumber);
      libusb_close(handle);
    }
    libusb_unref_device(device);
  }
};

struct Notice {
  bool arrived;
  libusb_device* device;  // holds a reference
};

class LibusbBus : public UsbBus, private UsbDeviceTracker::Devices {
 public:
  explicit LibusbBus(LibusbInitFunction init) : init_(init), tracker_(*this) {}
  ~LibusbBus() override {
    if (context_) libusb_exit(context_);
  }

  // The context is stored only on success, so a failed start can be tried again, and a repeated
  // call does not create a second context.
  bool Start() override {
    std::lock_guard<std::mutex> guard(startLock_);
    if (context_) return true;
    libusb_context* context = nullptr;
    if (init_(&context) != LIBUSB_SUCCESS) return false;
    context_ = context;
    return true;
  }

  std::string VersionText() override {
    const libusb_version* v = libusb_get_version();
    return "libusb " + std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->micro);
  }

  // A programmer whose open libusb refuses for want of permission.
  bool AccessRefused() override {
    if (!Start()) return false;
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(context_, &list);
    if (count < 0) return false;
    bool refused = false;
    for (ssize_t i = 0; i < count && !refused; ++i) {
      libusb_device_descriptor d = {};
      if (libusb_get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS || !IsProgrammerIdentity(d.idVendor, d.idProduct))
        continue;
      // Permission shows only by trying to open the device. A handle obtained this way is closed
      // at once, and the search ends at the first refusal.
      libusb_device_handle* handle = nullptr;
      int r = libusb_open(list[i], &handle);
      if (r == LIBUSB_SUCCESS) libusb_close(handle);
      refused = r == LIBUSB_ERROR_ACCESS;
    }
    libusb_free_device_list(list, 1);
    return refused;
  }

  void Watch(UsbBusListener* listener) override {
    tracker_.Watch(listener);
    // These flags are settled before the thread starts, since Run reads hotplug_ without a lock.
    // If registration fails, hotplug_ stays false and the thread polls instead.
    stop_ = false;
    hotplug_ = false;
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
      // With ENUMERATE the callback already runs here, for the devices present.
      int r = libusb_hotplug_register_callback(
          context_, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, LIBUSB_HOTPLUG_ENUMERATE,
          LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, OnHotplug, this, &hotplugHandle_);
      hotplug_ = r == LIBUSB_SUCCESS;
    }
    thread_ = std::thread(&LibusbBus::Run, this);
  }

  void Unwatch() override {
    {
      // Set under the lock so that the polling wait cannot miss it between testing its condition
      // and going to sleep. The notification wakes that wait; the interrupt below wakes the
      // hotplug event loop.
      std::lock_guard<std::mutex> guard(noticeLock_);
      stop_ = true;
    }
    stopped_.notify_all();
    if (hotplug_) libusb_hotplug_deregister_callback(context_, hotplugHandle_);
    libusb_interrupt_event_handler(context_);
    if (thread_.joinable()) thread_.join();
    // Notices the thread did not get to still own references. These are given back without a
    // report, as watching has ended.
    std::vector<Notice> left;
    {
      std::lock_guard<std::mutex> guard(noticeLock_);
      left.swap(notices_);
    }
    for (const Notice& n : left) libusb_unref_device(n.device);
    tracker_.Forget();  // a transfer still running keeps its entry until it ends
    tracker_.Watch(nullptr);
  }

  uint32_t Transfer(uint64_t key, uint8_t endpoint, bool in, uint8_t* data, uint32_t length, uint32_t* transferred,
                    uint32_t timeoutMs) override {
    // The copied shared_ptr keeps the entry alive if the watching thread drops the device
    // meanwhile. The map's lock is released before the device's own is taken, so transfers to
    // other devices go on.
    std::shared_ptr<DeviceEntry> entry;
    {
      std::lock_guard<std::mutex> guard(devicesLock_);
      auto it = devices_.find(key);
      if (it == devices_.end()) return kKdDeviceNotFound;
      entry = it->second;
    }
    // libusb takes the length as an int; 0x80000000 would turn negative in the conversion below.
    if (length > uint32_t(INT_MAX)) return kKdInvalidParameter;
    std::lock_guard<std::mutex> guard(entry->lock);
    if (!entry->handle) {
      // A failed open leaves the handle null, so the next transfer tries again.
      uint32_t status = OpenDevice(*entry);
      if (status == kKdDeviceNotFound) Departed(entry->device);
      if (status != kKdOk) return status;
    }
    int done = 0;
    // The direction is in the top bit of the endpoint address, and a timeout of 0 means no limit
    // to libusb. A transfer that times out may have moved some bytes, so the count is passed on
    // whatever the result.
    int r = libusb_bulk_transfer(entry->handle, endpoint, data, int(length), &done, timeoutMs);
    *transferred = uint32_t(done);
    if (r == LIBUSB_ERROR_NO_DEVICE) Departed(entry->device);
    return KitStatusFromLibusb(r);
  }

 private:
  // Only queues: libusb forbids blocking work inside a hotplug callback.
  static int OnHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* self) {
    auto* bus = static_cast<LibusbBus*>(self);
    // libusb vouches for the device only during the callback, so the queued notice needs its own
    // reference. Returning 0 keeps the callback registered.
    libusb_ref_device(device);
    std::lock_guard<std::mutex> guard(bus->noticeLock_);
    bus->notices_.push_back({event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, device});
    return 0;
  }

  // A transfer found the device gone: told as hotplug would tell it, at once,
  // without waiting for hotplug or the next poll to notice.
  void Departed(libusb_device* device) {
    {
      std::lock_guard<std::mutex> guard(noticeLock_);
      notices_.push_back({false, libusb_ref_device(device)});
    }
    // Wakes the thread in either mode: the polling wait or the hotplug event loop.
    stopped_.notify_all();
    libusb_interrupt_event_handler(context_);
  }

  void Run() {
    while (!Stopping()) {
      Drain();
      if (hotplug_) {
        // 200,000 microseconds: the loop looks at stop_ and the queue at least about every 0.2 s,
        // even when no USB event comes.
        timeval tv = {0, 200000};
        libusb_handle_events_timeout_completed(context_, &tv, nullptr);
      } else {
        Poll();
        std::unique_lock<std::mutex> guard(noticeLock_);
        // Half a second between polls, cut short by a stop or by a departure that a transfer has
        // queued.
        stopped_.wait_for(guard, std::chrono::milliseconds(500), [this] { return stop_ || !notices_.empty(); });
      }
    }
  }

  bool Stopping() {
    std::lock_guard<std::mutex> guard(noticeLock_);
    return stop_;
  }

  // Outside any libusb callback: here the device may be described and reported.
  // Each notice holds a reference of its own, given back once it is told.
  void Drain() {
    // Swapping the queue out lets the listener be called without noticeLock_, so notices can still
    // be queued meanwhile.
    std::vector<Notice> notices;
    {
      std::lock_guard<std::mutex> guard(noticeLock_);
      notices.swap(notices_);
    }
    for (const Notice& n : notices) {
      if (n.arrived) {
        tracker_.Arrived(KeyOf(n.device));
      } else {
        tracker_.Left(KeyOf(n.device));
      }
      // Only after the tracker is done: the key is the device's address, and Keep takes its own
      // reference through it.
      libusb_unref_device(n.device);
    }
  }

  void Poll() {
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(context_, &list);
    // A failed listing leaves the known devices as they are; treating it as an empty list would
    // report them all gone.
    if (count < 0) return;
    std::vector<uint64_t> present;
    for (ssize_t i = 0; i < count; ++i) present.push_back(KeyOf(list[i]));
    tracker_.Poll(present);  // the list holds its devices until it is freed
    libusb_free_device_list(list, 1);
  }

  // A device new to the tracker: describe it and keep it, with a reference.
  UsbDeviceFacts Keep(uint64_t key) override {
    libusb_device* device = libusb_ref_device(reinterpret_cast<libusb_device*>(key));
    libusb_device_descriptor descriptor = {};
    libusb_get_device_descriptor(device, &descriptor);
    libusb_config_descriptor* config = nullptr;
    // An unconfigured device has no active configuration, so its first one is tried. If that fails
    // too, the null pointer yields facts from the device descriptor alone.
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS) {
      config = nullptr;
      if (libusb_get_config_descriptor(device, 0, &config) != LIBUSB_SUCCESS) config = nullptr;
    }
    UsbDeviceFacts facts = FactsFromDescriptors(descriptor, config);
    if (config) libusb_free_config_descriptor(config);
    std::lock_guard<std::mutex> guard(devicesLock_);
    devices_[key] = std::make_shared<DeviceEntry>(device, facts.interfaceNumber);
    return facts;
  }

  // Removes the map's share only. A transfer in progress holds another, and the device is then
  // closed when that transfer ends.
  void Drop(uint64_t key) override {
    std::lock_guard<std::mutex> guard(devicesLock_);
    devices_.erase(key);
  }

  // The caller holds entry.lock. The handle is stored only once the interface is claimed, so a
  // non-null handle is ready for transfers.
  uint32_t OpenDevice(DeviceEntry& entry) {
    libusb_device_handle* handle = nullptr;
    int r = libusb_open(entry.device, &handle);
    if (r == LIBUSB_SUCCESS) {
      // Lets libusb detach a kernel driver bound to the interface when claiming it, and attach it
      // again on release.
      libusb_set_auto_detach_kernel_driver(handle, 1);
      r = libusb_claim_interface(handle, entry.interfaceNumber);
      if (r != LIBUSB_SUCCESS) libusb_close(handle);
    }
    if (r != LIBUSB_SUCCESS) {
      libusb_device_descriptor d = {};
      libusb_get_device_descriptor(entry.device, &d);
      std::fprintf(stderr, "USB: cannot use device %04x:%04x: %s%s\n", d.idVendor, d.idProduct, libusb_strerror(r),
                   r == LIBUSB_ERROR_ACCESS ? " (no permission: install the udev rule)" : "");
      return KitStatusFromLibusb(r);
    }
    entry.handle = handle;
    return kKdOk;
  }

  LibusbInitFunction init_;
  std::mutex startLock_;
  libusb_context* context_ = nullptr;

  UsbDeviceTracker tracker_;  // used by the watching thread, and by Unwatch after it ended
  std::thread thread_;
  bool hotplug_ = false;
  libusb_hotplug_callback_handle hotplugHandle_ = 0;

  // Guards stop_ and notices_, which the watching thread shares with hotplug callbacks, transfers
  // and Unwatch.
  std::mutex noticeLock_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::vector<Notice> notices_;

  // Guards the map, not the entries' contents; an open handle is under its entry's own lock.
  std::mutex devicesLock_;
  std::map<uint64_t, std::shared_ptr<DeviceEntry>> devices_;
};

}  // namespace

std::unique_ptr<KernelDriver> MakeLibusbKernelDriver(LibusbInitFunction init) {
  return std::make_unique<UsbDriverCore>(std::make_unique<LibusbBus>(init));
}

KernelDriver& LibusbKernelDriver() {
  // Never destroyed: the libusb context and its threads live for the whole run.
  static KernelDriver* driver = MakeLibusbKernelDriver(libusb_init).release();
  return *driver;
}
