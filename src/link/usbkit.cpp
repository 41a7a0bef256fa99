/*
 * Talks to a kernel USB driver through control requests: it registers for plug events, keeps a
 * list of attached devices and passes transfers down. KitUsbInit opens the driver, checks its
 * version and starts an event thread; that thread waits in the driver, and EventCallback fetches
 * each event for EventHandler, which updates the list and calls the user's callbacks. UsbTransfer
 * looks a device up in that list and sends its id. One list and one lock serve all contexts,
 * counted by ListLockUsers. UsbUninit undoes it all, ending the thread before it frees what the
 * thread uses.
 */
#include "link/usbkit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// A marker for a failed start, distinct from null. It points at no object, and LiveHandle screens
// it out before a handle is used.
KitDriverContext* const kKitNoDriver = reinterpret_cast<KitDriverContext*>(intptr_t(-1));
OsEvent* DeviceListLock = nullptr;

namespace {

constexpr const char* kKitBanner = "1.00";
constexpr int kListLockSeconds = 30;
constexpr int kStreamLockSeconds = 5;

int ListLockUsers = 0;  // KitUsbInit calls not yet released
KitDeviceRecord* DeviceListHead = nullptr;
std::string DriverPath = kKitDevicePath;

// The event serves as a lock: set means free, a successful wait takes it and OsEventSet gives it
// back. It has no owner, so a thread that takes it twice waits for itself until the time-out; list
// functions must not call each other while holding it.
KitStatus TakeListLock() { return OsEventWaitSeconds(DeviceListLock, kListLockSeconds); }
void GiveListLock() { OsEventSet(DeviceListLock); }

bool LiveHandle(KitDriverHandle handle) { return handle && handle != kKitNoDriver; }

}  // namespace

void ResetUsbKit() { DriverPath = kKitDevicePath; }

const char* SetDriverName(const char* name) {
  if (!name) return DriverPath.c_str();
  std::string path = std::string("\\\\.\\") + name;
  // A longer path would have to be cut, naming another device.
  if (path.size() > 127) return nullptr;
  if (DriverPath != kKitDevicePath && DriverPath != path) return nullptr;
  DriverPath = path;
  return DriverPath.c_str();
}

// With openOwn the handle argument is ignored, and a fresh handle is opened and closed around this
// single request. Otherwise the caller's handle is used and stays open.
KitStatus DriverIoctl(uint32_t code, KdHandle handle, void* record, size_t size, bool openOwn) {
  if (openOwn) {
    handle = KernelDriverOpen(DriverPath);
    if (handle == kKdNoHandle) return kKdInvalidKitHandle;
  }
  // Starts as an error, so a request that leaves the status unwritten does not read as success.
  uint32_t status = kKdError;
  KernelDriverControl(handle, code, record, size, &status);
  if (openOwn) KernelDriverClose(handle);
  return status;
}

void DriverDebugPrint(uint32_t level, uint32_t section, const char* format, ...) {
  KdDebugRecord record = {};
  record.level = level;
  record.section = section;
  va_list args;
  va_start(args, format);
  std::vsnprintf(record.text, sizeof record.text, format, args);  // at most 255 characters
  va_end(args);
  // The result is dropped: a debug line that cannot be delivered does not disturb the caller.
  DriverIoctl(kKdDebugLine, kKdNoHandle, &record, sizeof record, true);
}

// ---- event records ----

uint8_t* AllocEventRecord(uint32_t entries) {
  // The zeroed block leaves unset fields at 0. The entry count is stored in it because
  // EventRecordBytes works out the size from there. It comes from calloc, so it must go back
  // through FreeEventRecord and not delete.
  auto* record = static_cast<uint8_t*>(std::calloc(1, KdEventRecordSize(entries)));
  if (!record) return nullptr;
  KdPut32(record, kKdEventMarkAt, 1);
  KdPut32(record, kKdEventCountAt, entries);
  return record;
}

void FreeEventRecord(uint8_t* record) { std::free(record); }

size_t EventRecordBytes(const uint8_t* record) { return KdEventRecordSize(KdGet32(record, kKdEventCountAt)); }

uint8_t* CreateMatchEvent(const KdMatchEntry* matchTable, uint32_t entries, uint32_t options, uint32_t actions) {
  // Table and count must agree: a null table goes with 0 entries and a real table with at least
  // one. Either mismatch is refused before anything is allocated.
  if ((matchTable == nullptr) != (entries == 0)) return nullptr;
  uint8_t* record = AllocEventRecord(entries);
  if (!record) return nullptr;
  KdPut32(record, kKdEventActionsAt, actions);
  KdPut32(record, kKdEventBusTypeAt, kKdBusUsb);
  KdPut32(record, kKdEventOptionsAt, options);
  // The entries are copied, so the caller's table need not outlive the call. OpenUsbDevice passes
  // one from its own stack.
  if (entries) std::memcpy(record + kKdEventMatchesAt, matchTable, sizeof(KdMatchEntry) * entries);
  return record;
}

// ---- device list ----

KitStatus AddDeviceToDevList(KitDeviceRecord* device) {
  KitStatus status = TakeListLock();
  if (status != kKdOk) return status;
  device->next = DeviceListHead;  // newest first
  DeviceListHead = device;
  GiveListLock();
  return kKdOk;
}

// Only unlinks the record; freeing it is left to the caller, which may still hand it to a callback
// first.
KitStatus RemoveDeviceFromDevList(KitDeviceRecord* device) {
  KitStatus status = TakeListLock();
  if (status != kKdOk) return status;
  status = kKdDeviceNotFound;
  // Walking by the address of each link lets the head and a later record be removed in the same
  // way, with no special case for the first.
  for (KitDeviceRecord** link = &DeviceListHead; *link; link = &(*link)->next) {
    if (*link == device) {
      *link = device->next;
      device->next = nullptr;
      status = kKdOk;
      break;
    }
  }
  GiveListLock();
  return status;
}

// Works in two passes: matching records move to a private list under the lock and are freed after
// it is given back. FreeDeviceRecord can wait seconds for a stream lock, and that wait would
// otherwise hold up each user of the list.
KitStatus RemoveAllDevicesFromDevList(KitDriverContext* context) {
  KitStatus status = TakeListLock();
  if (status != kKdOk) return status;
  KitDeviceRecord* removed = nullptr;
  for (KitDeviceRecord** link = &DeviceListHead; *link;) {
    KitDeviceRecord* device = *link;
    if (device->context == context) {
      *link = device->next;
      // The link is not advanced here, since it already names the next record. With A, B, C in the
      // list and A and C belonging to the context, B stays and the private list becomes C, A.
      device->next = removed;
      removed = device;
    } else {
      link = &device->next;
    }
  }
  GiveListLock();
  while (removed) {
    KitDeviceRecord* next = removed->next;
    FreeDeviceRecord(removed);
    removed = next;
  }
  return kKdOk;
}

// Matches the context as well as the id, because the list is shared by all contexts. The record is
// used after the lock is given back; EventHandler can do so because removal happens on its own
// thread, or in UsbUninit once that thread has ended.
KitStatus FindDeviceByUniqueID(KitDriverContext* context, uint32_t uniqueId, KitDeviceRecord** device) {
  KitStatus status = TakeListLock();
  if (status != kKdOk) return status;
  status = kKdDeviceNotFound;
  for (KitDeviceRecord* d = DeviceListHead; d; d = d->next) {
    if (d->context == context && d->uniqueId == uniqueId) {
      *device = d;
      status = kKdOk;
      break;
    }
  }
  GiveListLock();
  return status;
}

// The pointer is only compared with the list and not followed, so a record that is already freed
// or null gives kKdDeviceNotFound. The id is copied under the lock, which keeps a detach from
// freeing the record during the read.
KitStatus FindDeviceByCtx(const KitDeviceRecord* device, uint32_t* uniqueId) {
  KitStatus status = TakeListLock();
  if (status != kKdOk) return status;
  status = kKdDeviceNotFound;
  for (KitDeviceRecord* d = DeviceListHead; d; d = d->next) {
    if (d == device) {
      if (uniqueId) *uniqueId = d->uniqueId;
      status = kKdOk;
      break;
    }
  }
  GiveListLock();
  return status;
}

// ---- device records ----

KitStatus InitStreamList(KitStreamList* streams) {
  *streams = {};
  KitStatus status = OsEventCreate(&streams->lock);
  if (status != kKdOk) return status;
  // Set straight after creation, as with the list lock: set means free, and without this the first
  // wait would run into its time-out.
  return OsEventSet(streams->lock);
}

KitStatus UninitStreamList(KitStreamList* streams) {
  // Without a lock there is nothing to wait for or close, which also makes a second call harmless.
  if (!streams->lock) return kKdOk;
  // No stream is ever opened here; the lock is still taken so that one being closed finishes first.
  KitStatus status = OsEventWaitSeconds(streams->lock, kStreamLockSeconds);
  streams->head = nullptr;
  // The list is emptied and the lock closed even when the wait failed; the status only reports it.
  streams->count = 0;
  OsEventClose(streams->lock);
  streams->lock = nullptr;
  return status;
}

void FreeDeviceRecord(KitDeviceRecord* device) {
  if (!device) return;
  UninitStreamList(&device->streams);
  // The block was allocated as an array of bytes by KitUsbGetDeviceInfo and must be deleted as
  // one. It is null when that call did not succeed, which delete accepts.
  delete[] reinterpret_cast<uint8_t*>(device->info);
  delete device;
}

// Asks twice: the first request has no buffer and is used to learn the size, the second fills a
// block of that size. On success the caller owns the block, and here it goes into the device
// record, which frees it. On failure the output stays null.
KitStatus KitUsbGetDeviceInfo(KitDeviceRecord* device, KitDeviceInfo** info) {
  *info = nullptr;
  KdDeviceInfoRequest request = {};
  request.uniqueId = device->uniqueId;
  KdHandle handle = device->context->driverHandle;
  KitStatus status = DriverIoctl(kKdDeviceInfo, handle, &request, sizeof request, false);
  if (status != kKdOk) return status;
  // The caller reads the fixed head and the pointers in it.
  if (request.size < sizeof(KdDeviceInfoBlock)) return kKdDescriptorError;
  auto* block = new (std::nothrow) uint8_t[request.size];
  if (!block) return kKdInsufficientResources;
  request.buffer = block;
  status = DriverIoctl(kKdDeviceInfo, handle, &request, sizeof request, false);
  if (status != kKdOk) {
    delete[] block;
    return status;
  }
  *info = reinterpret_cast<KitDeviceInfo*>(block);
  return kKdOk;
}

// ---- events ----

void EventHandler(uint8_t* event, void* contextPointer) {
  // Runs on the event thread with no list lock held, so the callbacks may use functions that take
  // that lock.
  auto* context = static_cast<KitDriverContext*>(contextPointer);
  uint32_t action = KdGet32(event, kKdEventActionsAt);
  uint32_t uniqueId = KdGet32(event, kKdEventUniqueIdAt);
  if (action == kKdActionInsert) {
    auto* device = new (std::nothrow) KitDeviceRecord{};
    if (!device) return;
    if (InitStreamList(&device->streams) != kKdOk) {
      FreeDeviceRecord(device);
      return;
    }
    device->uniqueId = uniqueId;
    device->context = context;
    // The device joins the list before the attach callback runs. That callback can wake another
    // thread, whose first transfer must already find the device. From here on, each failure has to
    // unlink the record before freeing it.
    if (AddDeviceToDevList(device) != kKdOk) {
      FreeDeviceRecord(device);
      return;
    }
    if (KitUsbGetDeviceInfo(device, &device->info) != kKdOk) {
      RemoveDeviceFromDevList(device);
      FreeDeviceRecord(device);
      return;
    }
    // Having no attach callback counts as a refusal.
    int accepted = context->attach ? context->attach(device, device->info, context->userData) : 0;
    if (!accepted) {
      RemoveDeviceFromDevList(device);
      FreeDeviceRecord(device);
      return;
    }
    // The mark is written into the event record itself, and EventCallback sends that record back
    // to the driver with its acknowledgement.
    KdPut32(event, kKdEventOptionsAt, KdGet32(event, kKdEventOptionsAt) | kKdOptionAccepted);
  } else if (action == kKdActionRemove) {
    KitDeviceRecord* device = nullptr;
    if (FindDeviceByUniqueID(context, uniqueId, &device) != kKdOk) return;
    // The record leaves the list before the callback and the free, so a transfer that starts
    // afterwards finds no device. The callback still gets a whole record, but must not keep using
    // it after returning.
    if (RemoveDeviceFromDevList(device) != kKdOk) return;
    if (context->detach) context->detach(device, context->userData);
    FreeDeviceRecord(device);
  } else if (action >= 0x10 && action <= 0x2000) {
    // This range matches the 0x3FF0 part of the mask in KitUsbInit: its lowest bit is 0x10 and its
    // highest is 0x2000. The device stays in the list.
    KitDeviceRecord* device = nullptr;
    if (FindDeviceByUniqueID(context, uniqueId, &device) != kKdOk) return;
    if (context->power) context->power(device, action, context->userData);
  }
}

void EventCallback(void* registrationPointer) {
  auto* registration = static_cast<KitEventRegistration*>(registrationPointer);
  uint8_t* event = AllocEventRecord(1);
  if (!event) return;
  // Taken before the fetch, while the count is still the one set here, because the driver writes
  // into the record afterwards.
  size_t size = EventRecordBytes(event);
  KdPut32(event, kKdEventHandleAt, registration->waitRecord.eventHandle);
  if (DriverIoctl(kKdFetchEvent, registration->driverHandle, event, size, false) == kKdOk) {
    if (KdGet32(event, kKdEventActionsAt) != 0) registration->handler(event, registration->context);
    // Tested after the handler, so the acknowledgement carries the accepted mark if one was set. A
    // refused device is acknowledged too, without the mark.
    if (KdGet32(event, kKdEventOptionsAt) & kKdOptionAcknowledge) {
      DriverIoctl(kKdAcknowledgeEvent, registration->driverHandle, event, size, false);
    }
  }
  FreeEventRecord(event);
}

void EventThreadLoop(void* threadPointer) {
  auto* thread = static_cast<KitThreadRecord*>(threadPointer);
  for (;;) {
    // Each turn uses a fresh record, so the shared one in the registration is only read here. The
    // state starts as stopped: if the driver leaves it untouched, the thread ends.
    KdEventWaitRecord wait = {};
    wait.eventHandle = thread->waitRecord->eventHandle;
    wait.state = kKdWaitStopped;
    // A wait the driver cannot answer ends the thread rather than spinning.
    if (DriverIoctl(kKdWaitEvent, kKdNoHandle, &wait, sizeof wait, true) != kKdOk) return;
    if (wait.state == kKdWaitStopped) return;
    if (wait.state == kKdWaitNothing) continue;
    // Any other state means an event is ready; the handler, here EventCallback, fetches it, and
    // the loop waits again.
    thread->handler(thread->context);
  }
}

// The wait record and the context are borrowed, not copied, so they must outlive the thread.
// EventRegister meets this by keeping both in the registration.
KitStatus StartEventThread(KitThreadRecord** outThread, KdHandle driverHandle, KdEventWaitRecord* waitRecord,
                           KitThreadHandler handler, void* context) {
  *outThread = nullptr;
  auto* thread = new (std::nothrow) KitThreadRecord{driverHandle, handler, context, waitRecord, nullptr};
  if (!thread) return kKdInsufficientResources;
  // The driver is told to start before the thread exists, so the first wait finds events already
  // started. If the thread cannot be created, the stop request below takes this back.
  KitStatus status = DriverIoctl(kKdStartEvents, driverHandle, waitRecord, sizeof *waitRecord, false);
  if (status != kKdOk) {
    delete thread;
    return status;
  }
  // The new thread may run before this returns. It reads only the fields filled in above, not the
  // thread member that this call is writing.
  status = OsThreadStart(&thread->thread, EventThreadLoop, thread);
  if (status != kKdOk) {
    DriverIoctl(kKdStopEvents, driverHandle, waitRecord, sizeof *waitRecord, false);
    delete thread;
    return status;
  }
  *outThread = thread;
  return kKdOk;
}

KitStatus StopEventThread(KitThreadRecord* thread) {
  if (!thread) return kKdInvalidHandle;
  // The stop request is what brings the loop out of its wait in the driver, so it has to come
  // before the thread is waited for.
  KitStatus status = DriverIoctl(kKdStopEvents, thread->driverHandle, thread->waitRecord, sizeof *thread->waitRecord,
                                 false);
  // The loop uses this record until it ends, so it may be deleted only after this wait. Called
  // from the event thread itself, as from an attach or detach callback, the wait would be for its
  // own end.
  OsThreadWait(thread->thread);
  delete thread;
  return status;
}

KitStatus EventRegister(KitEventRegistration** outRegistration, KdHandle driverHandle, uint8_t* eventRecord,
                        KitEventHandler handler, void* context) {
  *outRegistration = nullptr;
  auto* registration = new (std::nothrow) KitEventRegistration{};
  if (!registration) return kKdInsufficientResources;
  // Filled in completely before the thread starts, because EventCallback may use it before
  // StartEventThread has returned.
  registration->handler = handler;
  registration->driverHandle = driverHandle;
  registration->context = context;
  registration->busType = KdGet32(eventRecord, kKdEventBusTypeAt);
  KitStatus status = DriverIoctl(kKdRegisterEvents, driverHandle, eventRecord, EventRecordBytes(eventRecord), false);
  if (status != kKdOk) {
    delete registration;
    return status;
  }
  // The driver returns its handle for the registration in the same record. Waiting, fetching and
  // unregistering all name the registration by this number.
  registration->waitRecord.eventHandle = KdGet32(eventRecord, kKdEventHandleAt);
  status = StartEventThread(&registration->thread, driverHandle, &registration->waitRecord, EventCallback,
                            registration);
  if (status != kKdOk) {
    // The driver already knows the registration, so it is withdrawn before the memory goes. The
    // caller gets the status of the failed thread start, not that of this clean-up.
    uint8_t* record = AllocEventRecord(1);
    if (record) {
      KdPut32(record, kKdEventHandleAt, registration->waitRecord.eventHandle);
      KdPut32(record, kKdEventBusTypeAt, registration->busType);
      DriverIoctl(kKdUnregisterEvents, driverHandle, record, EventRecordBytes(record), false);
      FreeEventRecord(record);
    }
    delete registration;
    return status;
  }
  *outRegistration = registration;
  return kKdOk;
}

KitStatus EventUnregister(KitEventRegistration* registration) {
  if (!registration) return kKdInvalidHandle;
  // The thread goes first, since it still uses the registration and its handle. Its status is not
  // passed on; the result is that of the unregister request.
  StopEventThread(registration->thread);
  KitStatus status = kKdInsufficientResources;
  uint8_t* record = AllocEventRecord(1);
  if (record) {
    KdPut32(record, kKdEventHandleAt, registration->waitRecord.eventHandle);
    KdPut32(record, kKdEventBusTypeAt, registration->busType);
    status = DriverIoctl(kKdUnregisterEvents, registration->driverHandle, record, EventRecordBytes(record), false);
    FreeEventRecord(record);
  }
  // Deleted even when the driver refused the request, so the pointer must not be used again
  // whatever the result.
  delete registration;
  return status;
}

// ---- driver ----

KitStatus KitUsbInit(KitDriverHandle* outHandle, const KdMatchEntry* matchTable, uint32_t entries,
                     const KitEventTable* events, uint32_t options) {
  // The output holds kKitNoDriver from the start and receives the context only at the very end, so
  // a failed call leaves a value that UsbUninit ignores.
  if (!outHandle) return kKdInvalidParameter;
  *outHandle = kKitNoDriver;
  auto* context = new (std::nothrow) KitDriverContext{};
  if (!context) return kKdInsufficientResources;
  context->driverHandle = kKdNoHandle;

  KitStatus status = kKdOk;
  uint8_t* event = nullptr;
  // The first user creates the list lock and later ones share it. The counter is a plain int, so
  // calls to KitUsbInit and UsbUninit must not overlap.
  if (ListLockUsers == 0) {
    status = OsEventCreate(&DeviceListLock);
    if (status == kKdOk) status = OsEventSet(DeviceListLock);
    if (status != kKdOk) {
      OsEventClose(DeviceListLock);
      DeviceListLock = nullptr;
      // The context is not counted yet, so this frees it without touching the list or the counter.
      UsbUninit(context);
      return status;
    }
  }
  ++ListLockUsers;
  // Tells UsbUninit that this context holds one count. From here on, failures leave through the
  // label below, which gives the count back.
  context->countsForListLock = true;

  // Declared ahead of the first goto, because C++ does not allow a jump forward past an
  // initialised variable in the same scope.
  KdVersionRecord version = {};
  context->driverHandle = KernelDriverOpen(DriverPath);
  if (context->driverHandle == kKdNoHandle) {
    status = kKdSystemError;
    goto failed;
  }
  DriverDebugPrint(1, 0x8000, "KitUsbInit: user mode version - %s\n", kKitBanner);
  status = DriverIoctl(kKdVersion, context->driverHandle, &version, sizeof version, false);
  if (status != kKdOk) goto failed;
  if (version.version < kKdLowestVersion) {
    status = kKdWrongVersion;
    goto failed;
  }

  if (events) {
    context->attach = events->attach;
    context->detach = events->detach;
    context->power = events->power;
    context->userData = events->userData;
  }
  // Without an attach callback nothing is registered and no thread starts, so this context adds no
  // devices to the list.
  if (context->attach) {
    // Events nobody listens to are not asked for. With no power callback, as in DriverInit, 0x3FF3
    // loses 0x3FF0 and leaves 0x3.
    uint32_t actions = 0x3FF3;
    if (!context->detach) actions &= ~uint32_t(kKdActionRemove);
    if (!context->power) actions &= ~uint32_t(0x3FF0);
    event = CreateMatchEvent(matchTable, entries, options, actions);
    if (!event) {
      status = kKdInsufficientResources;
      goto failed;
    }
    // Devices can be reported from the event thread before this returns, and so before the caller
    // has its handle; an attach callback must not rely on that handle.
    status = EventRegister(&context->registration, context->driverHandle, event, EventHandler, context);
    // Freed on success and failure alike: the registration has copied the handle and bus type it
    // needs.
    FreeEventRecord(event);
    if (status != kKdOk) goto failed;
  }
  *outHandle = context;
  return kKdOk;

failed:
  // Also fits a half-built context, since UsbUninit checks the registration, the driver handle and
  // the count before undoing each.
  UsbUninit(context);
  return status;
}

void UsbUninit(KitDriverHandle handle) {
  if (!LiveHandle(handle)) return;
  KitDriverContext* context = handle;
  // Comes first because the event thread uses the driver handle, the context and the list, all of
  // which are taken down below.
  if (context->registration) {
    EventUnregister(context->registration);
    context->registration = nullptr;
  }
  if (context->driverHandle != kKdNoHandle) KernelDriverClose(context->driverHandle);
  // Copied out because the context is deleted before the counter is changed. The device records
  // have to go while the lock still exists, and the last user then closes it.
  bool counted = context->countsForListLock;
  if (counted) RemoveAllDevicesFromDevList(context);
  delete context;
  if (counted && --ListLockUsers == 0) {
    OsEventClose(DeviceListLock);
    DeviceListLock = nullptr;
  }
}

KitStatus UsbTransfer(KitDeviceRecord* device, uint32_t pipe, uint32_t direction, uint32_t options, void* buffer,
                      uint32_t length, uint32_t* transferred, const uint8_t* setup, uint32_t timeoutMs) {
  KdTransferRecord record = {};
  // The record itself is not read after this: a detach may free it at any moment.
  KitStatus status = FindDeviceByCtx(device, &record.uniqueId);
  if (status != kKdOk) return status;
  record.pipe = pipe;
  record.direction = direction;
  record.options = options;
  record.buffer = buffer;
  record.length = length;
  // Bulk callers pass null and leave these bytes zero.
  if (setup) std::memcpy(record.setup, setup, sizeof record.setup);
  record.timeoutMs = timeoutMs;
  status = DriverIoctl(kKdTransfer, kKdNoHandle, &record, sizeof record, true);
  // Written after a failed request too, so a partial count can come with an error. When the device
  // is not found it is not written at all, so callers set their variable to 0 beforehand.
  if (transferred) *transferred = record.transferred;
  return status;
}

// ---- status texts ----

namespace {

struct StatusText {
  KitStatus code;
  const char* text;
};

// The search goes row by row and needs no sorting, so the order of the codes is free; each code
// should appear once, because the first match wins.
constexpr StatusText kStatusTexts[] = {
    {0x00000000, "Success"},
    {0xFFFFFFFF, "Invalid driver kit handle"},
    {0x20000000, "Error"},
    {0x20000001, "Invalid handle"},
    {0x20000002, "Invalid pipe number"},
    {0x20000003, "Conflict between read and write operations"},
    {0x20000004, "Packet size is zero"},
    {0x20000005, "Insufficient resources"},
    {0x20000006, "Unknown pipe type"},
    {0x20000007, "Internal system error"},
    {0x20000008, "Data mismatch"},
    {0x2000000a, "Function not implemented"},
    {0x2000000b, "Kernel PlugIn failure"},
    {0x2000000c, "Failed enabling interrupt"},
    {0x2000000d, "Interrupt not enabled"},
    {0x2000000e, "Resource overlap"},
    {0x2000000f, "Device not found"},
    {0x20000010, "Wrong unique ID"},
    {0x20000011, "Operation already done"},
    {0x20000012, "Usb descriptor error"},
    {0x20000013, "Set configuration operation failed"},
    {0x20000014, "Cannot obtain PDO"},
    {0x20000015, "Timeout expired"},
    {0x20000016, "IRP operation cancelled"},
    {0x20000017, "Failed to map in user space"},
    {0x20000018, "Failed to map in kernel space"},
    {0x20000019, "No resources on the device"},
    {0x2000001a, "No events"},
    {0x2000001b, "Invalid parameter"},
    {0x2000001c, "Incorrect driver kit version installed"},
    {0x2000001d, "Try again"},
    {0x2000001e, "Failed open driver kit"},
    {0x2000001f, "Received an invalid IOCTL"},
    {0x20000020, "Operation failed"},
    {0x20000021, "Received an invalid 32bit IOCTL"},
    {0x20000022, "No room to add handle"},
    {0x20000023, "Driver not installed"},
    // The USB stack's own statuses.
    {0x40000000, "USBD: Pending"},
    {0x80000000, "USBD: Error"},
    {0xC0000000, "USBD: Halted"},
    {0xC0000001, "HC status: CRC error"},
    {0xC0000002, "HC status: Bit stuffing error"},
    {0xC0000003, "HC status: Data toggle mismatch"},
    {0xC0000004, "HC status: Stall PID"},
    {0xC0000005, "HC status: Device not responding"},
    {0xC0000006, "HC status: PID check failure"},
    {0xC0000007, "HC status: Unexpected PID"},
    {0xC0000008, "HC status: Data overrun"},
    {0xC0000009, "HC status: Data underrun"},
    {0xC000000A, "HC status: Reserved 1"},
    {0xC000000B, "HC status: Reserved 2"},
    {0xC000000C, "HC status: Buffer overrun"},
    {0xC000000D, "HC status: Buffer underrun"},
    {0xC000000F, "HC status: Not accessed"},
    {0xC0000010, "HC status: FIFO error"},
    {0xC0000011, "HC status: Transaction error"},
    {0xC0000012, "HC status: Babble detected"},
    {0xC0000013, "HC status: Data buffer error"},
    {0xC0010000, "USBD: Transfer cancelled"},
    {0xC0000030, "HCD: Transfer submitted to a stalled endpoint"},
    {0x80000100, "USBD: Out of memory"},
    {0x80000200, "USBD: Invalid URB function"},
    {0x80000300, "USBD: Invalid parameter"},
    {0x80000400, "USBD: Requests still pending"},
    {0x80000500, "USBD: Request failed"},
    {0x80000600, "USBD: Invalid pipe handle"},
    {0x80000700, "USBD: Not enough bandwidth"},
    {0x80000800, "USBD: Internal host controller error"},
    {0x80000900, "USBD: Transfer ended with a short packet"},
    {0xC0000A00, "USBD: Bad start frame"},
    {0xC0000B00, "USBD: Isochronous request failed"},
    {0xC0000C00, "USBD: Frame length control owned"},
    {0xC0000D00, "USBD: Frame length control not owned"},
    {0xC0000E00, "USBD: Not supported"},
    {0xC0000F00, "USBD: Invalid configuration descriptor"},
    {0xC0001000, "USBD: Insufficient resources"},
    {0xC0002000, "USBD: Set configuration failed"},
    {0xC0003000, "USBD: Buffer too small"},
    {0xC0004000, "USBD: Interface not found"},
    {0xC0005000, "USBD: Invalid pipe flags"},
    {0xC0006000, "USBD: Timeout"},
    {0xC0007000, "USBD: Device gone"},
    {0xC0008000, "USBD: Status not mapped"},
    {0xC0020000, "USBD: Isochronous packet not accessed by the hardware"},
    {0xC0030000, "USBD: Isochronous packet ended with an error"},
    {0xC0040000, "USBD: Isochronous packet submitted too late"},
    {0xC0050000, "USBD: Isochronous packet not accessed, submitted too late"},
};

}  // namespace

// The result is a constant string that needs no freeing and is not null, so it can go straight to
// printf. A code without a row, such as 0x20000009, gets the general text.
const char* UsbStatusText(KitStatus status) {
  for (const StatusText& row : kStatusTexts) {
    if (row.code == status) return row.text;
  }
  return "Unrecognized error code";
}
