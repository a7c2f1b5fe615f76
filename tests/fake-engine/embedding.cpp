#include "embedding.hpp"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace fake_engine {

std::vector<float> embed(const std::string& text) {
  std::string padded = "  ";
  for (unsigned char c : text) padded.push_back(static_cast<char>(std::tolower(c)));
  padded += "  ";
  std::vector<float> vector(DIM, 0.0F);
  for (std::size_t i = 0; i + 3 <= padded.size(); ++i) {
    std::uint32_t hash = 2166136261U;
    for (std::size_t j = i; j < i + 3; ++j) hash = (hash ^ static_cast<unsigned char>(padded[j])) * 16777619U;
    vector[hash % DIM] += (hash >> 16) & 1U ? 1.0F : -1.0F;
  }
  double norm = 0;
  for (float v : vector) norm += static_cast<double>(v) * v;
  if (norm > 0) {
    const auto scale = static_cast<float>(1.0 / std::sqrt(norm));
    for (float& v : vector) v *= scale;
  }
  return vector;
}

std::string vector_bytes(const std::vector<float>& vector) {
  std::string bytes;
  for (float value : vector) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
  }
  return bytes;
}

}  // namespace fake_engine
