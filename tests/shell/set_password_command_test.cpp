#include "shell/set_password_command.h"

#include <gtest/gtest.h>

#include <deque>

#include "support/fake_registry.h"

namespace marvesk::shell {
namespace {

class ScriptedConsole final : public platform::Console {
 public:
  explicit ScriptedConsole(std::deque<std::optional<std::string>> typed) : typed_(std::move(typed)) {}
  std::optional<std::string> ReadSecret(std::string_view prompt) override {
    prompts.emplace_back(prompt);
    if (typed_.empty()) return std::nullopt;
    auto next = typed_.front();
    typed_.pop_front();
    return next;
  }
  void Say(std::string_view line) override { said.emplace_back(line); }
  void Complain(std::string_view line) override { complaints.emplace_back(line); }

  std::vector<std::string> prompts, said, complaints;

 private:
  std::deque<std::optional<std::string>> typed_;
};

TEST(SetPasswordCommand, SetsThePasswordTypedTwice) {
  testing::FakeRegistry registry;
  PasswordStore store(registry);
  ScriptedConsole console({"s3cret!", "s3cret!"});
  EXPECT_EQ(RunSetPassword(store, console), 0);
  EXPECT_EQ(console.prompts.size(), 2u);
  EXPECT_EQ(console.said, std::vector<std::string>{"The Marvesk password has been set."});
  EXPECT_TRUE(console.complaints.empty());
  EXPECT_TRUE(store.Verify("s3cret!"));
}

TEST(SetPasswordCommand, RefusesAndChangesNothing) {
  struct Case {
    const char* name;
    std::deque<std::optional<std::string>> typed;
    bool denyWrites;
    const char* complaint;
  } const cases[] = {
      {"differ", {"one", "two"}, false, "The two passwords differ. Nothing was changed."},
      {"empty", {""}, false, "The password must not be empty. Nothing was changed."},
      {"input ended", {}, false, "The password must not be empty. Nothing was changed."},
      {"second missing", {"one"}, false, "The two passwords differ. Nothing was changed."},
      {"not administrator", {}, true, "Only an administrator may set the Marvesk password: run this as root."},
  };
  for (const auto& c : cases) {
    testing::FakeRegistry registry;
    registry.DenyWrites(c.denyWrites);
    PasswordStore store(registry);
    ScriptedConsole console(c.typed);
    EXPECT_EQ(RunSetPassword(store, console), 1) << c.name;
    EXPECT_EQ(console.complaints, std::vector<std::string>{c.complaint}) << c.name;
    EXPECT_TRUE(console.said.empty()) << c.name;
    EXPECT_TRUE(store.Verify("Bramix")) << c.name;
  }
}

}  // namespace
}  // namespace marvesk::shell
