/*
 * Keeps the embedded files as a sorted list of compressed entries and unpacks one on request. The
 * constructor copies and sorts the entries; get finds a key by binary search and hands that
 * entry's data to brotli_decompress. Only the descriptors are copied, so the keys and the data
 * must outlive the table.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace tsl {

AssetTable::AssetTable(std::span<const EmbeddedAsset> entries)
    : entries_(entries.begin(), entries.end()) {
  std::sort(entries_.begin(), entries_.end(),
            [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.key < b.key; });
}

std::optional<Bytes> AssetTable::get(std::string_view key) const {
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), key,
      [](const EmbeddedAsset& entry, std::string_view k) { return entry.key < k; });
  if (it == entries_.end() || it->key != key) return std::nullopt;
  return brotli_decompress(it->data, it->size);
}

std::optional<Bytes> brotli_decompress(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kBufferSize = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  Bytes out;
  std::uint8_t buffer[kBufferSize];
  const std::uint8_t* next_in = data;
  std::size_t avail_in = 0;
  std::size_t remaining = size;
  for (;;) {
    if (avail_in == 0 && remaining > 0) {
      // Only the count is refilled: the input is contiguous and the decoder itself moves next_in
      // forward. An input of 10000 bytes is offered as 4096, 4096 and 1808.
      avail_in = std::min(remaining, kBufferSize);
      remaining -= avail_in;
    }
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = kBufferSize;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), buffer, next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Trailing bytes after the stream mean the entry is not what we wrote.
        if (avail_in != 0 || remaining != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder wants more but the input is used up, so the stream is truncated.
        if (avail_in == 0 && remaining == 0) return std::nullopt;
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace tsl
