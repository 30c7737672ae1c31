#include "lock/usb_lock.h"

#include <gtest/gtest.h>

namespace marvesk::lock {
namespace {

struct StateCase {
  const char* text;
  LockState state;
};

class LockStateOfText : public ::testing::TestWithParam<StateCase> {};

TEST_P(LockStateOfText, IsReadAsANumber) { EXPECT_EQ(LockStateOf(GetParam().text), GetParam().state); }

INSTANTIATE_TEST_SUITE_P(
    Texts, LockStateOfText,
    ::testing::Values(StateCase{"3", LockState::Unlocked}, StateCase{"4", LockState::Locked},
                      StateCase{" 4 ", LockState::Locked}, StateCase{"+3", LockState::Unlocked},
                      StateCase{"3.0", LockState::Unlocked}, StateCase{"4e0", LockState::Locked},
                      StateCase{"0", LockState::Unknown}, StateCase{"2", LockState::Unknown},
                      StateCase{"-4", LockState::Unknown}, StateCase{"3.5", LockState::Unknown},
                      StateCase{"", LockState::Unknown}, StateCase{" ", LockState::Unknown},
                      StateCase{"4x", LockState::Unknown}, StateCase{"x4", LockState::Unknown},
                      StateCase{"3 4", LockState::Unknown}, StateCase{"nan", LockState::Unknown}));

TEST(LockValueText, KeepsWhatThePollRead) {
  EXPECT_EQ(LockValueText(modReg::RegValue()), "");
  EXPECT_EQ(LockValueText(modReg::RegValue(std::int32_t{4})), "4");
  EXPECT_EQ(LockValueText(modReg::RegValue(std::int32_t{-1})), "-1");
  EXPECT_EQ(LockValueText(modReg::RegValue(std::string("locked"))), "locked");
}

}  // namespace
}  // namespace marvesk::lock
