#pragma once
// The hive file as readers read it: a whole SQLite database image followed by a seal of 48
// bytes: the magic "MVSKHIV1", the image's length (8 bytes, least significant first) and the
// BLAKE2b-256 digest of the image, magic and length. The image itself keeps SQLite's file format,
// so `sqlite3 -readonly` still opens the file; a changed byte anywhere, a cut or an added tail
// breaks the seal.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace marvesk::platform::posix {

inline constexpr std::size_t kHiveSealBytes = 48;

std::array<std::uint8_t, kHiveSealBytes> HiveSeal(std::span<const std::uint8_t> image);

// The image's length when file is an image with its seal intact, else nothing.
std::optional<std::size_t> SealedImageLength(std::span<const std::uint8_t> file);

// Whether bytes begin as a database in rollback mode, the only mode an image is written in.
bool IsRollbackDatabase(std::span<const std::uint8_t> bytes);

// Whether bytes begin as a database in WAL mode: a hive file from before images were sealed.
bool IsWalDatabase(std::span<const std::uint8_t> bytes);

}  // namespace marvesk::platform::posix
