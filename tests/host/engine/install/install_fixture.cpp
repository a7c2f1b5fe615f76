/*
 * Supplies the install tests with a private environment, archives built in memory, a server answer
 * for large files and file helpers. SetUp() creates the profile and clears inherited settings;
 * serve() then starts a server and publishes its address through environment variables, and
 * TearDown() stops it before the profile goes. Model files are too large to write out, so
 * make_sparse() and serve_pattern() work together: a sparse file stands for the part already
 * downloaded, and the server sends the short tail.
 */
#include "install_fixture.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>
#include <sys/stat.h>

#include "engine/install/cancel.hpp"
#include "base/hex.hpp"
#include "engine/install/constants.hpp"

namespace parlowen::engine::testing {

namespace fs = std::filesystem;

std::string make_zip(const std::vector<ZipEntry>& entries) {
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
  archive_write_set_format_zip(writer.get());
  // libarchive writes into this fixed buffer and cannot enlarge it, so an archive has to fit into
  // 1 MiB.
  std::string buffer(1 << 20, '\0');
  std::size_t used = 0;
  if (archive_write_open_memory(writer.get(), buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    throw std::runtime_error("zip open");
  }
  for (const auto& item : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.name.c_str());
    if (item.kind == ZipEntry::Folder) {
      archive_entry_set_filetype(entry.get(), AE_IFDIR);
      archive_entry_set_perm(entry.get(), 0755);
    } else if (item.kind == ZipEntry::Link) {
      archive_entry_set_filetype(entry.get(), AE_IFLNK);
      archive_entry_set_perm(entry.get(), 0777);
      archive_entry_set_symlink(entry.get(), item.content.c_str());
    } else {
      archive_entry_set_filetype(entry.get(), AE_IFREG);
      archive_entry_set_perm(entry.get(), 0644);  // as from Windows: no run bit
      // The size belongs to the entry's header, so it is set before archive_write_header().
      archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
    }
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) throw std::runtime_error("zip header");
    if (item.kind == ZipEntry::File && !item.content.empty()) {
      archive_write_data(writer.get(), item.content.data(), item.content.size());
    }
  }
  // Closing writes the central directory and brings used up to date. Cutting the buffer earlier
  // would lose the end of the archive, and not cutting it would leave trailing zeros.
  archive_write_close(writer.get());
  buffer.resize(used);
  return buffer;
}

std::string mark_as_device(std::string zip, const std::string& name) {
  const std::string signature("PK\x01\x02", 4);
  for (std::size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4)) {
    // Zip fields are little-endian, so the low byte comes first.
    auto u16 = [&](std::size_t offset) {
      return static_cast<unsigned>(static_cast<unsigned char>(zip[at + offset])) |
             static_cast<unsigned>(static_cast<unsigned char>(zip[at + offset + 1])) << 8;
    };
    // The name length is at offset 28 of the record and the name at 46. Comparing over the stored
    // length demands the full name, so a mere prefix does not match.
    if (zip.compare(at + 46, u16(28), name) != 0) continue;
    // The upper half of the external attributes holds the Unix mode: S_IFCHR | 0644 is 0x21A4,
    // which becomes 0x21A40000 and is stored as the bytes 00 00 A4 21.
    const std::uint32_t attributes = std::uint32_t{S_IFCHR | 0644} << 16;
    for (int i = 0; i < 4; ++i) zip[at + 38 + i] = static_cast<char>(attributes >> (8 * i));
    zip[at + 5] = 3;  // made on Unix, so the mode is read
    return zip;
  }
  throw std::runtime_error("entry not in zip: " + name);
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return hex_text(std::span<const unsigned char>(digest, length));
}

void serve_pattern(const SeenRequest& request, Connection& connection, std::uint64_t size) {
  const std::string range = request.header("range");
  // A whole model would fill the test's disk; only partial files near their end are served.
  if (range.empty() && size > (64u << 20)) {
    connection.send(response(500, {"Content-Length: 0"}));
    return;
  }
  if (range.empty()) {
    connection.send(response(200, {"Content-Length: " + std::to_string(size)}));
    for (std::uint64_t at = 0; at < size;) {
      const std::uint64_t count = std::min<std::uint64_t>(size - at, 1 << 20);
      // A failed send means that the client has gone, for instance after a cancel, so the rest is
      // not produced.
      if (!connection.send(pattern(at, count))) return;
      at += count;
    }
    return;
  }
  // Skips "bytes=" and stops at the dash: "bytes=700-" gives 700, and with a size of 1000 the
  // answer is bytes 700-999/1000 with a length of 300. The start has to lie below size, or the
  // unsigned subtraction wraps.
  const std::uint64_t from = std::stoull(range.substr(6));
  connection.send(response(206,
                           {"Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
                                std::to_string(size),
                            "Content-Length: " + std::to_string(size - from)},
                           pattern(from, size - from)));
}

void InstallTest::SetUp() {
  profile_.emplace("parlowen-install-test");
  // Besides values from the developer's shell, this removes what earlier tests left in the
  // process: serve() sets the two base URLs and some tests set a proxy or the engine path, and
  // TearDown() does not undo that.
  for (const char* name : {"PARLOWEN_ENGINE_CLI", "PARLOWEN_ENGINE_MODEL", "PARLOWEN_ENGINE_JUDGE",
                           "PARLOWEN_ENGINE_BASE_URL", "PARLOWEN_PACK_BASE_URL", "http_proxy", "HTTP_PROXY",
                           "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    ::unsetenv(name);
  }
  clear_install_cancel();
}

void InstallTest::TearDown() {
  // Handlers may look at files in the profile and at members of the test, so the server goes
  // first.
  server_.reset();
  for (const auto& [event, payload] : sink.events()) EXPECT_EQ(event, INSTALL_PROGRESS_EVENT) << payload;
  profile_.reset();
}

fs::path InstallTest::engine_folder() const { return profile_->data_folder() / "engine"; }
fs::path InstallTest::model_path() const { return engine_folder() / "madlad-q3km.gguf"; }
fs::path InstallTest::judge_path() const { return engine_folder() / "minilm-q4.gguf"; }

ScriptedServer& InstallTest::serve(Handler handler) {
  // The old server ends before its successor starts, so references from an earlier call become
  // invalid here.
  server_.reset();
  server_ = std::make_unique<ScriptedServer>(std::move(handler));
  ::setenv("PARLOWEN_ENGINE_BASE_URL", (server_->base() + "/engine").c_str(), 1);
  ::setenv("PARLOWEN_PACK_BASE_URL", (server_->base() + "/pack").c_str(), 1);
  return *server_;
}

fs::path InstallTest::make_sparse(const fs::path& path, std::uint64_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).close();
  // Growing the file adds a hole that reads as zeros, so on file systems with sparse files a model
  // of gigabytes takes almost no space.
  fs::resize_file(path, bytes);
  return path;
}

void InstallTest::write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string InstallTest::read_file(const fs::path& path) const {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A missing file counts as 0, which lets a test poll a size before the file exists.
std::uint64_t InstallTest::size_of(const fs::path& path) const {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

std::vector<std::string> InstallTest::progress_lines() const {
  std::vector<std::string> lines;
  for (const auto& event : sink.payloads(INSTALL_PROGRESS_EVENT)) {
    std::string line = event.at("stage").get<std::string>() + " " + std::to_string(event.at("received").get<std::uint64_t>()) +
                       "/" + std::to_string(event.at("total").get<std::uint64_t>());
    if (event.contains("message")) line += " " + event.at("message").get<std::string>();
    lines.push_back(line);
  }
  return lines;
}

InstallSettings InstallTest::settings(const std::string& digest) {
  InstallSettings result;
  result.engine_sha256 = digest;
  // 2^50 bytes are more than an install needs, so the space check passes unless a test replaces
  // this function.
  result.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(std::uint64_t{1} << 50); };
  result.diagnostic = [this](std::string_view line) { diagnostics.emplace_back(line); };
  return result;
}

std::string good_engine_zip() {
  // Tests hash the result of one call and serve that of another, so repeated calls must give
  // identical bytes. The executable has no run bit in the archive, which leaves setting it to the
  // installer.
  return make_zip({{"parlowen-engine-vk.exe", "#!/bin/sh\necho new engine\n"},
                   {"data/", "", ZipEntry::Folder},
                   {"data/vocab.txt", "vocabulary"}});
}

}  // namespace parlowen::engine::testing
