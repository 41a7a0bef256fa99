/*
 * Compiles library text, line by line, into the records that the logic tester loads. Run hands
 * each line to Line, which sends it to Type, Vector or Repeat; these check it and gather 9-byte
 * vectors in block_. Close writes the block to build_ when the next type line or the end of the
 * text arrives, because the header needs the final vector count. The first failed check stops the
 * run.
 */
#include "shell/ic_library_source.h"

#include <cstdint>
#include <sstream>

#include "shell/ic_tester.h"
#include "sim/sim_chip.h"

namespace {

constexpr int kGroundSocketPin = 20;
constexpr size_t kMaxVectors = 255;

struct TypeBlock {
  std::string number;
  int pins = 0;
  std::vector<uint8_t> vectors;  // 9 bytes each
  size_t count() const { return vectors.size() / kIcVectorBytes; }
  // The vector `back` places from the end is a repeat.
  bool RepeatAt(size_t back) const {
    // n >= back is tested first, so a block that is too short answers false and the index cannot
    // go below zero.
    size_t n = count();
    return n >= back && vectors[(n - back) * kIcVectorBytes] & kIcRepeat;
  }
};

class Compiler {
 public:
  IcLibraryBuild Run(std::istream& text) {
    std::string line;
    while (std::getline(text, line)) {
      ++lineNumber_;
      if (!Line(line)) return Failed();
    }
    if (!Close()) return Failed();
    build_.bytes.push_back(kIcEndMark);
    return build_;
  }

 private:
  // Returns a fresh build without bytes, so a half-compiled library never gets out. A block
  // without vectors is noticed only on closing, so its error carries the line of the next type or
  // the last line.
  IcLibraryBuild Failed() {
    IcLibraryBuild failed;
    failed.error = "line " + std::to_string(lineNumber_) + ": " + error_;
    return failed;
  }

  bool Fail(const std::string& what) {
    error_ = what;
    return false;
  }

  bool Line(std::string line) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) return true;
    if (keyword == "type") return Type(words);
    if (!open_) return Fail("'" + keyword + "' outside a type");
    if (keyword == "test" || keyword == "apply") {
      std::string pattern, word;
      while (words >> word) pattern += word;
      return Vector(pattern, keyword == "apply");
    }
    if (keyword == "repeat") return Repeat(words);
    return Fail("unknown keyword '" + keyword + "'");
  }

  bool Type(std::istringstream& words) {
    if (!Close()) return false;
    std::string pinsWord;
    TypeBlock block;
    if (!(words >> block.number >> pinsWord >> block.pins) || pinsWord != "pins") {
      return Fail("expected 'type NUMBER pins COUNT'");
    }
    if (block.number.empty() || block.number.size() > 5 ||
        block.number.find_first_not_of("0123456789") != std::string::npos) {
      return Fail("type number '" + block.number + "' is not 1 to 5 digits");
    }
    if (block.pins < 14 || block.pins > 24 || block.pins % 2) return Fail("pin count must be even, 14 to 24");
    // Even counts without a supply pair end here: 18 pins would need socket pin 29 and 22 pins
    // socket pin 31, while 14, 16, 20 and 24 give 27, 28, 30 and 32.
    if (!Pair(VccSocketPin(block.pins))) {
      return Fail("no VCC pair for socket pin " + std::to_string(VccSocketPin(block.pins)));
    }
    block_ = block;
    open_ = true;
    return true;
  }

  static int VccSocketPin(int pins) { return kGroundSocketPin + pins / 2; }

  static const IcVccPair* Pair(int socketPin) {
    for (const IcVccPair& pair : kIcVccPairs) {
      if (pair.pin == socketPin) return &pair;
    }
    return nullptr;
  }

  bool Vector(const std::string& pattern, bool applyOnly) {
    const int n = block_.pins;
    if (int(pattern.size()) != n) {
      return Fail("vector has " + std::to_string(pattern.size()) + " symbols, the type " + std::to_string(n) + " pins");
    }
    // Socket pin of the chip's pin 1: for 14 pins 20 - 7 + 1 = 14, for 24 pins 9, which is library
    // bit 0.
    const int row = kGroundSocketPin - n / 2 + 1;
    uint32_t drive = 0, expect = 0;
    for (int pin = 1; pin <= n; ++pin) {
      char symbol = pattern[size_t(pin - 1)];
      bool isGround = pin == n / 2, isSupply = pin == n;
      if ((symbol == 'G') != isGround) return Fail("'G' belongs on pin " + std::to_string(n / 2) + " only");
      if ((symbol == 'V') != isSupply) return Fail("'V' belongs on pin " + std::to_string(n) + " only");
      int d, e;
      switch (symbol) {
        case '0': d = 0, e = 0; break;
        case '1': d = 1, e = 1; break;
        case 'L': d = 1, e = 0; break;
        case 'H': d = 1, e = 1; break;
        case 'V': d = 1, e = 1; break;
        case 'N': d = 0, e = 0; break;
        case 'G': continue;  // socket pin 20: not in the tester's ports
        case 'X':
          if (!applyOnly) return Fail("'X' only in apply vectors");
          d = 1, e = 1;
          break;
        default: return Fail(std::string("unknown symbol '") + symbol + "'");
      }
      // The supply pin of a 14-pin chip sits on socket pin 27, which is bit 27 - 9 = 18 and lands
      // as 0x04 in v[3].
      int bit = DipSocketPin(pin, n, row, 40) - IcLibraryBitSocketPin(0);
      drive |= uint32_t(d) << bit;
      expect |= uint32_t(e) << bit;
    }
    uint8_t v[kIcVectorBytes] = {applyOnly ? kIcApplyOnly : uint8_t(0)};
    // Only the first vector carries the supply pair, and the tester reads the type's VCC pin from
    // there. A repeat cannot come first, so the pair is never missed.
    if (block_.count() == 0) {
      const IcVccPair* pair = Pair(VccSocketPin(n));
      v[1] = pair->b1;
      v[2] = pair->b2;
    }
    v[3] = uint8_t(drive >> 16), v[4] = uint8_t(drive >> 8), v[5] = uint8_t(drive);
    v[6] = uint8_t(expect >> 16), v[7] = uint8_t(expect >> 8), v[8] = uint8_t(expect);
    return Append(v);
  }

  bool Repeat(std::istringstream& words) {
    long count = 0;
    if (!(words >> count) || count < 1 || count > 0xFFFF) return Fail("repeat count must be 1 to 65535");
    if (block_.count() < 2) return Fail("repeat needs two vectors before it");
    // The tester replays the two records before a repeat as plain vectors, so neither may itself
    // be a repeat.
    if (block_.RepeatAt(1) || block_.RepeatAt(2)) return Fail("repeat would replay a repeat");
    uint8_t v[kIcVectorBytes] = {kIcRepeat};
    // High byte first: 300 is stored as 1 and 44, since 1 * 256 + 44 = 300.
    v[4] = uint8_t(count >> 8);
    v[5] = uint8_t(count);
    return Append(v);
  }

  bool Append(const uint8_t* v) {
    if (block_.count() == kMaxVectors) return Fail("more than 255 vectors");
    block_.vectors.insert(block_.vectors.end(), v, v + kIcVectorBytes);
    return true;
  }

  // Writes the open type's record.
  bool Close() {
    if (!open_) return true;
    open_ = false;
    if (block_.count() == 0) return Fail("type " + block_.number + " has no vectors");
    // With fewer than five digits, the zero bytes after them end the number when the tester reads
    // it.
    uint8_t header[kIcHeaderBytes] = {};
    for (size_t i = 0; i < block_.number.size(); ++i) header[i] = uint8_t(block_.number[i]);
    header[kIcCountByte] = uint8_t(block_.count());
    build_.bytes.insert(build_.bytes.end(), header, header + kIcHeaderBytes);
    build_.bytes.insert(build_.bytes.end(), block_.vectors.begin(), block_.vectors.end());
    ++build_.types;
    return true;
  }

  IcLibraryBuild build_;
  TypeBlock block_;
  bool open_ = false;
  int lineNumber_ = 0;
  std::string error_;
};

}  // namespace

IcLibraryBuild CompileIcLibrary(std::istream& text) { return Compiler().Run(text); }
