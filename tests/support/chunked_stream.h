// Input that arrives a few bytes at a time, as from a pipe or a slow disk: a
// reader fed through it must read the same as from one piece.
#pragma once

#include <algorithm>
#include <istream>
#include <streambuf>
#include <string>

class ChunkedBuffer : public std::streambuf {
 public:
  ChunkedBuffer(std::string data, size_t chunk) : data_(std::move(data)), chunk_(std::max<size_t>(chunk, 1)) {}

 protected:
  int_type underflow() override {
    if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (position_ >= data_.size()) return traits_type::eof();
    size_t n = std::min(chunk_, data_.size() - position_);
    char* start = data_.data() + position_;
    setg(start, start, start + n);
    position_ += n;
    return traits_type::to_int_type(*start);
  }

 private:
  std::string data_;
  size_t chunk_;
  size_t position_ = 0;
};

// An istream over a ChunkedBuffer.
class ChunkedStream : public std::istream {
 public:
  ChunkedStream(std::string data, size_t chunk) : std::istream(nullptr), buffer_(std::move(data), chunk) {
    rdbuf(&buffer_);
  }

 private:
  ChunkedBuffer buffer_;
};
