/*
 * Simulates a programming protocol in which clocked registers are loaded first and an execute line
 * then acts on them. Update turns pin changes into edges: rising XTAL1 edges count the start-up
 * clocks and then call Latch, P3.3 falling calls Execute and P3.3 rising calls Finish. run_ holds
 * what the present low phase of P3.3 does. Reads appear through Output during that phase, while a
 * command alters the chip in Finish, after its voltage and time have been checked.
 */
#include "sim/chips/sm894051.h"

#include <string>

namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

// The table lives until the program ends, so pointers from FindSm89x051Part stay valid.
const std::vector<X051Part>& Sm89x051Parts() {
  // The protocol reads no identification: the signature bytes stay unused.
  static const std::vector<X051Part> parts = {
      {"SM891051", 1024, {0xFF, 0xFF}},
      {"SM892051", 2048, {0xFF, 0xFF}},
      {"SM894051", 4096, {0xFF, 0xFF}},
  };
  return parts;
}

const X051Part* FindSm89x051Part(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const X051Part& part : Sm89x051Parts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

Sm89x051::Sm89x051(const X051Part& part) : X051Chip(part, 4000, 5500) {}

// Each entry needs its own start-up clocks and register loads. 0xFF is no known command, so
// executing before one is latched is a violation. The protect bit is left as it is.
bool Sm89x051::EnterProgramming(const SimChipPins&) {
  clocks_ = 0;
  addressHigh_ = addressLow_ = 0;
  data_ = command_ = 0xFF;
  run_ = Run::kNone;
  return true;
}

// The command is abandoned rather than finished, so the code and the protect bit do not change.
void Sm89x051::LeaveProgramming(bool powerLost) {
  if (run_ == Run::kCommand) {
    Violation(std::string(powerLost ? "power lost" : "RST fell") + " while command " + Hex(runCommand_) + " ran");
  }
  run_ = Run::kNone;
}

bool Sm89x051::VppGood(const SimChipPins& pins) const {
  const int mv = pins.Millivolts(Pin(kMcs51Rst));
  return mv >= kVppMinMv && mv <= kVppMaxMv;
}

void Sm89x051::Update(const SimChipPins& pins) {
  const int xtal1 = Level(pins, kMcs51Xtal1);
  const int execute = Level(pins, Mcs51Port(3, 3));
  const bool rising = xtal1 && !xtal1_;
  // Both edge levels are also followed outside programming, so a line that is already high at
  // entry makes no false edge.
  xtal1_ = xtal1;
  if (!programming_) {
    execute_ = execute;
    return;
  }
  // A dip is remembered even if the voltage recovers before P3.3 rises; Finish then refuses the
  // command.
  if (run_ == Run::kCommand && !VppGood(pins)) runBroken_ = true;
  if (rising) {
    // The first 100 edges are counted and load nothing, so edge 101 is the first that can reach
    // Latch.
    if (clocks_ < kStartClocks) {
      ++clocks_;
    } else if (!execute) {
      Violation("XTAL1 clock while P3.3 executes: nothing is latched");
    } else {
      Latch(pins);
    }
  }
  if (!execute && execute_) {
    execute_ = execute;
    Execute(pins);
  } else if (execute && !execute_) {
    execute_ = execute;
    Finish();
  }
}

void Sm89x051::Latch(const SimChipPins& pins) {
  const uint8_t value = DataPort(pins);
  // P3.1 is bit 1 and P3.0 bit 0: low and high give 1, the low address byte.
  switch (Level(pins, Mcs51Port(3, 1)) << 1 | Level(pins, Mcs51Port(3, 0))) {
    case 0: addressHigh_ = value; return;
    case 1: addressLow_ = value; return;
    case 2: data_ = value; return;
    default: command_ = value; return;
  }
}

void Sm89x051::Execute(const SimChipPins& pins) {
  run_ = Run::kNone;
  if (clocks_ < kStartClocks) {
    Violation("P3.3 executed after " + std::to_string(clocks_) + " of the 100 start-up clocks");
    return;
  }
  const int select = Level(pins, Mcs51Port(3, 1)) << 1 | Level(pins, Mcs51Port(3, 0));
  if (!Level(pins, Mcs51Port(3, 2))) {
    const uint32_t address = Address();
    // The comparison and protect together form the condition, so an address outside the array is
    // never used as an index. The byte is fixed here for the whole low phase.
    out_ = address >= part().size || protect ? 0xFF : faults.Read(address, code[address]);
    run_ = Run::kReadCode;
    return;
  }
  if (select == 2) {
    // Gives 0xFF with the bit set and 0xFE with it clear.
    out_ = uint8_t(0xFE | (protect ? 1 : 0));
    run_ = Run::kReadProtect;
    return;
  }
  if (select != 3) {
    Violation("P3.3 executed with an address register selected");
    return;
  }
  if (command_ != kProgram && command_ != kErase && command_ != kProtect) {
    Violation("unknown command " + Hex(command_));
    return;
  }
  run_ = Run::kCommand;
  runCommand_ = command_;
  runSince_ = Now();
  // A wrong voltage at the start marks the run as broken, and a later recovery does not clear
  // that.
  runBroken_ = !VppGood(pins);
  if (runBroken_) {
    Violation("command " + Hex(command_) + " with " + std::to_string(pins.Millivolts(Pin(kMcs51Rst))) +
              " mV on RST/VPP; it needs 10.0 to 11.0 V");
  }
}

void Sm89x051::Finish() {
  const Run run = run_;
  // Clearing run_ first also ends a read, since Output then stops driving P1.
  run_ = Run::kNone;
  if (run != Run::kCommand) return;
  if (runBroken_) {
    Violation("command " + Hex(runCommand_) + " lost its programming voltage");
    return;
  }
  const uint64_t needed = runCommand_ == kErase ? kEraseNs : runCommand_ == kProgram ? kProgramNs : kProtectNs;
  const uint64_t ran = Now() - runSince_;
  // A program command held for 99,999 ns is refused; at 100,000 ns it takes effect.
  if (ran < needed) {
    Violation("command " + Hex(runCommand_) + " ran " + Duration(ran) + " of its " + Duration(needed));
    return;
  }
  if (runCommand_ == kErase) {
    code = ErasedX051Code(part().size, faults);
    protect = false;
  } else if (runCommand_ == kProtect) {
    // A planted loss uses up one protect command and leaves the bit as it was.
    if (protectWritesLost > 0) {
      --protectWritesLost;
    } else {
      protect = true;
    }
  } else {
    const uint32_t address = Address();
    if (address >= part().size) {
      Violation("program at " + Hex(address, 4) + ", beyond the chip");
    } else if (!protect) {
      // Bits can be cleared but not set: a cell of 0xF0 programmed with 0x3C becomes 0x30.
      code[address] = faults.Programmed(address, uint8_t(code[address] & data_));
    }
  }
}

int Sm89x051::Output(int pin) const {
  if (!programming_ || (run_ != Run::kReadCode && run_ != Run::kReadProtect)) return -1;
  return DataOutput(pin, true, out_);
}
