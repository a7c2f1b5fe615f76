// The Apertium engine through the host against the same pipeline driven directly:
//   1. the 1,000 English sentences of bench/english-sentences.txt (Proverbs and Ecclesiastes of
//      the King James Version, public domain, one sentence a line) into Spanish, through the
//      host's translate path to build/parlowen-engine, and through one eng-spa pipeline of the
//      same stages in null-flush mode, alternating in rounds within one run (each after one
//      untimed sentence, the two host sides taking turns before and after the direct one); the
//      host's request files go to the session's runtime folder, as in a desktop session (a
//      private folder in /dev/shm stands in for it when XDG_RUNTIME_DIR is unset), and to /tmp,
//      as without one;
//   2. the first sentence of a cold direction: with the daemon still to start, in a running
//      daemon, and with the plain apertium command for reference.
// Usage: apertium_bench [sentences file] [sentences to take, all by default]; the smallest run
// is apertium_bench bench/english-sentences.txt 1.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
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
#include "engine/request_files.hpp"

namespace fs = std::filesystem;
using namespace parlowen;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* MODES = "/usr/share/apertium/modes";

class NullSink : public EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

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

// Where the host's request files go for a round: the runtime folder, or the system's temporary
// folder when none is set.
void place_requests(const std::string& runtime_dir) {
  engine::remove_request_dir();
  if (runtime_dir.empty()) {
    ::unsetenv("XDG_RUNTIME_DIR");
  } else {
    ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
  }
}

// Each round begins with one sentence left out of its time: every side's processes have idled
// while the other sides ran, and the request folder of the round is made meanwhile, neither of
// which a running host pays per sentence.
double host_round(engine::EngineCore& core, NullSink& sink, const std::vector<std::string>& sentences,
                  std::size_t first, std::size_t count, const std::string& runtime_dir) {
  place_requests(runtime_dir);
  host_translate(core, sink, sentences[first], "eng_Latn", "spa_Latn");
  const auto began = Clock::now();
  for (std::size_t i = first; i < first + count; ++i) host_translate(core, sink, sentences[i], "eng_Latn", "spa_Latn");
  return seconds_since(began);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void direct_translate(apertium::Pipeline& pipeline, const std::string& text) {
  auto reply = pipeline.run(apertium::to_stream(text));
  if (!reply) die("direct pipeline failed: " + reply.error());
  if (apertium::from_stream(*reply).empty()) die("direct pipeline gave nothing");
}

double direct_round(apertium::Pipeline& pipeline, const std::vector<std::string>& sentences, std::size_t first,
                    std::size_t count) {
  direct_translate(pipeline, sentences[first]);
  const auto began = Clock::now();
  for (std::size_t i = first; i < first + count; ++i) direct_translate(pipeline, sentences[i]);
  return seconds_since(began);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const fs::path file = argc > 1 ? fs::path(argv[1]) : fs::path(SENTENCES_PATH);
  const std::size_t wanted = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : SIZE_MAX;
  std::vector<std::string> sentences;
  std::ifstream in(file);
  for (std::string line; sentences.size() < wanted && std::getline(in, line);) {
    if (!line.empty()) sentences.push_back(line);
  }
  if (sentences.empty()) die("no sentences in " + file.string());

  ::setenv("PARLOWEN_ENGINE_CLI", ENGINE_PATH, 1);
  ::setenv("PARLOWEN_ENGINE_MODEL", MODES, 1);
  ::unsetenv("PARLOWEN_ENGINE_JUDGE");
  ::setenv("PARLOWEN_GPU_LAYERS", "0", 1);

  std::string runtime_dir = env_or_empty("XDG_RUNTIME_DIR");
  std::string stand_in;
  if (runtime_dir.empty()) {
    stand_in = "/dev/shm/parlowen-bench-XXXXXX";
    if (::mkdtemp(stand_in.data()) == nullptr) die("cannot make a runtime folder in /dev/shm");
    runtime_dir = stand_in;
  }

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

  // Short alternating rounds spread machine noise over both sides alike, and the median of the
  // rounds' ratios keeps a burst of load on one side from deciding the figure.
  constexpr std::size_t kRounds = 50;
  double runtime_seconds = 0;
  double tmp_seconds = 0;
  double direct_seconds = 0;
  std::vector<double> runtime_ratios;
  std::vector<double> tmp_ratios;
  for (std::size_t r = 0; r < kRounds; ++r) {
    const std::size_t first = r * sentences.size() / kRounds;
    const std::size_t count = (r + 1) * sentences.size() / kRounds - first;
    if (count == 0) continue;
    // The two host sides swap places every round: the one after the direct round finds the
    // daemon's stages idle since, so neither side always pays for that.
    double runtime = 0;
    double direct = 0;
    double tmp = 0;
    if (r % 2 == 0) {
      runtime = host_round(core, sink, sentences, first, count, runtime_dir);
      direct = direct_round(*pipeline, sentences, first, count);
      tmp = host_round(core, sink, sentences, first, count, "");
    } else {
      tmp = host_round(core, sink, sentences, first, count, "");
      direct = direct_round(*pipeline, sentences, first, count);
      runtime = host_round(core, sink, sentences, first, count, runtime_dir);
    }
    runtime_seconds += runtime;
    tmp_seconds += tmp;
    direct_seconds += direct;
    runtime_ratios.push_back(direct / runtime);
    tmp_ratios.push_back(direct / tmp);
  }
  engine::remove_request_dir();
  if (!stand_in.empty()) ::rmdir(stand_in.c_str());
  const double count = static_cast<double>(sentences.size());
  std::printf("eng-spa, %zu sentences in %zu alternating rounds\n", sentences.size(), runtime_ratios.size());
  std::printf("  pipeline driven directly:       %7.1f sentences/s  (%.2f ms each)\n", count / direct_seconds,
              1e3 * direct_seconds / count);
  std::printf("  host, runtime folder%s: %7.1f sentences/s  (%.2f ms each)\n", stand_in.empty() ? "           " : " (stand-in)",
              count / runtime_seconds, 1e3 * runtime_seconds / count);
  std::printf("  host, /tmp:                     %7.1f sentences/s  (%.2f ms each)\n", count / tmp_seconds,
              1e3 * tmp_seconds / count);
  std::printf("  host / direct, runtime folder: overall %.3f, median round %.3f  (goal at least 0.95)\n",
              direct_seconds / runtime_seconds, median(runtime_ratios));
  std::printf("  host / direct, /tmp:           overall %.3f, median round %.3f\n", direct_seconds / tmp_seconds,
              median(tmp_ratios));
  std::printf("first sentence of a cold direction (goal under 1.5 s)\n");
  std::printf("  daemon still to start:   %8.3f s\n", cold_daemon);
  std::printf("  in a running daemon:     %8.3f s\n", cold_direction);
  std::printf("  plain apertium command:  %8.3f s  (one call, for reference)\n", plain_command);
  return 0;
}
