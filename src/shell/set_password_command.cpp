#include "shell/set_password_command.h"

#include <sodium.h>

namespace marvesk::shell {
namespace {

// Clears a typed password from memory when it goes out of scope.
struct Wiped {
  std::string text;
  ~Wiped() {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
  }
};

}  // namespace

int RunSetPassword(PasswordStore& store, platform::Console& console) {
  if (!store.MaySet()) {
    console.Complain("Only an administrator may set the Marvesk password: run this as root.");
    return 1;
  }
  Wiped first{console.ReadSecret("New Marvesk password: ").value_or("")};
  if (first.text.empty()) {
    console.Complain("The password must not be empty. Nothing was changed.");
    return 1;
  }
  Wiped second{console.ReadSecret("Type it again: ").value_or("")};
  if (second.text != first.text) {
    console.Complain("The two passwords differ. Nothing was changed.");
    return 1;
  }
  switch (store.Set(first.text)) {
    case SetPasswordResult::Set:
      console.Say("The Marvesk password has been set.");
      return 0;
    case SetPasswordResult::NotPermitted:
      console.Complain("Only an administrator may set the Marvesk password: run this as root.");
      return 1;
    case SetPasswordResult::Failed:
      break;
  }
  console.Complain("The password could not be stored in the registry. Nothing was changed.");
  return 1;
}

}  // namespace marvesk::shell
