// The translation engine program backed by Apertium: the daemon form
//   parlowen-engine --serve [<modes folder>] [--gpu-layers N] [--judge <path>]
// and the one-shot form
//   parlowen-engine <modes folder> <in-file> <target> <source> <out-file>
// The modes folder takes the place of a model; the checker does not apply here. Apertium runs on
// the processor only, so a daemon asked for GPU layers refuses to start: the host then starts it
// again on the processor and reports what really does the work.
#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "apertium_engine/requests.hpp"

namespace {

constexpr std::string_view DEFAULT_MODES = "/usr/share/apertium/modes";
constexpr std::string_view USAGE =
    "usage: parlowen-engine --serve [<modes folder>] [--gpu-layers N] [--judge <path>]\n"
    "       parlowen-engine <modes folder> <in-file> <target> <source> <out-file>\n";

int usage() {
  std::cout << USAGE << std::flush;
  return 2;
}

int serve(const std::vector<std::string_view>& args) {
  std::string_view modes = DEFAULT_MODES;
  std::size_t i = 1;
  if (i < args.size() && !args[i].starts_with("--")) modes = args[i++];
  for (; i < args.size(); i += 2) {
    if ((args[i] != "--gpu-layers" && args[i] != "--judge") || i + 1 >= args.size()) return usage();
    if (args[i] == "--gpu-layers" && args[i + 1] != "0") {
      std::cout << "this engine has no GPU support: it runs on the processor only" << std::endl;
      return 2;
    }
  }
  return parlowen::apertium::serve(modes, std::cin, std::cout);
}

int one_shot(const std::vector<std::string_view>& args) {
  parlowen::apertium::Translator translator(args[0]);
  auto done = parlowen::apertium::translate_file(translator, args[1], args[2], args[3], args[4]);
  if (done) return 0;
  std::cout << done.error().message << std::endl;
  return done.error().kind == parlowen::apertium::TranslateFault::UnsupportedPair ? 2 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A stage that dies must come back as a failed write, not end this process.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--serve") return serve(args);
  if (args.size() == 5) return one_shot(args);
  return usage();
}
