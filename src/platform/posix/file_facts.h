#pragma once
// What Windows would say of a file, from what stat says of it.

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace marvesk::platform::posix {

// The attribute bits of an entry. target is the stat of what the name leads to, link the lstat
// of the name itself (they differ for a symbolic link).
std::uint32_t AttributesOf(std::string_view name, const struct stat& target, bool isLink);

FileFacts FactsOf(const struct stat& info);

// errno to a Windows status.
Status StatusOfErrno(int error);

}  // namespace marvesk::platform::posix
