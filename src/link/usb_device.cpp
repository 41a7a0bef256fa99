/*
 * Opens the programmer by trying its identities through the USB kit, then moves bytes on its bulk
 * pipes. OpenUsbDevice clears the old context, DriverInit creates the event objects and registers
 * the callbacks, and DeviceAttach appends a node and signals the waiting opener, which lets
 * TakeAttachedDevice pick the handle. The callbacks run on the kit's event thread, so the list
 * needs its lock while that thread lives. A lost link is marked by -1 in ProgrammerModel, set by
 * the detach callback or by a transfer that finds no device.
 */
#include "link/usb_device.h"

#include <cstdio>
#include <new>

#include "ground/file_check.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "platform/end_process.h"
#include "platform/folders.h"
#include "platform/whole_file.h"

uint32_t UsbVendorId = 0;
uint32_t UsbProductId = 0;
KitDeviceRecord* UsbDeviceHandle = nullptr;
KitDriverHandle UsbDriverHandle = nullptr;
uint32_t DriverVersion = 0;
AttachContextRecord AttachContext = {};

namespace {

constexpr uint32_t kTransferTimeoutMs = 2000;
constexpr int kAttachWaitSeconds = 2;
constexpr const char* kDriverName = "usbkdrv";

// Null and kKitNoDriver both mean there is nothing to release.
bool LiveDriver(KitDriverHandle handle) { return handle && handle != kKitNoDriver; }

// Ends the kit's use of the driver; the handle is not used again.
void ReleaseDriverHandle() {
  if (!LiveDriver(UsbDriverHandle)) return;
  // UsbUninit frees the device records too, so UsbDeviceHandle would point at freed memory if it
  // were not cleared along with the driver handle.
  UsbUninit(UsbDriverHandle);
  UsbDriverHandle = nullptr;
  UsbDeviceHandle = nullptr;
}

// A transfer that finds the programmer gone is its departure, whether or not
// the driver's notice has come yet: from here on the link is lost. Only a link
// that was up can be lost.
uint32_t Moved(KitStatus status, uint32_t done) {
  if (status == kKdDeviceNotFound) {
    // The event thread may store to the model at the same moment. A failed exchange reloads model,
    // and the loop stops once the value is no longer positive, so 0 stays 0.
    int32_t model = ProgrammerModel.load();
    while (model > 0 && !ProgrammerModel.compare_exchange_weak(model, -1)) {
    }
  }
  // A failed transfer counts as nothing moved, even if the driver reported some bytes.
  return status == kKdOk ? done : 0;
}

}  // namespace

std::string LastDrvPath() { return ConfigFolder() + "LastDrv.bin"; }

uint8_t ReadLastDrv() {
  // Never opened unless a file: a pipe would hold the start up.
  if (const char* why = NotAFileText(KindOfFile(LastDrvPath()))) {
    LogLineAbout(why, LastDrvPath());
    return 0;
  }
  std::FILE* file = std::fopen(LastDrvPath().c_str(), "rb");
  if (!file) return 0;
  // Kept as an int so that a stored 0xFF (255) differs from EOF; an empty file gives 0.
  int byte = std::fgetc(file);
  std::fclose(file);
  return byte == EOF ? 0 : uint8_t(byte);
}

void WriteLastDrv(uint8_t value) { WriteWholeFile(LastDrvPath(), std::string(1, char(value))); }

// The stored byte tells which identity answered last. If it is nonzero, 0x2472/0x0103 is tried
// first, which avoids waiting up to 2 seconds for the other one to fail. The file is rewritten
// only when the answer changes, and the 0x3001 product leaves it alone.
int OpenProgrammer() {
  uint8_t last = ReadLastDrv();
  if (last != 0 && OpenUsbDevice(0x2472, 0x0103)) return 1;
  if (OpenUsbDevice(0x2471, 0x0853)) {
    if (last != 0) WriteLastDrv(0);
    return 1;
  }
  if (OpenUsbDevice(0x2472, 0x0103)) {
    if (last != 1) WriteLastDrv(1);
    return 1;
  }
  if (OpenUsbDevice(0x2471, 0x3001)) return 1;
  return 0;
}

int OpenUsbDevice(uint32_t vendorId, uint32_t productId) {
  // The vendor identifier is used again later: the transfer functions choose their pipes by it.
  UsbVendorId = vendorId;
  UsbProductId = productId;
  // Whatever an earlier open left running or allocated is released before the record is cleared.
  DriverUninit(&AttachContext);
  KdMatchEntry match = {uint16_t(vendorId), uint16_t(productId), {}};
  // The attach may arrive before this wait starts. The event stays set until a wait takes it, so
  // an early attach is not missed.
  if (DriverInit(&match, 1, kDriverName, &AttachContext) == kKdOk &&
      OsEventWaitSeconds(AttachContext.attachEvent, kAttachWaitSeconds) == kOsOk) {
    TakeAttachedDevice(&AttachContext);
    return 1;
  }
  DriverUninit(&AttachContext);
  return 0;
}

// An early return leaves the objects made so far in the context, and the caller must run
// DriverUninit to release them. All of them exist before KitUsbInit, because DeviceAttach can run
// before that call returns.
KitStatus DriverInit(const KdMatchEntry* matchTable, uint32_t entries, const char* driverName,
                     AttachContextRecord* context) {
  if (!SetDriverName(driverName)) {
    std::printf("Error: Could not set driver name to %s, exiting\n", driverName);
    return kKdSystemError;
  }
  KitStatus status = OsEventCreate(&context->attachEvent);
  if (status != kOsOk) {
    std::printf("DriverInit: OsEventCreate() failed on event 0x%p: error 0x%lx (\"%s\")\n",
                static_cast<void*>(&context->attachEvent), static_cast<unsigned long>(status), UsbStatusText(status));
    return status;
  }
  status = OsMutexCreate(&context->listLock);
  if (status != kOsOk) {
    std::printf("DriverInit: OsMutexCreate() failed on mutex 0x%p: error 0x%lx (\"%s\")\n",
                static_cast<void*>(&context->listLock), static_cast<unsigned long>(status), UsbStatusText(status));
    return status;
  }
  status = OsEventCreate(&context->handOver);
  // Set at once because TakeAttachedDevice waits on it first and sets it again afterwards, as with
  // a lock.
  if (status == kOsOk) status = OsEventSet(context->handOver);
  if (status != kOsOk) {
    std::printf("DriverInit: OsEventCreate() failed on event 0x%p: error 0x%lx (\"%s\")\n",
                static_cast<void*>(&context->handOver), static_cast<unsigned long>(status), UsbStatusText(status));
    return status;
  }
  KitEventTable events = {DeviceAttach, OnDeviceDetached, nullptr, context};
  status = KitUsbInit(&UsbDriverHandle, matchTable, entries, &events, kKdOptionAcknowledge);
  if (status != kKdOk) {
    std::printf("DriverInit: failed to initialize USB driver: error 0x%lx (\"%s\")\n",
                static_cast<unsigned long>(status), UsbStatusText(status));
    return status;
  }
  return kKdOk;
}

void DriverUninit(AttachContextRecord* context) {
  // The event thread is stopped first: until then it may still be appending to
  // the list under the lock and signalling the attach event.
  ReleaseDriverHandle();
  OsEventClose(context->attachEvent);
  OsMutexClose(context->listLock);
  OsEventClose(context->handOver);
  // Only the nodes are deleted here; the device records they name belong to the kit and went with
  // the driver handle.
  for (AttachedDeviceNode* node = context->head; node;) {
    AttachedDeviceNode* next = node->next;
    delete node;
    node = next;
  }
  *context = {};
}

// Runs on the event thread. Returning 0 refuses the device, and the kit then frees its record.
int DeviceAttach(KitDeviceRecord* device, KitDeviceInfo* info, void* contextPointer) {
  auto* context = static_cast<AttachContextRecord*>(contextPointer);
  // The descriptor stores the low byte first: 0x71 followed by 0x24 gives 0x2471.
  int32_t vendorId = info->deviceDescriptor[8] | info->deviceDescriptor[9] << 8;
  int32_t productId = info->deviceDescriptor[10] | info->deviceDescriptor[11] << 8;
  int32_t interfaceNumber = 0;
  int32_t alternateSetting = 0;
  if (info->activeInterface && info->activeInterface->activeAlternate) {
    interfaceNumber = info->activeInterface->activeAlternate[2];
    alternateSetting = info->activeInterface->activeAlternate[3];
  }
  std::printf("\nDeviceAttach: received and accepted attach for vendor id 0x%x, product id 0x%x, interface %ld, "
              "device handle %p\n",
              unsigned(vendorId), unsigned(productId), long(interfaceNumber), static_cast<void*>(device));
  auto* node = new (std::nothrow) AttachedDeviceNode{};
  if (!node) {
    std::printf("DeviceAttach: failed allocating memory\n");
    return 0;
  }
  *node = {nullptr, device, vendorId, productId, interfaceNumber, alternateSetting};
  OsMutexAcquire(context->listLock);
  // Appending at the tail keeps the first device attached at the head, where TakeAttachedDevice
  // looks.
  AttachedDeviceNode** tail = &context->head;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  ++context->deviceCount;
  OsMutexRelease(context->listLock);
  OsEventSet(context->attachEvent);
  return 1;
}

// UsbDeviceHandle keeps its old address, which UsbTransfer only compares with the list.
int OnDeviceDetached(KitDeviceRecord* device, void* context) {
  ProgrammerModel = -1;
  return 0;
}

void TakeAttachedDevice(AttachContextRecord* context) {
  OsMutexAcquire(context->listLock);
  int32_t count = context->deviceCount;
  if (count != 0 && !context->current) context->current = context->head;  // the first device attached
  OsMutexRelease(context->listLock);
  // Being called with an empty list ends the whole process, so callers wait for the attach event
  // first.
  if (count == 0) EndProcess(1);
  OsEventWaitSeconds(context->handOver, 0);
  OsMutexAcquire(context->listLock);
  UsbDeviceHandle = context->current->handle;
  OsMutexRelease(context->listLock);
  OsEventSet(context->handOver);
}

uint32_t UsbBulkWrite(const uint8_t* buffer, uint32_t length) {
  if (Model() < 0) return 0;
  // Bit 7 of a USB endpoint address marks the IN direction: this vendor writes on 0x02 and reads
  // on 0x82, others write on 0x03 and read on 0x81.
  uint32_t pipe = UsbVendorId == 0x2471 ? 0x02 : 0x03;
  uint32_t done = 0;
  KitStatus status = UsbTransfer(UsbDeviceHandle, pipe, 0, 0, const_cast<uint8_t*>(buffer), length, &done, nullptr,
                                 kTransferTimeoutMs);
  return Moved(status, done);
}

uint32_t UsbBulkRead(uint8_t* buffer, uint32_t length) {
  return UsbBulkReadWithin(buffer, length, kTransferTimeoutMs);
}

uint32_t UsbBulkReadWithin(uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
  if (Model() < 0) return 0;
  uint32_t pipe = UsbVendorId == 0x2471 ? 0x82 : 0x81;
  uint32_t done = 0;
  KitStatus status = UsbTransfer(UsbDeviceHandle, pipe, 1, 0, buffer, length, &done, nullptr, timeoutMs);
  return Moved(status, done);
}

uint32_t GetDriverVersion() {
  SetDriverName(kDriverName);
  // A null name returns the path in force. The driver is opened separately here, so no earlier
  // KitUsbInit is needed.
  KdHandle handle = KernelDriverOpen(SetDriverName(nullptr));
  if (handle == kKdNoHandle) return 1;
  KdVersionRecord record = {};
  DriverIoctl(kKdVersion, handle, &record, sizeof record, false);
  DriverVersion = record.version;
  KernelDriverClose(handle);
  return DriverVersion;
}

// The attach list and its events stay until the next DriverUninit.
void CloseUsbDriver() { ReleaseDriverHandle(); }

void ResetUsbDevice() {
  DriverUninit(&AttachContext);
  UsbVendorId = 0;
  UsbProductId = 0;
  UsbDeviceHandle = nullptr;
  // Needed after a failed start, because ReleaseDriverHandle leaves kKitNoDriver in place.
  UsbDriverHandle = nullptr;
  DriverVersion = 0;
}
