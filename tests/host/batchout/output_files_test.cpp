/*
 * Checks where batch outputs are stored, how each is written through a temporary neighbour, and
 * what is left when a step fails. Real files are written below a private profile, and
 * ScriptedSteps stands between write_output_file and the real file steps to record their order and
 * fail a chosen one. Folder and file names are given raw and come back as safe paths. Errors are
 * compared as whole messages, which name the final output or its folder and not the temporary
 * file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batchout/names.hpp"
#include "batchout/output_files.hpp"
#include "host/support/private_profile.hpp"

namespace parlowen::batchout {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so the tests for a surviving output compare it with
// non-empty text.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class OutputFilesTest : public ::testing::Test {
 protected:
  // Has to stand before profile_: members are initialised in the order of declaration, and
  // profile_ takes its path from this one.
  testing::PrivateProfile profile{"parlowen-batch"};
  const fs::path profile_ = profile.path();
};

TEST_F(OutputFilesTest, RootIsUnderDocumentsOnlyWhenTheProfileHasThatFolder) {
  EXPECT_EQ(batch_root(), profile_ / "Parlowen");
  EXPECT_FALSE(fs::exists(profile_ / "Parlowen")) << "working out the root creates nothing";
  auto opened = open_output_folder("Report.es");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, profile_ / "Parlowen" / "Report.es");
  EXPECT_TRUE(fs::is_directory(*opened));

  // A file named Documents is not a documents folder.
  std::ofstream(profile_ / "Documents") << "not a folder";
  EXPECT_EQ(batch_root(), profile_ / "Parlowen");
  // The name has to be free again, or the link below could not be created.
  fs::remove(profile_ / "Documents");

  // A link to a folder counts, as the folder it names.
  fs::create_directories(profile_ / "elsewhere");
  fs::create_directory_symlink(profile_ / "elsewhere", profile_ / "Documents");
  EXPECT_EQ(batch_root(), profile_ / "Documents" / "Parlowen");
  // Removes the link and not the folder it points to.
  fs::remove(profile_ / "Documents");

  fs::create_directories(profile_ / "Documents");
  // The same name now leads below Documents, so the root is chosen at each call and not kept from
  // the first one.
  opened = open_output_folder("Report.es");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, profile_ / "Documents" / "Parlowen" / "Report.es");
  EXPECT_TRUE(fs::is_directory(*opened));
  EXPECT_TRUE(open_output_folder("Report.es")) << "an existing folder is fine";

  // The leading dots go and each slash becomes an underscore, which leaves one folder directly
  // inside the root.
  opened = open_output_folder("../../Windows");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, profile_ / "Documents" / "Parlowen" / "_.._Windows");
}

TEST(TemporaryPath, IsANameNoSanitisedNameTakes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/o/report.es.docx", "/o/report.es.docx.part~"},
      {"/o/README", "/o/README.part~"},
      {"/o/c.part", "/o/c.part.part~"},
  };
  for (const auto& [file, part] : cases) {
    // The suffix is added to the whole name and replaces no extension, so report.es.docx and
    // report.es.txt get different temporary files.
    EXPECT_EQ(temporary_path(file), fs::path(part)) << file;
    // Output names are sanitised before use. As sanitising changes this name, no output can be
    // given the name of a temporary file.
    EXPECT_NE(sanitize_name(fs::path(part).filename().string()), fs::path(part).filename().string()) << file;
  }
}

// Records each step and can fail one of them.
class ScriptedSteps : public FileSteps {
 public:
  std::error_code create_folders(const fs::path& folder) override {
    return step("create " + folder.filename().string(), [&] { return FileSteps::create_folders(folder); });
  }
  std::error_code open_for_write(const fs::path& path, int& fd) override {
    // fd is captured by reference, so the descriptor from the real open reaches the caller. A
    // scripted failure leaves it untouched.
    return step("open " + path.filename().string(), [&] { return FileSteps::open_for_write(path, fd); });
  }
  std::error_code write_all(int fd, std::string_view bytes) override {
    // The bytes become part of the recorded name, which lets a test see what was written; only the
    // first word decides about failure.
    return step("write " + std::string(bytes), [&] { return FileSteps::write_all(fd, bytes); });
  }
  std::error_code flush_to_disk(int fd) override {
    return step("flush", [&] { return FileSteps::flush_to_disk(fd); });
  }
  std::error_code close(int fd) override {
    return step("close", [&] { return FileSteps::close(fd); });
  }
  std::error_code rename(const fs::path& from, const fs::path& to) override {
    return step("rename " + from.filename().string() + " " + to.filename().string(),
                [&] { return FileSteps::rename(from, to); });
  }

  // Empty by default, which matches no step, so every step then runs as usual.
  std::string fail_at;  // the first word of the step that fails
  std::vector<std::string> steps;

 private:
  template <class Run>
  std::error_code step(std::string name, Run run) {
    // Compared before the name is moved away. "rename a b" gives "rename"; "flush" has no space,
    // so find returns npos and substr takes the whole name.
    const bool fails = name.substr(0, name.find(' ')) == fail_at;
    steps.push_back(std::move(name));
    // A failing step normally does nothing and reports a full disk. close is the exception: the
    // real close still runs, so no descriptor leaks, and its failure is reported afterwards as an
    // I/O error.
    if (fails && fail_at != "close") return std::make_error_code(std::errc::no_space_on_device);
    auto error = run();
    return fails ? std::make_error_code(std::errc::io_error) : error;
  }
};

TEST_F(OutputFilesTest, WritesThroughThePartFileThenRenamesOverTheOutput) {
  ScriptedSteps steps;
  auto written = write_output_file("report.es", "report.es.docx", std::string("new bytes"), steps);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, profile_ / "Parlowen" / "report.es" / "report.es.docx");
  // The order protects the earlier output: the bytes are flushed and the file is closed before the
  // rename gives it the final name.
  EXPECT_EQ(steps.steps, (std::vector<std::string>{"create report.es", "open report.es.docx.part~", "write new bytes", "flush",
                                                   "close", "rename report.es.docx.part~ report.es.docx"}));
  EXPECT_EQ(read_bytes(*written), "new bytes");
  EXPECT_FALSE(fs::exists(profile_ / "Parlowen" / "report.es" / "report.es.docx.part~"));

  // A shorter second write replaces the file completely.
  ASSERT_TRUE(write_output_file("report.es", "report.es.docx", std::string("x")));
  EXPECT_EQ(read_bytes(*written), "x");

  // The page's name is made safe too.
  written = write_output_file("report.es", "../../escape.txt", std::string("y"));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, profile_ / "Parlowen" / "report.es" / "_.._escape.txt");
}

TEST_F(OutputFilesTest, AFailedStepNamesTheOutputFileAndKeepsTheEarlierOne) {
  const fs::path folder = profile_ / "Parlowen" / "r.es";
  const fs::path output = folder / "r.es.txt";
  const std::string disk_full = "No space left on device (os error 28)";
  const std::string io = "Input/output error (os error 5)";
  // Opening, writing and closing share one wording, while flush and rename have their own. Only
  // close ends in the I/O error, because ScriptedSteps fails it differently.
  const std::pair<const char*, std::string> cases[] = {
      {"open", "could not write " + output.string() + ": " + disk_full},
      {"write", "could not write " + output.string() + ": " + disk_full},
      {"flush", "could not flush " + output.string() + ": " + disk_full},
      {"close", "could not write " + output.string() + ": " + io},
      {"rename", "could not finish " + output.string() + ": " + disk_full},
  };
  for (const auto& [step, message] : cases) {
    SCOPED_TRACE(step);
    // Written with the real steps, so each case has a whole earlier output to lose.
    ASSERT_TRUE(write_output_file("r.es", "r.es.txt", std::string("earlier")));
    ScriptedSteps steps;
    steps.fail_at = step;
    auto written = write_output_file("r.es", "r.es.txt", std::string("later"), steps);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), message);
    EXPECT_EQ(read_bytes(output), "earlier");
    // A failed open leaves no temporary file, so only the later steps can be checked for one.
    if (std::string(step) != "open") {
      EXPECT_TRUE(fs::exists(folder / "r.es.txt.part~")) << "the temporary file stays";
    }
    // Without this, the leftover of one case would satisfy the check of the next.
    fs::remove(folder / "r.es.txt.part~");
  }

  ScriptedSteps steps;
  steps.fail_at = "create";
  auto written = write_output_file("other", "a.txt", std::string("z"), steps);
  ASSERT_FALSE(written);
  // No output file is in play yet, so the message names the folder.
  EXPECT_EQ(written.error(), "could not create " + (profile_ / "Parlowen" / "other").string() + ": " + disk_full);
}

TEST_F(OutputFilesTest, NothingToWriteFailsAfterOpeningTheTemporaryFile) {
  const fs::path folder = profile_ / "Parlowen" / "n.es";
  ASSERT_TRUE(write_output_file("n.es", "n.es.txt", std::string("kept")));
  auto written = write_output_file("n.es", "n.es.txt", std::nullopt);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "could not write " + (folder / "n.es.txt").string() + ": nothing to write");
  EXPECT_EQ(read_bytes(folder / "n.es.txt"), "kept");
  ASSERT_TRUE(fs::exists(folder / "n.es.txt.part~"));
  // The size of zero shows that the missing content was noticed after the open and before any
  // write. The earlier output is untouched because no rename followed.
  EXPECT_EQ(fs::file_size(folder / "n.es.txt.part~"), 0u);
}

TEST_F(OutputFilesTest, OutputsNamedLikeATemporaryFileStayApartAndWhole) {
  const fs::path folder = profile_ / "Parlowen" / "p.es";
  // Each write of another name leaves the earlier outputs as they were.
  const std::pair<const char*, const char*> outputs[] = {{"c.part", "first"}, {"c.txt", "second"}, {"c", "third"}};
  // All three are written before any is read, so damage from a later write shows. If .part
  // replaced the extension, c.txt and c would both use c.part as their temporary file and destroy
  // the first output.
  for (const auto& [name, text] : outputs) ASSERT_TRUE(write_output_file("p.es", name, std::string(text)));
  for (const auto& [name, text] : outputs) EXPECT_EQ(read_bytes(folder / name), text) << name;

  // The disk fills during a later write of "keep.part": the earlier one stays whole.
  ASSERT_TRUE(write_output_file("p.es", "keep.part", std::string("earlier text")));
  ScriptedSteps steps;
  steps.fail_at = "write";
  ASSERT_FALSE(write_output_file("p.es", "keep.part", std::string("later"), steps));
  // The temporary file here is keep.part.part~, so the failed write did not touch the output
  // itself.
  EXPECT_EQ(read_bytes(folder / "keep.part"), "earlier text");
}

}  // namespace
}  // namespace parlowen::batchout
