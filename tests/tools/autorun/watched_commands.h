#pragma once
// A real commands backend, watched: what was started, how often the flow waited and released,
// and a way to make a start fail or a command seem to run longer.

#include <string>
#include <vector>

#include "platform/commands.h"

namespace marvesk::testing {

class WatchedCommands final : public platform::Commands {
 public:
  explicit WatchedCommands(platform::Commands& real) : real_(real) {}

  platform::Status Start(std::string_view commandLine, int showCommand, platform::CommandHandle& started) override {
    starts.emplace_back(commandLine);
    showCommands.push_back(showCommand);
    if (failStart) {
      started = 0;
      return platform::kErrorFileNotFound;
    }
    return real_.Start(commandLine, showCommand, started);
  }
  bool WaitForEnd(platform::CommandHandle started, int timeoutMs) override {
    ++waits;
    if (extraWaits > 0) {
      --extraWaits;
      return false;
    }
    const bool ended = real_.WaitForEnd(started, timeoutMs);
    if (ended) ++endsSeen;
    return ended;
  }
  void Release(platform::CommandHandle started) override {
    ++releases;
    real_.Release(started);
  }

  bool failStart = false;
  int extraWaits = 0;
  std::vector<std::string> starts;
  std::vector<int> showCommands;
  int waits = 0;
  int endsSeen = 0;
  int releases = 0;

 private:
  platform::Commands& real_;
};

}  // namespace marvesk::testing
