/*
 * Drives the logic chip tester's dialog against the simulated programmer, once through a whole
 * session and once where it must be refused. The fixture points the global program folder at the
 * test data and resets the tester around each test, so no state leaks into the next one.
 */
#include "shell/forms/ic_test.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "ground/shell_state.h"
#include "shell/ic_tester.h"
#include "sim/chips/logic_chip.h"
#include "support/sim_link.h"

namespace {

class IcTestFormTest : public testing::Test {
 protected:
  void SetUp() override {
    savedFolder_ = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    ResetIcTester();
    scope.Assume(3000, "4.00");
  }
  void TearDown() override {
    ProgramFolder = savedFolder_;
    ResetIcTester();
  }
  SimLinkScope scope;

 private:
  std::string savedFolder_;
};

TEST_F(IcTestFormTest, TestAndSearchFromTheDialog) {
  auto chip = MakeLogicChip("4013");
  scope.sim.InsertChip(chip, LogicChipRow(14));
  TICTestx dialog;
  bool ran = false;
  // RunIcTesterDialog blocks while the dialog is open, so the operator's steps are queued first
  // and run from its event loop; `ran` proves they reached the end.
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(dialog.ListBox1->item(0)->text(), "74xx00");
    EXPECT_EQ(dialog.suitempTest1->text(), "Тест");
    dialog.RadioGroup1->button(1)->click();
    ASSERT_GE(dialog.ListBox1->count(), 3);
    EXPECT_EQ(dialog.ListBox1->item(2)->text(), "4013");

    // The search must find the inserted chip and also select it in the family list, row 2, which
    // the test below relies on.
    dialog.suitempButton1->click();
    ASSERT_EQ(dialog.ListBox2->count(), 1);
    EXPECT_EQ(dialog.ListBox2->item(0)->text(), "4013");
    EXPECT_EQ(dialog.ListBox1->currentRow(), 2);
    EXPECT_EQ(dialog.Number->text(), "4013");

    dialog.suitempTest1->click();
    EXPECT_EQ(dialog.Message->text(), "OK!");
    // The same chip now fails, so the verdict comes from a fresh measurement.
    chip->StickOutput(13, 0);
    dialog.suitempTest1->click();
    EXPECT_EQ(dialog.Message->text(), "Битая!");

    // Selecting a row from code is no click, so the handler is called directly.
    dialog.ListBox1->setCurrentRow(0);
    dialog.LBox1OnClick();
    EXPECT_EQ(dialog.Number->text(), "4001");
    ran = true;
    dialog.suitempCancelBtn->click();
  });
  EXPECT_TRUE(RunIcTesterDialog(&dialog));
  EXPECT_TRUE(ran);
  EXPECT_EQ(scope.sim.vccMv, 0);  // closing switches every supply off
}

TEST_F(IcTestFormTest, RefusedOnProgrammersUpTo853) {
  scope.Assume(853, "5.00");
  TICTestx dialog;
  EXPECT_FALSE(RunIcTesterDialog(&dialog));
  EXPECT_EQ(scope.ui.messages, (std::vector<std::string>{"В этом режиме устройства не проверяются!"}));
  // The refusal comes before anything is written to the programmer.
  EXPECT_TRUE(scope.sim.writes.empty());
}

}  // namespace
