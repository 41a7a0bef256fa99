// The command-register flash modules PI28F and PI28F001 against the 28F010/020
// and boot-block 28F001BX/28F002BC models in the simulated socket: erase (the
// models flag an erase pulse on cells not first programmed to 00H, and leave
// cells unerased that no erase verify reached), blank check, write, verify,
// read back and identification; the boot block on a programmer that routes a
// second high voltage and on one that drops it; status error bits; faults at
// their chip addresses; a chip never ready and a weak supply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/flash_28f.h"
#include "sim/chips/flash_status.h"
#include "support/supply_invariant.h"

namespace {

bool AllFF(const uint8_t* bytes, size_t n) {
  return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0xFF; });
}

class RegisterFlashTest : public testing::Test {
 protected:
  // A fresh session on the identity, the chip in the socket, the listed device
  // chosen. The simulator keeps a 40-pin socket: only the link takes the model.
  template <class Chip>
  std::shared_ptr<Chip> Start(std::shared_ptr<Chip> chip, const char* name, int32_t model = 2009,
                              const std::string& firmware = "6.00", uint64_t badPins = 0) {
    session.reset();
    session = std::make_unique<MemorySession>();
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
    session->scope.Assume(model, firmware);
    session->sim.SetIdentity(2009, firmware);
    session->sim.InsertChip(chip, StandardSocketRow(chip->PinCount()), badPins);
    EXPECT_TRUE(session->SelectListed(name)) << name;
    session->sim.recording = false;
    return chip;
  }

  int32_t Run(int32_t op) { return session->Run(op); }

  // A weak supply ends every operation before VPP: ErrorFlag, its message, no pin powered.
  void ExpectWeakSupplyEndsEveryOperation() {
    session->sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}) {
      SCOPED_TRACE(op);
      session->ui.log.clear();
      Run(op);
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_EQ(Log(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_TRUE(session->PowerIsOff());
    }
    session->sim.weakSupply = false;
  }
  std::vector<std::string> Log() const { return session->ui.LogTexts(); }

  std::unique_ptr<MemorySession> session;
};

// The chip holds old data: the erase must program every byte to 00H before
// its first pulse (the model flags a pulse on cells that are not) and verify
// every address (its cells erase at different times). Then blank check, write,
// verify, read back, identification.
TEST_F(RegisterFlashTest, PI28FRoundTrips) {
  const struct {
    const char* name;
    Flash28FDescription (*part)();
    const char* firmware;
    const char* id;
  } cases[] = {{"28F010", Flash28F010, "4.00", "89,b4"}, {"28F020", Flash28F020, "6.00", "89,bd"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on firmware " + c.firmware);
    auto chip = Start(std::make_shared<Flash28F>(c.part()), c.name, 2009, c.firmware);
    const uint32_t size = uint32_t(chip->memory.size());
    chip->memory = TestPattern(size, 3);
    const std::vector<uint8_t> data = TestPattern(size, 17);
    std::copy(data.begin(), data.end(), CodeBuffer);

    EXPECT_EQ(Run(kOpErase), 0);
    EXPECT_TRUE(AllFF(chip->memory.data(), size));
    EXPECT_EQ(Run(kOpBlankCheck), 0);
    session->Range(0, size - 1, 0);
    EXPECT_EQ(Run(kOpWrite), 0);
    EXPECT_TRUE(chip->memory == data);
    EXPECT_EQ(Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, size);
    EXPECT_EQ(Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    session->ui.log.clear();
    Run(kOpReadId);
    EXPECT_EQ(Log(), std::vector<std::string>{c.id});
    EXPECT_TRUE(session->PowerIsOff());
  }
}

// A bit stuck at 1 is found by the write's program verify and by verify, at
// its chip address with the chip's byte; the erase, which must bring it to
// 00H first, fails there with its message. Only the range's bytes are written.
TEST_F(RegisterFlashTest, PI28FStuckBitIsFoundAtItsChipAddress) {
  auto chip = Start(std::make_shared<Flash28F>(Flash28F010()), "28F010");
  std::vector<uint8_t> data = TestPattern(chip->memory.size(), 5);
  data[0x10345] = 0x58;
  std::copy(data.begin(), data.end(), CodeBuffer);
  chip->faults.StickBits(0x10345, 0x04);
  session->Range(0x10000, 0x10FFF, 0x10000);
  EXPECT_EQ(Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 0x10345);
  EXPECT_EQ(ErrorValue, 0x5C);
  EXPECT_TRUE(AllFF(chip->memory.data(), 0x10000));
  EXPECT_EQ(Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0x10345);
  EXPECT_EQ(ErrorValue, 0x5C);
  session->ui.log.clear();
  EXPECT_EQ(Run(kOpErase), 1);
  EXPECT_EQ(Log(), std::vector<std::string>{"Ошибка очистки!"});
  EXPECT_EQ(ErrorAddress, 0x10345);
  EXPECT_EQ(ErrorValue, 0x04);
  EXPECT_TRUE(session->PowerIsOff());
}

// A chip that never erases gets the algorithm's pulses, never beyond its 10 s
// (the model flags cells over-erased), and fails at the first address not
// erased; a weak supply ends every operation before VPP.
TEST_F(RegisterFlashTest, PI28FNeverErasedAndWeakSupplyFail) {
  auto chip = Start(std::make_shared<Flash28F>(Flash28F010()), "28F010");
  std::fill(chip->memory.begin(), chip->memory.end(), 0x00);
  chip->neverReady = true;
  EXPECT_EQ(Run(kOpErase), 1);
  EXPECT_EQ(Log(), std::vector<std::string>{"Ошибка очистки!"});
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_EQ(ErrorValue, 0x00);
  EXPECT_TRUE(session->PowerIsOff());
  ExpectWeakSupplyEndsEveryOperation();
}

// The boot-block rows have neither the erase verify nor the program verify:
// every operation is refused and nothing reaches the programmer.
TEST_F(RegisterFlashTest, PI28FBootBlockRowsAreRefused) {
  session = std::make_unique<MemorySession>();
  for (const char* tail : {"PI28F 11", "PI28F 13", "PI28F 15"}) {
    SCOPED_TRACE(tail);
    ASSERT_TRUE(session->Select("28F004", tail));
    session->sim.writes.clear();
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}) {
      session->ui.log.clear();
      EXPECT_EQ(Run(op), 1);
      EXPECT_EQ(Log(), std::vector<std::string>{"Операция не поддерживается!"});
    }
    EXPECT_TRUE(session->sim.writes.empty());
  }
}

// The first and last address of the model's locked (boot) block.
std::pair<uint32_t, uint32_t> BootBlock(const BootBlockFlash& chip) {
  const int block = chip.core.description().lockedBlocks.front();
  return {chip.core.BlockStart(block), chip.core.BlockStart(block) + chip.core.BlockSize(block) - 1};
}

// PI28F001 round trips. Models 3000/3100 on firmware 2 route the boot block's
// second high voltage (12 V on OE) with VPP, once per operation, for the boot
// block only; elsewhere, and on the 28F002BC that no unlock pin reaches, the
// boot block's erase and write are refused with a message, nothing is sent for
// it, and the rest of the chip is served.
TEST_F(RegisterFlashTest, PI28F001RoundTripsWithAndWithoutTheBootBlock) {
  const char* const kNoSecond = "Этот программатор не подаёт второе высокое напряжение!";
  const char* const kNotReached = "Загрузочный блок не разблокируется в этой панели: он не изменён!";
  const struct {
    const char* name;
    StatusFlashDescription part;
    int32_t model;
    const char* firmware;
    const char* refusal;  // nullptr: the boot block is served
  } cases[] = {
      {"28F001BX-T", Flash28F001BX(true), 3000, "2.10", nullptr},
      {"28F001BX-B", Flash28F001BX(false), 3000, "2.10", nullptr},
      {"28F001BX-T", Flash28F001BX(true), 2009, "6.00", kNoSecond},
      {"28F002BC-T", Flash28F002BC(true), 3000, "2.10", kNotReached},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.model) + " " + c.firmware);
    auto chip = Start(std::make_shared<BootBlockFlash>(c.part), c.name, c.model, c.firmware);
    const uint32_t size = uint32_t(chip->memory.size());
    const auto [bootFirst, bootLast] = BootBlock(*chip);
    const std::vector<uint8_t> old = TestPattern(size, 7);
    chip->memory = old;
    const std::vector<uint8_t> data = TestPattern(size, 23);
    std::copy(data.begin(), data.end(), CodeBuffer);
    // What the chip should hold in its boot block after the erase and the write.
    auto boot = [&](const std::vector<uint8_t>& served) {
      const auto& from = c.refusal ? old : served;
      return std::vector<uint8_t>(from.begin() + bootFirst, from.begin() + bootLast + 1);
    };
    auto bootNow = [&] { return std::vector<uint8_t>(chip->memory.begin() + bootFirst, chip->memory.begin() + bootLast + 1); };
    const std::vector<std::string> said = c.refusal ? std::vector<std::string>{c.refusal} : std::vector<std::string>{};

    session->ui.log.clear();
    session->sim.recording = true;
    EXPECT_EQ(Run(kOpErase), c.refusal ? 1 : 0);
    session->sim.recording = false;
    EXPECT_EQ(Log(), said);
    EXPECT_EQ(session->sim.TraceWith("param 0x14 = 0x9C").size(), c.refusal ? 0u : 1u);
    EXPECT_TRUE(AllFF(chip->memory.data(), bootFirst));
    EXPECT_TRUE(AllFF(chip->memory.data() + bootLast + 1, size - bootLast - 1));
    EXPECT_EQ(bootNow(), boot(std::vector<uint8_t>(size, 0xFF)));
    EXPECT_EQ(Run(kOpBlankCheck), c.refusal ? 1 : 0);
    if (c.refusal) {
      const auto kept = std::find_if(old.begin() + bootFirst, old.end(), [](uint8_t b) { return b != 0xFF; });
      EXPECT_EQ(ErrorAddress, kept - old.begin());
    }

    session->ui.log.clear();
    session->Range(0, size - 1, 0);
    EXPECT_EQ(Run(kOpWrite), c.refusal ? 1 : 0);
    EXPECT_EQ(Log(), said);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + bootFirst, chip->memory.begin()));
    EXPECT_TRUE(std::equal(data.begin() + bootLast + 1, data.end(), chip->memory.begin() + bootLast + 1));
    EXPECT_EQ(bootNow(), boot(data));
    if (bootFirst == 0) {
      session->Range(c.refusal ? bootLast + 1 : 0, size - 1, c.refusal ? bootLast + 1 : 0);
    } else {
      session->Range(0, c.refusal ? bootFirst - 1 : size - 1, 0);
    }
    EXPECT_EQ(Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, size);
    EXPECT_EQ(Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(chip->memory.begin(), chip->memory.end(), CodeBuffer));
    EXPECT_TRUE(session->PowerIsOff());
  }
}

// The PI28F001 erase of row 1 walks its four blocks from 0 and routes the
// unlock voltage only around the boot block's erase at 0x1E000.
TEST_F(RegisterFlashTest, PI28F001BootVoltageOnlyForTheBootBlock) {
  auto chip = Start(std::make_shared<BootBlockFlash>(Flash28F001BX(true)), "28F001BX-T", 3000, "2.10");
  session->sim.recording = true;
  chip->memory = TestPattern(chip->memory.size(), 2);
  EXPECT_EQ(Run(kOpErase), 0);
  // A9 for the identification first and off again; then VPP alone, with OE
  // for the boot block, VPP alone again, then off.
  EXPECT_EQ(session->sim.TraceWith("param 0x14"),
            (std::vector<std::string>{"param 0x14 = 0x1E", "param 0x14 = 0x00", "param 0x14 = 0x05", "param 0x14 = 0x9C",
                                      "param 0x14 = 0x05", "param 0x14 = 0x00"}));
  EXPECT_TRUE(AllFF(chip->memory.data(), chip->memory.size()));
  session->ui.log.clear();
  Run(kOpReadId);
  EXPECT_EQ(Log(), std::vector<std::string>{"89,94"});
}

// Status error bits: VPP that never reaches the chip (a bad contact on its VPP
// pin) and a bit that will not program are failures with their messages; the
// byte is reported at its chip address. A chip never ready and a weak supply
// end with ErrorFlag and no pin powered.
TEST_F(RegisterFlashTest, PI28F001StatusErrorsFail) {
  const uint64_t kBadPin5 = uint64_t(1) << 4;
  auto chip = Start(std::make_shared<BootBlockFlash>(Flash28F001BX(false)), "28F001BX-B", 2009, "6.00", kBadPin5);
  std::vector<uint8_t> data = TestPattern(chip->memory.size(), 8);
  data[0x4345] = 0x58;
  std::copy(data.begin(), data.end(), CodeBuffer);
  session->Range(0x4000, 0x4FFF, 0x4000);
  for (int32_t op : {kOpErase, kOpWrite}) {
    session->ui.log.clear();
    EXPECT_EQ(Run(op), 1);
    EXPECT_EQ(Log(), std::vector<std::string>{"Низкое напряжение программирования!"});
    EXPECT_TRUE(session->PowerIsOff());
  }

  chip = Start(std::make_shared<BootBlockFlash>(Flash28F001BX(false)), "28F001BX-B");
  std::copy(data.begin(), data.end(), CodeBuffer);
  chip->faults.StickBits(0x4345, 0x02);
  session->Range(0x4000, 0x4FFF, 0x4000);
  session->ui.log.clear();
  EXPECT_EQ(Run(kOpWrite), 1);
  EXPECT_EQ(Log(), std::vector<std::string>{"Ошибка записи!"});
  EXPECT_EQ(ErrorAddress, 0x4345);
  EXPECT_EQ(ErrorValue, 0x5A);
  EXPECT_TRUE(session->PowerIsOff());

  chip->neverReady = true;
  {
    SimulatorFaultsExpected busy("the chip still busy when its supply goes off");
    for (int32_t op : {kOpErase, kOpWrite}) {
      session->ui.log.clear();
      EXPECT_EQ(Run(op), 1);
      EXPECT_EQ(Log(), std::vector<std::string>{"ИМС занята: время ожидания истекло!"});
      EXPECT_TRUE(session->PowerIsOff());
    }
  }
  chip->neverReady = false;
  ExpectWeakSupplyEndsEveryOperation();
}

}  // namespace
