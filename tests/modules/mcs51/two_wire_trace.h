// What a two-wire module sent, read back from the bulk writes as its frames:
// each start ... stop becomes one transaction of 9-bit words (the byte shifted
// by 0x66, bit 8 set when the ninth clock held the data line low), with the
// pauses (0x19) that followed each word. Line commands inside a frame that are
// neither start nor stop end the word list there (the STK6000's last read
// frame). Padding and the other commands of the link are stepped over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TwWord {
  uint16_t value;
  int pauses = 0;  // 0x19 right after it
};

struct TwTransaction {
  std::vector<TwWord> words;
  std::vector<uint16_t> Values() const {
    std::vector<uint16_t> v;
    for (const TwWord& w : words) v.push_back(w.value);
    return v;
  }
};

// Length of one command of an operation's stream (no configuration loads).
inline size_t TwCommandLength(uint8_t c) {
  switch (c) {
    case 0x08: case 0x09: case 0x0B: case 0x36: case 0x4A: case 0x4B: case 0x66:
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16: case 0x17:
      return 2;
    case 0x0A: case 0x35:
      return 3;
    case 0x0E:
      return 4;
    default:
      return 1;
  }
}

inline std::vector<TwTransaction> TwTransactions(const std::vector<std::vector<uint8_t>>& writes) {
  std::vector<TwTransaction> out;
  bool open = false;
  uint8_t last = 0;  // the previous line command
  for (const auto& w : writes) {
    for (size_t i = 0; i < w.size();) {
      const uint8_t c = w[i];
      const size_t n = TwCommandLength(c);
      if (c == 0x62 && last == 0x64) {  // data fell, then the clock: a start
        out.emplace_back();
        open = true;
      } else if (c == 0x65 && last == 0x63) {  // data rose with the clock high: a stop
        open = false;
      } else if (c == 0x66 && open && i + 1 < w.size()) {
        const bool held = i + 2 < w.size() && w[i + 2] == 0x60;
        out.back().words.push_back({static_cast<uint16_t>(w[i + 1] | (held ? 0x100 : 0))});
      } else if (c == 0x19 && open && !out.back().words.empty()) {
        ++out.back().words.back().pauses;
      }
      if (c >= 0x62 && c <= 0x65) last = c;
      i += n;
    }
  }
  return out;
}

// Transactions whose words start with `prefix`.
inline size_t TwCount(const std::vector<TwTransaction>& ts, const std::vector<uint16_t>& prefix) {
  size_t n = 0;
  for (const TwTransaction& t : ts) {
    const std::vector<uint16_t> v = t.Values();
    if (v.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), v.begin())) ++n;
  }
  return n;
}
