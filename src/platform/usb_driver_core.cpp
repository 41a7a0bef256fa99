/*
 * Answers driver requests, each a code with a raw record, from tables of registrations and present
 * devices. Bus reports enter through DeviceArrived and DeviceLeft, which update the device table
 * and queue an event for each registration that wants it; Wait sleeps until such an event exists
 * and Fetch removes it. lock_ guards the tables and is released before calls into the bus, since a
 * bus may hold its own lock while reporting. watchLock_ keeps starting and stopping the watch in
 * order and is taken before lock_.
 */
#include "platform/usb_driver_core.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// What the driver writes into a device-information buffer.
struct DeviceInfoImage {
  // The three parts form one block in the caller's buffer, linked by pointers from head to
  // interface to descriptor. Those pointers are valid only while the buffer stays at its address.
  KdDeviceInfoBlock head;
  KdInterfaceInfo interface;
  uint8_t interfaceDescriptor[9];
};

// The record holds at least the fixed part and every match entry it counts.
bool EventRecordFits(const void* record, size_t size) {
  // The middle test must come before the last, which reads the count from the fixed part.
  return record && size >= kKdEventMatchesAt && size >= KdEventRecordSize(KdGet32(record, kKdEventCountAt));
}

}  // namespace

void MakeDeviceDescriptor(uint16_t vendor, uint16_t product, uint8_t d[18]) {
  // Identities are stored low byte first: vendor 0x2471 becomes 0x71, 0x24 in bytes 8 and 9, which
  // VendorId joins again.
  const uint8_t bytes[18] = {18, 1, 0x00, 0x02, 0xFF, 0, 0, 64, uint8_t(vendor), uint8_t(vendor >> 8),
                             uint8_t(product), uint8_t(product >> 8), 0x00, 0x01, 0, 0, 0, 1};
  std::memcpy(d, bytes, sizeof bytes);
}

bool MatchesEntry(const KdMatchEntry& e, const UsbDeviceFacts& f) {
  // Device class, subclass and protocol, then the same three of the interface; the order must
  // agree with that of the entry's classes.
  const uint8_t has[6] = {f.deviceDescriptor[4], f.deviceDescriptor[5], f.deviceDescriptor[6],
                          f.interfaceClass, f.interfaceSubClass, f.interfaceProtocol};
  if (e.vendorId && e.vendorId != f.VendorId()) return false;
  if (e.productId && e.productId != f.ProductId()) return false;
  for (int i = 0; i < 6; ++i) {
    if (e.classes[i] && e.classes[i] != has[i]) return false;
  }
  return true;
}

uint32_t ChooseEndpoint(const UsbDeviceFacts& facts, uint32_t pipe, bool in, uint8_t* endpoint) {
  if (pipe == 0) return kKdNotImplemented;  // control transfers are not offered
  if (pipe > 0xFF) return kKdInvalidPipe;
  // Bit 7 of the pipe is its direction, so 0x81 with `in` false is a conflict. This comes before
  // the search, so the conflict is reported even for a pipe the device lacks.
  if (((pipe & 0x80) != 0) != in) return kKdDirectionConflict;
  for (const UsbEndpointFacts& e : facts.endpoints) {
    if (e.address != pipe) continue;
    if ((e.attributes & 3) != 2) return kKdUnknownPipeType;
    *endpoint = e.address;
    return kKdOk;
  }
  return kKdInvalidPipe;
}

UsbDriverCore::UsbDriverCore(std::unique_ptr<UsbBus> bus) : bus_(std::move(bus)) {}

UsbDriverCore::~UsbDriverCore() {
  std::lock_guard<std::mutex> order(watchLock_);
  bool stop;
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop = watching_;
    watching_ = false;
  }
  // Called without lock_: a report under way may need lock_ to finish, and Unwatch waits for that
  // report.
  if (stop) bus_->Unwatch();
}

bool UsbDriverCore::Open() { return bus_->Start(); }

uint32_t UsbDriverCore::Control(uint32_t code, void* record, size_t size) {
  switch (code) {
    case kKdVersion: return Version(record, size);
    // The line itself is dropped; only the record is checked.
    case kKdDebugLine: return record && size >= sizeof(KdDebugRecord) ? kKdOk : kKdInvalidParameter;
    case kKdRegisterEvents: return Register(record, size);
    case kKdUnregisterEvents: return Unregister(record, size);
    case kKdFetchEvent: return Fetch(record, size);
    case kKdAcknowledgeEvent: return Acknowledge(record, size);
    case kKdStartEvents: return Delivery(record, size, true);
    case kKdStopEvents: return Delivery(record, size, false);
    case kKdWaitEvent: return Wait(record, size);
    case kKdDeviceInfo: return Info(record, size);
    case kKdTransfer: return Transfer(record, size);
    default: return kKdInvalidIoctl;
  }
}

uint32_t UsbDriverCore::Version(void* record, size_t size) {
  if (!record || size < sizeof(KdVersionRecord)) return kKdInvalidParameter;
  auto* v = static_cast<KdVersionRecord*>(record);
  // Refused access is told through the version number, not the status, so the caller still gets a
  // filled record.
  if (bus_->AccessRefused()) {
    v->version = kKdNoAccessVersion;
    std::snprintf(v->text, sizeof v->text, "%s: no access to the programmer", bus_->VersionText().c_str());
    return kKdOk;
  }
  v->version = kKdLowestVersion;
  std::snprintf(v->text, sizeof v->text, "%s", bus_->VersionText().c_str());
  return kKdOk;
}

// Needs both the action's bit and a matching entry; a registration without entries takes every
// device.
bool UsbDriverCore::WantsLocked(const Registration& r, uint32_t action, const UsbDeviceFacts& facts) const {
  if (!(r.actions & action)) return false;
  if (r.matches.empty()) return true;
  for (const KdMatchEntry& e : r.matches) {
    if (MatchesEntry(e, facts)) return true;
  }
  return false;
}

// The caller holds lock_ and wakes the waiters afterwards. The ids are copied into the event, so a
// removal can still name its device once that has left the table.
void UsbDriverCore::QueueLocked(uint32_t action, uint32_t uniqueId, const UsbDeviceFacts& facts) {
  for (auto& [handle, r] : registrations_) {
    if (WantsLocked(r, action, facts)) r.pending.push_back({action, uniqueId, facts.VendorId(), facts.ProductId()});
  }
}

uint32_t UsbDriverCore::Register(void* record, size_t size) {
  if (!EventRecordFits(record, size)) return kKdInvalidParameter;
  if (KdGet32(record, kKdEventBusTypeAt) != kKdBusUsb) return kKdInvalidParameter;
  Registration r;
  r.actions = KdGet32(record, kKdEventActionsAt);
  r.options = KdGet32(record, kKdEventOptionsAt);
  uint32_t count = KdGet32(record, kKdEventCountAt);
  for (uint32_t i = 0; i < count; ++i) {
    KdMatchEntry e;
    // Entries lie 10 bytes apart, the third starting 20 bytes after the first. Copying avoids
    // reading them at an address that may be misaligned.
    std::memcpy(&e, static_cast<uint8_t*>(record) + kKdEventMatchesAt + 10 * i, sizeof e);
    r.matches.push_back(e);
  }

  std::lock_guard<std::mutex> order(watchLock_);
  bool start;
  {
    std::lock_guard<std::mutex> guard(lock_);
    uint32_t handle = nextEvent_++;
    // The bus announces present devices only when the watch starts, so a later registration gets
    // its arrivals from the table. For the first registration the table is empty and Watch
    // supplies them.
    for (const auto& [uniqueId, device] : devices_) {
      if (WantsLocked(r, kKdActionInsert, device.facts)) {
        r.pending.push_back({kKdActionInsert, uniqueId, device.facts.VendorId(), device.facts.ProductId()});
      }
    }
    // The registration and watching_ must both be in place before Watch: it may report at once,
    // and DeviceArrived ignores reports while watching_ is false.
    registrations_.emplace(handle, std::move(r));
    KdPut32(record, kKdEventHandleAt, handle);
    start = !watching_;
    watching_ = true;
  }
  // lock_ is free here because Watch may call DeviceArrived on this very thread. watchLock_ is
  // still held, so no Unwatch can slip in before it.
  if (start) bus_->Watch(this);  // reports the devices present as arrivals
  return kKdOk;
}

uint32_t UsbDriverCore::Unregister(void* record, size_t size) {
  if (!record || size < kKdEventMatchesAt) return kKdInvalidParameter;
  uint32_t handle = KdGet32(record, kKdEventHandleAt);
  std::lock_guard<std::mutex> order(watchLock_);
  bool stop = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!registrations_.erase(handle)) return kKdInvalidHandle;
    if (registrations_.empty()) {
      stop = watching_;
      watching_ = false;
      // The next watch reports present devices anew, and they then get new unique ids, as the
      // counter is not reset.
      devices_.clear();
    }
  }
  changed_.notify_all();  // a wait on the registration ends as stopped
  if (stop) bus_->Unwatch();
  return kKdOk;
}

uint32_t UsbDriverCore::Fetch(void* record, size_t size) {
  if (!EventRecordFits(record, size)) return kKdInvalidParameter;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = registrations_.find(KdGet32(record, kKdEventHandleAt));
  if (it == registrations_.end()) return kKdInvalidHandle;
  Registration& r = it->second;
  // An empty queue is no error: action 0 tells the caller there was nothing to fetch.
  if (r.pending.empty()) {
    KdPut32(record, kKdEventActionsAt, 0);
    return kKdOk;
  }
  Pending p = r.pending.front();
  r.pending.pop_front();
  KdPut32(record, kKdEventActionsAt, p.action);
  KdPut32(record, kKdEventBusTypeAt, kKdBusUsb);
  KdPut32(record, kKdEventOptionsAt, r.options & kKdOptionAcknowledge);
  KdPut32(record, kKdEventUniqueIdAt, p.uniqueId);
  // The device's ids are written only if the caller's record counts an entry, since the size check
  // covered no more than that.
  if (KdGet32(record, kKdEventCountAt) >= 1) {
    KdMatchEntry e = {p.vendorId, p.productId, {}};
    std::memcpy(static_cast<uint8_t*>(record) + kKdEventMatchesAt, &e, sizeof e);
  }
  return kKdOk;
}

uint32_t UsbDriverCore::Acknowledge(void* record, size_t size) {
  if (!EventRecordFits(record, size)) return kKdInvalidParameter;
  std::lock_guard<std::mutex> guard(lock_);
  // Only the handle is checked; no event is held back for an acknowledgement.
  return registrations_.count(KdGet32(record, kKdEventHandleAt)) ? kKdOk : kKdInvalidHandle;
}

uint32_t UsbDriverCore::Delivery(void* record, size_t size, bool start) {
  if (!record || size < sizeof(KdEventWaitRecord)) return kKdInvalidParameter;
  uint32_t handle = static_cast<KdEventWaitRecord*>(record)->eventHandle;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = registrations_.find(handle);
    if (it == registrations_.end()) return kKdInvalidHandle;
    // This flag affects Wait alone. Events keep queueing while delivery is stopped and are found
    // when it starts again.
    it->second.delivering = start;
  }
  changed_.notify_all();
  return kKdOk;
}

uint32_t UsbDriverCore::Wait(void* record, size_t size) {
  if (!record || size < sizeof(KdEventWaitRecord)) return kKdInvalidParameter;
  auto* wait = static_cast<KdEventWaitRecord*>(record);
  uint32_t handle = wait->eventHandle;
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    // Looked up afresh on each wake: an unregister may have removed it.
    auto it = registrations_.find(handle);
    // Tested before the queue, so a stopped registration reports stopped even with events pending.
    if (it == registrations_.end() || !it->second.delivering) {
      wait->state = kKdWaitStopped;
      return it == registrations_.end() ? kKdInvalidHandle : kKdOk;
    }
    // The event stays queued; until Fetch takes it, the next Wait returns at once.
    if (!it->second.pending.empty()) {
      wait->state = kKdWaitPending;
      return kKdOk;
    }
    // Gives up lock_ while sleeping. Wakes go to all waiters, so the loop must check whether this
    // one concerns its own handle.
    changed_.wait(guard);
  }
}

uint32_t UsbDriverCore::Info(void* record, size_t size) {
  if (!record || size < sizeof(KdDeviceInfoRequest)) return kKdInvalidParameter;
  auto* request = static_cast<KdDeviceInfoRequest*>(record);
  UsbDeviceFacts facts;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = devices_.find(request->uniqueId);
    if (it == devices_.end()) return kKdDeviceNotFound;
    facts = it->second.facts;
  }
  // Callers ask twice: a null buffer gets the size needed, then a buffer of that size gets filled.
  if (!request->buffer) {
    request->size = sizeof(DeviceInfoImage);
    return kKdOk;
  }
  // The image is built in place, so the buffer must suit its alignment as well as its size.
  if (request->size < sizeof(DeviceInfoImage) ||
      reinterpret_cast<uintptr_t>(request->buffer) % alignof(DeviceInfoImage) != 0) {
    return kKdInvalidParameter;
  }
  auto* image = new (request->buffer) DeviceInfoImage{};
  std::memcpy(image->head.deviceDescriptor, facts.deviceDescriptor, sizeof facts.deviceDescriptor);
  image->head.activeInterface = &image->interface;
  image->interface.alternateCount = 1;
  image->interface.activeAlternate = image->interfaceDescriptor;
  // Length 9 and type 4 mark an interface descriptor; a device with two endpoints has 2 in the
  // fifth byte.
  const uint8_t descriptor[9] = {9, 4, facts.interfaceNumber, facts.alternateSetting, uint8_t(facts.endpoints.size()),
                                 facts.interfaceClass, facts.interfaceSubClass, facts.interfaceProtocol, 0};
  std::memcpy(image->interfaceDescriptor, descriptor, sizeof descriptor);
  return kKdOk;
}

uint32_t UsbDriverCore::Transfer(void* record, size_t size) {
  if (!record || size < sizeof(KdTransferRecord)) return kKdInvalidParameter;
  auto* t = static_cast<KdTransferRecord*>(record);
  // Cleared first, so a request refused below does not leave an old count.
  t->transferred = 0;
  uint64_t key;
  UsbDeviceFacts facts;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = devices_.find(t->uniqueId);
    if (it == devices_.end()) return kKdDeviceNotFound;
    // Key and facts are copied out because the device may leave once lock_ is released; the bus
    // then has to judge the key.
    key = it->second.key;
    facts = it->second.facts;
  }
  // A null buffer is accepted for a transfer of length zero.
  if (!t->buffer && t->length) return kKdInvalidParameter;
  bool in = t->direction == 1;
  uint8_t endpoint = 0;
  uint32_t status = ChooseEndpoint(facts, t->pipe, in, &endpoint);
  if (status != kKdOk) return status;
  // Without the lock: a transfer may take its whole time-out.
  uint32_t done = 0;
  status = bus_->Transfer(key, endpoint, in, static_cast<uint8_t*>(t->buffer), t->length, &done, t->timeoutMs);
  t->transferred = done;
  return status;
}

void UsbDriverCore::DeviceArrived(uint64_t key, const UsbDeviceFacts& facts) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!watching_) return;
    // Buses know devices by key, callers by unique id. A key already in the table adds neither a
    // second id nor a second event.
    for (const auto& [uniqueId, device] : devices_) {
      if (device.key == key) return;  // reported twice
    }
    uint32_t uniqueId = nextUniqueId_++;
    devices_.emplace(uniqueId, Device{key, facts});
    QueueLocked(kKdActionInsert, uniqueId, facts);
  }
  changed_.notify_all();
}

void UsbDriverCore::DeviceLeft(uint64_t key) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = devices_.begin();
    while (it != devices_.end() && it->second.key != key) ++it;
    if (it == devices_.end()) return;
    uint32_t uniqueId = it->first;
    // Copied before the erase destroys them, since matching the removal against registrations
    // still needs them.
    UsbDeviceFacts facts = it->second.facts;
    devices_.erase(it);
    QueueLocked(kKdActionRemove, uniqueId, facts);
  }
  // Notified after lock_ is released, so a woken Wait can take it at once.
  changed_.notify_all();
}
