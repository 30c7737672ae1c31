#include "shell/password_store.h"

#include <gtest/gtest.h>

#include "support/fake_registry.h"

namespace marvesk::shell {
namespace {

using testing::FakeRegistry;

TEST(PasswordStore, DefaultIsTheProductsPasswordComparedExactly) {
  FakeRegistry registry;
  PasswordStore store(registry);
  EXPECT_TRUE(store.Verify("Bramix"));
  for (const char* wrong : {"bramix", "BRAMIX", "Bramix ", " Bramix", "", "Brami", "Bramixx"}) {
    EXPECT_FALSE(store.Verify(wrong)) << '"' << wrong << '"';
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
  ASSERT_TRUE(store.MaySet());
  ASSERT_EQ(store.Set("new secret"), SetPasswordResult::Set);
  EXPECT_TRUE(store.Verify("new secret"));
  EXPECT_FALSE(store.Verify("Bramix"));

  const auto stored = registry.Get(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, platform::kRegSz);
  const std::string text(stored->bytes.begin(), stored->bytes.end());
  EXPECT_EQ(text.find("new secret"), std::string::npos);
  EXPECT_EQ(text.back(), '\0');

  ASSERT_EQ(store.Set("new secret"), SetPasswordResult::Set);
  EXPECT_NE(registry.Get(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue)->bytes, stored->bytes)
      << "a fresh salt each time";
}

TEST(PasswordStore, ReadsTheSettingWithoutAskingForWriteRights) {
  FakeRegistry registry;
  registry.PutText(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue, HashPassword("mine", HashCost::Minimum));
  registry.DenyWrites(true);
  PasswordStore store(registry);
  EXPECT_TRUE(store.Verify("mine"));
  EXPECT_FALSE(store.Verify("Bramix"));
  EXPECT_FALSE(store.MaySet());
  EXPECT_EQ(store.Set("other"), SetPasswordResult::NotPermitted);
  EXPECT_TRUE(store.Verify("mine"));
}

TEST(PasswordStore, DamagedSettingRefusesEveryPassword) {
  const std::string tooHungry = "$argon2id$v=19$m=4194304,t=2,p=1$i2S9iV9wDCTdsljx3YWJ5w$5ElBv/Zw9LQXHjudPzfnsaqxZzXUfTW9AYzmNGHgDfU";
  const std::vector<std::uint8_t> damaged[] = {
      {'B', 'r', 'a', 'm', 'i', 'x', 0},
      {0},
      {},
      std::vector<std::uint8_t>(tooHungry.begin(), tooHungry.end()),
      std::vector<std::uint8_t>(5000, 'a'),
  };
  for (const auto& bytes : damaged) {
    FakeRegistry registry;
    registry.Put(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue, platform::kRegSz, bytes);
    PasswordStore store(registry);
    EXPECT_FALSE(store.Verify("Bramix")) << bytes.size() << " bytes";
    EXPECT_FALSE(store.Verify("")) << bytes.size() << " bytes";
  }
  FakeRegistry registry;
  registry.PutDword(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue, 1);
  EXPECT_FALSE(PasswordStore(registry).Verify("Bramix")) << "a value of another type";
}

}  // namespace
}  // namespace marvesk::shell
