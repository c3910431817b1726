/*
 * Looks up embedded front-end assets by exact path and decodes their brotli body again on every
 * request. find_asset turns the path into a table key, scans the table in order and hands the
 * first match to brotli_decode; an HTML match also gets the page policy attached.
 */
#include "shell/asset_lookup.hpp"

#include <brotli/decode.h>

#include <memory>

#include "core/error.hpp"

namespace rh::shell {

std::string brotli_decode(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) throw Error("brotli decoder could not be created");
  std::string out;
  // The decoder moves next_in forward and lowers available_in as it consumes input, so the stream
  // is fed once and never offered again.
  size_t available_in = compressed.size();
  const uint8_t* next_in = compressed.data();
  char buffer[64 * 1024];
  for (;;) {
    size_t available_out = sizeof buffer;
    auto* next_out = reinterpret_cast<uint8_t*>(buffer);
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appends only what this round produced: the decoder lowered available_out by that amount, so
    // 64 KiB with 1000 bytes left over means 64536 bytes written.
    out.append(buffer, sizeof buffer - available_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return out;
    // The buffer filled up; loop again with a fresh 64 KiB window while the decoder keeps its
    // place.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) throw Error("brotli stream is truncated");
    throw Error(std::string("brotli stream is corrupt: ") +
                BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
}

std::optional<ServedAsset> find_asset(std::span<const EmbeddedAsset> assets, std::string_view path,
                                      std::string_view page_policy) {
  std::string key;
  // Empty and "/" both give the page, and "app.js" becomes "/app.js"; every other path is compared
  // exactly, with no decoding or case folding.
  if (path.empty() || path == "/") key = "/index.html";
  else if (path.front() != '/') key = "/" + std::string(path);
  else key = std::string(path);
  for (const EmbeddedAsset& asset : assets) {
    if (asset.path != key) continue;
    ServedAsset served{std::string(asset.mime), brotli_decode(asset.brotli), {}};
    if (asset.mime == "text/html") served.content_security_policy = std::string(page_policy);
    return served;
  }
  return std::nullopt;
}

}  // namespace rh::shell
