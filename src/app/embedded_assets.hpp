#pragma once

#include <span>
#include <string_view>

namespace parlowen {

struct EmbeddedAsset {
  std::string_view path;                 // absolute from the origin's root, e.g. "/index.html"
  std::span<const unsigned char> brotli;  // the file's bytes as a brotli stream
};

struct PageScriptHashes {
  std::string_view page;  // "/index.html"
  std::span<const std::string_view> hashes;
};

// The pages and scripts served at the application's origin, with the extra script
// sources the policy must allow.
struct EmbeddedAssets {
  std::span<const EmbeddedAsset> entries;
  std::span<const std::string_view> global_script_hashes;
  std::span<const PageScriptHashes> page_script_hashes;
};

// The table the build generated from the page build output.
const EmbeddedAssets& embedded_assets();

}  // namespace parlowen
