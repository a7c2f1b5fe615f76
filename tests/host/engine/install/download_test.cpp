/*
 * Runs download_to_file against a scripted local HTTP server and checks the bytes on disk, the
 * request sent, the progress events and the returned error. A test first calls start(), which
 * launches the server and stores its address in base_, and may put a partial file at destination()
 * before it calls download(). Many bodies come from pattern(offset, count), so a tail joined at
 * the wrong offset fails the comparison. The cancel flag is shared with the code under test, which
 * lets a server handler cancel in mid-transfer.
 */
#include <chrono>
#include <thread>

#include "engine/install/download.hpp"
#include "engine/install/cancel.hpp"
#include "engine/install/constants.hpp"
#include "install_fixture.hpp"

namespace parlowen::engine::testing {
namespace {

namespace fs = std::filesystem;

class DownloadTest : public InstallTest {
 protected:
  fs::path destination() const { return profile() / "file.bin"; }

  // Needs base_, so start() has to run first. With the limit off, a body longer than expected is
  // accepted.
  tl::expected<void, DownloadFailure> download(std::uint64_t expected, bool limit = false,
                                               const std::string& path = "/file") {
    return download_to_file(sink, {"model", base_ + path, destination(), expected, limit});
  }

  // A second call in one test destroys the first server, so the reference returned earlier dangles
  // from then on.
  ScriptedServer& start(Handler handler) {
    auto& server = serve(std::move(handler));
    base_ = server.base();
    return server;
  }

  std::string base_;
};

// The caller expects 1000 bytes but the server states 1500, and both events show 1500: a stated
// length wins over the expected one.
TEST_F(DownloadTest, FreshDownloadSendsTheHeadersAndReportsStartAndEnd) {
  auto& server = start([](const SeenRequest&, Connection& c) { c.send(ok(pattern(0, 1500))); });
  ASSERT_TRUE(download(1000));
  EXPECT_EQ(read_file(destination()), pattern(0, 1500));
  EXPECT_EQ(progress_lines(), (std::vector<std::string>{"model 0/1500", "model 1500/1500"}));
  const auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.header("user-agent"), "parlowen-desktop");
  EXPECT_EQ(seen.header("accept"), "*/*");
  EXPECT_EQ(seen.header("range"), "");
  EXPECT_FALSE(sink.payloads(INSTALL_PROGRESS_EVENT).at(0).contains("message"));
}

// 700 of 1000 bytes are on disk, so the request asks for bytes=700- and the 206 brings bytes
// 700-999. The first event already counts the 700 kept bytes, and the pattern shows that the new
// ones were appended.
TEST_F(DownloadTest, ResumesAPartialFileFromItsLength) {
  auto& server = start([](const SeenRequest& r, Connection& c) { serve_pattern(r, c, 1000); });
  write_file(destination(), pattern(0, 700));
  ASSERT_TRUE(download(1000));
  EXPECT_EQ(server.requests().at(0).header("range"), "bytes=700-");
  EXPECT_EQ(read_file(destination()), pattern(0, 1000));
  EXPECT_EQ(progress_lines(), (std::vector<std::string>{"model 700/1000", "model 1000/1000"}));
}

// The old content is short enough to be resumed, but a 200 carries the whole body. Appending it
// would leave the stale bytes in front, so counting starts again at 0.
TEST_F(DownloadTest, AServerIgnoringTheRangeRestartsTheFile) {
  start([](const SeenRequest&, Connection& c) { c.send(ok(pattern(0, 1000))); });
  write_file(destination(), "stale bytes that must go");
  ASSERT_TRUE(download(1000));
  EXPECT_EQ(read_file(destination()), pattern(0, 1000));
  EXPECT_EQ(progress_lines().front(), "model 0/1000");
}

// At 1000 of 1000 bytes no range is left to ask for; the size alone does not make the file count
// as done here.
TEST_F(DownloadTest, AFileAlreadyAtTheExpectedSizeIsFetchedAgainWithoutARange) {
  auto& server = start([](const SeenRequest&, Connection& c) { c.send(ok(pattern(0, 1000))); });
  write_file(destination(), std::string(1000, 'x'));
  ASSERT_TRUE(download(1000));
  EXPECT_EQ(server.requests().at(0).header("range"), "");
  EXPECT_EQ(read_file(destination()), pattern(0, 1000));
}

// Without a Content-Length the body ends when the connection closes. The total falls back to the
// expected 1000, and the received count may pass it because the limit is off.
TEST_F(DownloadTest, AnUnstatedLengthTakesTheExpectedSizeAsTotal) {
  start([](const SeenRequest&, Connection& c) { c.send(response(200, {}, pattern(0, 1200))); });
  ASSERT_TRUE(download(1000));
  EXPECT_EQ(progress_lines(), (std::vector<std::string>{"model 0/1000", "model 1200/1000"}));

  // The chunk framing is stripped, giving 3 + 2 bytes. A result far below the expected 1000 still
  // succeeds here; the installers check the final size themselves.
  start([](const SeenRequest&, Connection& c) {
    c.send(response(200, {"Transfer-Encoding: chunked"}, "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"));
  });
  ASSERT_TRUE(download(1000));
  EXPECT_EQ(read_file(destination()), "abcde");
}

// Four full chunks: an event before the first read, one after the fourth chunk, one at the end.
TEST_F(DownloadTest, ProgressEventsComeEveryFourMebibytes) {
  // 4 << 20 is 4194304. Being constexpr, it can be passed on by the lambda below without a
  // capture.
  constexpr std::uint64_t size = 4 << 20;
  start([](const SeenRequest& r, Connection& c) { serve_pattern(r, c, size); });
  ASSERT_TRUE(download(size));
  EXPECT_EQ(progress_lines(), (std::vector<std::string>{"model 0/4194304", "model 4194304/4194304",
                                                    "model 4194304/4194304"}));
  EXPECT_EQ(size_of(destination()), size);
}

struct RefusedAnswer {
  const char* name;
  std::string answer;
  const char* message;
};

class RefusedAnswerTest : public DownloadTest, public ::testing::WithParamInterface<RefusedAnswer> {};

// None of these touches the partial file.
TEST_P(RefusedAnswerTest, FailsWithItsMessageAndLeavesTheFile) {
  const std::string answer = GetParam().answer;
  start([answer](const SeenRequest&, Connection& c) { c.send(answer); });
  write_file(destination(), pattern(0, 700));
  auto result = download(1000);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, GetParam().message);
  EXPECT_EQ(read_file(destination()), pattern(0, 700));
  EXPECT_TRUE(sink.events().empty());
}

// Each case starts with 700 bytes on disk. The HTML type is recognised in mixed case and with a
// charset behind it. Appending the 206 that starts at 600 would repeat 100 bytes inside the file.
// The 206 without a Content-Range has just the 300 bytes that fit, but nothing confirms where they
// start, so it is refused too.
INSTANTIATE_TEST_SUITE_P(
    Answers, RefusedAnswerTest,
    ::testing::Values(
        RefusedAnswer{"NotFound", response(404, {"Content-Length: 3"}, "no!"), "download failed (HTTP 404)"},
        RefusedAnswer{"Unavailable", response(503, {}), "download failed (HTTP 503)"},
        RefusedAnswer{"Html", response(200, {"Content-Type: Text/HTML; charset=utf-8", "Content-Length: 4"}, "<p/>"),
                      "URL returned an HTML page, not the asset — check the CDN"},
        RefusedAnswer{"WrongRangeStart",
                      response(206, {"Content-Range: bytes 600-999/1000", "Content-Length: 400"}, pattern(600, 400)),
                      "download failed: the server answered the range request with content-range bytes 600-999/1000"},
        RefusedAnswer{"NoContentRange", response(206, {"Content-Length: 300"}, pattern(700, 300)),
                      "download failed: the server answered the range request with no content-range"}),
    [](const auto& info) { return std::string(info.param.name); });

// The control byte makes the second type something other than text/html, so the check for HTML
// pages lets it through.
TEST_F(DownloadTest, OctetStreamAndOddTypeBytesPass) {
  start([](const SeenRequest&, Connection& c) { c.send(ok("data", "application/octet-stream")); });
  EXPECT_TRUE(download(4));
  start([](const SeenRequest&, Connection& c) { c.send(ok("data", "text/html\x01")); });
  EXPECT_TRUE(download(4));
}

// RangeRefused needs both the 416 and a range in the request. Once the partial file is gone the
// same answer gives Other, so callers can tell a useless partial file from an ordinary failure.
TEST_F(DownloadTest, A416ToAResumeIsToldApart) {
  start([](const SeenRequest&, Connection& c) { c.send(response(416, {"Content-Length: 0"})); });
  write_file(destination(), pattern(0, 700));
  auto resumed = download(1000);
  ASSERT_FALSE(resumed);
  EXPECT_EQ(resumed.error().message, "download failed (HTTP 416)");
  EXPECT_EQ(resumed.error().fault, DownloadFault::RangeRefused);

  fs::remove(destination());
  auto fresh = download(1000);
  ASSERT_FALSE(fresh);
  EXPECT_EQ(fresh.error().fault, DownloadFault::Other);
}

TEST_F(DownloadTest, RedirectsAreFollowedToAnotherServerUpToTen) {
  ScriptedServer other([](const SeenRequest&, Connection& c) { c.send(ok("moved here")); });
  const std::string target = other.base() + "/real";
  start([target](const SeenRequest& r, Connection& c) {
    // The number counts down: /hop/9 leads through /hop/8 and so on to /hop/0, which points at the
    // other server. That makes ten redirects, and /hop/10 makes eleven.
    const int hop = std::stoi(r.target.substr(r.target.rfind('/') + 1));
    const std::string next = hop == 0 ? target : "/hop/" + std::to_string(hop - 1);
    c.send(response(302, {"Location: " + next, "Content-Length: 0"}));
  });
  ASSERT_TRUE(download(10, false, "/hop/9"));  // ten redirects in a row
  EXPECT_EQ(read_file(destination()), "moved here");

  auto too_many = download(10, false, "/hop/10");
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().message, "download failed: Maximum (10) redirects followed");
}

// The secret file exists and is readable, so a client that followed the redirect to it would
// succeed and create the destination.
TEST_F(DownloadTest, OnlyHttpAndHttpsAreFetchedEvenThroughARedirect) {
  const fs::path secret = profile() / "secret.txt";
  write_file(secret, "not for the engine folder");
  start([secret](const SeenRequest& r, Connection& c) {
    const std::string next = r.target.ends_with("/to-file") ? "file://" + secret.native() : "ftp://127.0.0.1/x";
    c.send(response(302, {"Location: " + next, "Content-Length: 0"}));
  });
  for (const char* path : {"/to-file", "/to-ftp"}) {
    auto result = download(10, false, path);
    ASSERT_FALSE(result) << path;
    EXPECT_TRUE(result.error().message.starts_with("download failed: ")) << result.error().message;
    EXPECT_FALSE(fs::exists(destination())) << path;
  }
  auto direct = download_to_file(sink, {"model", "file://" + secret.native(), destination(), 10});
  ASSERT_FALSE(direct);
  EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(DownloadTest, ProxyVariablesAreHonoured) {
  // The proxy's address is known only once the server runs, so the variable is set after start().
  // Names under .invalid do not resolve, so success proves that the request went through the
  // proxy, with the full address as its target.
  auto& proxy = start([](const SeenRequest&, Connection& c) { c.send(ok("via proxy")); });
  ::setenv("http_proxy", base_.c_str(), 1);
  auto result = download_to_file(sink, {"model", "http://pack.parlowen.invalid/file", destination(), 9});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(proxy.requests().at(0).target, "http://pack.parlowen.invalid/file");
  EXPECT_EQ(read_file(destination()), "via proxy");
}

TEST_F(DownloadTest, ABodyCutShortFailsAndKeepsWhatArrived) {
  start([](const SeenRequest&, Connection& c) {
    c.send(response(200, {"Content-Length: 1000"}, pattern(0, 600)));
  });
  auto result = download(1000);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("download read failed: ")) << result.error().message;
  EXPECT_EQ(read_file(destination()), pattern(0, 600));
}

TEST_F(DownloadTest, AnEndlessBodyStopsAtTheLimit) {
  start([](const SeenRequest&, Connection& c) {
    c.send(response(200, {}));
    // With no stated length only the byte count can stop the transfer; send() fails once the
    // client has gone, which ends the loop.
    while (c.send(pattern(0, 65536))) {
    }
  });
  auto result = download(100000, true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "download failed: the server sent more than the expected 100000 bytes");
  EXPECT_EQ(result.error().fault, DownloadFault::Overran);
  EXPECT_LE(size_of(destination()), 100000u);
}

// The answer to bytes=700- announces 1300 more, and 700 + 1300 exceeds the limit of 1000, so the
// head alone decides.
TEST_F(DownloadTest, AStatedLengthBeyondTheLimitIsRefusedBeforeTheFile) {
  start([](const SeenRequest& r, Connection& c) { serve_pattern(r, c, 2000); });
  write_file(destination(), pattern(0, 700));
  auto result = download(1000, true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().fault, DownloadFault::Overran);
  EXPECT_EQ(read_file(destination()), pattern(0, 700));
}

// The flag stays set after this test; the next SetUp() clears it.
TEST_F(DownloadTest, ACancelBeforeTheCallSendsNothing) {
  auto& server = start([](const SeenRequest&, Connection& c) { c.send(ok("x")); });
  write_file(destination(), pattern(0, 700));
  request_install_cancel();
  auto result = download(1000);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "cancelled");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(read_file(destination()), pattern(0, 700));
}

// The server sends a little and then goes silent; the cancel must not wait for more data, and
// the bytes that arrived are kept, those still in the receive buffer too.
TEST_F(DownloadTest, ACancelStopsAStalledTransferAndKeepsTheBytes) {
  constexpr std::uint64_t kChunk = DOWNLOAD_CHUNK_BYTES;
  start([this](const SeenRequest&, Connection& c) {
    c.send(response(200, {"Content-Length: " + std::to_string(2 * kChunk)}, pattern(0, kChunk)));
    // One whole chunk on disk: the client is past the head and its checks, so the tail reaches
    // it on a later read and the cancel lands with the tail held in memory.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code missing;
    // On an error file_size() returns the largest value, which is not below kChunk, so the second
    // condition is what keeps the loop waiting while the file does not exist yet.
    while (fs::file_size(destination(), missing) < kChunk || missing) {
      if (std::chrono::steady_clock::now() > limit) return;  // the download then fails on its own
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    c.send(pattern(kChunk, 5000));
    // The client must have read the tail before the cancel is set; otherwise those 5000 bytes
    // could still be in transit and the final size would vary.
    EXPECT_TRUE(c.wait_until_read());
    request_install_cancel();
    c.stall();
  });
  const auto started = std::chrono::steady_clock::now();
  auto result = download(2 * kChunk);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "cancelled");
  // The stall lasts a minute: a download that waited for more data would end only with it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(read_file(destination()), pattern(0, kChunk + 5000));
}

TEST_F(DownloadTest, FileSystemFailuresNameThePath) {
  start([](const SeenRequest&, Connection& c) { c.send(ok("x")); });
  auto result = download_to_file(sink, {"model", base_ + "/file", profile() / "missing" / "f", 1});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "cannot create " + (profile() / "missing" / "f").native() + ": No such file or directory (os error 2)");

  auto refused = download_to_file(sink, {"model", "http://127.0.0.1:1/file", destination(), 1});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("download failed: ")) << refused.error().message;
}

}  // namespace
}  // namespace parlowen::engine::testing
