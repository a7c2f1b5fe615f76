#pragma once

#include <string>
#include <vector>

namespace fake_engine {

inline constexpr std::size_t DIM = 384;

// A deterministic stand-in for a sentence embedding: hashed character trigrams of the lowercased
// text, L2-normalised, so texts sharing most trigrams score close under cosine similarity.
std::vector<float> embed(const std::string& text);

// The vector as little-endian float32 bytes.
std::string vector_bytes(const std::vector<float>& vector);

}  // namespace fake_engine
