// Events, mutexes and the one worker thread that the USB link needs, with the
// status codes the driver kit's library reports. Built on the C++ standard library.
#pragma once

#include <cstdint>

using OsStatus = uint32_t;

constexpr OsStatus kOsOk = 0;
constexpr OsStatus kOsInsufficientResources = 0x20000005;
constexpr OsStatus kOsSystemError = 0x20000007;
constexpr OsStatus kOsTimeout = 0x20000015;

struct OsEvent;
struct OsMutex;
struct OsThread;

// Auto-reset event, initially not signalled: one set releases exactly one waiter.
OsStatus OsEventCreate(OsEvent** event);
OsStatus OsEventSet(OsEvent* event);
// Waits up to `seconds` (-1: no limit). 0 when signalled, kOsTimeout on time-out,
// kOsSystemError for a null event.
OsStatus OsEventWaitSeconds(OsEvent* event, int seconds);
// Same wait in milliseconds; the seconds form is the one the link uses.
OsStatus OsEventWaitMilliseconds(OsEvent* event, int64_t milliseconds);
// Consumes a pending signal without waiting; a time-out counts as success.
OsStatus OsEventReset(OsEvent* event);
void OsEventClose(OsEvent* event);

// Unnamed mutex; the owning thread may take it again (it counts).
OsStatus OsMutexCreate(OsMutex** mutex);
OsStatus OsMutexAcquire(OsMutex* mutex);
OsStatus OsMutexRelease(OsMutex* mutex);
void OsMutexClose(OsMutex* mutex);

using OsThreadFunction = void (*)(void* context);
// Starts fn(context) on a new thread; kOsInsufficientResources when it cannot start.
OsStatus OsThreadStart(OsThread** thread, OsThreadFunction fn, void* context);
// Waits without limit for the thread to end, then releases it.
void OsThreadWait(OsThread* thread);
