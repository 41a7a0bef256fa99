// The chip's side of the PIC ICSP wires, shared by the mid-range and baseline
// models: 6-bit commands LSB first, taken on falling clock edges; a load's
// 16-clock data frame (start bit, data, stop bits); a read's 16-clock frame
// whose data bits the chip drives on the data pin from the rising edge of
// clock 2 until that of clock 16. Checks the hold after entry before the first
// clock and the gap between frames.
#pragma once

#include <cstdint>

#include "sim/chips/chip_common.h"

class PicIcspSerial {
 public:
  enum class Frame { kCommand, kLoad, kRead };
  // What a falling edge completed.
  struct Completed {
    bool command = false;
    uint8_t bits = 0;     // the command's six bits
    bool loaded = false;  // a load frame that was not lost
    uint32_t frame = 0;   // its 16 bits, start bit in bit 0
  };

  // Program mode entered at `now` with the clock at `clockLevel`.
  void Start(uint64_t now, int clockLevel) {
    enteredAt_ = now;
    clocked_ = false;
    clockLevel_ = clockLevel;
    frame_ = Frame::kCommand;
    bits_ = 0;
    shift_ = 0;
    lost_ = false;
    frameEnded_ = true;
    driving_ = -1;
  }
  void Release() { driving_ = -1; }
  int Driving() const { return driving_; }
  int ClockLevel() const { return clockLevel_; }
  void SetClockLevel(int level) { clockLevel_ = level; }

  // The frame the command just taken opens; `lost`: its data is ignored and a
  // read drives nothing. `out` is what a read frame drives.
  void Open(Frame frame, bool lost = false) {
    frame_ = frame;
    lost_ = lost && frame != Frame::kCommand;
  }
  Frame Opened() const { return frame_; }
  void SetOut(uint16_t out) { out_ = out; }

  // A clock edge at `now`; broken timing goes to `breach`.
  Completed Edge(int level, int dataLevel, uint64_t now, uint64_t entryHoldNs, uint64_t frameGapNs,
                 const SimBreach& breach) {
    clockLevel_ = level;
    if (level) {
      Rise(now, entryHoldNs, frameGapNs, breach);
      return {};
    }
    lastFall_ = now;
    shift_ |= uint32_t(dataLevel ? 1 : 0) << bits_;
    ++bits_;
    if (frame_ == Frame::kCommand ? bits_ < kCommandBits : bits_ < kFrameClocks) return {};
    Completed done;
    done.command = frame_ == Frame::kCommand;
    done.bits = uint8_t(shift_);
    done.loaded = frame_ == Frame::kLoad && !lost_;
    done.frame = shift_;
    bits_ = 0;
    shift_ = 0;
    frameEnded_ = true;
    frame_ = Frame::kCommand;
    lost_ = false;
    driving_ = -1;
    return done;
  }

 private:
  static constexpr int kCommandBits = 6;
  static constexpr int kFrameClocks = 16;

  void Rise(uint64_t now, uint64_t entryHoldNs, uint64_t frameGapNs, const SimBreach& breach) {
    if (!clocked_) {
      clocked_ = true;
      if (now - enteredAt_ < entryHoldNs) {
        breach("first clock " + Duration(now - enteredAt_) + " after program-mode entry; needs " +
               Duration(entryHoldNs));
      }
    } else if (frameEnded_ && now - lastFall_ < frameGapNs) {
      breach("frames " + Duration(now - lastFall_) + " apart; needs " + Duration(frameGapNs));
    }
    frameEnded_ = false;
    if (frame_ == Frame::kRead && !lost_) {
      const int clock = bits_ + 1;
      if (clock >= 2 && clock < kFrameClocks) driving_ = (out_ >> (clock - 2)) & 1;
      if (clock == kFrameClocks) driving_ = -1;
    }
  }

  uint64_t enteredAt_ = 0;
  bool clocked_ = false;  // a clock came since entry
  int clockLevel_ = 0;
  Frame frame_ = Frame::kCommand;
  int bits_ = 0;          // falling clock edges of the frame so far
  uint32_t shift_ = 0;
  bool lost_ = false;     // the frame belongs to a command lost in a cycle
  uint64_t lastFall_ = 0;
  bool frameEnded_ = true;  // the next rising edge starts a frame
  int driving_ = -1;      // level on the data pin, -1 released
  uint16_t out_ = 0;
};
