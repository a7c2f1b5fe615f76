#include "host/support/rendered_text.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace parlowen::testing {

std::vector<std::uint8_t> render_text(const std::string& text, const std::string& format, int point_size,
                                      const std::string& options) {
  // label: reads "\n" as a line break; the tests' texts hold no single quotes.
  std::string label;
  for (char c : text) label += c == '\n' ? std::string("\\n") : std::string(1, c);
  // Written to a file: some formats come out differently on a pipe.
  char path[] = "/tmp/parlowen-picture-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  const std::string command = "convert -background white -fill black -pointsize " + std::to_string(point_size) +
                              " -bordercolor white -border 20 'label:" + label + "' " + options + " " + format + ":" + path +
                              " 2>/dev/null";
  std::vector<std::uint8_t> bytes;
  if (std::system(command.c_str()) == 0) {
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::remove(path);
  return bytes;
}

}  // namespace parlowen::testing
