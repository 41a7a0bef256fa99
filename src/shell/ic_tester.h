// The logic IC tester: libraries of test vectors for 74, 40 and 45 series chips
// beside the program, a test of one type and a search through a whole library.
//
// A library is a sequence of type records ended by a record starting with 'E'.
// A record: 7 header bytes (the type number in decimal digits from byte 0, the
// vector count at byte 5), then 9 bytes per vector: control, two bytes whose
// first vector's pair names the VCC pin, the drive pattern for ports 3, 2, 1 and
// the expected read-back of ports 3, 2, 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr size_t kIcLibraryMaxBytes = 30000;
constexpr size_t kIcMaxTypes = 1000;
constexpr size_t kIcHeaderBytes = 7;
constexpr size_t kIcVectorBytes = 9;
constexpr size_t kIcCountByte = 5;
constexpr uint8_t kIcEndMark = 'E';

// Vector control bits.
constexpr uint8_t kIcRepeat = 0x40;     // apply the two vectors before it again, count in b4:b5
constexpr uint8_t kIcApplyOnly = 0x80;  // apply, do not compare

// The first vector's b1, b2 name the socket pin that gets VCC.
struct IcVccPair {
  uint8_t b1;
  uint8_t b2;
  int pin;
};
extern const IcVccPair kIcVccPairs[4];
// The VCC socket pin of a pair, 0 (none) for any other pair.
int IcVccPinOf(uint8_t b1, uint8_t b2);

// Series (RadioGroup1 items): library file, list-name format.
extern const char* const kIcSeriesItems[3];
extern const char* const kIcLibraryFiles[3];
// Supply choices (ComboBox1 items) and their levels.
extern const char* const kIcSupplyItems[4];
extern const int32_t kIcSupplyMv[4];

struct IcType {
  uint8_t vccPin;
  int32_t offset;
  int32_t vectorCount;
  int32_t number;
};

struct IcTesterState {
  int series = 0;                      // RadioGroup1
  int supply = 0;                      // ComboBox1
  std::vector<uint8_t> library;        // the loaded library, vectors re-packed
  std::vector<IcType> types;
  std::vector<std::string> typeNames;  // ListBox1
  int selected = 0;                    // the type Test runs, highlighted in ListBox1
  std::vector<std::string> hits;       // ListBox2
  int hitCount = 0;
  std::string number;                  // Number
  std::string message;                 // the message field
  int appliedVectors = 0;
  int vccPin = 0;                      // VCC pin last routed
  // Called whenever the message field changes, so the dialog can show progress.
  std::function<void()> messageChanged;
};
extern IcTesterState IcTester;

// Captions of the close button, Test, Search and the labels of the hit list and
// the type list, for LanguageFlag.
struct IcTesterCaptions {
  std::string close;
  std::string test;
  std::string search;
  std::string hitsLabel;
  std::string typesLabel;
};
IcTesterCaptions IcCaptions();

// Refuses programmers that cannot test logic chips, with a message; true when
// the tester may open.
bool IcTesterAvailable();

// Loads the tester configuration, switches supplies to their start values and
// loads the library of the series ChipIndex names (the 74 series when it names none).
void PrepareIcTester();
// Loads a library file from the program folder. A missing or malformed file
// leaves the loaded library as it was and says why in the message field.
bool LoadIcLibrary(const std::string& name);
// The series radio: loads that series' library.
void SelectIcSeries(int series);

// Runs the vectors of type `type`: 1 pass, 0 fail.
int RunIcTypeTest(int type);
// Applies vector `vector` of the record at `offset`: 1 match (or apply only), 0 mismatch.
int ApplyIcVector(int32_t offset, int vector);
// Routes VCC to socket pin `pin` (0 = none); returns 1.
int SelectIcVccPin(int pin);

// The dialog's actions: Test, Search, a click in the type list, closing.
void IcTestSelected();
void IcSearch();
void IcSelectType(int index);
void IcTesterClosed();

// Turns a library vector's pin order into the programmer's port bit order, for
// the drive bytes b3, b4 and the expected bytes b6, b7.
void RepackIcVector(uint8_t* vector);

// Back to the start-up values (tests).
void ResetIcTester();
