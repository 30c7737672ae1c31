#include "shell/set_password_command.h"

#include <string>

#include "platform/secret_text.h"

namespace marvesk::shell {
namespace {

std::string NotAdministrator(const platform::Console& console) {
  return "Only an administrator may set the Marvesk password: " + std::string(console.HowToRunAsAdministrator()) + ".";
}

// A typed password, wiped when it goes out of scope.
struct Typed {
  std::string text;
  Typed() = default;
  Typed(const Typed&) = delete;
  Typed& operator=(const Typed&) = delete;
  ~Typed() { platform::WipeSecret(text); }
};

enum class TextFault { None, NotUtf8, ControlCharacter };

// The password box takes UTF-8 text of printable characters only; a password it could not take
// could never be typed at the gate.
TextFault FaultOf(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return TextFault::NotUtf8;
    }
    if (i + length > text.size()) return TextFault::NotUtf8;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return TextFault::NotUtf8;
      code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return TextFault::NotUtf8;
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return TextFault::ControlCharacter;
    i += length;
  }
  return TextFault::None;
}

std::string CannotOpen(platform::Status status) {
  std::string reason;
  if (status == platform::kErrorRegistryCorrupt) {
    reason = "its database is damaged";
  } else if (status == platform::kErrorRegistryIoFailed) {
    reason = "its database could not be read or written";
  } else if (status == platform::kErrorBusy) {
    reason = "another program holds it";
  } else {
    reason = "the system refused it";
  }
  return "The registry cannot be opened: " + reason + " (error " + std::to_string(status) +
         "). Nothing was changed.";
}

}  // namespace

int RunSetPassword(PasswordStore& store, platform::Console& console) {
  // Asked before anything is typed, and without creating anything, so that a refused attempt
  // leaves the registry as it was.
  if (const platform::Status may = store.MaySet(); may != platform::kErrorSuccess) {
    console.Complain(may == platform::kErrorAccessDenied ? NotAdministrator(console) : CannotOpen(may));
    return 1;
  }
  Typed first;
  if (!console.ReadSecret("New Marvesk password: ", first.text) || first.text.empty()) {
    console.Complain("The password must not be empty. Nothing was changed.");
    return 1;
  }
  switch (FaultOf(first.text)) {
    case TextFault::NotUtf8:
      console.Complain("The password is not UTF-8 text: set the terminal to UTF-8 and try again. Nothing was changed.");
      return 1;
    case TextFault::ControlCharacter:
      console.Complain("The password must not hold control characters. Nothing was changed.");
      return 1;
    case TextFault::None:
      break;
  }
  Typed second;
  if (!console.ReadSecret("Type it again: ", second.text) || second.text != first.text) {
    console.Complain("The two passwords differ. Nothing was changed.");
    return 1;
  }
  const platform::Status stored = store.Set(first.text);
  if (stored == platform::kErrorSuccess) {
    console.Say("The Marvesk password has been set.");
    return 0;
  }
  if (stored == platform::kErrorAccessDenied) {
    console.Complain(NotAdministrator(console));
  } else {
    console.Complain("The password could not be stored in the registry (error " + std::to_string(stored) + ").");
  }
  return 1;
}

}  // namespace marvesk::shell
