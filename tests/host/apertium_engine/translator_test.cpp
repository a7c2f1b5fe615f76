#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/wait.h>

#include "apertium_engine/languages.hpp"
#include "apertium_engine/requests.hpp"
#include "apertium_engine/translator.hpp"

namespace parlowen::apertium {
namespace {

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    dir_ = std::filesystem::temp_directory_path() /
           ("apertium-engine-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path write(const char* name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  std::string read(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_;
};

TEST(Translator, AKilledStageIsRestartedForTheRequestThatFindsItDead) {
  Translator translator(APERTIUM_MODES);
  auto first = translator.translate("The committee did not approve the budget.", "eng_Latn", "spa_Latn");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_NE(first->find("no aprobó"), std::string::npos) << *first;

  const auto before = translator.pipeline_pids("eng-spa");
  ASSERT_GT(before.size(), 3u);
  // A middle stage, so that the stages after it flush and end as they would in a crash.
  ::kill(before[before.size() / 2], SIGKILL);
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(before[before.size() / 2]), &info, WEXITED | WNOWAIT);

  auto second = translator.translate("The dog is big.", "eng_Latn", "spa_Latn");
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(*second, "El perro es grande.");
  const auto after = translator.pipeline_pids("eng-spa");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(after.front(), before.front());
}

TEST(Translator, WarmPipelinesServeSentencesInTurnAndPivotThroughSpanish) {
  Translator translator(APERTIUM_MODES);
  for (int round = 0; round < 2; ++round) {
    auto dog = translator.translate("The dog.", "eng_Latn", "spa_Latn");
    auto cat = translator.translate("The cat.", "eng_Latn", "spa_Latn");
    ASSERT_TRUE(dog && cat);
    EXPECT_EQ(*dog, "El perro.");
    EXPECT_EQ(*cat, "El gato.");
  }
  auto french = translator.translate("Je suis content.", "fra_Latn", "eng_Latn");
  ASSERT_TRUE(french) << french.error().message;
  EXPECT_FALSE(translator.pipeline_pids("fr-es").empty());
  EXPECT_FALSE(translator.pipeline_pids("spa-eng").empty());
}

// One sentence per source language with the pipeline's placeholders, an e-mail address,
// addresses, file paths, inline code and numbers, each of which must come back as it went in.
const std::map<std::string_view, std::string_view> TOKEN_SENTENCES = {
    {"eng_Latn", "Send ZXQTERM0ZXQ to bob.smith@example.com and read https://example.org/a_b?x=1&y=2 "
                 "git://example.org/r.git /etc/group C:\\Program Files\\Parlowen\\ before 12:30 "
                 "on 3 May 2024: it costs 1,250.75 euros with `make -j4` and ZXQTERM1ZXQ."},
    {"spa_Latn", "Envía ZXQTERM0ZXQ a bob.smith@example.com y lee https://example.org/a_b?x=1&y=2 "
                 "git://example.org/r.git /etc/group C:\\Program Files\\Parlowen\\ antes de las "
                 "12:30 del 3 de mayo de 2024: cuesta 1,250.75 euros con `make -j4` y ZXQTERM1ZXQ."},
    {"cat_Latn", "Envia ZXQTERM0ZXQ a bob.smith@example.com i llegeix https://example.org/a_b?x=1&y=2 "
                 "git://example.org/r.git /etc/group C:\\Program Files\\Parlowen\\ abans de les "
                 "12:30 del 3 de maig de 2024: costa 1,250.75 euros amb `make -j4` i ZXQTERM1ZXQ."},
    {"fra_Latn", "Envoie ZXQTERM0ZXQ à bob.smith@example.com et lis https://example.org/a_b?x=1&y=2 "
                 "git://example.org/r.git /etc/group C:\\Program Files\\Parlowen\\ avant 12:30 le "
                 "3 mai 2024 : cela coûte 1,250.75 euros avec `make -j4` et ZXQTERM1ZXQ."},
    {"ita_Latn", "Invia ZXQTERM0ZXQ a bob.smith@example.com e leggi https://example.org/a_b?x=1&y=2 "
                 "git://example.org/r.git /etc/group C:\\Program Files\\Parlowen\\ prima delle "
                 "12:30 del 3 maggio 2024: costa 1,250.75 euro con `make -j4` e ZXQTERM1ZXQ."},
    {"glg_Latn", "Envía ZXQTERM0ZXQ a bob.smith@example.com e le https://example.org/a_b?x=1&y=2 "
                 "git://example.org/r.git /etc/group C:\\Program Files\\Parlowen\\ antes das 12:30 do "
                 "3 de maio de 2024: custa 1,250.75 euros con `make -j4` e ZXQTERM1ZXQ."},
    {"hrv_Latn", "Pošalji ZXQTERM0ZXQ na bob.smith@example.com i pročitaj https://example.org/a_b?x=1&y=2 "
                 "git://example.org/r.git /etc/group C:\\Program Files\\Parlowen\\ prije "
                 "12:30 u svibnju 2024: košta 1,250.75 eura uz `make -j4` i ZXQTERM1ZXQ."},
    {"eus_Latn", "Bidali ZXQTERM0ZXQ bob.smith@example.com helbidera eta irakurri https://example.org/a_b?x=1&y=2 "
                 "git://example.org/r.git /etc/group C:\\Program Files\\Parlowen\\ "
                 "12:30 baino lehen, 2024ko maiatzaren 3an: 1,250.75 euro balio du `make -j4` eta ZXQTERM1ZXQ."},
    {"por_Latn", "Envia ZXQTERM0ZXQ para bob.smith@example.com e lê https://example.org/a_b?x=1&y=2 "
                 "git://example.org/r.git /etc/group C:\\Program Files\\Parlowen\\ antes das 12:30 "
                 "de 3 de maio de 2024: custa 1,250.75 euros com `make -j4` e ZXQTERM1ZXQ."},
    {"ron_Latn", "Trimite ZXQTERM0ZXQ la bob.smith@example.com și citește https://example.org/a_b?x=1&y=2 "
                 "git://example.org/r.git /etc/group C:\\Program Files\\Parlowen\\ înainte de "
                 "12:30 pe 3 mai 2024: costă 1,250.75 euro cu `make -j4` și ZXQTERM1ZXQ."},
};
constexpr std::string_view KEPT_TOKENS[] = {
    "ZXQTERM0ZXQ", "ZXQTERM1ZXQ", "bob.smith@example.com", "https://example.org/a_b?x=1&y=2",
    "`make -j4`",  "12:30",       "2024",                  "1,250.75",
    "git://example.org/r.git", "/etc/group", "C:\\Program Files\\Parlowen\\",
};

TEST(Translator, EveryDirectionKeepsPlaceholdersAddressesCodeAndNumbers) {
  Translator translator(APERTIUM_MODES);
  std::size_t routes = 0;
  for (const auto& source : flores_languages()) {
    for (const auto& target : flores_languages()) {
      if (find_route(translator.directions(), source.flores, target.flores).empty()) continue;
      ++routes;
      const auto sentence = TOKEN_SENTENCES.find(source.flores);
      if (sentence == TOKEN_SENTENCES.end()) {
        ADD_FAILURE() << "no test sentence in " << source.flores << ", which a route leaves from";
        continue;
      }
      auto output = translator.translate(sentence->second, source.flores, target.flores);
      ASSERT_TRUE(output) << output.error().message;
      for (std::string_view token : KEPT_TOKENS) {
        EXPECT_NE(output->find(token), std::string::npos)
            << source.flores << " → " << target.flores << " lost " << token << ": " << *output;
      }
    }
  }
  EXPECT_GT(routes, 0u) << "no Apertium pairs are installed";
}

TEST_F(Folder, APipelineThatKeepsDyingFailsNamingItsDirection) {
  write("eng-spa.mode", "false\n");
  Translator translator(dir_);
  auto result = translator.translate("Hello.", "eng_Latn", "spa_Latn");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("eng-spa"), std::string::npos) << result.error().message;
}

TEST_F(Folder, RequestLinesGetOneReplyEach) {
  Translator translator(APERTIUM_MODES);
  const auto in = write("in.txt", "Good morning.\nThe house is big.");
  const auto bad = write("bad.txt", "caf\xe9");
  const auto out = dir_ / "out.txt";
  const std::string tail = "\t" + out.string();

  EXPECT_EQ(answer_request(translator, in.string() + "\tspa_Latn\teng_Latn" + tail), "OK");
  EXPECT_EQ(read("out.txt"), "Buenos días.\nLa casa es grande.");
  EXPECT_EQ(files(), (std::vector<std::string>{"bad.txt", "in.txt", "out.txt"})) << "no temporary file is left";

  std::filesystem::remove(out);
  struct Case {
    std::string line;
    std::string reply_start;
  };
  const Case errors[] = {
      {bad.string() + "\tspa_Latn\teng_Latn" + tail, "ERR the request text is not valid UTF-8"},
      {in.string() + "\tdeu_Latn\teng_Latn" + tail, "ERR unsupported language pair: eng_Latn → deu_Latn (installed: "},
      {in.string() + "\tEMBED\tx" + tail, "ERR embedding is not available"},
      {(dir_ / "missing.txt").string() + "\tspa_Latn\teng_Latn" + tail, "ERR cannot read "},
      {in.string() + "\tspa_Latn" + tail, "ERR "},
  };
  for (const auto& c : errors) {
    const auto reply = answer_request(translator, c.line);
    EXPECT_TRUE(reply.starts_with(c.reply_start)) << reply;
    EXPECT_EQ(reply.find('\n'), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(out)) << "a failed request writes no reply file";
}

TEST_F(Folder, TheOneShotFormExitsTwoOnlyForAPairNoRouteServes) {
  const auto in = write("in.txt", "Good morning.");
  const auto out = dir_ / "out.txt";
  struct Case {
    std::string target;
    std::string source;
    std::filesystem::path in_file;
    int exit_code;
    std::string printed_start;
  };
  const Case cases[] = {
      {"spa_Latn", "eng_Latn", in, 0, ""},
      {"deu_Latn", "eng_Latn", in, 2, "unsupported language pair: eng_Latn → deu_Latn (installed: "},
      {"spa_Latn", "eng_Latn", dir_ / "missing.txt", 1, "cannot read "},
  };
  for (const auto& c : cases) {
    const std::string command = std::string(ENGINE_PATH) + " " APERTIUM_MODES " '" + c.in_file.string() + "' " +
                                c.target + " " + c.source + " '" + out.string() + "' > '" +
                                (dir_ / "printed.txt").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << command;
    EXPECT_TRUE(read("printed.txt").starts_with(c.printed_start)) << read("printed.txt");
  }
}

}  // namespace
}  // namespace parlowen::apertium
