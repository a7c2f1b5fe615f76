// Recognises the same region of a generated 1920 × 1080 screenshot through ocr_file and
// through the tesseract command line, alternating, and prints both median times and their
// ratio. Both read the same PNG file with the same language data; the words each found are
// compared so that a fast but wrong path shows.
//   ocr_bench [rounds]   (default 5)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "ocr/commands.hpp"
#include "platform/pictures/system_pictures.hpp"
#include "platform/pictures/text_recognition.hpp"

// Draws a screenshot with ImageMagick, crops a text region from it, and times three ways of
// reading that region: ocr_file inside this process, the tesseract command, and the same command
// held to one thread. The picture reaches ocr_file as base64 in a payload and the command as a
// file path. Each run overwrites the text its side produced before, so the comparison at the end
// judges the last run of each. The medians are printed only when those texts agree well enough;
// otherwise both texts go to stderr and the exit code is 1.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kParagraphs[] = {
    "Quarterly report: the shipping team moved forty crates of glassware to the northern depot.",
    "Please review the attached figures before Thursday and send your comments to the office.",
    "The meeting on budget planning starts at nine o'clock in the small conference room.",
    "Every customer who ordered before the holiday will receive a written confirmation.",
    "Our new warehouse keeps a steady temperature, which protects the paper archives well.",
    "If the printer on the second floor stops again, call the help desk and leave a note.",
};

// Runs a program found through PATH and waits for it. No shell is involved, so spaces, quotes and
// # in the arguments need no escaping. Returns the exit code, or -1 when the program could not be
// started or was ended by a signal.
int run_quietly(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {}) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  // posix_spawnp finds the end of the argument list, and of the environment below, by a null
  // pointer.
  args.push_back(nullptr);
  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.push_back(*entry);
  for (const auto& entry : extra_env) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child's stderr is silenced; its stdout stays that of the benchmark.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number directly, and after a failure there is no child to wait
  // for.
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A desktop-like screenshot: a grey backdrop, a panel, and a window with a title bar and
// paragraphs of body text; the region is the window's body.
bool make_region(const fs::path& folder, fs::path& region) {
  const fs::path screen = folder / "screen.png";
  region = folder / "region.png";
  // ImageMagick works through these in order: each -fill, -font and -pointsize holds for the
  // drawing after it, and later shapes cover earlier ones.
  std::vector<std::string> command = {"convert", "-size", "1920x1080", "xc:#c9ced6", "-fill", "#2b2f36", "-draw",
                                      "rectangle 0,1040 1920,1080", "-fill", "white", "-draw",
                                      "rectangle 240,120 1680,940", "-fill", "#e4e7ec", "-draw",
                                      "rectangle 240,120 1680,160", "-fill", "black", "-font", "DejaVu-Sans",
                                      "-pointsize", "20", "-annotate", "+260,148", "Report - Text Editor",
                                      "-pointsize", "22"};
  // Text baselines run from 220 in steps of 38. The 18 lines end at 220 + 17 * 38 = 866, above the
  // crop's lower edge at 150 + 780 = 930; more repeats or a larger step could push lines out of
  // the region.
  int y = 220;
  for (int repeat = 0; repeat < 3; ++repeat) {
    for (const char* line : kParagraphs) {
      command.insert(command.end(), {"-annotate", "+280+" + std::to_string(y), line});
      y += 38;
    }
  }
  command.push_back(screen.string());
  if (run_quietly(command) != 0) return false;
  // +repage drops the canvas size and offset that -crop leaves behind, so the PNG describes only
  // the 1400x780 region.
  return run_quietly({"convert", screen.string(), "-crop", "1400x780+260+150", "+repage", region.string()}) == 0;
}

// Splits on whitespace alone, so case and punctuation count: "depot." and "depot" are different
// words. The set keeps one of each, so the repeated paragraphs add nothing.
std::set<std::string> words(const std::string& text) {
  std::set<std::string> found;
  std::istringstream in(text);
  for (std::string word; in >> word;) found.insert(word);
  return found;
}

// Sorts its own copy and leaves the caller's times in order. An even count gives the upper of the
// two middle values, the third of four. The list must not be empty, which holds because main runs
// at least one round.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, which is raised to one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path folder = fs::temp_directory_path() / ("parlowen-ocr-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::path region;
  if (!make_region(folder, region)) {
    std::fprintf(stderr, "ImageMagick could not draw the screenshot\n");
    return 1;
  }
  std::ifstream file(region, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The command is given this choice with -l, while ocr_file receives only the picture.
  const std::string language = parlowen::pictures::usable_languages(parlowen::pictures::locale_languages(),
                                                                     parlowen::pictures::language_data_folder());
  if (language.empty()) {
    std::fprintf(stderr, "no Tesseract language data for this locale\n");
    return 1;
  }
  // tesseract adds .txt to this base name itself, so the result is read back from cli.txt.
  const fs::path out_base = folder / "cli";

  parlowen::pictures::SystemPictures pictures;
  parlowen::Payload payload;
  // Encoding happens once here and stays out of the timed runs.
  payload.object = parlowen::Json{{"imageBase64", parlowen::base64_encode(std::string(bytes.begin(), bytes.end()))}};
  const parlowen::Args args("ocr_file", payload);

  std::string ours_text, cli_text;
  auto ours = [&] {
    auto answer = parlowen::ocr::ocr_file(pictures, args);
    if (!answer) {
      std::fprintf(stderr, "ocr_file failed: %s\n", answer.error().c_str());
      std::exit(1);
    }
    ours_text = answer->get<std::string>();
  };
  // The measured time covers starting the process and reading its result file back, not
  // recognition alone.
  auto command = [&](const std::vector<std::string>& env) {
    if (run_quietly({"tesseract", region.string(), out_base.string(), "-l", language}, env) != 0) {
      std::fprintf(stderr, "the tesseract command failed\n");
      std::exit(1);
    }
    std::ifstream text(out_base.string() + ".txt");
    cli_text.assign(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
  };
  // The command as a user runs it, and limited to one OpenMP thread as its manual advises for
  // busy machines.
  auto cli = [&] { command({}); };
  auto cli_one = [&] { command({"OMP_THREAD_LIMIT=1"}); };
  auto timed = [](const char* name, auto&& work) {
    const auto start = Clock::now();
    work();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Each time as it comes: on a busy machine the unlimited command can take minutes.
    std::fprintf(stderr, "  %s %.1f ms\n", name, ms);
    return ms;
  };

  // One untimed run each way, so the language data is in the page cache for all.
  ours();
  // The one-thread form warms up for both command forms, since they read the same files.
  cli_one();
  std::vector<double> ours_ms, cli_ms, cli_one_ms;
  for (int round = 0; round < rounds; ++round) {
    // Alternating order, so neither side always runs on the warmer machine.
    if (round % 2 == 0) {
      ours_ms.push_back(timed("ocr_file", ours));
      cli_ms.push_back(timed("tesseract", cli));
      cli_one_ms.push_back(timed("tesseract, one thread", cli_one));
    } else {
      // Odd rounds run the list backwards: the unlimited command stays in the middle while the
      // other two swap ends.
      cli_one_ms.push_back(timed("tesseract, one thread", cli_one));
      cli_ms.push_back(timed("tesseract", cli));
      ours_ms.push_back(timed("ocr_file", ours));
    }
  }

  const auto ours_words = words(ours_text), cli_words = words(cli_text);
  std::size_t shared = 0;
  for (const auto& word : ours_words) shared += cli_words.count(word);
  // The paragraphs hold 69 distinct words, so the floor of 50 catches a run in which both sides
  // read almost nothing and would still agree. The second test wants nine tenths of the command's
  // words found by ocr_file too, in whole numbers: of 70 words, 63 shared pass (630 against 630)
  // and 62 fail. Extra words from ocr_file do not count against it.
  if (ours_words.size() < 50 || shared * 10 < cli_words.size() * 9) {
    std::fprintf(stderr, "the two paths read different texts:\n--- ocr_file\n%s\n--- tesseract\n%s\n", ours_text.c_str(),
                 cli_text.c_str());
    return 1;
  }
  const double ours_median = median(ours_ms), cli_median = median(cli_ms), cli_one_median = median(cli_one_ms);
  std::printf("region 1400x780 of a 1920x1080 screenshot, language %s, %d rounds, medians\n", language.c_str(),
              rounds);
  std::printf("ocr_file                               %8.1f ms  (%zu words)\n", ours_median, ours_words.size());
  std::printf("tesseract command                      %8.1f ms  (%zu words, %zu in common)\n", cli_median,
              cli_words.size(), shared);
  std::printf("tesseract command, OMP_THREAD_LIMIT=1  %8.1f ms\n", cli_one_median);
  // Below 1 ocr_file is the faster; 330 ms against 300 ms prints 1.100. The goal is only printed
  // and does not affect the exit code.
  std::printf("ratio ocr_file / tesseract command: %.3f (goal <= 1.1)\n", ours_median / cli_median);
  std::printf("ratio ocr_file / tesseract command, one thread: %.3f\n", ours_median / cli_one_median);
  fs::remove_all(folder);
  return 0;
}
