#pragma once
// marvesk --set-password: asks twice for a new start-up password and stores its hash.

#include "platform/console.h"
#include "shell/password_store.h"

namespace marvesk::shell {

// The process's exit code: 0 when the password was set.
int RunSetPassword(PasswordStore& store, platform::Console& console);

}  // namespace marvesk::shell
