/*
 * Checks the events, threads and mutexes of the OS layer through their status codes. An event
 * holds a signal until one wait or a reset consumes it, and a wait that sees none ends in
 * kOsTimeout. The threads test shares one event between two waiters to show that a signal is not
 * broadcast.
 */
#include "platform/os_layer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(OsLayer, WaitThatTimesOutReturnsTheTimeoutStatus) {
  OsEvent* event = nullptr;
  ASSERT_EQ(OsEventCreate(&event), kOsOk);
  EXPECT_EQ(OsEventWaitSeconds(event, 0), kOsTimeout);
  EXPECT_EQ(OsEventWaitSeconds(event, 1), kOsTimeout);
  EXPECT_EQ(OsEventReset(event), kOsOk);  // nothing pending: still success
  OsEventClose(event);
  EXPECT_EQ(OsEventWaitSeconds(nullptr, 0), kOsSystemError);
  EXPECT_EQ(OsEventSet(nullptr), kOsSystemError);
}

TEST(OsLayer, SignalIsKeptUntilOneWaiterTakesIt) {
  OsEvent* event = nullptr;
  ASSERT_EQ(OsEventCreate(&event), kOsOk);
  ASSERT_EQ(OsEventSet(event), kOsOk);
  EXPECT_EQ(OsEventWaitSeconds(event, 0), kOsOk);
  EXPECT_EQ(OsEventWaitSeconds(event, 0), kOsTimeout);  // auto-reset
  OsEventSet(event);
  EXPECT_EQ(OsEventReset(event), kOsOk);  // consumes the pending signal
  EXPECT_EQ(OsEventWaitSeconds(event, 0), kOsTimeout);
  OsEventClose(event);
}

// Shared by both threads; the count is atomic because two released waiters could raise it at once.
struct Waiters {
  OsEvent* event = nullptr;
  std::atomic<int> released{0};
};

void WaitOnce(void* context) {
  auto* w = static_cast<Waiters*>(context);
  if (OsEventWaitSeconds(w->event, 2) == kOsOk) ++w->released;
}

TEST(OsLayer, OneSignalReleasesExactlyOneOfTwoWaiters) {
  Waiters w;
  ASSERT_EQ(OsEventCreate(&w.event), kOsOk);
  OsThread* a = nullptr;
  OsThread* b = nullptr;
  ASSERT_EQ(OsThreadStart(&a, WaitOnce, &w), kOsOk);
  ASSERT_EQ(OsThreadStart(&b, WaitOnce, &w), kOsOk);
  // Gives both threads time to block in their 2 s waits, so the signal meets two waiters instead
  // of being stored for the first to come.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  OsEventSet(w.event);
  OsThreadWait(a);  // the other waiter times out after 2 s
  OsThreadWait(b);
  EXPECT_EQ(w.released.load(), 1);
  OsEventClose(w.event);
}

TEST(OsLayer, MutexCanBeTakenAgainByItsOwner) {
  OsMutex* mutex = nullptr;
  ASSERT_EQ(OsMutexCreate(&mutex), kOsOk);
  EXPECT_EQ(OsMutexAcquire(mutex), kOsOk);
  // A mutex that did not count its owner's acquisitions would block or fail here; each acquire is
  // paired with a release below.
  EXPECT_EQ(OsMutexAcquire(mutex), kOsOk);
  EXPECT_EQ(OsMutexRelease(mutex), kOsOk);
  EXPECT_EQ(OsMutexRelease(mutex), kOsOk);
  OsMutexClose(mutex);
  OsMutexClose(nullptr);
  OsEventClose(nullptr);
}

}  // namespace
