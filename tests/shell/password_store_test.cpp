#include "shell/password_store.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/secret_text.h"

#include "support/fake_registry.h"

namespace marvesk::shell {
namespace {

using testing::FakeRegistry;

TEST(PasswordStore, DefaultIsTheProductsPasswordComparedExactly) {
  FakeRegistry registry;
  PasswordStore store(registry);
  EXPECT_EQ(store.Verify("Bramix"), PasswordCheck::Right);
  for (const char* wrong : {"bramix", "BRAMIX", "Bramix ", " Bramix", "", "Brami", "Bramixx"}) {
    EXPECT_EQ(store.Verify(wrong), PasswordCheck::Wrong) << '"' << wrong << '"';
  }
  EXPECT_FALSE(registry.HasKey(kSettingsRoot, kSettingsKeyPath)) << "checking writes nothing";
}

TEST(PasswordStore, DefaultHashHoldsNoClearText) {
  EXPECT_EQ(std::string_view(kDefaultPasswordHash).find("Bramix"), std::string_view::npos);
  EXPECT_EQ(std::string_view(kDefaultPasswordHash).substr(0, 10), "$argon2id$");
}

TEST(PasswordStore, SetReplacesThePasswordWithASaltedHash) {
  FakeRegistry registry;
  PasswordStore store(registry);
  ASSERT_EQ(store.MaySet(), 0);
  ASSERT_EQ(store.Set("new secret"), 0);
  EXPECT_EQ(store.Verify("new secret"), PasswordCheck::Right);
  EXPECT_EQ(store.Verify("Bramix"), PasswordCheck::Wrong);

  const auto stored = registry.Get(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, platform::kRegSz);
  const std::string text(stored->bytes.begin(), stored->bytes.end());
  EXPECT_EQ(text.find("new secret"), std::string::npos);
  EXPECT_EQ(text.back(), '\0');

  ASSERT_EQ(store.Set("new secret"), 0);
  EXPECT_NE(registry.Get(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue)->bytes, stored->bytes)
      << "a fresh salt each time";
}

TEST(PasswordStore, ReadsTheSettingWithoutAskingForWriteRights) {
  FakeRegistry registry;
  registry.PutText(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue, HashPassword("mine", HashCost::Minimum));
  registry.DenyWrites(true);
  PasswordStore store(registry);
  EXPECT_EQ(store.Verify("mine"), PasswordCheck::Right);
  EXPECT_EQ(store.Verify("Bramix"), PasswordCheck::Wrong);
  EXPECT_EQ(store.MaySet(), platform::kErrorAccessDenied);
  EXPECT_EQ(store.Set("other"), platform::kErrorAccessDenied);
  EXPECT_EQ(store.Verify("mine"), PasswordCheck::Right);
}

// A setting that exists but cannot be read, or is no hash the program checks, refuses every
// password with its own verdict; only a missing key or value means the default.
TEST(PasswordStore, FailsClosedOnASettingItCannotUse) {
  using Call = FakeRegistry::Call;
  const auto text = [](std::string_view hash) {
    std::vector<std::uint8_t> bytes(hash.begin(), hash.end());
    bytes.push_back(0);
    return bytes;
  };
  const std::string salted = "$i2S9iV9wDCTdsljx3YWJ5w$5ElBv/Zw9LQXHjudPzfnsaqxZzXUfTW9AYzmNGHgDfU";
  struct Case {
    const char* name;
    std::function<void(FakeRegistry&)> setUp;
    PasswordCheck bramix;
  } const cases[] = {
      {"no key", [](auto&) {}, PasswordCheck::Right},
      {"no value", [](auto& r) { r.PutText(kSettingsRoot, kSettingsKeyPath, "Other", "x"); }, PasswordCheck::Right},
      {"damaged store", [](auto& r) { r.FailWith(Call::Open, platform::kErrorRegistryCorrupt); },
       PasswordCheck::Unreadable},
      {"unreadable store", [](auto& r) { r.FailWith(Call::Open, platform::kErrorAccessDenied); },
       PasswordCheck::Unreadable},
      {"failing read",
       [&](auto& r) {
         r.PutText(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue, kDefaultPasswordHash);
         r.FailWith(Call::Query, platform::kErrorRegistryIoFailed);
       },
       PasswordCheck::Unreadable},
      {"busy store", [](auto& r) { r.FailWith(Call::Open, platform::kErrorBusy); }, PasswordCheck::Unreadable},
      {"wrong type", [](auto& r) { r.PutDword(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue, 1); },
       PasswordCheck::Unreadable},
      {"clear text",
       [&](auto& r) { r.Put(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue, platform::kRegSz, text("Bramix")); },
       PasswordCheck::Unreadable},
      {"empty", [&](auto& r) { r.Put(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue, platform::kRegSz, {}); },
       PasswordCheck::Unreadable},
      {"too long",
       [&](auto& r) {
         r.Put(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue, platform::kRegSz, std::vector<std::uint8_t>(5000, 'a'));
       },
       PasswordCheck::Unreadable},
      {"too many passes",
       [&](auto& r) {
         r.Put(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue, platform::kRegSz,
               text("$argon2id$v=19$m=65536,t=4000000000,p=1" + salted));
       },
       PasswordCheck::Unreadable},
      {"too much memory",
       [&](auto& r) {
         r.Put(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue, platform::kRegSz,
               text("$argon2id$v=19$m=4194304,t=2,p=1" + salted));
       },
       PasswordCheck::Unreadable},
  };
  for (const auto& c : cases) {
    FakeRegistry registry;
    c.setUp(registry);
    PasswordStore store(registry);
    EXPECT_EQ(store.Verify("Bramix"), c.bramix) << c.name;
    EXPECT_EQ(store.Verify(""), c.bramix == PasswordCheck::Right ? PasswordCheck::Wrong : c.bramix) << c.name;
  }
}

TEST(PasswordStore, AcceptsOnlyArgon2idWithinItsCosts) {
  const std::string tail = "$i2S9iV9wDCTdsljx3YWJ5w$5ElBv/Zw9LQXHjudPzfnsaqxZzXUfTW9AYzmNGHgDfU";
  struct Case {
    std::string hash;
    bool accepted;
  } const cases[] = {
      {std::string(kDefaultPasswordHash), true},
      {"$argon2id$v=19$m=262144,t=10,p=1" + tail, true},
      {"$argon2id$v=19$m=8,t=1,p=1" + tail, true},
      {"$argon2id$v=19$m=262145,t=2,p=1" + tail, false},
      {"$argon2id$v=19$m=65536,t=11,p=1" + tail, false},
      {"$argon2id$v=19$m=65536,t=0,p=1" + tail, false},
      {"$argon2id$v=19$m=65536,t=2,p=2" + tail, false},
      {"$argon2id$v=19$m=65536,t=-2,p=1" + tail, false},
      // Numbers libsodium will not read, though they name the same costs.
      {"$argon2id$v=19$m=065536,t=2,p=1" + tail, false},
      {"$argon2id$v=19$m=65536,t=02,p=1" + tail, false},
      {"$argon2id$v=19$m=65536,t=2,p=01" + tail, false},
      {"$argon2id$v=19$m=+65536,t=2,p=1" + tail, false},
      {"$argon2id$v=19$m=65536,t=99999999999999999999999,p=1" + tail, false},
      {"$argon2i$v=19$m=65536,t=2,p=1" + tail, false},
      {"$argon2id$v=16$m=65536,t=2,p=1" + tail, false},
      {"$argon2id$v=19$t=2,m=65536,p=1" + tail, false},
      {"$argon2id$v=19$m=65536,t=2,p=1$short$5ElBv/Zw9LQXHjudPzfnsaqxZzXUfTW9AYzmNGHgDfU", false},
      {"$argon2id$v=19$m=65536,t=2,p=1$i2S9iV9wDCTdsljx3YWJ5w", false},
      {"$argon2id$v=19$m=65536,t=2,p=1$i2S9iV9wDCTdsljx3YWJ5w$5ElBv/Zw9LQXHjudPzfn$aqxZzXUfTW9AYzmNGHgDfU", false},
      {std::string(kDefaultPasswordHash) + std::string(1, '\0'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAcceptableHash(c.hash), c.accepted) << c.hash;
}

TEST(PasswordStore, MaySetCreatesNothing) {
  using Call = FakeRegistry::Call;
  struct Case {
    const char* name;
    std::function<void(FakeRegistry&)> setUp;
    platform::Status status;
  } const cases[] = {
      {"administrator", [](auto&) {}, 0},
      {"administrator, key there", [](auto& r) { r.PutText(kSettingsRoot, kSettingsKeyPath, "Other", "x"); }, 0},
      {"no rights", [](auto& r) { r.DenyWrites(true); }, platform::kErrorAccessDenied},
      {"no rights, key there",
       [](auto& r) {
         r.PutText(kSettingsRoot, kSettingsKeyPath, "Other", "x");
         r.DenyWrites(true);
       },
       platform::kErrorAccessDenied},
      {"damaged store", [](auto& r) { r.FailWith(Call::Open, platform::kErrorRegistryCorrupt); },
       platform::kErrorRegistryCorrupt},
  };
  for (const auto& c : cases) {
    FakeRegistry registry;
    c.setUp(registry);
    const bool hadKey = registry.HasKey(kSettingsRoot, kSettingsKeyPath);
    EXPECT_EQ(PasswordStore(registry).MaySet(), c.status) << c.name;
    EXPECT_EQ(registry.HasKey(kSettingsRoot, kSettingsKeyPath), hadKey) << c.name;
    EXPECT_FALSE(registry.HasKey(kSettingsRoot, "SOFTWARE") && !hadKey) << c.name;
    EXPECT_EQ(registry.OpenHandles(), 0) << c.name;
  }
}

TEST(PasswordStore, WipeTextOverwritesAndEmpties) {
  std::string secret(40, 's');
  const char* bytes = secret.data();
  platform::WipeSecret(secret);
  EXPECT_TRUE(secret.empty());
  EXPECT_EQ(std::string(bytes, 40), std::string(40, '\0')) << "the same block, overwritten";
}

}  // namespace
}  // namespace marvesk::shell
