#pragma once
// Starts a program from an argument vector (never through a shell), detached from this process
// so that it outlives it and leaves no zombie behind.

#include <string>
#include <vector>

namespace marvesk::platform::posix {

// The program is looked up on PATH when its name has no slash. folder may be empty (this
// process's folder). Returns 0 once the program runs, else the errno that stopped it.
int StartDetached(const std::vector<std::string>& arguments, const std::string& folder);

}  // namespace marvesk::platform::posix
