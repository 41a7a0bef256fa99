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
  const uint8_t bytes[18] = {d.bLength, d.bDescriptorType, uint8_t(d.bcdUSB), uint8_t(d.bcdUSB >> 8),
                             d.bDeviceClass, d.bDeviceSubClass, d.bDeviceProtocol, d.bMaxPacketSize0,
                             uint8_t(d.idVendor), uint8_t(d.idVendor >> 8), uint8_t(d.idProduct),
                             uint8_t(d.idProduct >> 8), uint8_t(d.bcdDevice), uint8_t(d.bcdDevice >> 8),
                             d.iManufacturer, d.iProduct, d.iSerialNumber, d.bNumConfigurations};
  std::copy(bytes, bytes + 18, facts.deviceDescriptor);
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

bool UsbPresence::Arrived(uint64_t key) { return known_.insert(key).second; }

bool UsbPresence::Left(uint64_t key) { return known_.erase(key) != 0; }

void UsbPresence::Poll(const std::vector<uint64_t>& present, std::vector<uint64_t>* arrived,
                       std::vector<uint64_t>* left) {
  std::set<uint64_t> now(present.begin(), present.end());
  for (uint64_t key : known_) {
    if (!now.count(key)) left->push_back(key);
  }
  for (uint64_t key : now) {
    if (!known_.count(key)) arrived->push_back(key);
  }
  known_ = std::move(now);
}

namespace {

uint64_t KeyOf(libusb_device* device) { return reinterpret_cast<uintptr_t>(device); }

// One device present, with a reference held; opened at its first transfer.
struct DeviceEntry {
  libusb_device* device;
  uint8_t interfaceNumber;
  std::mutex lock;  // one transfer at a time per device
  libusb_device_handle* handle = nullptr;

  DeviceEntry(libusb_device* d, uint8_t number) : device(d), interfaceNumber(number) {}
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

class LibusbBus : public UsbBus {
 public:
  explicit LibusbBus(LibusbInitFunction init) : init_(init) {}
  ~LibusbBus() override {
    if (context_) libusb_exit(context_);
  }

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

  void Watch(UsbBusListener* listener) override {
    listener_ = listener;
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
      std::lock_guard<std::mutex> guard(noticeLock_);
      stop_ = true;
    }
    stopped_.notify_all();
    if (hotplug_) libusb_hotplug_deregister_callback(context_, hotplugHandle_);
    libusb_interrupt_event_handler(context_);
    if (thread_.joinable()) thread_.join();
    std::vector<Notice> left;
    {
      std::lock_guard<std::mutex> guard(noticeLock_);
      left.swap(notices_);
    }
    for (const Notice& n : left) libusb_unref_device(n.device);
    std::lock_guard<std::mutex> guard(devicesLock_);
    devices_.clear();  // a transfer still running keeps its entry until it ends
    presence_.Clear();
    listener_ = nullptr;
  }

  uint32_t Transfer(uint64_t key, uint8_t endpoint, bool in, uint8_t* data, uint32_t length, uint32_t* transferred,
                    uint32_t timeoutMs) override {
    std::shared_ptr<DeviceEntry> entry;
    {
      std::lock_guard<std::mutex> guard(devicesLock_);
      auto it = devices_.find(key);
      if (it == devices_.end()) return kKdDeviceNotFound;
      entry = it->second;
    }
    if (length > uint32_t(INT_MAX)) return kKdInvalidParameter;
    std::lock_guard<std::mutex> guard(entry->lock);
    if (!entry->handle) {
      uint32_t status = OpenDevice(*entry);
      if (status != kKdOk) return status;
    }
    int done = 0;
    int r = libusb_bulk_transfer(entry->handle, endpoint, data, int(length), &done, timeoutMs);
    *transferred = uint32_t(done);
    return KitStatusFromLibusb(r);
  }

 private:
  // Only queues: libusb forbids blocking work inside a hotplug callback.
  static int OnHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* self) {
    auto* bus = static_cast<LibusbBus*>(self);
    libusb_ref_device(device);
    std::lock_guard<std::mutex> guard(bus->noticeLock_);
    bus->notices_.push_back({event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, device});
    return 0;
  }

  void Run() {
    while (!Stopping()) {
      if (hotplug_) {
        Drain();
        timeval tv = {0, 200000};
        libusb_handle_events_timeout_completed(context_, &tv, nullptr);
      } else {
        Poll();
        std::unique_lock<std::mutex> guard(noticeLock_);
        stopped_.wait_for(guard, std::chrono::milliseconds(500), [this] { return stop_; });
      }
    }
  }

  bool Stopping() {
    std::lock_guard<std::mutex> guard(noticeLock_);
    return stop_;
  }

  // Outside any libusb callback: here the device may be described and reported.
  void Drain() {
    std::vector<Notice> notices;
    {
      std::lock_guard<std::mutex> guard(noticeLock_);
      notices.swap(notices_);
    }
    for (const Notice& n : notices) {
      if (n.arrived) {
        Arrive(n.device);  // takes over the reference
      } else {
        Leave(KeyOf(n.device));
        libusb_unref_device(n.device);
      }
    }
  }

  void Poll() {
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(context_, &list);
    if (count < 0) return;
    std::vector<uint64_t> present;
    std::map<uint64_t, libusb_device*> byKey;
    for (ssize_t i = 0; i < count; ++i) {
      present.push_back(KeyOf(list[i]));
      byKey[KeyOf(list[i])] = list[i];
    }
    std::vector<uint64_t> arrived, left;
    {
      std::lock_guard<std::mutex> guard(devicesLock_);
      presence_.Poll(present, &arrived, &left);
    }
    for (uint64_t key : left) Report(key);
    for (uint64_t key : arrived) Enter(libusb_ref_device(byKey[key]));
    libusb_free_device_list(list, 1);
  }

  void Arrive(libusb_device* device) {
    bool fresh;
    {
      std::lock_guard<std::mutex> guard(devicesLock_);
      fresh = presence_.Arrived(KeyOf(device));
    }
    if (fresh) {
      Enter(device);
    } else {
      libusb_unref_device(device);
    }
  }

  void Leave(uint64_t key) {
    bool known;
    {
      std::lock_guard<std::mutex> guard(devicesLock_);
      known = presence_.Left(key);
    }
    if (known) Report(key);
  }

  // A device new to the presence set: describe it, keep it, report it.
  void Enter(libusb_device* device) {
    libusb_device_descriptor descriptor = {};
    libusb_get_device_descriptor(device, &descriptor);
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS) {
      config = nullptr;
      if (libusb_get_config_descriptor(device, 0, &config) != LIBUSB_SUCCESS) config = nullptr;
    }
    UsbDeviceFacts facts = FactsFromDescriptors(descriptor, config);
    if (config) libusb_free_config_descriptor(config);
    {
      std::lock_guard<std::mutex> guard(devicesLock_);
      devices_[KeyOf(device)] = std::make_shared<DeviceEntry>(device, facts.interfaceNumber);
    }
    listener_->DeviceArrived(KeyOf(device), facts);
  }

  void Report(uint64_t key) {
    {
      std::lock_guard<std::mutex> guard(devicesLock_);
      devices_.erase(key);
    }
    listener_->DeviceLeft(key);
  }

  uint32_t OpenDevice(DeviceEntry& entry) {
    libusb_device_handle* handle = nullptr;
    int r = libusb_open(entry.device, &handle);
    if (r == LIBUSB_SUCCESS) {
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

  UsbBusListener* listener_ = nullptr;
  std::thread thread_;
  bool hotplug_ = false;
  libusb_hotplug_callback_handle hotplugHandle_ = 0;

  std::mutex noticeLock_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::vector<Notice> notices_;

  std::mutex devicesLock_;
  std::map<uint64_t, std::shared_ptr<DeviceEntry>> devices_;
  UsbPresence presence_;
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
