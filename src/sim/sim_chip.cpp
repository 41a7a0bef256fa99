#include "sim/sim_chip.h"

#include <iterator>
#include <utility>

namespace {

// Out of line: the move needs a stack frame, which the sanitizers guard at
// every entry, and TakeViolations() runs after every pin change.
[[gnu::noinline]] void MoveViolations(std::vector<std::string>& from, std::vector<std::string>& into) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  from.clear();
}

}  // namespace

void SimChip::Violation(const char* text) { violations_.emplace_back(text); }

void SimChip::TakeViolations(std::vector<std::string>& into) {
  // size(), not empty(): the sanitized build gives empty()'s iterators a
  // guarded stack slot each.
  if (violations_.size() != 0) MoveViolations(violations_, into);
}

void KeepViolation(std::vector<std::string>& list, std::string text) {
  static const std::string kMore = " more violations after these";
  if (list.size() < kViolationsKept) {
    list.push_back(std::move(text));
    return;
  }
  const std::string& last = list.back();
  const bool counting = list.size() > kViolationsKept && last.ends_with(kMore) && !last.empty() &&
                        last[0] >= '0' && last[0] <= '9';
  const unsigned long more = counting ? std::stoul(last) + 1 : 1;
  if (counting) list.pop_back();
  list.push_back(std::to_string(more) + kMore);
}

void KeepViolationsOf(SimChip& chip, std::vector<std::string>& list, const std::string& prefix) {
  std::vector<std::string> taken;
  chip.TakeViolations(taken);
  for (std::string& text : taken) KeepViolation(list, prefix + text);
}

int DipSocketPin(int chipPin, int pinCount, int row, int socketPins, bool turned) {
  if (chipPin < 1 || chipPin > pinCount || pinCount % 2) return 0;
  int half = pinCount / 2;
  if (turned) chipPin = (chipPin - 1 + half) % pinCount + 1;
  int side = socketPins / 2;
  if (row < 1 || row + half - 1 > side) return 0;
  if (chipPin <= half) return row + chipPin - 1;
  // Right-hand side counts up from the bottom of the socket.
  return socketPins + 1 - row - (pinCount - chipPin);
}
