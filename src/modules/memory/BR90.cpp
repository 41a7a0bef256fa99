// BR90-type 16-bit 3-wire serial EEPROMs: least significant bit first through
// the most-significant-first byte engine, so every byte but the instruction's
// is sent and taken bit-reversed; words low byte first. The word address
// follows the instruction, its lowest bits in the instruction on the larger
// parts.
#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/spi_shared.h"
#include "modules/memory/three_wire.h"

namespace {

const ThreeWireRow kBR90Rows[kThreeWireRowCount] = {
    ThreeWireRowOf("Exit", "", 0, 0, 0),
    ThreeWireRowOf("1: DIP8 STD", "ak6420std.bit", 24, 21, 0x00FF0000),
    ThreeWireRowOf("2: DIP8 AF", "ak6420af.bit", 27, 14, 0x1E007800),
    {}, {}, {}, {}, {}, {}, {},
    ThreeWireRowOf("Exit", "", 0, 0, 0),
    ThreeWireRowOf("1: DIP8 STD", "ak6420std.bit", 24, 21, 0x00FF0000),
    ThreeWireRowOf("2: DIP8 AF", "ak6420af3100.bit", 18, 23, 0x00FF0000),
};

ThreeWireState BR90_State;
ThreeWireRow BR90_Table[kThreeWireRowCount];

constexpr uint8_t kRead = 0xA8;
constexpr uint8_t kWrite = 0xA4;

// The sizes whose address form is known: one address byte up to 513; one or
// two address bits in the instruction from 1023 and 2047 (the last byte
// address of the 8 and 16 Kbit parts, as the device lines give L) to 1025 and
// 2049 (lines and projects that give it otherwise).
enum class AddressForm { kNone, kByte, kOneBitUp, kTwoBitsUp };
AddressForm FormOf(uint32_t size) {
  if (size <= 513) return AddressForm::kByte;
  if (size >= 1023 && size <= 1025) return AddressForm::kOneBitUp;
  if (size >= 2047 && size <= 2049) return AddressForm::kTwoBitsUp;
  return AddressForm::kNone;
}

// A size without an address form would write every word at word 0.
bool BR90_Choose(ThreeWireState& s) {
  if (!ChooseThreeWireRow(s, BR90_Table, kBR90Rows)) return false;
  const AddressForm form = FormOf(s.size);
  if (form == AddressForm::kNone)
    return Refuse(s, KeyRefusal("len=", s.Key("len="), "нет формы адреса", "无地址格式"));
  if (form == AddressForm::kOneBitUp) s.reach = 1024;
  if (form == AddressForm::kTwoBitsUp) s.reach = 2048;
  return true;
}
void BR90_Init(ThreeWireState& s) { ThreeWireInit(s); }

void BR90_SendAddress(const ThreeWireState& s, uint8_t opcode, uint32_t i) {
  const uint32_t w = i / 2;
  switch (FormOf(s.size)) {
    case AddressForm::kByte:
      SpiOut(opcode);
      SpiOut(ReverseBits(static_cast<uint8_t>(w)));
      break;
    case AddressForm::kOneBitUp:
      SpiOut(static_cast<uint8_t>(opcode | (w & 1)));
      SpiOut(ReverseBits(static_cast<uint8_t>(w >> 1)));
      break;
    case AddressForm::kTwoBitsUp:
      SpiOut(static_cast<uint8_t>(opcode | (w & 1 ? 2 : 0) | (w & 2 ? 1 : 0)));
      SpiOut(ReverseBits(static_cast<uint8_t>(w >> 2)));
      break;
    case AddressForm::kNone:
      break;
  }
}

void BR90_StartRead(const ThreeWireState& s) { BR90_SendAddress(s, kRead, 0); }

void BR90_SendWord(const ThreeWireState& s, uint32_t i) {
  BR90_SendAddress(s, kWrite, i);
  SpiOut(ReverseBits(s.buffer[i]));
  SpiOut(ReverseBits(s.buffer[i + 1]));
}

void BR90_ReverseBits(uint8_t* bytes, size_t n) {
  for (size_t k = 0; k < n; ++k) bytes[k] = ReverseBits(bytes[k]);
}

constexpr ThreeWireForm kBR90Form{BR90_StartRead, BR90_SendWord, BR90_ReverseBits};

void BR90_Read(ThreeWireState& s) { ThreeWireRead(s, kBR90Form); }
void BR90_Verify(ThreeWireState& s) { ThreeWireVerify(s, kBR90Form); }
void BR90_Write(ThreeWireState& s) { ThreeWireWrite(s, kBR90Form); }

constexpr FamilyOp<ThreeWireState> kBR90Ops[] = {
    {kOpWrite, BR90_Write},
    {kOpVerify, BR90_Verify},
    {kOpRead, BR90_Read},
};
constexpr Family<ThreeWireState> kBR90Family{
    .keys = kThreeWireKeys,
    .choose = BR90_Choose,
    .setUp = BR90_Init,
    .chip = ThreeWireChip,
    .lists = {.fixedList = kThreeWireList, .configSets = kOneEmptyGridSet},
    .ops = kBR90Ops,
};

}  // namespace

const FamilyFacts BR90_Facts{1, 2, kThreeWireKeys};

int32_t BR90_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(BR90_State, kBR90Family, op, buffer, arg, directives);
}
