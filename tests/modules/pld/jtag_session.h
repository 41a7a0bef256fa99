// The JTAG modules driven as the shell drives them, against the simulated
// programmer's scan assist: a device line of the built lists (the socket lines
// of models 3100 and up, the cable lines), a part placed where its row puts it,
// and JEDEC texts of a 95xxx array.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "shell/jedec.h"
#include "sim/chips/xc9500.h"
#include "sim/config_jtag_scan.h"

constexpr const char* kJtagSocketList = "device77c.lst";
constexpr const char* kJtagCableList = "device3100isp.lst";

class JtagSession : public MemorySession {
 public:
  // Firmware 4 loads our stand-in configuration files; 6, pin maps.
  explicit JtagSession(const std::string& firmware = "4.00") : MemorySession(3100) {
    scope.Assume(3100, firmware);
    savedFolder_ = ProgramFolder;
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
    ResetJedec();
  }
  ~JtagSession() {
    ProgramFolder = savedFolder_;
    ResetJedec();
  }

  bool Choose(const std::string& name, bool cable) {
    return Select(name, ListedTail(name, cable ? kJtagCableList : kJtagSocketList));
  }
  // An XC9500 part on the board `configuration` reaches (the cable's board
  // feeds it 5 V).
  std::shared_ptr<Xc9500> Insert(const std::string& part, const std::string& configuration) {
    const Xc9500Part* found = FindXc9500Part(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Xc9500>(*found);
    sim.InsertChip(configuration == "jtag2" ? JtagOnBoard(chip, configuration, 5000) : JtagOnBoard(chip, configuration),
                   1);
    return chip;
  }
  std::vector<std::string> Log() const { return ui.LogTexts(); }

 private:
  std::string savedFolder_;
};

// Array rows of a 95xxx part with jbs data bits a row: 108 blocks of 15 rows,
// rows 0-8 of a block n groups of 8 fuses, rows 9-14 n groups of 6.
constexpr int kXc95Blocks = 108;
constexpr int kXc95RowsPerBlock = 15;
inline int Xc95Width(int row) { return row % kXc95RowsPerBlock < 9 ? 8 : 6; }

// A JEDEC text for the part: a header, one L line per row, the fuse checksum.
struct Xc95Text {
  std::vector<std::string> lines;
  std::vector<std::string> rows;  // the L lines alone, as a read gives them
  std::string fuses;              // '0' / '1' by fuse number
};

inline std::string Xc95RowLine(int32_t fuse, const std::string& fuses, int n, int width) {
  char label[24];
  std::snprintf(label, sizeof label, "L%07d ", int(fuse));
  std::string line = label;
  for (int g = 0; g < n; ++g) {
    if (g > 0) line += ' ';
    line += fuses.substr(size_t(fuse + g * width), size_t(width));
  }
  return line + "*";
}

inline unsigned Xc95Checksum(const std::string& fuses) {
  unsigned sum = 0;
  for (size_t f = 0; f < fuses.size(); ++f)
    if (fuses[f] == '1') sum += 1u << (f % 8);
  return sum & 0xFFFF;
}

// Fuses in a pattern that tells rows and groups apart; the read-protection
// bits (character 6 of each group of block 11, row 3) stay 0.
inline Xc95Text MakeXc95Text(int jbs, uint32_t seed) {
  const int n = jbs / 8;
  Xc95Text text;
  uint32_t x = seed;
  for (int b = 0; b < kXc95Blocks; ++b) {
    for (int i = 0; i < kXc95RowsPerBlock; ++i) {
      for (int g = 0; g < n; ++g) {
        for (int c = 0; c < Xc95Width(i); ++c) {
          x = x * 1664525u + 1013904223u;
          const bool protectBit = b == 11 && i == 3 && c == 6;
          text.fuses += !protectBit && (x >> 27) % 3 == 0 ? '1' : '0';
        }
      }
    }
  }
  text.lines = {"N test design*", "QF" + std::to_string(text.fuses.size()) + "*", "F0*"};
  int32_t fuse = 0;
  for (int b = 0; b < kXc95Blocks; ++b) {
    for (int i = 0; i < kXc95RowsPerBlock; ++i) {
      text.rows.push_back(Xc95RowLine(fuse, text.fuses, n, Xc95Width(i)));
      fuse += Xc95Width(i) * n;
    }
  }
  text.lines.insert(text.lines.end(), text.rows.begin(), text.rows.end());
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "C%04X*", Xc95Checksum(text.fuses));
  text.lines.push_back(checksum);
  text.lines.push_back("*");
  return text;
}

// The first fuse of the row that holds `fuse`.
inline int32_t Xc95RowStart(int jbs, int32_t fuse) {
  const int n = jbs / 8;
  int32_t start = 0;
  for (int r = 0;; ++r) {
    const int32_t next = start + Xc95Width(r) * n;
    if (fuse < next) return start;
    start = next;
  }
}
