#pragma once

#include <span>
#include <string>

#include "lib/answer.hpp"

namespace parlowen {

Result<std::string> brotli_decompress(std::span<const unsigned char> compressed);

}  // namespace parlowen
