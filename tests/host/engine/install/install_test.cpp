/*
 * Runs the whole install against a scripted server and checks which files are fetched, replaced,
 * kept or removed. A test chooses the server's answers with start(), prepares the engine folder
 * with old_engine() and near_complete_models(), then calls install() or run_install() and compares
 * the status, the progress lines and the files. The engine comes first, then the model, then the
 * checker, and a failure weighs differently in each: a bad engine update is survivable when an old
 * engine exists, a missing model is fatal, and a missing checker only changes the closing message.
 */
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "engine/constants.hpp"
#include "engine/install/install.hpp"
#include "engine/install/cancel.hpp"
#include "engine/install/constants.hpp"
#include "engine/install/judge_download.hpp"
#include "install_fixture.hpp"

namespace parlowen::engine::testing {
namespace {

namespace fs = std::filesystem;

const std::string CHECKER_FAILED =
    "done 0/0 Installed. The checker could not be downloaded — translations work; the checker is fetched again "
    "next time Parlowen opens.";

// What the server answers for the engine archive and each model.
struct Answers {
  // Has to match the digest that install() pins by default, or the archive would fail its
  // checksum.
  std::string zip = good_engine_zip();
  int archive_status = 200;
  int model_status = 200;
  int judge_status = 200;
  const std::atomic<bool>* judge_gate = nullptr;  // the checker waits for it when set
};

// Routes by the end of the path. serve_pattern() refuses to send a whole model, so tests that
// expect a model to complete have to start from a partial file.
void answer(const Answers& answers, const SeenRequest& r, Connection& c) {
  auto failed = [&](int status) { c.send(response(status, {"Content-Length: 0"})); };
  if (r.target.ends_with("/engine/translate-win-x64.zip")) {
    // Both branches of the conditional must have the same type, so the result of send() is cast
    // away to match the void lambda.
    answers.archive_status == 200 ? static_cast<void>(c.send(ok(answers.zip))) : failed(answers.archive_status);
  } else if (r.target.ends_with("/pack/madlad-q3km.gguf")) {
    answers.model_status == 200 ? serve_pattern(r, c, MODEL_BYTES) : failed(answers.model_status);
  } else if (r.target.ends_with("/pack/minilm-q4.gguf")) {
    // The request is already recorded when the stall begins, so a test can see that the download
    // is under way while it is held back.
    if (answers.judge_gate != nullptr) c.stall(answers.judge_gate);
    answers.judge_status == 200 ? serve_pattern(r, c, JUDGE_BYTES) : failed(answers.judge_status);
  } else {
    failed(404);
  }
}

class RunInstallTest : public InstallTest {
 protected:
  ScriptedServer& start(Answers answers = {}) {
    // The handler reads this member through this from the server's side, so it is filled before
    // the server starts. TearDown() drops the server before the member is destroyed.
    answers_ = std::move(answers);
    return serve([this](const SeenRequest& r, Connection& c) { answer(answers_, r, c); });
  }
  Result<EngineStatus> install(const std::string& digest = sha256_hex(good_engine_zip())) {
    return run_install(sink, core, settings(digest));
  }
  fs::path engine() const { return engine_folder() / "parlowen-engine-vk.exe"; }
  fs::path marker() const { return engine_folder() / ".engine-build"; }
  fs::path archive() const { return engine_folder() / "translate-win-x64.zip"; }
  // The text "old engine" is how tests recognise that nothing was replaced. Without a stamp no
  // marker is written, which is the state of an engine installed before markers existed.
  void old_engine(std::optional<std::string> stamp) {
    write_file(engine(), "old engine");
    if (stamp) write_file(marker(), *stamp);
  }
  // A shortage of 0 makes a file complete and spares its download; a small one makes the client
  // resume and fetch just those last bytes.
  void near_complete_models(std::uint64_t model_short = 5, std::uint64_t judge_short = 3) {
    make_sparse(model_path(), MODEL_BYTES - model_short);
    make_sparse(judge_path(), JUDGE_BYTES - judge_short);
  }
  static std::string progress(std::string_view stage, std::uint64_t received, std::uint64_t total) {
    return std::string(stage) + " " + std::to_string(received) + "/" + std::to_string(total);
  }

  Answers answers_;
};

// The archive is fetched whole, while the model lacks 5 bytes and the checker 3, so their first
// events start just below the total. The exact list also fixes the order of the stages.
TEST_F(RunInstallTest, AFreshEngineAndPartialModelsEndInACompleteInstall) {
  start();
  near_complete_models();
  auto status = install();
  ASSERT_TRUE(status) << status.error();

  const auto zip_size = good_engine_zip().size();
  EXPECT_EQ(progress_lines(), (std::vector<std::string>{
                              progress("engine", 0, zip_size), progress("engine", zip_size, zip_size),
                              progress("model", MODEL_BYTES - 5, MODEL_BYTES), progress("model", MODEL_BYTES, MODEL_BYTES),
                              progress("judge", JUDGE_BYTES - 3, JUDGE_BYTES), progress("judge", JUDGE_BYTES, JUDGE_BYTES),
                              "done 0/0 Installed."}));
  EXPECT_EQ(status->cli, engine().native());
  EXPECT_EQ(status->model, model_path().native());
  EXPECT_EQ(status->judge, judge_path().native());
  EXPECT_EQ(read_file(marker()), "2026-09-06");
  EXPECT_FALSE(fs::exists(archive()));
  // The archive stores the executable with mode 0644, so the installer must have added the run
  // bit.
  EXPECT_EQ(fs::status(engine()).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

TEST_F(RunInstallTest, ACompleteInstallDownloadsNothingAndSkipsTheSpaceCheck) {
  auto& server = start();
  old_engine("2026-09-06");
  near_complete_models(0, 0);
  auto quiet = settings("");
  // A call is reported as a failure at once; returning 0 would also make the install refuse if it
  // went on.
  quiet.free_space = [](const fs::path&) -> std::optional<std::uint64_t> {
    ADD_FAILURE() << "the volume was asked";
    return 0;
  };
  ASSERT_TRUE(run_install(sink, core, quiet));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(progress_lines(), (std::vector<std::string>{"done 0/0 Installed."}));
}

// The engine has no marker and would normally count as outdated. Naming it through the environment
// variable takes it out of the installer's hands, even though it lies in the engine folder.
TEST_F(RunInstallTest, AnOverriddenEngineIsNeverUpdated) {
  auto& server = start();
  old_engine(std::nullopt);
  near_complete_models(0, 0);
  ::setenv("PARLOWEN_ENGINE_CLI", engine().c_str(), 1);
  ASSERT_TRUE(install());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(read_file(engine()), "old engine");
}

// Without a pinned checksum nothing downloaded could be trusted: no archive is fetched, a
// machine without an engine is told why at once, and an engine in place stays as it is.
TEST_F(RunInstallTest, ABuildWithoutAPinnedChecksumFetchesNoEngine) {
  auto& server = start();
  near_complete_models(0, 0);
  auto status = run_install(sink, core, settings(""));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(),
            "this build cannot verify a downloaded engine: it was built without the engine archive's checksum");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(fs::exists(engine()));

  // This stamp is outdated, so with a checksum the engine would be replaced; without one the
  // install succeeds and keeps it.
  old_engine("2025-01-01");
  ASSERT_TRUE(run_install(sink, core, settings("")));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(read_file(engine()), "old engine");
}

// The first value is the marker's content, or none for a missing marker; the second is the version
// the notice has to show for it.
class StaleEngineTest : public RunInstallTest,
                        public ::testing::WithParamInterface<std::pair<std::optional<std::string>, std::string>> {};

TEST_P(StaleEngineTest, IsReplacedAfterANotice) {
  start();
  old_engine(GetParam().first);
  near_complete_models(0, 0);
  ASSERT_TRUE(install());
  EXPECT_EQ(progress_lines().front(),
            "engine 0/0 Updating the translation engine (" + GetParam().second + " → 2026-09-06)…");
  EXPECT_EQ(read_file(engine()), "#!/bin/sh\necho new engine\n");
  EXPECT_EQ(read_file(marker()), "2026-09-06");
}

INSTANTIATE_TEST_SUITE_P(Markers, StaleEngineTest,
                         ::testing::Values(std::pair{std::optional<std::string>("2025-01-01"), std::string("2025-01-01")},
                                           std::pair{std::optional<std::string>(), std::string("pre-stamp")}));

// Each case runs twice: with an old engine the failure is absorbed and the install succeeds,
// without one the message becomes the install's error.
struct BadUpdate {
  const char* name;
  Answers answers;
  std::string digest;
  const char* message;  // the install's failure when no old engine is there
};

class BadUpdateTest : public RunInstallTest, public ::testing::WithParamInterface<BadUpdate> {};

TEST_P(BadUpdateTest, KeepsTheOldEngineAndItsMarker) {
  start(GetParam().answers);
  old_engine("2025-01-01");
  near_complete_models(0, 0);
  auto status = run_install(sink, core, settings(GetParam().digest));
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(read_file(engine()), "old engine");
  EXPECT_EQ(read_file(marker()), "2025-01-01");
  EXPECT_FALSE(fs::exists(archive()));
  // A failed unpack must leave no staging folder behind, and the old engine is still whole because
  // the new files were not put in place.
  EXPECT_FALSE(fs::exists(engine_folder() / UNPACK_STAGING_DIR));
  EXPECT_EQ(progress_lines().back(), "done 0/0 Installed.");
}

TEST_P(BadUpdateTest, FailsTheInstallWithoutAnOldEngine) {
  start(GetParam().answers);
  near_complete_models(0, 0);
  auto status = run_install(sink, core, settings(GetParam().digest));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), GetParam().message);
  EXPECT_FALSE(fs::exists(archive()));
  EXPECT_FALSE(fs::exists(engine()));
}

// The fixture has a member of the same name, but the parameter list below is outside the class and
// reaches this function.
Answers archive(std::string zip, int status = 200) {
  Answers answers;
  answers.zip = std::move(zip);
  answers.archive_status = status;
  return answers;
}

// Each of these archives is later pinned to its own digest, so it passes the checksum and fails in
// the unpack step. The good engine entry comes before the escaping one, so an installer that wrote
// entries straight into place would already have overwritten the old engine.
const std::string UNSAFE_ZIP = make_zip({{"parlowen-engine-vk.exe", "x"}, {"../escaped", "x"}});
const std::string NO_ENGINE_ZIP = make_zip({{"readme.txt", "x"}});

// The cases fail at successive stages: the download, the checksum, the entry names and the search
// for the executable. OtherBuild serves a well-formed archive but pins the digest of another, so
// only the checksum can reject it.
INSTANTIATE_TEST_SUITE_P(
    Failures, BadUpdateTest,
    ::testing::Values(
        BadUpdate{"NotFound", archive(good_engine_zip(), 404), sha256_hex(good_engine_zip()), "download failed (HTTP 404)"},
        BadUpdate{"OtherBuild", archive(make_zip({{"parlowen-engine-vk.exe", "tampered"}})),
                  sha256_hex(good_engine_zip()), "engine archive checksum mismatch — removed; try again"},
        BadUpdate{"UnsafeEntry", archive(UNSAFE_ZIP), sha256_hex(UNSAFE_ZIP),
                  "engine unpack failed: unsafe entry ../escaped"},
        BadUpdate{"NoEngineInside", archive(NO_ENGINE_ZIP), sha256_hex(NO_ENGINE_ZIP),
                  "engine unpacked but the binary was not found"}),
    [](const auto& info) { return std::string(info.param.name); });

// A partial model of 10^9 bytes and no checker need 530598112 bytes plus the headroom.
class FreeSpaceTest : public RunInstallTest, public ::testing::WithParamInterface<std::optional<std::uint64_t>> {};

// 530598112 missing bytes plus a headroom of 268435456 (256 MiB) give 799033568.
constexpr std::uint64_t REQUIRED = 799033568;

TEST_P(FreeSpaceTest, RefusesOnlyWhenTheVolumeIsTooSmall) {
  // The engine is current, so the model is the first request. Its 404 serves as the sign that the
  // space check was passed.
  auto& server = start(Answers{.model_status = 404});
  old_engine("2026-09-06");
  make_sparse(model_path(), 1000000000);
  auto limited = settings("");
  const auto free = GetParam();
  limited.free_space = [free](const fs::path&) { return free; };
  auto status = run_install(sink, core, limited);
  ASSERT_FALSE(status);
  // An unknown amount of free space does not block the install; only a known value below the
  // requirement does, and exactly REQUIRED is enough.
  if (free && *free < REQUIRED) {
    // GB here means 2^30 bytes: 799033568 is about 0.74 of that. With one byte too few, both
    // figures round to 0.7 and the shortage to 0.0.
    EXPECT_EQ(status.error(), "not enough disk space: the install needs 0.7 GB free in " + engine_folder().native() +
                                  " and only 0.7 GB is available — free 0.0 GB and press Download again");
    EXPECT_TRUE(server.requests().empty());
  } else {
    EXPECT_EQ(status.error(), "download failed (HTTP 404)");  // the check passed and the model was asked for
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, FreeSpaceTest,
                         ::testing::Values(std::optional<std::uint64_t>(REQUIRED - 1),
                                           std::optional<std::uint64_t>(REQUIRED), std::optional<std::uint64_t>()));

TEST_F(RunInstallTest, AModelEndingShortIsRemoved) {
  serve([](const SeenRequest&, Connection& c) {
    // From MODEL_BYTES - 10 to MODEL_BYTES - 2 are 9 bytes, as the Content-Length says, so the
    // transfer itself succeeds and the final size check finds the missing byte.
    const auto from = MODEL_BYTES - 10;
    c.send(response(206,
                    {"Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(MODEL_BYTES - 2) + "/" +
                         std::to_string(MODEL_BYTES),
                     "Content-Length: 9"},
                    pattern(from, 9)));
  });
  old_engine("2026-09-06");
  make_sparse(model_path(), MODEL_BYTES - 10);
  auto status = install();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "model download was truncated — removed; try again");
  EXPECT_FALSE(fs::exists(model_path()));
}

TEST_F(RunInstallTest, ARefusedResumeRemovesThePartialModel) {
  start(Answers{.model_status = 416});
  old_engine("2026-09-06");
  near_complete_models(5, 0);
  auto status = install();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "download failed (HTTP 416)");
  EXPECT_FALSE(fs::exists(model_path()));
}

TEST_F(RunInstallTest, AnEndlessModelIsStoppedAndRemoved) {
  serve([](const SeenRequest&, Connection& c) {
    // The start matches the requested offset, so the answer is accepted, while the end and the
    // total stay open. Only the count of received bytes can then stop the transfer after the 5
    // missing ones, and a file that ran over is removed, not kept for a resume.
    c.send(response(206, {"Content-Range: bytes " + std::to_string(MODEL_BYTES - 5) + "-*/*"}));
    while (c.send(std::string(65536, 'z'))) {
    }
  });
  old_engine("2026-09-06");
  near_complete_models(5, 0);
  auto status = install();
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().starts_with("download failed: the server sent more than")) << status.error();
  EXPECT_FALSE(fs::exists(model_path()));
}

TEST_F(RunInstallTest, ACancelledModelStaysAndTheNextInstallResumesIt) {
  constexpr std::uint64_t kChunk = DOWNLOAD_CHUNK_BYTES;
  // The file starts kChunk + 1000 bytes short. One chunk leaves 1000 missing, and the next 400
  // bytes leave 600, which is where the second install has to resume.
  constexpr std::uint64_t kShort = kChunk + 1000;
  std::atomic<bool> released{false};
  auto& server = serve([&](const SeenRequest& r, Connection& c) {
    if (!released) {
      const auto from = MODEL_BYTES - kShort;
      c.send(response(206,
                      {"Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(MODEL_BYTES - 1) + "/" +
                           std::to_string(MODEL_BYTES),
                       "Content-Length: " + std::to_string(kShort)},
                      pattern(from, kChunk)));
      // A whole chunk written puts the client past the head and its checks; the cancel then
      // lands with the next 400 bytes held in memory.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      // The file is already there at its starting size, so the loop waits for growth: MODEL_BYTES
      // - 1000 is reached once the whole first chunk is on disk.
      while (size_of(model_path()) < MODEL_BYTES - 1000) {
        if (std::chrono::steady_clock::now() > limit) return;  // the install then fails on its own
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      c.send(pattern(from + kChunk, 400));
      EXPECT_TRUE(c.wait_until_read());
      request_install_cancel();
      c.stall();
      return;
    }
    answer(Answers{}, r, c);
  });
  old_engine("2026-09-06");
  near_complete_models(kShort, 0);
  auto cancelled = install();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "cancelled");
  EXPECT_EQ(size_of(model_path()), MODEL_BYTES - 600);

  released = true;
  // The flag survives the cancelled install and would stop the next one before it sent a request.
  clear_install_cancel();
  ASSERT_TRUE(install());
  EXPECT_EQ(server.requests().back().header("range"), "bytes=" + std::to_string(MODEL_BYTES - 600) + "-");
  EXPECT_EQ(size_of(model_path()), MODEL_BYTES);
}

// The refused answer brings no progress event for the checker, so the closing line is the only
// one. The user gets a general text there, while the exact cause goes to the diagnostics. Unlike a
// 416, a 404 says nothing against the partial file, so it stays.
TEST_F(RunInstallTest, AFailedCheckerNeverFailsTheInstall) {
  start(Answers{.judge_status = 404});
  old_engine("2026-09-06");
  near_complete_models(0, 3);
  auto status = install();
  ASSERT_TRUE(status) << status.error();
  EXPECT_FALSE(status->judge);
  EXPECT_EQ(progress_lines(), (std::vector<std::string>{CHECKER_FAILED}));
  EXPECT_EQ(diagnostics, (std::vector<std::string>{"[install] checker download failed: download failed (HTTP 404)"}));
  EXPECT_EQ(size_of(judge_path()), JUDGE_BYTES - 3);  // kept for the next resume
}

// A checker download from start-up holds the files; the install waits and then finds it done.
TEST_F(RunInstallTest, AnInstallWaitsForARunningCheckerDownload) {
  std::atomic<bool> gate{false};
  auto& server = start(Answers{.judge_gate = &gate});
  old_engine("2026-09-06");
  near_complete_models(0, 3);

  // The loop after this waits until the checker's request has arrived, so the download is running
  // before the installer starts. Otherwise the installer could get there first.
  std::thread startup([this] { EXPECT_TRUE(run_ensure_judge(sink, core)); });
  while (server.requests_for("/minilm-q4.gguf").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::atomic<bool> installed{false};
  std::thread installer([&] {
    EXPECT_TRUE(install());
    installed = true;
  });
  // Gives an install that did not wait the time to finish and be noticed; one that waits properly
  // cannot finish while the gate is closed.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(installed);
  // The gate opens before the joins, because both threads depend on the held answer and joining
  // first would block.
  gate = true;
  startup.join();
  installer.join();
  // A single request shows that the install looked at the checker again after waiting and found it
  // complete.
  EXPECT_EQ(server.requests_for("/minilm-q4.gguf").size(), 1u);
  EXPECT_EQ(size_of(judge_path()), JUDGE_BYTES);
}

}  // namespace
}  // namespace parlowen::engine::testing
