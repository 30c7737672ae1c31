#include "lock/lock_command_line.h"

#include <array>
#include <cstdint>
#include <iterator>

#include "lock/lock_action.h"
#include "lock/usb_lock.h"

namespace marvesk::lock {
namespace {

using platform::Status;

// The options, after a first line of each program's own (ProgramUsage).
constexpr std::string_view kOptions[] = {
    "  --status        print the USB storage lock: locked, unlocked, or unknown and the values found",
    "  --lock          lock USB storage (administrator), then print the state read back",
    "  --unlock        unlock USB storage (administrator), then print the state read back",
    "  --set-password  set the start-up password (administrator), asked on the console",
    "  --help          print this help",
    "exit status: 0 done; 1 the state could not be changed; 2 unknown option, or the state could not be read",
};

std::string_view ProgramName(CommandLineProgram program) {
  return program == CommandLineProgram::ConsoleTwin ? "marvesk-cli" : "marvesk";
}

std::vector<std::string> Usage(CommandLineProgram program) {
  std::vector<std::string> lines;
  if (program == CommandLineProgram::ConsoleTwin) {
    lines = {"usage: marvesk-cli option", "  (the window is marvesk.exe)"};
  } else {
    lines = {"usage: marvesk [option]", "  (no option)     open the window, behind the start-up password"};
  }
  lines.insert(lines.end(), std::begin(kOptions), std::end(kOptions));
  return lines;
}

// One driver's Start as read with a read-only mask.
struct StartRead {
  enum class Kind { Value, Missing, Unreadable } kind = Kind::Missing;
  std::string text;    // as the status poll keeps it (LockValueText)
  std::string shown;   // as --status prints it
  Status status = platform::kErrorSuccess;
};

StartRead ReadStart(platform::Registry& registry, std::string_view keyPath) {
  StartRead read;
  platform::RegKey key = 0;
  Status status = registry.OpenKey(kLockRoot, keyPath, platform::kKeyQueryValue, key);
  if (status == platform::kErrorSuccess) {
    platform::RegType type = platform::kRegNone;
    std::uint32_t size = 0;
    status = registry.QueryValue(key, kLockValueName, &type, nullptr, &size);
    std::string data(size, '\0');
    if (status == platform::kErrorSuccess && size > 0) {
      status = registry.QueryValue(key, kLockValueName, &type, reinterpret_cast<std::uint8_t*>(data.data()), &size);
      data.resize(size);
    }
    registry.CloseKey(key);
    if (status == platform::kErrorSuccess) {
      read.kind = StartRead::Kind::Value;
      if (type == platform::kRegDword && data.size() == 4) {
        std::uint32_t number = 0;
        for (int byte = 3; byte >= 0; --byte) number = number << 8 | static_cast<std::uint8_t>(data[byte]);
        read.text = std::to_string(static_cast<std::int32_t>(number));
        read.shown = std::to_string(number);
      } else if (type == platform::kRegSz) {
        if (!data.empty() && data.back() == '\0') data.pop_back();
        read.text = data;
        read.shown = "\"" + data + "\"";
      } else {
        read.shown = "(type " + std::to_string(type) + ")";
      }
      return read;
    }
  }
  if (status == platform::kErrorFileNotFound) {
    read.shown = "missing";
    return read;
  }
  read.kind = StartRead::Kind::Unreadable;
  read.shown = "unreadable";
  read.status = status;
  return read;
}

struct LockReading {
  std::array<StartRead, 2> drivers;  // USBSTOR, UASPStor
  LockState state = LockState::Unknown;
  bool readable = true;
  std::string line;
};

LockReading ReadLock(platform::Registry& registry) {
  LockReading reading;
  reading.drivers = {ReadStart(registry, kLockKeyPath), ReadStart(registry, kUasLockKeyPath)};
  const LockState usbstor = LockStateOf(reading.drivers[0].text);
  const LockState uaspstor = LockStateOf(reading.drivers[1].text);
  for (const auto& driver : reading.drivers) reading.readable = reading.readable && driver.kind != StartRead::Kind::Unreadable;
  if (usbstor == uaspstor && usbstor != LockState::Unknown) reading.state = usbstor;
  if (reading.state == LockState::Locked) {
    reading.line = "locked";
  } else if (reading.state == LockState::Unlocked) {
    reading.line = "unlocked";
  } else {
    reading.line = "unknown USBSTOR=" + reading.drivers[0].shown + " UASPStor=" + reading.drivers[1].shown;
  }
  return reading;
}

void ComplainUnreadable(const LockReading& reading, platform::Console& console) {
  const char* names[] = {"USBSTOR", "UASPStor"};
  for (std::size_t index = 0; index < reading.drivers.size(); ++index) {
    const auto& driver = reading.drivers[index];
    if (driver.kind != StartRead::Kind::Unreadable) continue;
    console.Complain(std::string(names[index]) + " could not be read (error " + std::to_string(driver.status) + ").");
  }
}

int Switch(LockAction action, platform::Registry& registry, platform::Console& console,
           const RefusalSources& refusalSources) {
  const Status written = WriteLockValue(registry, action);
  const LockReading reading = ReadLock(registry);
  console.Say(reading.line);
  const LockState asked = action == LockAction::Lock ? LockState::Locked : LockState::Unlocked;
  if (written == platform::kErrorSuccess && reading.state == asked) return 0;

  console.Complain(action == LockAction::Lock ? "USB Port could not be locked." : "USB Port could not be unlocked.");
  if (written != platform::kErrorSuccess) {
    console.Complain(ReasonOf(written));
    // An unlock is held by someone else's block; a lock is kept from taking effect by the system.
    if (written != platform::kErrorAccessDenied && refusalSources) {
      for (const auto& source : refusalSources()) {
        console.Complain(action == LockAction::Unlock ? "Held by " + source : source);
      }
    }
  } else {
    // Written, yet something else decides: another program, or a value that cannot be read.
    console.Complain("The state read back is not the one asked for.");
    ComplainUnreadable(reading, console);
  }
  return 1;
}

// The option as typed, with every control character (C0, DEL, C1 in UTF-8) shown as \xNN, so an
// argument can never move the cursor, recolour or retitle the terminal it is echoed to.
std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  const auto escape = [&](unsigned char byte) {
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xF];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || byte == '\\') {
      escape(byte);
    } else if (c1) {
      escape(byte);
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

}  // namespace

CommandLineAction ParseCommandLine(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return CommandLineAction::OpenWindow;
  if (arguments.size() > 1) return CommandLineAction::Unknown;
  const std::string_view option = arguments.front();
  if (option == "--set-password") return CommandLineAction::SetPassword;
  if (option == "--status") return CommandLineAction::Status;
  if (option == "--lock") return CommandLineAction::Lock;
  if (option == "--unlock") return CommandLineAction::Unlock;
  if (option == "--help") return CommandLineAction::Help;
  return CommandLineAction::Unknown;
}

std::string RefusalOfRun(std::span<const std::string_view> arguments, const RunOrigin& origin) {
  if (!origin.elevatedByCaller) return "";
  const CommandLineAction action = ParseCommandLine(arguments);
  if (action != CommandLineAction::Lock && action != CommandLineAction::Unlock) {
    return "marvesk: a run with another's rights takes --lock or --unlock alone";
  }
  if (!origin.settings.empty()) {
    std::string names;
    for (const auto& name : origin.settings) names += (names.empty() ? "" : ", ") + name;
    return "marvesk: a run with another's rights takes no settings from its caller (" + names + ")";
  }
  return "";
}

int RunCommandLine(std::span<const std::string_view> arguments, platform::Registry& registry,
                   platform::Console& console, const RefusalSources& refusalSources, CommandLineProgram program) {
  switch (ParseCommandLine(arguments)) {
    case CommandLineAction::Status: {
      const LockReading reading = ReadLock(registry);
      console.Say(reading.line);
      if (reading.readable) return 0;
      ComplainUnreadable(reading, console);
      return 2;
    }
    case CommandLineAction::Lock: return Switch(LockAction::Lock, registry, console, refusalSources);
    case CommandLineAction::Unlock: return Switch(LockAction::Unlock, registry, console, refusalSources);
    case CommandLineAction::Help:
      for (const auto& line : Usage(program)) console.Say(line);
      return 0;
    case CommandLineAction::OpenWindow:
    case CommandLineAction::SetPassword:
    case CommandLineAction::Unknown: break;
  }
  const std::string name(ProgramName(program));
  if (arguments.empty()) {
    console.Complain(name + ": no option given");
  } else if (arguments.size() > 1) {
    console.Complain(name + ": one option at a time");
  } else {
    console.Complain(name + ": unknown option " + Printable(arguments.front()));
  }
  for (const auto& line : Usage(program)) console.Complain(line);
  return 2;
}

}  // namespace marvesk::lock
