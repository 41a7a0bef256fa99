// The MDT10P and MDT2000 modules against their simulated one-time parts: a
// write ends by reading back what it wrote, so a cell that did not take fails
// the write at its address; Security programmed hides program memory, and
// read, verify and blank check say the chip is protected instead of handing
// over its zeros.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/pic/pic_session.h"
#include "sim/chips/mdt_otp.h"

namespace {

struct Part {
  const char* part;  // the simulator's part and its shown name
  uint16_t secured;  // a configuration word with Security programmed
};

// One of each kind: the serial MDT10P, the split-word MDT2000 and MDT2051.
const Part kParts[] = {{"MDT10P53", 0x0FFF}, {"MDT2005", 0x1FFF}, {"MDT2051", 0x1FFF}};

std::shared_ptr<MdtOtp> Seated(PicSession& session, const std::string& name) {
  const MdtOtpPart* part = FindMdtOtpPart(name);
  if (part == nullptr) return nullptr;
  auto chip = std::make_shared<MdtOtp>(*part);
  session.sim.InsertChip(chip, part->row, 0, part->turned);
  return chip;
}

// The part in the socket, chosen by its line, with a file the write takes as it is.
class MdtReadBack : public testing::TestWithParam<Part> {
 protected:
  void SetUp() override {
    chip = Seated(session, GetParam().part);
    ASSERT_TRUE(chip);
    DataFileName = "image.bin";
    ASSERT_TRUE(session.SelectListed(GetParam().part));
    session.sim.recording = false;
  }
  PicSession session;
  std::shared_ptr<MdtOtp> chip;
};

TEST_P(MdtReadBack, AWriteThatDidNotTakeFailsAtItsAddress) {
  const uint32_t words = chip->part().programWords;
  std::vector<uint16_t> image = WordPattern(words, 17);
  const uint32_t slow = words / 2 + 1;
  image[slow] = 0x1234;
  chip->faults.slow.push_back({AreaAddress(MdtArea::kProgram, slow), 50'000'000});
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorKind, kFailureAtAddress);
  EXPECT_EQ(ErrorAddress, int32_t(2 * slow));
  EXPECT_EQ(ErrorValue, 0xFF) << "the cell is still blank";
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << testing::PrintToString(session.sim.errors);
}

TEST_P(MdtReadBack, AProtectedChipSaysSo) {
  std::fill(chip->Area(MdtArea::kProgram).begin(), chip->Area(MdtArea::kProgram).end(), 0x1555);
  chip->Area(MdtArea::kConfig)[0] = GetParam().secured;
  ASSERT_TRUE(chip->Protected());
  for (int32_t op : {kOpRead, kOpVerify, kOpBlankCheck}) {
    SCOPED_TRACE(op);
    std::fill(CodeBuffer, CodeBuffer + 2 * chip->part().programWords, 0xEE);
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LastLog(), "ИМС защищена!");
    EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + 2 * chip->part().programWords, [](uint8_t b) { return b == 0xEE; }))
        << "nothing read into the buffer";
    EXPECT_TRUE(session.PowerIsOff());
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, MdtReadBack, testing::ValuesIn(kParts),
                         [](const testing::TestParamInfo<Part>& info) { return std::string(info.param.part); });

}  // namespace
