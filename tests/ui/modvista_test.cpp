#include "ui/modvista.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace marvesk::modvista {
namespace {

class RecordingControls final : public platform::CommonControls {
 public:
  explicit RecordingControls(bool raise) : raise_(raise) {}
  bool InitCommonControlsEx(const platform::InitCommonControlsRecord& record) override {
    seen = record;
    if (raise_) throw std::runtime_error("entry point not found");
    return true;
  }
  platform::InitCommonControlsRecord seen;

 private:
  bool raise_;
};

TEST(InitCommonControlsLib, AsksForTheExtendedComboClassesWithAnEightByteRecord) {
  RecordingControls controls(false);
  EXPECT_TRUE(InitCommonControlsLib(controls));
  EXPECT_EQ(controls.seen.size, 8u);
  EXPECT_EQ(controls.seen.classes, 0x200u);
}

TEST(InitCommonControlsLib, AnErrorRaisedByThePlatformIsSwallowed) {
  RecordingControls controls(true);
  EXPECT_FALSE(InitCommonControlsLib(controls));
}

}  // namespace
}  // namespace marvesk::modvista
