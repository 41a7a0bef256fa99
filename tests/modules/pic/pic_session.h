// A PIC module driven as the shell drives it (the memory session: a chip chosen
// by its device line, word grid and option boxes at their shown values, then
// single operations), with a mid-range flash PIC model where the module places
// the chip on this programmer model. Firmware 4 loads the configurations from
// our stand-in files, firmware 5 and 6 take our built-in pin maps.
#pragma once

#include <memory>
#include <string>

#include "ground/shell_state.h"
#include "modules/memory/memory_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pic_midrange.h"

class PicSession : public MemorySession {
 public:
  explicit PicSession(int32_t model = 3000, const std::string& firmware = "4.00") : MemorySession(model) {
    scope.Assume(model, firmware);
    savedFolder_ = ProgramFolder;
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~PicSession() { ProgramFolder = savedFolder_; }

  // The part's model in the socket where the program places it; nullptr for a
  // part the simulator has not got.
  std::shared_ptr<PicMidrange> Insert(const std::string& part) {
    const PicMidrangePart* found = FindPicMidrangePart(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<PicMidrange>(*found);
    const SimSocketPlace place = SimChipPlace(*chip, sim.model);
    sim.InsertChip(chip, place.row, 0, place.turned);
    return chip;
  }

  // The part's line of the built device list (the model 3000 list).
  bool SelectListed(const std::string& name) { return Select(name, ListedTail(name)); }

 private:
  std::string savedFolder_;
};

// A program image of 14-bit words: every bit pattern, some words left blank.
inline std::vector<uint16_t> WordPattern(size_t words, uint32_t seed) {
  const std::vector<uint8_t> bytes = TestPattern(2 * words, seed);
  std::vector<uint16_t> image(words);
  for (size_t w = 0; w < words; ++w) image[w] = uint16_t((bytes[2 * w] | bytes[2 * w + 1] << 8) & 0x3FFF);
  return image;
}

// The buffer image of 14-bit words: low byte, then high byte.
inline std::vector<uint8_t> ImageOf(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes(2 * words.size());
  for (size_t w = 0; w < words.size(); ++w) {
    bytes[2 * w] = uint8_t(words[w]);
    bytes[2 * w + 1] = uint8_t(words[w] >> 8);
  }
  return bytes;
}
