/*
 * Unpacks a complete brotli stream through a fixed 64 KiB buffer, appending each filled part to
 * the result, so the unpacked size need not be known beforehand.
 */
#include "app/page_server/brotli.hpp"

#include <brotli/decode.h>

#include <memory>

namespace parlowen {

Result<std::string> brotli_decompress(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return failure("brotli decoder could not be created");
  std::string out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  unsigned char chunk[64 * 1024];
  // The decoder advances next_in and available_in itself; only the output side is reset each
  // round. 150,000 bytes can arrive as 65,536, 65,536 and 18,928.
  for (;;) {
    std::uint8_t* next_out = chunk;
    std::size_t available_out = sizeof chunk;
    auto result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All input was handed over at the start, so a wish for more means the stream ended early;
    // empty input ends here too.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return failure("brotli stream is truncated");
    return failure(std::string("brotli stream is corrupt: ") +
                   BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
}

}  // namespace parlowen
