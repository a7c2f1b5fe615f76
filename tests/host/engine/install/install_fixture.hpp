#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_core.hpp"
#include "engine/install/install.hpp"
#include "base/json.hpp"
#include "host/support/private_profile.hpp"
#include "host/support/recording_sink.hpp"
#include "scripted_server.hpp"

namespace parlowen::engine::testing {

struct ZipEntry {
  enum Kind { File, Folder, Link };
  std::string name;
  std::string content;  // the link's target for a Link
  Kind kind = File;
};

// A zip archive in memory, written by libarchive.
std::string make_zip(const std::vector<ZipEntry>& entries);
// Turns the central-directory record of `name` into a character device.
std::string mark_as_device(std::string zip, const std::string& name);
std::string sha256_hex(std::string_view bytes);

// Answers a GET of a file of `size` bytes whose content is pattern(offset), honouring an open
// "bytes=N-" range with a correct 206.
void serve_pattern(const SeenRequest& request, Connection& connection, std::uint64_t size);

// A private profile, no PARLOWEN_* or proxy variables, the cancel flag cleared. Every event the
// sink receives must be install progress.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path profile() const { return profile_->path(); }
  std::filesystem::path engine_folder() const;
  std::filesystem::path model_path() const;
  std::filesystem::path judge_path() const;

  // Starts the server and points both download bases at it ("<base>/engine", "<base>/pack").
  ScriptedServer& serve(Handler handler);
  std::filesystem::path make_sparse(const std::filesystem::path& path, std::uint64_t bytes);
  void write_file(const std::filesystem::path& path, std::string_view content);
  std::string read_file(const std::filesystem::path& path) const;
  std::uint64_t size_of(const std::filesystem::path& path) const;

  // The settings of run_install with `digest` pinned and a roomy volume.
  InstallSettings settings(const std::string& digest);

  // "<stage> <received>/<total>[ <message>]" per progress event, for whole-sequence comparisons.
  std::vector<std::string> progress_lines() const;

  std::shared_ptr<EngineCore> shared_core = std::make_shared<EngineCore>();
  EngineCore& core = *shared_core;
  ::parlowen::testing::RecordingSink sink;
  std::vector<std::string> diagnostics;

 private:
  std::optional<::parlowen::testing::PrivateProfile> profile_;
  std::unique_ptr<ScriptedServer> server_;
};

// The engine archive most tests install: the preferred executable and a data file in a folder.
std::string good_engine_zip();

}  // namespace parlowen::engine::testing
