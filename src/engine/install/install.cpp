#include "engine/install/install.hpp"

#include <cstdio>

#include "engine/install/build_marker.hpp"
#include "engine/constants.hpp"
#include "engine/install/download.hpp"
#include "engine/install/file_digest.hpp"
#include "engine/install/cancel.hpp"
#include "engine/install/constants.hpp"
#include "engine/install/progress.hpp"
#include "engine/install/judge_download.hpp"
#include "engine/locate.hpp"
#include "engine/install/model_fetch.hpp"
#include "engine/install/unpack.hpp"

namespace parlowen::engine {

namespace fs = std::filesystem;

namespace {

void remove_quietly(const fs::path& path) {
  std::error_code ignored;  // a leftover archive is overwritten by the next download
  fs::remove(path, ignored);
}

// The archive is run afterwards, so it must be the very build this host pins.
Result<void> verify_archive(const fs::path& archive, const std::string& pinned) {
  auto digest = sha256_file(archive);
  if (!digest) return failure("engine archive checksum could not be computed: " + digest.error());
  if (*digest != pinned) return failure("engine archive checksum mismatch — removed; try again");
  return {};
}

// Downloads and verifies the archive, unpacks it and writes the marker. With an old engine in
// place every failure is the caller's to ignore: the old engine keeps working.
Result<void> fetch_engine(EventSink& events, const InstallSettings& settings) {
  if (auto created = create_engine_dir(); !created) return created;
  const auto folder = engine_dir();
  const auto archive = folder / ENGINE_ARCHIVE_FILE;
  auto downloaded = download_to_file(
      events, {STAGE_ENGINE, file_url(engine_base_url(), ENGINE_ARCHIVE_FILE), archive, ENGINE_ARCHIVE_HINT_BYTES});
  Result<void> verified = downloaded ? verify_archive(archive, settings.engine_sha256)
                                     : Result<void>(failure(downloaded.error().message));
  if (!verified) {
    remove_quietly(archive);
    return verified;
  }
  auto unpacked = unpack_engine_archive(archive, folder);
  remove_quietly(archive);
  if (!unpacked) return unpacked;
  if (!find_engine_cli()) return failure("engine unpacked but the binary was not found");
  write_build_marker(folder, ENGINE_BUILD_STAMP);  // a missing marker only means another update
  return {};
}

Result<void> ensure_engine(EventSink& events, const InstallSettings& settings) {
  const auto found = find_engine_cli();
  if (found && env_text("PARLOWEN_ENGINE_CLI")) return {};
  // Without a pinned checksum no archive can be trusted, so none is fetched: an engine in
  // place stays, and a machine without one learns that at once instead of after the download.
  if (settings.engine_sha256.empty()) {
    if (found) return {};
    return failure("this build cannot verify a downloaded engine: it was built without the engine archive's checksum");
  }
  const auto marker = read_build_marker(engine_dir());
  if (found && marker == ENGINE_BUILD_STAMP) return {};
  if (found) {
    emit_install_progress(events, STAGE_ENGINE, 0, 0,
                          "Updating the translation engine (" + marker.value_or("pre-stamp") + " → " +
                              std::string(ENGINE_BUILD_STAMP) + ")…");
  }
  auto fetched = fetch_engine(events, settings);
  if (!fetched && !found) return fetched;
  return {};
}

}  // namespace

Result<EngineStatus> run_install(EventSink& events, EngineCore& core, const InstallSettings& settings) {
  {
    auto downloads = lock_downloads();
    TRY(check_free_space(settings.free_space));
    TRY(ensure_engine(events, settings));
    if (!find_model()) {
      TRY(fetch_model_file(events, {STAGE_MODEL, MODEL_FILE, MODEL_BYTES,
                                    "model download was truncated — removed; try again"}));
    }
    if (auto judge = ensure_judge_file(events); judge) {
      emit_install_progress(events, STAGE_DONE, 0, 0, "Installed.");
    } else {
      const std::string line = "[install] checker download failed: " + judge.error();
      if (settings.diagnostic) {
        settings.diagnostic(line);
      } else {
        std::fprintf(stderr, "%s\n", line.c_str());
      }
      emit_install_progress(events, STAGE_DONE, 0, 0,
                            "Installed. The checker could not be downloaded — translations work; the checker is "
                            "fetched again next time Parlowen opens.");
    }
  }
  return read_engine_status(core);
}

}  // namespace parlowen::engine
