#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_core.hpp"
#include "base/answer.hpp"
#include "base/json.hpp"
#include "host/support/private_profile.hpp"
#include "host/support/recording_sink.hpp"

namespace parlowen::engine::testing {

// One line of the fake engine's log: "<pid>\t<kind>\t<field>…".
struct LogEntry {
  long pid;
  std::string kind;
  std::vector<std::string> fields;
};

// A private profile folder per test with a fake engine to install, the PARLOWEN_* variables
// cleared, and short durations for the engine core.
// How the engine program is put in place: linked to the fake engine, or copied as an installed
// engine is, whose files the installation watch hears of.
enum class EngineProgram { linked, copied };

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path profile() const { return profile_->path(); }
  std::filesystem::path engine_folder() const;
  std::filesystem::path legacy_folder() const;

  // The fake engine under `name` (a symbolic link) in `folder`.
  std::filesystem::path install_engine(const std::filesystem::path& folder,
                                       const std::string& name = "parlowen-engine-vk.exe");
  // A sparse file of `bytes` bytes.
  std::filesystem::path make_file(const std::filesystem::path& path, std::uint64_t bytes);
  // Engine, model and checker in the engine folder.
  void install_all(bool with_judge = true, EngineProgram program = EngineProgram::linked);

  void script(const std::vector<std::string>& lines);
  std::vector<LogEntry> log() const;
  std::vector<LogEntry> log(const std::string& kind) const;
  std::vector<std::string> request_lines() const;
  std::vector<long> engine_pids(const std::string& mode) const;  // "serve" or "oneshot"

  // Files left in the private request folder.
  std::vector<std::string> leftover_request_files() const;

  EngineCore& core();
  void reset_core(EngineTimings timings);
  // The core sees a machine with a graphics card unless a test takes it away.
  void without_graphics_card();
  std::vector<std::string> diagnostics() const;

  Answer translate(const Json& args);
  Answer embed(const Json& args);
  Json status();
  // The "state" of each engine-daemon-state event the sink received.
  std::vector<std::string> states() const;

  ::parlowen::testing::RecordingSink sink;

 private:
  std::optional<::parlowen::testing::PrivateProfile> profile_;
  EngineTimings timings_;
  bool graphics_card_ = true;
  std::unique_ptr<EngineCore> core_;
  std::shared_ptr<std::vector<std::string>> diagnostics_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::mutex> diagnostics_mutex_ = std::make_shared<std::mutex>();
};

EngineTimings short_timings();
bool process_exists(long pid);
// Waits up to `limit` for `condition`; the default is only an outer bound for a slow, busy machine.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace parlowen::engine::testing
