#include "batchout/commands.hpp"

#include "base/try.hpp"
#include "batchout/names.hpp"
#include "batchout/output_files.hpp"
#include "batchout/reveal.hpp"

namespace parlowen::batchout {

Answer batch_open_folder(const Args& args) {
  const std::string folder = TRY(args.string("folder"));
  return Json(TRY(open_output_folder(folder)).string());
}

Answer batch_write(const Args& args) {
  const std::string folder = TRY(args.string("folder"));
  const std::string name = TRY(args.string("name"));
  std::optional<std::string> content = TRY(args.optional_string("text"));
  // Read even when the text wins, so a malformed bytes argument is refused all the same.
  std::optional<std::string> bytes = TRY(args.optional_bytes("bytes"));
  std::optional<std::string> encoded = TRY(args.optional_base64("bytesBase64"));
  if (!content) content = bytes ? std::move(bytes) : std::move(encoded);
  return Json(TRY(write_output_file(folder, name, content)).string());
}

Answer batch_reveal(const Args& args) {
  const std::string folder = TRY(args.string("folder"));
  TRY(reveal_folder(output_folder(folder)));
  return Json(nullptr);
}

std::string batch_lane(const Args& args) {
  auto folder = args.string("folder");
  return "batch:" + sanitize_name(folder ? *folder : std::string());
}

}  // namespace parlowen::batchout
