/*
 * Checks how the checker download treats files already on disk, and how the engine folder is
 * measured and emptied. The checker tests place a sparse file of a chosen size, run
 * run_ensure_judge against a scripted server and look at whether the file survives. The folder
 * tests build a mix of files, links and a sub-folder, then compare engine_disk_usage and
 * remove_engine_files, which have to agree on what counts as an engine file's size.
 */
#include <cerrno>

#include "engine/constants.hpp"
#include "engine/install/disk_usage.hpp"
#include "engine/install/commands.hpp"
#include "engine/install/judge_download.hpp"
#include "engine/install/uninstall.hpp"
#include "install_fixture.hpp"

namespace parlowen::engine::testing {
namespace {

namespace fs = std::filesystem;

Answer disk_usage() {
  const Payload none;
  return engine_disk_usage(Args("engine_disk_usage", none));
}

// A sparse file of the right length is accepted, so size and not content decides that the checker
// is present. The 500 would make a needless request show up as a failure.
TEST_F(InstallTest, APresentCheckerIsAnsweredWithoutARequestOrEvent) {
  auto& server = serve([](const SeenRequest&, Connection& c) { c.send(response(500, {})); });
  make_sparse(judge_path(), JUDGE_BYTES);
  auto status = run_ensure_judge(sink, core);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->judge, judge_path().native());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(sink.events().empty());
}

TEST_F(InstallTest, ACheckerEndingOneByteShortIsRemoved) {
  serve([](const SeenRequest&, Connection& c) {
    // From JUDGE_BYTES - 10 to JUDGE_BYTES - 2 are 9 bytes, so the file ends at JUDGE_BYTES - 1.
    // The answer states neither a total nor a Content-Length, which leaves the size check after
    // the download to notice the gap.
    const auto from = JUDGE_BYTES - 10;
    c.send(response(206, {"Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(JUDGE_BYTES - 2) + "/*"},
                    pattern(from, 9)));
  });
  make_sparse(judge_path(), JUDGE_BYTES - 10);
  auto status = run_ensure_judge(sink, core);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "checker download was truncated — removed; it will be retried");
  EXPECT_FALSE(fs::exists(judge_path()));
}

// A partial file the server will not continue would meet the same refusal on each retry, so it is
// removed and the next attempt starts afresh.
TEST_F(InstallTest, ACheckerResumeRefusedWith416IsRemoved) {
  serve([](const SeenRequest&, Connection& c) { c.send(response(416, {"Content-Length: 0"})); });
  make_sparse(judge_path(), JUDGE_BYTES - 10);
  auto status = run_ensure_judge(sink, core);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "download failed (HTTP 416)");
  EXPECT_FALSE(fs::exists(judge_path()));
}

// Plain files of 10, 30 and 20 bytes, a sub-folder with a file, a link to a file outside and a
// link to a folder.
class EngineFolderTest : public InstallTest {
 protected:
  void SetUp() override {
    // The base class has to create the profile first, because the paths below are built from it.
    InstallTest::SetUp();
    write_file(engine_folder() / "a.exe", std::string(10, 'a'));
    write_file(engine_folder() / "b.gguf", std::string(30, 'b'));
    write_file(engine_folder() / "c.gguf", std::string(20, 'c'));
    write_file(engine_folder() / "sub" / "inner.bin", std::string(1000, 'i'));
    write_file(outside(), std::string(500, 'o'));
    fs::create_symlink(outside(), engine_folder() / "link.gguf");
    fs::create_directory_symlink(profile() / "elsewhere", engine_folder() / "folder-link");
    fs::create_directories(profile() / "elsewhere");
  }
  fs::path outside() const { return profile() / "outside.gguf"; }
};

// 10 + 30 + 20 gives 60; the 1000 bytes in the sub-folder and the 500 behind the link are left
// out.
TEST_F(EngineFolderTest, DiskUsageListsOnlyThePlainFilesLargestFirst) {
  EXPECT_EQ(disk_usage(),
            Answer(Json::parse(R"({"bytes":60,"files":[{"name":"b.gguf","bytes":30},{"name":"c.gguf","bytes":20},)"
                               R"({"name":"a.exe","bytes":10}]})")));
}

TEST_F(EngineFolderTest, UninstallRemovesFilesAndLinksButNoFolderOrTarget) {
  auto freed = remove_engine_files(core);
  ASSERT_TRUE(freed) << freed.error();
  EXPECT_EQ(*freed, 60u);  // the link goes uncounted
  for (const char* gone : {"a.exe", "b.gguf", "c.gguf", "link.gguf"}) {
    // symlink_status() looks at the link itself. A plain exists() would follow it and report a
    // dangling link as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(engine_folder() / gone))) << gone;
  }
  EXPECT_EQ(size_of(outside()), 500u);
  EXPECT_EQ(size_of(engine_folder() / "sub" / "inner.bin"), 1000u);
  EXPECT_TRUE(fs::is_symlink(engine_folder() / "folder-link"));
  EXPECT_EQ(disk_usage(), Answer(Json::parse(R"({"bytes":0,"files":[]})")));
}

TEST_F(EngineFolderTest, AFileThatCannotGoIsNamedWhileTheOthersGo) {
  const fs::path held = engine_folder() / "a.exe";
  // The injected remover returns an error number for one file, so the failure does not depend on
  // the rights of the user running the test. The other files must still be tried after it.
  auto freed = remove_engine_files(core, [&](const fs::path& path) { return path == held ? EACCES : unlink_entry(path); });
  ASSERT_FALSE(freed);
  EXPECT_EQ(freed.error(), "some files could not be removed (close Parlowen and try again): " + held.native() +
                               ": Permission denied (os error 13)");
  EXPECT_TRUE(fs::exists(held));
  EXPECT_FALSE(fs::exists(engine_folder() / "b.gguf"));
  EXPECT_FALSE(fs::exists(engine_folder() / "c.gguf"));
}

TEST_F(InstallTest, AMissingEngineFolderIsEmpty) {
  EXPECT_EQ(disk_usage(), Answer(Json::parse(R"({"bytes":0,"files":[]})")));
  auto freed = remove_engine_files(core);
  ASSERT_TRUE(freed);
  EXPECT_EQ(*freed, 0u);
}

}  // namespace
}  // namespace parlowen::engine::testing
