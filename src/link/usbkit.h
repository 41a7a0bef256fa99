// The driver kit's user-mode USB library: opens the kernel driver, registers for
// attach and detach events, runs the event thread that turns them into calls of
// the caller's callbacks, keeps the list of attached devices and performs
// transfers. Every operation returns a status and never raises.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel_driver.h"
#include "platform/os_layer.h"

using KitStatus = uint32_t;

struct KitDriverContext;
struct KitDeviceRecord;
using KitDeviceInfo = KdDeviceInfoBlock;

// Callbacks run on the event thread. Attach returns 1 to accept the device.
using KitAttachCallback = int (*)(KitDeviceRecord* device, KitDeviceInfo* info, void* userData);
using KitDetachCallback = int (*)(KitDeviceRecord* device, void* userData);
using KitPowerCallback = int (*)(KitDeviceRecord* device, uint32_t action, void* userData);

struct KitEventTable {
  KitAttachCallback attach;
  KitDetachCallback detach;
  KitPowerCallback power;
  void* userData;
};

// The driver handle handed out is the context: null before, kKitNoDriver after a failed start.
using KitDriverHandle = KitDriverContext*;
extern KitDriverContext* const kKitNoDriver;

using KitEventHandler = void (*)(uint8_t* event, void* context);
using KitThreadHandler = void (*)(void* context);

struct KitThreadRecord {
  KdHandle driverHandle;
  KitThreadHandler handler;
  void* context;
  KdEventWaitRecord* waitRecord;
  OsThread* thread;
};

struct KitEventRegistration {
  KitEventHandler handler;
  KdHandle driverHandle;
  void* context;
  KdEventWaitRecord waitRecord;
  KitThreadRecord* thread;
  uint32_t busType;
};

struct KitStreamList {
  void* head;
  OsEvent* lock;
  uint32_t count;
};

struct KitDriverContext {
  KdHandle driverHandle;
  KitAttachCallback attach;
  KitDetachCallback detach;
  KitPowerCallback power;
  void* userData;
  KitEventRegistration* registration;
  bool countsForListLock;  // this context holds a reference on DeviceListLock
};

struct KitDeviceRecord {
  KitDeviceRecord* next;
  KitDriverContext* context;
  KitDeviceInfo* info;
  uint32_t uniqueId;
  KitStreamList streams;
};

// Guards the process-wide device list: an auto-reset event used as a lock
// (signalled = free). Exists while at least one KitUsbInit is not released.
extern OsEvent* DeviceListLock;

KitStatus KitUsbInit(KitDriverHandle* outHandle, const KdMatchEntry* matchTable, uint32_t entries,
                     const KitEventTable* events, uint32_t options);
void UsbUninit(KitDriverHandle handle);
KitStatus UsbTransfer(KitDeviceRecord* device, uint32_t pipe, uint32_t direction, uint32_t options, void* buffer,
                      uint32_t length, uint32_t* transferred, const uint8_t* setup, uint32_t timeoutMs);
KitStatus KitUsbGetDeviceInfo(KitDeviceRecord* device, KitDeviceInfo** info);

KitStatus EventRegister(KitEventRegistration** outRegistration, KdHandle driverHandle, uint8_t* eventRecord,
                        KitEventHandler handler, void* context);
KitStatus EventUnregister(KitEventRegistration* registration);
KitStatus StartEventThread(KitThreadRecord** outThread, KdHandle driverHandle, KdEventWaitRecord* waitRecord,
                           KitThreadHandler handler, void* context);
KitStatus StopEventThread(KitThreadRecord* thread);
void EventThreadLoop(void* thread);
void EventCallback(void* registration);
void EventHandler(uint8_t* event, void* context);

// Event records (byte layout of kernel_driver.h), zero-filled.
uint8_t* CreateMatchEvent(const KdMatchEntry* matchTable, uint32_t entries, uint32_t options, uint32_t actions);
uint8_t* AllocEventRecord(uint32_t entries);
void FreeEventRecord(uint8_t* record);
size_t EventRecordBytes(const uint8_t* record);

KitStatus AddDeviceToDevList(KitDeviceRecord* device);
KitStatus RemoveDeviceFromDevList(KitDeviceRecord* device);
KitStatus RemoveAllDevicesFromDevList(KitDriverContext* context);
KitStatus FindDeviceByUniqueID(KitDriverContext* context, uint32_t uniqueId, KitDeviceRecord** device);
// Membership by address only: the record may already be freed. The unique id is
// copied while the list is locked, so a transfer never reads a record a detach frees.
KitStatus FindDeviceByCtx(const KitDeviceRecord* device, uint32_t* uniqueId = nullptr);

KitStatus InitStreamList(KitStreamList* streams);
KitStatus UninitStreamList(KitStreamList* streams);
void FreeDeviceRecord(KitDeviceRecord* device);

const char* UsbStatusText(KitStatus status);
void DriverDebugPrint(uint32_t level, uint32_t section, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The device path the kit opens. No name: the current path. A name: "\\.\" + name,
// made current only while the current path is the default or the same; null when refused.
const char* SetDriverName(const char* name);
// One control request. With openOwn the current path is opened for this request
// alone, otherwise `handle` is used. Returns the driver's status (the word starts
// as 0x20000000), or 0xFFFFFFFF when the device does not open.
KitStatus DriverIoctl(uint32_t code, KdHandle handle, void* record, size_t size, bool openOwn);

// Back to the default device path (tests).
void ResetUsbKit();
