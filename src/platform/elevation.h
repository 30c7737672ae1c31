#pragma once
// This program's own lock command run with the administrator's rights, once the administrator
// has consented through the system's own prompt (polkit on Linux, UAC on Windows). The window
// itself never gains those rights.

#include <string>
#include <string_view>

#include "platform/shell.h"

namespace marvesk::platform {

struct ElevatedRun {
  enum class Outcome {
    NotOffered,      // this run asks for no rights (a sandboxed registry, or already the administrator)
    NotAvailable,    // the system has no way to ask: reason says why
    ConsentRefused,  // the prompt was refused or dismissed; nothing ran
    Ran,             // the command ran with the rights and ended with exitStatus
  };
  Outcome outcome = Outcome::NotOffered;
  int exitStatus = 0;
  // NotAvailable: why, in a sentence. Ran: what the command wrote on its error stream, where
  // that can be read ("" otherwise).
  std::string reason;
};

class Elevation {
 public:
  virtual ~Elevation() = default;
  // Runs this program with the one option given (--lock or --unlock) as the administrator and
  // waits for its end; owner is the window the prompt belongs to. Blocks: call it beside the
  // user-interface thread.
  virtual ElevatedRun RunOwnCommand(WindowHandle owner, std::string_view option) = 0;
};

}  // namespace marvesk::platform
