/*
 * Checks which engine program and model files are found, and how the GPU layer and thread numbers
 * are worked out. The parameterized cases list files to create in the engine and legacy folders,
 * call a locator and compare its path, shortened to folder and name, with the expected text. The
 * tests after them set environment variables and read the outcome both from the functions and from
 * status(), so the two must agree. Files have to be in place, and variables set, before the call
 * that looks at them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/constants.hpp"
#include "engine/daemon.hpp"
#include "engine/locate.hpp"
#include "engine/status.hpp"
#include "engine_fixture.hpp"

namespace parlowen::engine::testing {
namespace {

namespace fs = std::filesystem;

enum class Folder { Engine, Legacy };

// The length matters for the models, which are accepted by size. The programs are placed with 0
// bytes and still found, so their name alone decides.
struct Placed {
  Folder folder;
  std::string name;
  std::uint64_t bytes;
};

struct LocateCase {
  std::string label;
  std::vector<Placed> files;
  // What the locator under test gives, as "<folder>/<name>"; empty for nothing.
  std::string expected;
};

class LocateTest : public EngineTest, public ::testing::WithParamInterface<LocateCase> {
 protected:
  fs::path folder(Folder which) const { return which == Folder::Engine ? engine_folder() : legacy_folder(); }

  void place_all() {
    for (const auto& file : GetParam().files) make_file(folder(file.folder) / file.name, file.bytes);
  }

  // An absent result becomes the empty string, the same value a case uses to say that nothing may
  // be found. Only the engine folder is compared; another parent prints as legacy, which is enough
  // because place_all fills just these two.
  std::string relative(const std::optional<fs::path>& found) const {
    if (!found) return "";
    return (found->parent_path() == engine_folder() ? "engine/" : "legacy/") + found->filename().string();
  }
};

// Two suites, because an instantiation feeds its values to every TEST_P of its suite: with a
// single class the program cases would also run against the model locators.
class CliLocateTest : public LocateTest {};
class ModelLocateTest : public LocateTest {};

// The search goes by name first and by folder second. With parlowen-engine.exe in the engine
// folder and parlowen-engine-vk.exe in the legacy one, the legacy file wins; the engine folder
// wins only between files of the same name.
TEST_P(CliLocateTest, NamesOutrankFolders) {
  place_all();
  EXPECT_EQ(relative(find_engine_cli()), GetParam().expected);
}

// The last case drops the .exe ending from a known name and must find nothing, so names are
// matched whole and not by their beginning.
INSTANTIATE_TEST_SUITE_P(
    Engine, CliLocateTest,
    ::testing::Values(
        LocateCase{"OnlyInTheOlderFolder", {{Folder::Legacy, "parlowen-engine.exe", 0}}, "legacy/parlowen-engine.exe"},
        LocateCase{"SameNameInBothFolders",
                   {{Folder::Legacy, "parlowen-engine.exe", 0}, {Folder::Engine, "parlowen-engine.exe", 0}},
                   "engine/parlowen-engine.exe"},
        LocateCase{"PreferredNameInTheOlderFolder",
                   {{Folder::Engine, "parlowen-engine.exe", 0}, {Folder::Legacy, "parlowen-engine-vk.exe", 0}},
                   "legacy/parlowen-engine-vk.exe"},
        LocateCase{"OldestNameOnly", {{Folder::Engine, "yavun-translate.exe", 0}}, "engine/yavun-translate.exe"},
        LocateCase{"UnknownNameOnly", {{Folder::Engine, "parlowen-engine", 0}}, ""}),
    [](const auto& info) { return info.param.label; });

// A model counts only at its exact length, and a wrong copy does not end the search: the next
// folder is still tried. The file list of a case must not be empty, since its first name picks the
// locator.
TEST_P(ModelLocateTest, OnlyExactLengthsCount) {
  place_all();
  // Each case places models of one name; the locator is chosen by that name.
  const bool judge = GetParam().files.front().name == JUDGE_FILE;
  EXPECT_EQ(relative(judge ? find_judge() : find_model()), GetParam().expected);
}

// Strings of their own, so that the cases can join them to a folder prefix with +.
const std::string model(MODEL_FILE);
const std::string judge(JUDGE_FILE);

// The model must have 1405763008 bytes: 1405763007 and 1405763009 are both refused. The last case
// gives the judge the model's length, which shows that the two lengths are not interchangeable.
INSTANTIATE_TEST_SUITE_P(
    Models, ModelLocateTest,
    ::testing::Values(
        LocateCase{"ShortHereCompleteInTheOlderFolder",
                   {{Folder::Engine, model, MODEL_BYTES - 1}, {Folder::Legacy, model, MODEL_BYTES}},
                   "legacy/" + model},
        LocateCase{"ShortInBoth", {{Folder::Engine, model, MODEL_BYTES - 1}, {Folder::Legacy, model, MODEL_BYTES - 1}}, ""},
        LocateCase{"OneByteLong", {{Folder::Engine, model, MODEL_BYTES + 1}}, ""},
        LocateCase{"CompleteInBoth", {{Folder::Engine, model, MODEL_BYTES}, {Folder::Legacy, model, MODEL_BYTES}},
                   "engine/" + model},
        LocateCase{"JudgeComplete", {{Folder::Engine, judge, JUDGE_BYTES}}, "engine/" + judge},
        LocateCase{"JudgeOfTheModelsLength", {{Folder::Engine, judge, MODEL_BYTES}}, ""}),
    [](const auto& info) { return info.param.label; });

// A path from the environment is taken if it exists, without the length check: the 10-byte file
// serves as model and as judge although a full installation is present. A path that does not exist
// is passed over and the installed file is used.
TEST_F(EngineTest, OverridesWinWhateverTheirSizeAndFallBackWhenMissing) {
  install_all();
  const fs::path small = make_file(profile() / "tiny.gguf", 10);
  const fs::path folder = profile() / "a-folder";
  fs::create_directories(folder);

  ::setenv("PARLOWEN_ENGINE_MODEL", small.c_str(), 1);
  ::setenv("PARLOWEN_ENGINE_JUDGE", small.c_str(), 1);
  ::setenv("PARLOWEN_ENGINE_CLI", folder.c_str(), 1);
  EXPECT_EQ(find_model(), small);
  EXPECT_EQ(find_judge(), small);
  EXPECT_EQ(find_engine_cli(), folder);  // any entry counts, a folder too
  const Json reported = status();
  EXPECT_EQ(reported.at("model"), small.string());
  // This is the length a model must have, not the size of the file in use, so it stays the same
  // with the 10-byte override.
  EXPECT_EQ(reported.at("modelBytes"), MODEL_BYTES);
  EXPECT_EQ(reported.at("cliFromEnvironment"), true);

  for (const char* name : {"PARLOWEN_ENGINE_MODEL", "PARLOWEN_ENGINE_JUDGE", "PARLOWEN_ENGINE_CLI"}) {
    ::setenv(name, (profile() / "missing").c_str(), 1);
  }
  EXPECT_EQ(find_model(), engine_folder() / model);
  EXPECT_EQ(find_judge(), engine_folder() / judge);
  EXPECT_EQ(find_engine_cli(), engine_folder() / "parlowen-engine-vk.exe");
  // Named but missing, so the profile's pack is the one in use.
  EXPECT_EQ(status().at("cliFromEnvironment"), false);
}

// Compares the serialized text, so key order, explicit nulls and number format are fixed along
// with the values. Without a daemon, past or present, both layer fields are null, while the
// requested number already shows its default of 99.
TEST_F(EngineTest, FreshProfileStatusIsExact) {
  EXPECT_EQ(serialize_engine_status(read_engine_status(core())),
            R"({"platformSupported":true,"cli":null,"cliFromEnvironment":false,"model":null,"judge":null,"daemonLive":false,)"
            R"("gpuLayers":null,"lastGpuLayers":null,"gpuLayersRequested":99,"modelBytes":1405763008,)"
            R"("judgeBytes":124835104})");
}

// No value leaves the variable unset, which is a different input from an empty string; both must
// give 99.
struct GpuLayersCase {
  std::optional<std::string> value;
  std::uint32_t expected;
};

class GpuLayersTest : public EngineTest, public ::testing::WithParamInterface<GpuLayersCase> {};

TEST_P(GpuLayersTest, ReadsTheEnvironmentAtEveryCall) {
  if (GetParam().value) {
    ::setenv("PARLOWEN_GPU_LAYERS", GetParam().value->c_str(), 1);
  }
  EXPECT_EQ(requested_gpu_layers(), GetParam().expected);
  EXPECT_EQ(status().at("gpuLayersRequested"), GetParam().expected);
}

// Surrounding white space is dropped, including the no-break space U+00A0 and the ideographic
// space U+3000, and one plus sign is allowed. 4294967295 is the largest 32-bit value; one more
// gives the default 99 and is neither wrapped nor clamped. The last literal is split in two
// because a hex escape would otherwise take the digits 12 as part of itself.
INSTANTIATE_TEST_SUITE_P(
    Values, GpuLayersTest,
    ::testing::Values(GpuLayersCase{std::nullopt, 99}, GpuLayersCase{"", 99}, GpuLayersCase{"   ", 99},
                      GpuLayersCase{" 12 ", 12}, GpuLayersCase{"\u00a012\u3000", 12}, GpuLayersCase{"+7", 7},
                      GpuLayersCase{"++7", 99}, GpuLayersCase{"-1", 99}, GpuLayersCase{"abc", 99},
                      GpuLayersCase{"1 2", 99}, GpuLayersCase{"0", 0}, GpuLayersCase{"4294967295", 4294967295U},
                      GpuLayersCase{"4294967296", 99}, GpuLayersCase{"\xff" "12", 99}));

// Two processors are left free and the result is held between 1 and 8: 6 gives 4, 10 gives 8, 64
// would give 62 and is cut to 8, and 1 is raised to 1. Zero, which the standard library reports
// when the count is unknown, is a case of its own and gives 2.
TEST(EngineThreadCount, ProcessorsMinusTwoWithinOneToEight) {
  const std::vector<std::pair<unsigned, unsigned>> cases = {{0, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 2},
                                                            {6, 4}, {10, 8}, {12, 8}, {64, 8}};
  for (const auto& [processors, expected] : cases) {
    EXPECT_EQ(engine_thread_count(processors), expected) << processors << " processors";
  }
}

}  // namespace
}  // namespace parlowen::engine::testing
