// An 8-pin chip on a target board, reached through the in-circuit cable: each
// chip pin sees the level of one socket pin of the cable, or is tied low; one
// pin takes its supply from the cable, and one chip output drives a cable line
// back. The board sits in the socket from row 1: chip pin k is socket pin k.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "sim/sim_chip.h"

struct BoardWiring {
  std::array<int, 9> socketPin{};       // [chip pin]: socket pin whose level it sees, 0 low
  std::array<bool, 9> grounded{};       // [chip pin]: tied to the board's ground
  int vccChipPin = 8, vccSocketPin = 22;  // the supply from the cable
  int outChipPin = 0, outSocketPin = 0;   // the chip's output back on the cable
};

class OnBoard : public SimChip {
 public:
  OnBoard(std::shared_ptr<SimChip> chip, BoardWiring wiring) : chip_(std::move(chip)), wiring_(wiring) {}
  std::string Name() const override { return "board"; }
  int PinCount() const override { return 40; }
  void Inputs(const SimChipPins& socket) override { chip_->Inputs(Cable(socket, wiring_)); }
  int Output(int pin) const override {
    return pin == wiring_.outSocketPin ? chip_->Output(wiring_.outChipPin) : -1;
  }
  void Advance(uint64_t ns) override { chip_->Advance(ns); }

 private:
  class Cable : public SimChipPins {
   public:
    Cable(const SimChipPins& socket, const BoardWiring& wiring) : socket_(socket), wiring_(wiring) {}
    int Level(int pin) const override {
      const int from = OnChip(pin) ? wiring_.socketPin[pin] : 0;
      return from ? socket_.Level(from) : 0;
    }
    int Millivolts(int pin) const override {
      return pin == wiring_.vccChipPin ? socket_.Millivolts(wiring_.vccSocketPin) : 0;
    }
    bool Grounded(int pin) const override { return OnChip(pin) && wiring_.grounded[pin]; }
    uint64_t Now() const override { return socket_.Now(); }
    void Error(const std::string& what) const override { socket_.Error(what); }

   private:
    static bool OnChip(int pin) { return pin >= 1 && pin <= 8; }
    const SimChipPins& socket_;
    const BoardWiring& wiring_;
  };

  std::shared_ptr<SimChip> chip_;
  BoardWiring wiring_;
};
