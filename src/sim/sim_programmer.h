// The simulated programmer as the USB wire sees it. For now a recording core:
// it keeps its USB identity, every bulk OUT write it received and a queue of
// replies that bulk IN reads deliver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class SimProgrammer {
 public:
  static constexpr uint16_t kDefaultVendorId = 0x2471;
  static constexpr uint16_t kDefaultProductId = 0x3001;

  uint16_t VendorId() const;
  uint16_t ProductId() const;
  // Takes effect at the next attach: a device does not change identity while plugged in.
  void SetIdentity(uint16_t vendorId, uint16_t productId);

  // The wire. Bytes accepted / bytes delivered.
  size_t BulkOut(const uint8_t* data, size_t length);
  // Delivers the front of the reply queue, at most `length` bytes; what does not
  // fit stays for the next read. Nothing queued: 0 bytes.
  size_t BulkIn(uint8_t* data, size_t length);

  std::vector<std::vector<uint8_t>> Writes() const;
  size_t WriteCount() const;
  void QueueReply(std::vector<uint8_t> reply);
  size_t QueuedReplies() const;

  // Default identity, nothing recorded or queued.
  void Reset();

 private:
  mutable std::mutex lock_;  // the wire runs on the caller's thread, tests look from theirs
  uint16_t vendorId_ = kDefaultVendorId;
  uint16_t productId_ = kDefaultProductId;
  std::vector<std::vector<uint8_t>> writes_;
  std::deque<std::vector<uint8_t>> replies_;
};
