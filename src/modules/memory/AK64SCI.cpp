// AK6420-type 16-bit 3-wire serial EEPROMs on the SPI byte engine, most
// significant bit first: each word goes high byte first, and the chip streams
// its words the same way, so every read pair is swapped into the buffer's
// low-byte-first order.
#include <utility>

#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/spi_shared.h"
#include "modules/memory/three_wire.h"

namespace {

const ThreeWireRow kAK64SCIRows[kThreeWireRowCount] = {
    ThreeWireRowOf("Exit", "", 0, 0, 0),
    ThreeWireRowOf("1: DIP8 STD", "ak6420std.bit", 24, 21, 0x00FF0000),
    ThreeWireRowOf("2: DIP8 AF", "ak6420af.bit", 27, 14, 0x1E007800),
    {}, {}, {}, {}, {}, {}, {},
    ThreeWireRowOf("Exit", "", 0, 0, 0),
    ThreeWireRowOf("11: DIP8 STD", "ak6420std.bit", 24, 21, 0x00FF0000),
    ThreeWireRowOf("2: DIP8 AF", "ak6420af3100.bit", 18, 23, 0x00FF0000),
};

ThreeWireState AK64SCI_State;
ThreeWireRow AK64SCI_Table[kThreeWireRowCount];

constexpr uint8_t kRead = 0xA8;
constexpr uint8_t kWrite = 0xA4;
// The size of the smallest part, whose word address sits one bit higher.
constexpr uint32_t kSmallestPart = 255;

bool AK64SCI_Choose(ThreeWireState& s) { return ChooseThreeWireRow(s, AK64SCI_Table, kAK64SCIRows); }
void AK64SCI_Init(ThreeWireState& s) { ThreeWireInit(s); }

// The address's high bits in the instruction, the rest in the second byte.
void AK64SCI_SendAddress(const ThreeWireState& s, uint32_t a) {
  if (s.size <= 256) {
    SpiOut(static_cast<uint8_t>((a >> 8) | kWrite));
    SpiOut(static_cast<uint8_t>(a));
  } else {
    SpiOut(static_cast<uint8_t>((a >> 9) | kWrite));
    SpiOut(static_cast<uint8_t>(a >> 1));
  }
}

void AK64SCI_StartRead(const ThreeWireState&) {
  SpiOut(kRead);
  SpiOut(0x00);
}

void AK64SCI_SendWord(const ThreeWireState& s, uint32_t i) {
  AK64SCI_SendAddress(s, s.size == kSmallestPart ? 2 * i : i);
  SpiOut(s.buffer[i + 1]);
  SpiOut(s.buffer[i]);
}

void AK64SCI_SwapPairs(uint8_t* bytes, size_t n) {
  for (size_t k = 0; k + 1 < n; k += 2) std::swap(bytes[k], bytes[k + 1]);
}

constexpr ThreeWireForm kAK64SCIForm{AK64SCI_StartRead, AK64SCI_SendWord, AK64SCI_SwapPairs};

void AK64SCI_Read(ThreeWireState& s) { ThreeWireRead(s, kAK64SCIForm); }
void AK64SCI_Verify(ThreeWireState& s) { ThreeWireVerify(s, kAK64SCIForm); }
void AK64SCI_Write(ThreeWireState& s) { ThreeWireWrite(s, kAK64SCIForm); }

constexpr FamilyOp<ThreeWireState> kAK64SCIOps[] = {
    {kOpWrite, AK64SCI_Write},
    {kOpVerify, AK64SCI_Verify},
    {kOpRead, AK64SCI_Read},
};
constexpr Family<ThreeWireState> kAK64SCIFamily{
    .keys = kThreeWireKeys,
    .choose = AK64SCI_Choose,
    .setUp = AK64SCI_Init,
    .chip = ThreeWireChip,
    .lists = {.fixedList = kThreeWireList, .configSets = kOneEmptyGridSet},
    .ops = kAK64SCIOps,
};

}  // namespace

const FamilyFacts AK64SCI_Facts{1, 2, kThreeWireKeys};

int32_t AK64SCI_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AK64SCI_State, kAK64SCIFamily, op, buffer, arg, directives);
}
