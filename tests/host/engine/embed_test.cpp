/*
 * Runs the embed command against the fake engine, then checks the pieces under it: the request
 * folder, the float-to-JSON text and the byte decoder. Most tests install files, write a script
 * that steers the fake engine's replies, call embed through the fixture, and compare the vectors
 * or the error text. The engine's log then tells how many processes started and which requests
 * reached them, so a test can tell a kept daemon from a restarted one. Each engine test gets its
 * own profile folder and core, so a daemon never carries over to the next test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "embedding.hpp"
#include "engine/constants.hpp"
#include "engine/embed.hpp"
#include "engine/request_files.hpp"
#include "engine_fixture.hpp"

namespace parlowen::engine::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Lets a test compare against an error message even when the call succeeds: the mismatch then
// prints the unexpected answer.
std::string failure_text(const Answer& answer) { return answer ? "answered " + to_json_text(*answer) : answer.error(); }

// Leaves timeoutMs out when no timeout is given, rather than sending null. For example,
// texts({"a"}, 150U) gives {"texts":["a"],"timeoutMs":150}.
Json texts(std::vector<std::string> list, Json timeout = nullptr) {
  Json args = {{"texts", list}};
  if (!timeout.is_null()) args["timeoutMs"] = timeout;
  return args;
}

TEST_F(EngineTest, EmbedReturnsTheEnginesVectorsInOrder) {
  install_all();
  auto answer = embed(texts({"ok", "Good morning"}));
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(answer->size(), 2U);
  const std::vector<std::string> sent = {"ok", "Good morning"};
  for (std::size_t t = 0; t < sent.size(); ++t) {
    const auto expected = fake_engine::embed(sent[t]);
    ASSERT_EQ((*answer)[t].size(), JUDGE_DIM);
    for (std::size_t i = 0; i < JUDGE_DIM; ++i) {
      // Exact equality is intended: the JSON number, narrowed back to float, has to be the very
      // value the engine produced, so no tolerance is allowed.
      ASSERT_EQ((*answer)[t][i].get<float>(), expected[i]) << "text " << t << " number " << i;
    }
  }
  const auto lines = request_lines();
  ASSERT_EQ(lines.size(), 2U);
  // The pattern must match the whole line: input path, command, a fixed x and output path, parted
  // by tabs. Both file names carry the process id and a request index.
  EXPECT_THAT(lines[0], ::testing::MatchesRegex(".*/parlowen-[0-9]+-[0-9]+-in\\.txt\tEMBED\tx\t.*/parlowen-[0-9]+-[0-9]+-out\\.txt"));
  EXPECT_THAT(log("argv").front().fields, ::testing::Contains("--judge"));
  EXPECT_THAT(sink.events(), IsEmpty());
  EXPECT_THAT(leftover_request_files(), IsEmpty());
}

// Adds one file at a time, so the error texts show the order of the checks: checker, engine,
// model. The empty log shows that none of the three calls started a process.
TEST_F(EngineTest, EmbedNeedsTheCheckerBeforeAnythingElse) {
  EXPECT_EQ(failure_text(embed(texts({"ok"}))), "judge-not-installed");
  make_file(engine_folder() / std::string(JUDGE_FILE), JUDGE_BYTES);
  EXPECT_EQ(failure_text(embed(texts({"ok"}))), "the translation engine is not installed");
  install_engine(engine_folder());
  EXPECT_EQ(failure_text(embed(texts({"ok"}))), "the translation model is not installed");
  EXPECT_THAT(log(), IsEmpty());
}

// With nothing to embed, the call still brings the daemon up and leaves it running, without
// sending the sink an event.
TEST_F(EngineTest, EmptyListStartsTheDaemonSilently) {
  install_all();
  auto answer = embed(texts({}));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(to_json_text(*answer), "[]");
  EXPECT_EQ(engine_pids("serve").size(), 1U);
  EXPECT_EQ(status().at("daemonLive"), true);
  EXPECT_THAT(sink.events(), IsEmpty());
}

TEST_F(EngineTest, NoDaemonMeansNoJudgeForGood) {
  install_all();
  script({"start exit 0"});
  EXPECT_EQ(failure_text(embed(texts({"ok"}))), "judge unavailable: no daemon");
  script({});
  // The script no longer makes the start fail, yet the error stays, even for an empty list. The
  // unchanged count of two shows that the core remembered the failure and did not try again.
  EXPECT_EQ(failure_text(embed(texts({}))), "judge unavailable: no daemon");
  EXPECT_EQ(engine_pids("serve").size(), 2U);  // GPU and CPU attempts of the first call only
  EXPECT_THAT(engine_pids("oneshot"), IsEmpty());
}

// The label becomes part of the test's name, so it may hold only letters, digits and underscores,
// and must be unique within the suite.
struct EmbedFailureCase {
  std::string label;
  std::vector<std::string> script;
  std::string message;
};

class EmbedFailureTest : public EngineTest, public ::testing::WithParamInterface<EmbedFailureCase> {};

// The reply was taken from the queue, so the daemon stays and serves the next request.
TEST_P(EmbedFailureTest, FailsAndKeepsTheDaemon) {
  install_all();
  script(GetParam().script);
  // The first bad reply ends the whole call, which is why the log holds one request although two
  // texts were given.
  EXPECT_EQ(failure_text(embed(texts({"first", "never sent"}))), GetParam().message);
  EXPECT_EQ(request_lines().size(), 1U);
  EXPECT_THAT(leftover_request_files(), IsEmpty());

  auto answer = embed(texts({"again"}));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(engine_pids("serve").size(), 1U);
}

// A vector is 1536 bytes, 384 floats of 4 bytes. The 1540 case is one whole float too long, so a
// length that merely divides by four is not enough. The last two cases show that blanks around a
// reply are trimmed before it is quoted or judged empty.
INSTANTIATE_TEST_SUITE_P(
    Replies, EmbedFailureTest,
    ::testing::Values(
        EmbedFailureCase{"OneByteShort", {"request bytes 1535"}, "judge returned 1535 bytes, expected 1536"},
        EmbedFailureCase{"Longer", {"request bytes 1540"}, "judge returned 1540 bytes, expected 1536"},
        EmbedFailureCase{"Empty", {"request empty"}, "judge returned 0 bytes, expected 1536"},
        EmbedFailureCase{"NoFile", {"request no-file"}, "judge output unreadable: No such file or directory (os error 2)"},
        EmbedFailureCase{"NotOk", {"request reply  ERR no checker loaded \\t"}, "judge unavailable: ERR no checker loaded"},
        EmbedFailureCase{"BlankReply", {"request reply  \\t "}, "judge unavailable: empty response"}),
    [](const auto& info) { return info.param.label; });

struct EmbedStopCase {
  std::string label;
  std::vector<std::string> script;
  std::string message;
};

class EmbedStopTest : public EngineTest, public ::testing::WithParamInterface<EmbedStopCase> {};

// Here the second reply never arrives, and the daemon is ended instead of kept. Unlike a failed
// start, this does not rule out later calls: the next embed starts a second daemon.
TEST_P(EmbedStopTest, StopsTheDaemonAndLeavesLaterTextsUnsent) {
  install_all();
  script(GetParam().script);
  EXPECT_EQ(failure_text(embed(texts({"one", "two", "three"}, 150U))), GetParam().message);
  EXPECT_EQ(request_lines().size(), 2U);  // "three" never reached the engine
  ASSERT_EQ(engine_pids("serve").size(), 1U);
  // A killed child that nobody has waited for still counts as existing, so this also checks that
  // the core reaped the daemon.
  EXPECT_FALSE(process_exists(engine_pids("serve")[0]));
  EXPECT_THAT(leftover_request_files(), IsEmpty());

  script({});
  ASSERT_TRUE(embed(texts({"four"})));
  EXPECT_EQ(engine_pids("serve").size(), 2U);
}

INSTANTIATE_TEST_SUITE_P(Waits, EmbedStopTest,
                         ::testing::Values(EmbedStopCase{"SecondReplyNeverComes", {"request ok", "request silent"},
                                                         "judge timed out"},
                                           EmbedStopCase{"DaemonDiesOnTheSecond", {"request ok", "request exit 1"},
                                                         "judge timed out"}),
                         [](const auto& info) { return info.param.label; });

// JSON has no way to write NaN. Only the affected position turns into null; its neighbour stays a
// number and the call still succeeds.
TEST_F(EngineTest, NotANumberBecomesNull) {
  install_all();
  script({"request nan 7"});
  auto answer = embed(texts({"ok"}));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE((*answer)[0][7].is_null());
  EXPECT_TRUE((*answer)[0][8].is_number());
}

TEST_F(EngineTest, WriteToADaemonThatClosedItsInputIsBrokenPipe) {
  install_all();
  // Input is closed before the daemon reports ready, so the start succeeds and the first write
  // fails. That write has to come back as an error; a SIGPIPE with its default action would end
  // the test process.
  script({"start close-stdin", "start ready"});
  EXPECT_EQ(failure_text(embed(texts({"ok"}))), "translate daemon exited: Broken pipe (os error 32)");
}

// Planted under the names the next request will use, by anyone who can write the folder.
class PlantedFileTest : public EngineTest {
 protected:
  // Takes a request only to read its index, then builds the name for the index after it. If the
  // probe gets 7, the result ends in -8 plus the suffix. Call it right before the request under
  // test, since any other take in between makes the guess stale.
  fs::path next_name(const std::string& suffix) {
    auto probe = RequestFiles::take();
    EXPECT_TRUE(probe);
    return *request_dir() /
           ("parlowen-" + std::to_string(::getpid()) + "-" + std::to_string(probe->index() + 1) + suffix);
  }
};

TEST_F(PlantedFileTest, StaleOutFileIsNeverTakenForAReply) {
  install_all();
  // A daemon that says OK without writing: only an old file could make that look like an answer.
  script({"request no-file"});
  const fs::path stale = next_name("-out.txt");
  // The planted file has exactly the expected length, so it would decode without complaint if it
  // were still there when the reply is read.
  std::ofstream(stale, std::ios::binary) << std::string(JUDGE_VECTOR_BYTES, '\x01');
  EXPECT_EQ(failure_text(embed(texts({"ok"}))), "judge output unreadable: No such file or directory (os error 2)");
}

TEST_F(PlantedFileTest, InFileIsNotWrittenThroughALink) {
  install_all();
  const fs::path victim = profile() / "victim.txt";
  std::ofstream(victim) << "untouched";
  fs::create_symlink(victim, next_name("-in.txt"));
  // This is the error Linux gives when a file is opened with O_NOFOLLOW and the name is a link.
  // The request stops there, before a line is sent to the engine.
  EXPECT_EQ(failure_text(embed(texts({"overwrite"}))),
            "temp write failed: Too many levels of symbolic links (os error 40)");
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "untouched");
  EXPECT_THAT(request_lines(), IsEmpty());
}

TEST(RequestFolder, PrivateToTheUser) {
  auto dir = request_dir();
  ASSERT_TRUE(dir) << dir.error();
  struct stat info {};
  // lstat does not follow links, so a link to a directory would fail the next check.
  ASSERT_EQ(::lstat(dir->c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  EXPECT_EQ(info.st_uid, ::getuid());
  EXPECT_EQ(request_dir().value(), *dir);  // made once
}

// Widening to double first would print a third as 0.3333333432674408; the float needs only
// 0.33333334.
TEST(FloatJson, ShortestTextThatReadsBackAsTheSameFloat) {
  const std::vector<std::pair<float, std::string>> cases = {
      {0.1F, "0.1"}, {1.0F / 3.0F, "0.33333334"}, {-2.5e-8F, "-2.5e-08"}, {3.4028235e38F, "3.4028235e+38"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(to_json_text(float_json(value)), text);
  for (float bad : {std::nanf(""), INFINITY, -INFINITY}) EXPECT_TRUE(float_json(bad).is_null());

  // The fixed seed repeats the same bit patterns on each run. Random bits reach tiny, huge and
  // negative values alike; NaN and infinities are skipped because they have no number to read
  // back.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(value)) continue;
    const std::string written = to_json_text(float_json(value));
    float back = 0;
    std::from_chars(written.data(), written.data() + written.size(), back);
    // Comparing bits rather than values also tells -0.0 from 0.0.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(value)) << written;
    char shortest[32];
    auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
    // Counts significant digits, because the two writers may lay out the same number differently.
    // The exponent, sign, point and outer zeros are dropped: "0.33333334" counts 8, and both "100"
    // and "1e+02" count 1. Zero counts 0.
    auto digits = [](std::string_view s) {
      std::string mantissa(s.substr(0, s.find_first_of("eE")));
      std::erase_if(mantissa, [](char c) { return c < '0' || c > '9'; });
      const auto first = mantissa.find_first_not_of('0');
      if (first == std::string::npos) return std::size_t{0};
      return mantissa.find_last_not_of('0') - first + 1;
    };
    ASSERT_EQ(digits(written), digits(std::string_view(shortest, end - shortest))) << written;
  }
}

// The bytes 00 00 80 3F read as 0x3F800000, which is 1.0, and 00 00 00 C0 as -2.0. Using the first
// and last slots shows that the whole span is decoded.
TEST(DecodeEmbedding, LittleEndianSinglePrecision) {
  std::string bytes(JUDGE_VECTOR_BYTES, '\0');
  const unsigned char one[] = {0x00, 0x00, 0x80, 0x3F};
  const unsigned char minus_two[] = {0x00, 0x00, 0x00, 0xC0};
  std::memcpy(bytes.data(), one, 4);
  std::memcpy(bytes.data() + 4 * (JUDGE_DIM - 1), minus_two, 4);
  const auto vector = decode_embedding(bytes);
  EXPECT_EQ(vector[0], 1.0F);
  EXPECT_EQ(vector[1], 0.0F);
  EXPECT_EQ(vector[JUDGE_DIM - 1], -2.0F);
}

}  // namespace
}  // namespace parlowen::engine::testing
