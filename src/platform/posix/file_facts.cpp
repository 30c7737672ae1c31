#include "platform/posix/file_facts.h"

#include <cerrno>

namespace marvesk::platform::posix {
namespace {
constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;
constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ull;
}  // namespace

std::uint32_t AttributesOf(std::string_view name, const struct stat& target, bool isLink) {
  std::uint32_t attributes = 0;
  if (S_ISDIR(target.st_mode)) {
    attributes |= kFileAttributeDirectory;
  } else if (S_ISREG(target.st_mode)) {
    attributes |= kFileAttributeArchive;
  } else {
    attributes |= kFileAttributeSystem;
  }
  if (!name.empty() && name.front() == '.' && name != "." && name != "..") attributes |= kFileAttributeHidden;
  if ((target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kFileAttributeReadOnly;
  if (isLink) attributes |= kFileAttributeReparsePoint;
  return attributes;
}

FileFacts FactsOf(const struct stat& info) {
  FileFacts facts;
  facts.length = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  const auto seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) + static_cast<std::int64_t>(kSecondsFrom1601To1970);
  facts.lastWriteTime = seconds < 0 ? 0
                                    : static_cast<std::uint64_t>(seconds) * 10'000'000ull +
                                          static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 100;
  return facts;
}

Status StatusOfErrno(int error) {
  switch (error) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case ENOMEM: return kErrorNotEnoughMemory;
    case ENOMEDIUM:
    case EIO:
    case ENODEV:
    case ENXIO: return kErrorNotReady;
    default: return kErrorInvalidParameter;
  }
}

}  // namespace marvesk::platform::posix
