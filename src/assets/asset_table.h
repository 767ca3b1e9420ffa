// The frontend files compiled into the executable: Brotli-compressed bytes
// under their URL path ("/index.html", "/assets/index-<hash>.js").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/types.h"

namespace tsl {

struct EmbeddedAsset {
  std::string_view key;
  const std::uint8_t* data = nullptr;  // Brotli stream
  std::size_t size = 0;
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedAsset> entries);

  // The decompressed bytes, decompressed anew on every call; none when the
  // key is absent or its data does not decompress.
  std::optional<Bytes> get(std::string_view key) const;

  const std::vector<EmbeddedAsset>& entries() const { return entries_; }

 private:
  std::vector<EmbeddedAsset> entries_;  // sorted by key
};

// Streams a whole Brotli input through 4096-byte buffers; none on corrupt or
// truncated data.
std::optional<Bytes> brotli_decompress(const std::uint8_t* data, std::size_t size);

}  // namespace tsl
