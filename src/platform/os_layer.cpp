/*
 * Wraps the standard library's threads, mutexes and condition variables in heap-allocated handles,
 * with failed creation reported as a status. Events and mutexes are freed by their close
 * functions, threads by OsThreadWait after the join, and a handle must not be used afterwards.
 */
#include "platform/os_layer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

struct OsEvent {
  std::mutex lock;
  std::condition_variable signalled_cv;
  bool signalled = false;
};

// Recursive: the owning thread may acquire it again and must release it as often.
struct OsMutex {
  std::recursive_mutex lock;
};

struct OsThread {
  std::thread thread;
};

OsStatus OsEventCreate(OsEvent** event) {
  if (!event) return kOsSystemError;
  *event = new (std::nothrow) OsEvent;
  return *event ? kOsOk : kOsInsufficientResources;
}

OsStatus OsEventSet(OsEvent* event) {
  if (!event) return kOsSystemError;
  {
    std::lock_guard<std::mutex> guard(event->lock);
    // A flag, not a count: two sets before a wait release one waiter once.
    event->signalled = true;
  }
  event->signalled_cv.notify_one();
  return kOsOk;
}

OsStatus OsEventWaitMilliseconds(OsEvent* event, int64_t milliseconds) {
  if (!event) return kOsSystemError;
  std::unique_lock<std::mutex> guard(event->lock);
  // Catches a signal set before the wait began and filters out spurious wake-ups.
  auto ready = [event] { return event->signalled; };
  if (milliseconds < 0) {
    event->signalled_cv.wait(guard, ready);
  } else if (!event->signalled_cv.wait_for(guard, std::chrono::milliseconds(milliseconds), ready)) {
    return kOsTimeout;
  }
  event->signalled = false;  // auto-reset: this waiter took the signal
  return kOsOk;
}

OsStatus OsEventWaitSeconds(OsEvent* event, int seconds) {
  // Widened before multiplying: 3,000,000 seconds is 3,000,000,000 ms, too large for a 32-bit int.
  return OsEventWaitMilliseconds(event, seconds < 0 ? -1 : int64_t(seconds) * 1000);
}

OsStatus OsEventReset(OsEvent* event) {
  // A zero wait consumes a pending signal; a timeout means there was none to clear.
  OsStatus status = OsEventWaitMilliseconds(event, 0);
  return status == kOsTimeout ? kOsOk : status;
}

void OsEventClose(OsEvent* event) { delete event; }

OsStatus OsMutexCreate(OsMutex** mutex) {
  if (!mutex) return kOsSystemError;
  *mutex = new (std::nothrow) OsMutex;
  return *mutex ? kOsOk : kOsInsufficientResources;
}

OsStatus OsMutexAcquire(OsMutex* mutex) {
  if (!mutex) return kOsSystemError;
  mutex->lock.lock();
  return kOsOk;
}

OsStatus OsMutexRelease(OsMutex* mutex) {
  if (!mutex) return kOsSystemError;
  mutex->lock.unlock();
  return kOsOk;
}

void OsMutexClose(OsMutex* mutex) { delete mutex; }

OsStatus OsThreadStart(OsThread** thread, OsThreadFunction fn, void* context) {
  if (!thread || !fn) return kOsInsufficientResources;
  *thread = nullptr;
  auto* record = new (std::nothrow) OsThread;
  if (!record) return kOsInsufficientResources;
  // std::thread throws when the system cannot start a thread; the caller then gets a status and a
  // null handle.
  try {
    record->thread = std::thread(fn, context);
  } catch (const std::system_error&) {
    delete record;
    return kOsInsufficientResources;
  }
  *thread = record;
  return kOsOk;
}

void OsThreadWait(OsThread* thread) {
  if (!thread) return;
  // Destroying a std::thread that is still joinable would terminate the program.
  if (thread->thread.joinable()) thread->thread.join();
  delete thread;
}
