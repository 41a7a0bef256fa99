// The programmer's USB link: open it by its vendor and product identifiers, move
// bytes on its bulk OUT and IN pipes, notice when it is unplugged, and read the
// kernel driver's version.
#pragma once

#include <cstdint>
#include <string>

#include "link/usbkit.h"
#include "platform/os_layer.h"

extern uint32_t UsbVendorId;
extern uint32_t UsbProductId;
extern KitDeviceRecord* UsbDeviceHandle;
// Null before the first open, kKitNoDriver after a failed start.
extern KitDriverHandle UsbDriverHandle;
extern uint32_t DriverVersion;

struct AttachedDeviceNode {
  AttachedDeviceNode* next;
  KitDeviceRecord* handle;
  int32_t vendorId;
  int32_t productId;
  int32_t interfaceNumber;
  int32_t alternateSetting;
};

// Hands the attached devices from the event thread to the user-interface thread.
struct AttachContextRecord {
  OsEvent* attachEvent;  // auto-reset
  OsMutex* listLock;
  int32_t deviceCount;
  AttachedDeviceNode* head;
  AttachedDeviceNode* current;
  OsEvent* handOver;
};
extern AttachContextRecord AttachContext;

// Tries the programmer's identities in turn; 1 when one opened.
int OpenProgrammer();
uint8_t ReadLastDrv();
void WriteLastDrv(uint8_t value);
// Where LastDrv.bin is kept: the configuration folder.
std::string LastDrvPath();

// 1 when the device was attached within 2 seconds and taken; else 0, all released.
int OpenUsbDevice(uint32_t vendorId, uint32_t productId);
KitStatus DriverInit(const KdMatchEntry* matchTable, uint32_t entries, const char* driverName,
                     AttachContextRecord* context);
void DriverUninit(AttachContextRecord* context);
int DeviceAttach(KitDeviceRecord* device, KitDeviceInfo* info, void* context);
int OnDeviceDetached(KitDeviceRecord* device, void* context);
void TakeAttachedDevice(AttachContextRecord* context);

// Bytes moved; 0 on any failure or once the link is lost.
uint32_t UsbBulkWrite(const uint8_t* buffer, uint32_t length);
uint32_t UsbBulkRead(uint8_t* buffer, uint32_t length);
// The same with a time-out of its own (milliseconds).
uint32_t UsbBulkReadWithin(uint8_t* buffer, uint32_t length, uint32_t timeoutMs);

// The kernel driver's version; 1 when the driver does not open.
uint32_t GetDriverVersion();
void CloseUsbDriver();

// Everything released and back to the start-up values (tests).
void ResetUsbDevice();
