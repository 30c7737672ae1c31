#include "shell/set_password_command.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>

#include "support/fake_registry.h"

namespace marvesk::shell {
namespace {

class ScriptedConsole final : public platform::Console {
 public:
  explicit ScriptedConsole(std::deque<std::optional<std::string>> typed) : typed_(std::move(typed)) {}
  bool ReadSecret(std::string_view prompt, std::string& secret) override {
    prompts.emplace_back(prompt);
    secret.clear();
    if (typed_.empty() || !typed_.front()) return false;
    secret = *typed_.front();
    typed_.pop_front();
    return true;
  }
  void Say(std::string_view line) override { said.emplace_back(line); }
  void Complain(std::string_view line) override { complaints.emplace_back(line); }
  // The system's own words, which the refusal ends with.
  std::string_view HowToRunAsAdministrator() const override { return "ask the system's administrator"; }

  std::vector<std::string> prompts, said, complaints;

 private:
  std::deque<std::optional<std::string>> typed_;
};

TEST(SetPasswordCommand, SetsThePasswordTypedTwice) {
  for (const char* password : {"s3cret!", "pässwörd €", "日本語のパスワード", "tab\u00a0nbsp"}) {
    testing::FakeRegistry registry;
    PasswordStore store(registry);
    ScriptedConsole console({password, password});
    EXPECT_EQ(RunSetPassword(store, console), 0) << password;
    EXPECT_EQ(console.prompts.size(), 2u);
    EXPECT_EQ(console.said, std::vector<std::string>{"The Marvesk password has been set."});
    EXPECT_TRUE(console.complaints.empty()) << password;
    EXPECT_EQ(store.Verify(password), PasswordCheck::Right) << "the bytes the window hashes: " << password;
  }
}

TEST(SetPasswordCommand, RefusesAndWritesNothing) {
  using Call = testing::FakeRegistry::Call;
  const std::string notAdministrator = "Only an administrator may set the Marvesk password: ask the system's administrator.";
  const std::string notUtf8 = "The password is not UTF-8 text: set the terminal to UTF-8 and try again. Nothing was changed.";
  const std::string control = "The password must not hold control characters. Nothing was changed.";
  struct Case {
    const char* name;
    std::deque<std::optional<std::string>> typed;
    std::function<void(testing::FakeRegistry&)> setUp;
    std::string complaint;
    std::size_t prompts;
  } const cases[] = {
      {"differ", {"one", "two"}, {}, "The two passwords differ. Nothing was changed.", 2},
      {"empty", {""}, {}, "The password must not be empty. Nothing was changed.", 1},
      {"input ended", {}, {}, "The password must not be empty. Nothing was changed.", 1},
      {"second missing", {"one"}, {}, "The two passwords differ. Nothing was changed.", 2},
      {"latin-1 bytes", {"p\xE4ss", "p\xE4ss"}, {}, notUtf8, 1},
      {"cut sequence", {"ab\xC3"}, {}, notUtf8, 1},
      {"overlong slash", {"\xC0\xAF"}, {}, notUtf8, 1},
      {"overlong three bytes", {"\xE0\x80\xAF"}, {}, notUtf8, 1},
      {"surrogate", {"\xED\xA0\x80"}, {}, notUtf8, 1},
      {"beyond unicode", {"\xF4\x90\x80\x80"}, {}, notUtf8, 1},
      {"tab", {"pass\tword"}, {}, control, 1},
      {"escape", {"pass\x1b[A"}, {}, control, 1},
      {"delete", {"pass\x7f"}, {}, control, 1},
      {"c1 control", {"pass\xC2\x85"}, {}, control, 1},
      {"not administrator", {}, [](auto& r) { r.DenyWrites(true); }, notAdministrator, 0},
      {"damaged registry", {}, [](auto& r) { r.FailWith(Call::Open, platform::kErrorRegistryCorrupt); },
       "The registry cannot be opened: its database is damaged (error 1015). Nothing was changed.", 0},
      {"failing registry", {}, [](auto& r) { r.FailWith(Call::Open, platform::kErrorRegistryIoFailed); },
       "The registry cannot be opened: its database could not be read or written (error 1016). Nothing was changed.",
       0},
      {"write refused", {"one", "one"}, [](auto& r) { r.FailWith(Call::Set, platform::kErrorRegistryIoFailed); },
       "The password could not be stored in the registry (error 1016).", 2},
  };
  for (const auto& c : cases) {
    testing::FakeRegistry registry;
    if (c.setUp) c.setUp(registry);
    PasswordStore store(registry);
    ScriptedConsole console(c.typed);
    EXPECT_EQ(RunSetPassword(store, console), 1) << c.name;
    EXPECT_EQ(console.complaints, std::vector<std::string>{c.complaint}) << c.name;
    EXPECT_EQ(console.prompts.size(), c.prompts) << c.name;
    EXPECT_TRUE(console.said.empty()) << c.name;
    EXPECT_FALSE(registry.Get(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue).has_value()) << c.name;
    if (std::string_view(c.name) != "write refused") {
      EXPECT_FALSE(registry.HasKey(kSettingsRoot, kSettingsKeyPath)) << c.name << ": not even an empty key";
    }
  }
}

}  // namespace
}  // namespace marvesk::shell
