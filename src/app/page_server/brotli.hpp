/*
 * Declares the in-memory brotli decoder, which reports bad streams as failures.
 */
#pragma once

#include <span>
#include <string>

#include "base/answer.hpp"

namespace parlowen {

Result<std::string> brotli_decompress(std::span<const unsigned char> compressed);

}  // namespace parlowen
