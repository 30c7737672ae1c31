#include "lock/lock_command_line.h"

#include <gtest/gtest.h>

#include <functional>

#include "lock/usb_lock.h"
#include "support/fake_registry.h"

namespace marvesk::lock {
namespace {

using Call = testing::FakeRegistry::Call;
using Lines = std::vector<std::string>;

class RecordingConsole final : public platform::Console {
 public:
  bool ReadSecret(std::string_view, std::string&) override {
    ADD_FAILURE() << "nothing is asked on the console";
    return false;
  }
  void Say(std::string_view line) override { out.emplace_back(line); }
  void Complain(std::string_view line) override { err.emplace_back(line); }
  std::string_view HowToRunAsAdministrator() const override { return "run this as root"; }
  Lines out, err;
};

std::vector<std::uint8_t> Dword(std::uint32_t number) { return {static_cast<std::uint8_t>(number), 0, 0, 0}; }

// Start of both drivers: a number, or -1 for none.
void Put(testing::FakeRegistry& registry, int usbstor, int uaspstor) {
  if (usbstor >= 0) registry.PutDword(kLockRoot, kLockKeyPath, kLockValueName, static_cast<std::uint32_t>(usbstor));
  if (uaspstor >= 0) registry.PutDword(kLockRoot, kUasLockKeyPath, kLockValueName, static_cast<std::uint32_t>(uaspstor));
}

int Stored(const testing::FakeRegistry& registry, std::string_view keyPath) {
  const auto value = registry.Get(kLockRoot, keyPath, kLockValueName);
  if (!value) return -1;
  return value->bytes == Dword(value->bytes.empty() ? 0 : value->bytes[0]) ? value->bytes[0] : -2;
}

TEST(ParseCommandLine, NamesWhatWasAskedFor) {
  using A = CommandLineAction;
  const std::pair<std::vector<std::string_view>, A> cases[] = {
      {{}, A::OpenWindow},          {{"--set-password"}, A::SetPassword}, {{"--status"}, A::Status},
      {{"--lock"}, A::Lock},        {{"--unlock"}, A::Unlock},            {{"--help"}, A::Help},
      {{"--LOCK"}, A::Unknown},     {{"lock"}, A::Unknown},               {{""}, A::Unknown},
      {{"--lock", "--unlock"}, A::Unknown},
  };
  for (const auto& [arguments, action] : cases) {
    EXPECT_EQ(ParseCommandLine(arguments), action) << (arguments.empty() ? "(none)" : arguments.front());
  }
}

TEST(RunCommandLine, PrintsAndExitsAsAScriptExpects) {
  struct Case {
    const char* name;
    std::vector<std::string_view> arguments;
    std::function<void(testing::FakeRegistry&)> setUp;
    int exit;
    Lines out, err;
    int usbstor, uaspstor;  // Start afterwards, -1 for none
  } const cases[] = {
      {"locked", {"--status"}, [](auto& r) { Put(r, 4, 4); }, 0, {"locked"}, {}, 4, 4},
      {"unlocked", {"--status"}, [](auto& r) { Put(r, 3, 3); }, 0, {"unlocked"}, {}, 3, 3},
      {"half locked", {"--status"}, [](auto& r) { Put(r, 4, 3); }, 0, {"unknown USBSTOR=4 UASPStor=3"}, {}, 4, 3},
      {"uas missing", {"--status"}, [](auto& r) { Put(r, 4, -1); }, 0, {"unknown USBSTOR=4 UASPStor=missing"}, {}, 4, -1},
      {"nothing yet", {"--status"}, [](auto&) {}, 0, {"unknown USBSTOR=missing UASPStor=missing"}, {}, -1, -1},
      {"another start type", {"--status"}, [](auto& r) { Put(r, 2, 3); }, 0, {"unknown USBSTOR=2 UASPStor=3"}, {}, 2, 3},
      {"a text holding a number counts", {"--status"},
       [](auto& r) {
         r.PutText(kLockRoot, kLockKeyPath, kLockValueName, "4");
         Put(r, -1, 4);
       },
       0, {"locked"}, {}, -2, 4},
      {"a user may read it", {"--status"},
       [](auto& r) {
         Put(r, 3, 3);
         r.DenyWrites(true);
       },
       0, {"unlocked"}, {}, 3, 3},
      {"unreadable", {"--status"},
       [](auto& r) {
         Put(r, 4, 4);
         r.FailWith(Call::Query, 1016);
       },
       2, {"unknown USBSTOR=unreadable UASPStor=unreadable"},
       {"USBSTOR could not be read (error 1016).", "UASPStor could not be read (error 1016)."}, 4, 4},
      {"lock", {"--lock"}, [](auto& r) { Put(r, 3, 3); }, 0, {"locked"}, {}, 4, 4},
      {"lock from nothing", {"--lock"}, [](auto&) {}, 0, {"locked"}, {}, 4, 4},
      {"unlock", {"--unlock"}, [](auto& r) { Put(r, 4, 4); }, 0, {"unlocked"}, {}, 3, 3},
      {"lock without rights", {"--lock"},
       [](auto& r) {
         Put(r, 3, 3);
         r.DenyWrites(true);
       },
       1, {"unlocked"}, {"USB Port could not be locked.", "Marvesk needs administrator rights to change it."}, 3, 3},
      {"unlock held by the system", {"--unlock"},
       [](auto& r) {
         Put(r, 4, 4);
         r.FailSetsUnder(kLockRoot, kUasLockKeyPath, 1260);
       },
       1, {"unknown USBSTOR=3 UASPStor=4"},
       {"USB Port could not be unlocked.", "The system refused the change (error 1260).",
        "Held by /etc/modprobe.d/hardening.conf: blacklist uas"},
       3, 4},
      {"lock refused for uas", {"--lock"},
       [](auto& r) {
         Put(r, 3, 3);
         r.FailSetsUnder(kLockRoot, kUasLockKeyPath, 1016);
       },
       // What keeps the lock from taking effect is printed as the system gives it.
       1, {"unknown USBSTOR=4 UASPStor=3"},
       {"USB Port could not be locked.", "The system refused the change (error 1016).",
        "/etc/modprobe.d/hardening.conf: blacklist uas"},
       4, 3},
      {"lock read back unreadable", {"--lock"},
       [](auto& r) {
         Put(r, 3, 3);
         r.FailWith(Call::Query, 1016);
       },
       1, {"unknown USBSTOR=unreadable UASPStor=unreadable"},
       {"USB Port could not be locked.", "The state read back is not the one asked for.",
        "USBSTOR could not be read (error 1016).", "UASPStor could not be read (error 1016)."},
       4, 4},
      {"unknown option", {"--lok"}, [](auto& r) { Put(r, 3, 3); }, 2, {}, {"marvesk: unknown option --lok"}, 3, 3},
      {"unknown option with control characters shown escaped", {"--\x1b]0;owned\x07\r\x7f\xc2\x9b" "2J\\n\xc3\xa9"},
       [](auto& r) { Put(r, 3, 3); }, 2, {}, {"marvesk: unknown option --\\x1b]0;owned\\x07\\x0d\\x7f\\xc2\\x9b2J\\x5cn\xc3\xa9"}, 3, 3},
      {"two options", {"--lock", "--unlock"}, [](auto& r) { Put(r, 3, 3); }, 2, {}, {"marvesk: one option at a time"},
       3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeRegistry registry;
    c.setUp(registry);
    RecordingConsole console;
    bool sourcesAsked = false;
    const int exit = RunCommandLine(c.arguments, registry, console, [&] {
      sourcesAsked = true;
      return Lines{"/etc/modprobe.d/hardening.conf: blacklist uas"};
    });
    EXPECT_EQ(exit, c.exit);
    EXPECT_EQ(console.out, c.out);
    // An unknown option is followed by the list of options.
    const Lines err = c.exit == 2 && c.out.empty() ? Lines(console.err.begin(), console.err.begin() + 1) : console.err;
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(sourcesAsked, c.err.size() > 2 && c.err[2].ends_with("hardening.conf: blacklist uas"));
    EXPECT_EQ(Stored(registry, kLockKeyPath), c.usbstor);
    EXPECT_EQ(Stored(registry, kUasLockKeyPath), c.uaspstor);
    EXPECT_EQ(registry.OpenHandles(), 0);
  }
}

TEST(RefusalOfRun, ARunGivenRightsByItsCallerTakesOneLockVerbAndNoSettings) {
  using Arguments = std::vector<std::string_view>;
  const std::vector<std::string> none;
  const std::vector<std::string> hive{"MARVESK_HIVE_DIR"};
  struct Case {
    Arguments arguments;
    bool elevatedByCaller;
    std::vector<std::string> settings;
    const char* refusal;  // a part of the refusal, or "" for none
  } const cases[] = {
      // An ordinary run is left to the rest of the command line, its own settings included.
      {{"--lock"}, false, hive, ""},
      {{}, false, hive, ""},
      {{"--status", "--lock"}, false, none, ""},
      {{"--lock"}, true, none, ""},
      {{"--unlock"}, true, none, ""},
      {{}, true, none, "--lock or --unlock alone"},
      {{"--set-password"}, true, none, "--lock or --unlock alone"},
      {{"--status"}, true, none, "--lock or --unlock alone"},
      {{"--help"}, true, none, "--lock or --unlock alone"},
      {{"--lock", "--unlock"}, true, none, "--lock or --unlock alone"},
      {{"--lock", "--lock"}, true, none, "--lock or --unlock alone"},
      {{"--lock", "MARVESK_HIVE_DIR=/home/someone/hive"}, true, none, "--lock or --unlock alone"},
      {{"--lock=1"}, true, none, "--lock or --unlock alone"},
      {{"--LOCK"}, true, none, "--lock or --unlock alone"},
      {{"--lock"}, true, hive, "no settings from its caller (MARVESK_HIVE_DIR)"},
      {{"--unlock"}, true, {"MARVESK_HIVE_DIR", "MARVESK_OTHER"},
       "no settings from its caller (MARVESK_HIVE_DIR, MARVESK_OTHER)"},
  };
  for (const auto& c : cases) {
    std::string named;
    for (const auto argument : c.arguments) named += std::string(argument) + " ";
    const std::string refusal = RefusalOfRun(c.arguments, {c.elevatedByCaller, c.settings});
    if (std::string_view(c.refusal).empty()) {
      EXPECT_EQ(refusal, "") << named;
    } else {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << named << "-> " << refusal;
    }
  }
}

TEST(RunCommandLine, HelpListsEveryOption) {
  testing::FakeRegistry registry;
  RecordingConsole help;
  EXPECT_EQ(RunCommandLine(std::vector<std::string_view>{"--help"}, registry, help), 0);
  EXPECT_TRUE(help.err.empty());
  RecordingConsole unknown;
  EXPECT_EQ(RunCommandLine(std::vector<std::string_view>{"-x"}, registry, unknown), 2);
  EXPECT_TRUE(unknown.out.empty());
  EXPECT_EQ(Lines(unknown.err.begin() + 1, unknown.err.end()), help.out);
  std::string all;
  for (const auto& line : help.out) all += line + "\n";
  for (const char* option : {"--status", "--lock", "--unlock", "--set-password", "--help"}) {
    EXPECT_NE(all.find(option), std::string::npos) << option;
  }
  EXPECT_FALSE(registry.HasKey(kLockRoot, kLockKeyPath));
}

// The console twin opens no window: its usage says so, and no option at all is a mistake.
TEST(RunCommandLine, TheConsoleTwinNamesItselfAndWantsAnOption) {
  testing::FakeRegistry registry;
  const auto twin = CommandLineProgram::ConsoleTwin;
  RecordingConsole help;
  EXPECT_EQ(RunCommandLine(std::vector<std::string_view>{"--help"}, registry, help, {}, twin), 0);
  ASSERT_GE(help.out.size(), 2u);
  EXPECT_EQ(help.out[0], "usage: marvesk-cli option");
  EXPECT_EQ(help.out[1], "  (the window is marvesk.exe)");
  RecordingConsole windowed;
  RunCommandLine(std::vector<std::string_view>{"--help"}, registry, windowed);
  EXPECT_EQ(Lines(help.out.begin() + 2, help.out.end()), Lines(windowed.out.begin() + 2, windowed.out.end()))
      << "the same options";

  const std::vector<std::vector<std::string_view>> mistakes = {{}, {"-x"}, {"--lock", "--unlock"}};
  const char* const complaints[] = {"marvesk-cli: no option given", "marvesk-cli: unknown option -x",
                                    "marvesk-cli: one option at a time"};
  for (std::size_t index = 0; index < mistakes.size(); ++index) {
    RecordingConsole console;
    EXPECT_EQ(RunCommandLine(mistakes[index], registry, console, {}, twin), 2) << complaints[index];
    EXPECT_TRUE(console.out.empty());
    EXPECT_EQ(Lines(console.err.begin(), console.err.begin() + 1), Lines{complaints[index]});
    EXPECT_EQ(Lines(console.err.begin() + 1, console.err.end()), help.out);
  }
  EXPECT_FALSE(registry.HasKey(kLockRoot, kLockKeyPath));
}

}  // namespace
}  // namespace marvesk::lock
