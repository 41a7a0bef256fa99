#include "sim/sim_programmer.h"

#include <algorithm>
#include <cstring>

uint16_t SimProgrammer::VendorId() const {
  std::lock_guard<std::mutex> guard(lock_);
  return vendorId_;
}

uint16_t SimProgrammer::ProductId() const {
  std::lock_guard<std::mutex> guard(lock_);
  return productId_;
}

void SimProgrammer::SetIdentity(uint16_t vendorId, uint16_t productId) {
  std::lock_guard<std::mutex> guard(lock_);
  vendorId_ = vendorId;
  productId_ = productId;
}

size_t SimProgrammer::BulkOut(const uint8_t* data, size_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  writes_.emplace_back(data, data + length);
  return length;
}

size_t SimProgrammer::BulkIn(uint8_t* data, size_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  if (replies_.empty() || length == 0) return 0;
  std::vector<uint8_t>& reply = replies_.front();
  size_t count = std::min(length, reply.size());
  std::memcpy(data, reply.data(), count);
  reply.erase(reply.begin(), reply.begin() + ptrdiff_t(count));
  if (reply.empty()) replies_.pop_front();
  return count;
}

std::vector<std::vector<uint8_t>> SimProgrammer::Writes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return writes_;
}

size_t SimProgrammer::WriteCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return writes_.size();
}

void SimProgrammer::QueueReply(std::vector<uint8_t> reply) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!reply.empty()) replies_.push_back(std::move(reply));
}

size_t SimProgrammer::QueuedReplies() const {
  std::lock_guard<std::mutex> guard(lock_);
  return replies_.size();
}

void SimProgrammer::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  vendorId_ = kDefaultVendorId;
  productId_ = kDefaultProductId;
  writes_.clear();
  replies_.clear();
}
