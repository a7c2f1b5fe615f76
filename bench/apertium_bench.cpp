// The Apertium engine through the host against the same pipeline driven directly:
//   1. the 1,000 English sentences of bench/english-sentences.txt (Proverbs and Ecclesiastes of
//      the King James Version, public domain, one sentence a line) into Spanish, through the
//      host's translate path to build/parlowen-engine, and through one eng-spa pipeline of the
//      same stages in null-flush mode, alternating in rounds within one run;
//   2. the first sentence of a cold direction: with the daemon still to start, in a running
//      daemon, and with the plain apertium command for reference.
// Usage: apertium_bench [sentences file]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apertium_engine/mode_file.hpp"
#include "apertium_engine/pipeline.hpp"
#include "apertium_engine/stream_format.hpp"
#include "base/args.hpp"
#include "engine/commands.hpp"
#include "engine/engine_core.hpp"

namespace fs = std::filesystem;
using namespace parlowen;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* MODES = "/usr/share/apertium/modes";

class NullSink : public EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "apertium_bench: %s\n", message.c_str());
  std::exit(1);
}

double seconds_since(Clock::time_point began) { return std::chrono::duration<double>(Clock::now() - began).count(); }

std::string host_translate(engine::EngineCore& core, NullSink& sink, const std::string& text, const char* source,
                           const char* target) {
  Payload payload{Json{{"text", text}, {"source", source}, {"target", target}}, false};
  auto answer = engine::engine_translate({core, sink}, Args("engine_translate", payload));
  if (!answer) die("host request failed: " + answer.error());
  return answer->get<std::string>();
}

double host_round(engine::EngineCore& core, NullSink& sink, const std::vector<std::string>& sentences,
                  std::size_t first, std::size_t count) {
  const auto began = Clock::now();
  for (std::size_t i = first; i < first + count; ++i) host_translate(core, sink, sentences[i], "eng_Latn", "spa_Latn");
  return seconds_since(began);
}

double direct_round(apertium::Pipeline& pipeline, const std::vector<std::string>& sentences, std::size_t first,
                    std::size_t count) {
  const auto began = Clock::now();
  for (std::size_t i = first; i < first + count; ++i) {
    auto reply = pipeline.run(apertium::to_stream(sentences[i]));
    if (!reply) die("direct pipeline failed: " + reply.error());
    if (apertium::from_stream(*reply).empty()) die("direct pipeline gave nothing");
  }
  return seconds_since(began);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const fs::path file = argc > 1 ? fs::path(argv[1]) : fs::path(SENTENCES_PATH);
  std::vector<std::string> sentences;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) sentences.push_back(line);
  }
  if (sentences.empty()) die("no sentences in " + file.string());

  ::setenv("PARLOWEN_ENGINE_CLI", ENGINE_PATH, 1);
  ::setenv("PARLOWEN_ENGINE_MODEL", MODES, 1);
  ::unsetenv("PARLOWEN_ENGINE_JUDGE");
  ::setenv("PARLOWEN_GPU_LAYERS", "0", 1);

  engine::EngineCore core;
  NullSink sink;
  auto began = Clock::now();
  host_translate(core, sink, sentences[0], "eng_Latn", "spa_Latn");
  const double cold_daemon = seconds_since(began);
  began = Clock::now();
  host_translate(core, sink, "El comité no aprobó el presupuesto.", "spa_Latn", "eng_Latn");
  const double cold_direction = seconds_since(began);
  began = Clock::now();
  if (std::system("echo 'The committee did not approve the budget.' | apertium eng-spa > /dev/null") != 0) {
    die("the apertium command failed");
  }
  const double plain_command = seconds_since(began);

  auto stages = apertium::read_mode_file(fs::path(MODES) / "eng-spa.mode");
  if (!stages) die(stages.error());
  auto pipeline = apertium::Pipeline::start(*stages);
  if (!pipeline) die(pipeline.error());
  direct_round(*pipeline, sentences, 0, 1);

  // Short alternating rounds spread machine noise over both sides alike, and the median of the
  // rounds' ratios keeps a burst of load on one side from deciding the figure.
  constexpr std::size_t kRounds = 50;
  double host_seconds = 0;
  double direct_seconds = 0;
  std::vector<double> round_ratios;
  for (std::size_t r = 0; r < kRounds; ++r) {
    const std::size_t first = r * sentences.size() / kRounds;
    const std::size_t count = (r + 1) * sentences.size() / kRounds - first;
    if (count == 0) continue;
    const double host = host_round(core, sink, sentences, first, count);
    const double direct = direct_round(*pipeline, sentences, first, count);
    host_seconds += host;
    direct_seconds += direct;
    round_ratios.push_back(direct / host);
  }
  std::sort(round_ratios.begin(), round_ratios.end());
  const double median_ratio = round_ratios[round_ratios.size() / 2];
  const double host_rate = static_cast<double>(sentences.size()) / host_seconds;
  const double direct_rate = static_cast<double>(sentences.size()) / direct_seconds;
  std::printf("eng-spa, %zu sentences in %zu alternating rounds\n", sentences.size(), round_ratios.size());
  std::printf("  through the host:        %8.1f sentences/s  (%.2f ms each)\n", host_rate, 1e3 / host_rate);
  std::printf("  pipeline driven directly: %7.1f sentences/s  (%.2f ms each)\n", direct_rate, 1e3 / direct_rate);
  std::printf("  host / direct, overall:  %8.3f\n", host_rate / direct_rate);
  std::printf("  host / direct, median round: %4.3f  (goal at least 0.95)\n", median_ratio);
  std::printf("first sentence of a cold direction (goal under 1.5 s)\n");
  std::printf("  daemon still to start:   %8.3f s\n", cold_daemon);
  std::printf("  in a running daemon:     %8.3f s\n", cold_direction);
  std::printf("  plain apertium command:  %8.3f s  (one call, for reference)\n", plain_command);
  return 0;
}
