#include "platform/posix/hive_image.h"

#include <sodium.h>

#include <cstring>

namespace marvesk::platform::posix {
namespace {

constexpr char kMagic[8] = {'M', 'V', 'S', 'K', 'H', 'I', 'V', '1'};
constexpr std::size_t kDigestBytes = 32;
constexpr char kDatabaseHeader[] = "SQLite format 3";  // with its null, 16 bytes

// The digest over the image and the first 16 bytes of the seal.
void Digest(std::span<const std::uint8_t> image, const std::uint8_t* head, std::uint8_t* out) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, kDigestBytes);
  crypto_generichash_update(&state, image.data(), image.size());
  crypto_generichash_update(&state, head, 16);
  crypto_generichash_final(&state, out, kDigestBytes);
}

bool IsDatabase(std::span<const std::uint8_t> bytes, std::uint8_t mode) {
  // Bytes 18 and 19 are the write and read versions: 1 rollback journal, 2 WAL.
  return bytes.size() >= 100 && std::memcmp(bytes.data(), kDatabaseHeader, sizeof kDatabaseHeader) == 0 &&
         bytes[18] == mode && bytes[19] == mode;
}

}  // namespace

std::array<std::uint8_t, kHiveSealBytes> HiveSeal(std::span<const std::uint8_t> image) {
  std::array<std::uint8_t, kHiveSealBytes> seal{};
  std::memcpy(seal.data(), kMagic, sizeof kMagic);
  std::uint64_t length = image.size();
  for (int byte = 0; byte < 8; ++byte) seal[8 + byte] = static_cast<std::uint8_t>(length >> (8 * byte));
  Digest(image, seal.data(), seal.data() + 16);
  return seal;
}

std::optional<std::size_t> SealedImageLength(std::span<const std::uint8_t> file) {
  if (file.size() < kHiveSealBytes) return std::nullopt;
  const std::size_t length = file.size() - kHiveSealBytes;
  const std::uint8_t* seal = file.data() + length;
  if (std::memcmp(seal, kMagic, sizeof kMagic) != 0) return std::nullopt;
  std::uint64_t stated = 0;
  for (int byte = 7; byte >= 0; --byte) stated = stated << 8 | seal[8 + byte];
  if (stated != length) return std::nullopt;
  std::uint8_t digest[kDigestBytes];
  Digest(file.first(length), seal, digest);
  if (sodium_memcmp(digest, seal + 16, kDigestBytes) != 0) return std::nullopt;
  return length;
}

bool IsRollbackDatabase(std::span<const std::uint8_t> bytes) { return IsDatabase(bytes, 1); }

bool IsWalDatabase(std::span<const std::uint8_t> bytes) { return IsDatabase(bytes, 2); }

}  // namespace marvesk::platform::posix
