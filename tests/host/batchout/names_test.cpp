#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "batchout/names.hpp"

namespace parlowen::batchout {
namespace {

struct NameCase {
  std::string given;
  std::string safe;
};

TEST(SanitizeName, KeepsLettersDigitsAndSafeMarksAndReplacesTheRest) {
  const NameCase cases[] = {
      {"Report.es", "Report.es"},
      {"", "file"},
      {"...", "file"},
      {"   ", "file"},
      {"?", "_"},
      {"..hidden.txt", "hidden.txt"},
      // Only dots at the very start go; the space is trimmed after that.
      {" .hidden.txt", ".hidden.txt"},
      {"R\xc3\xa9sum\xc3\xa9 2024.es.docx", "R\xc3\xa9sum\xc3\xa9 2024.es.docx"},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.ja.txt", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.ja.txt"},
      {"\xd9\xa3.txt", "\xd9\xa3.txt"},                 // Arabic-Indic three, a decimal digit
      {"\xe2\x85\xa2.txt", "\xe2\x85\xa2.txt"},         // Roman numeral three, a letter number
      {"\xc2\xbd.txt", "\xc2\xbd.txt"},                 // one half, another number
      // Devanagari vowel signs are marks, yet alphabetic: the word stays whole.
      {"\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\x82\xe0\xa4\xa6\xe0\xa5\x80.txt", "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\x82\xe0\xa4\xa6\xe0\xa5\x80.txt"},
      {"\xf0\x9f\x98\x80 notes.txt", "_ notes.txt"},
      {"a\tb\nc\xc2\xa0" "d", "a_b_c_d"},               // tab, line break, no-break space
      {"a:b*c\"d<e>f|g\\h", "a_b_c_d_e_f_g_h"},
      {"README.es (2).txt", "README.es (2).txt"},
      {"a[b]{c}$d", "a_b__c__d"},
      {"AUX", "_AUX"},
      {"nul.txt", "_nul.txt"},
      {"Lpt9.es.srt", "_Lpt9.es.srt"},
      {"CON.txt", "_CON.txt"},
      {"com1.es.txt", "_com1.es.txt"},
      {"lpt10.txt", "lpt10.txt"},
      {"com0.txt", "com0.txt"},
      {"auxiliary.txt", "auxiliary.txt"},
      {"console.txt", "console.txt"},
      {std::string(250, 'a'), std::string(200, 'a')},
      // The two-byte letter would straddle byte 200, so it goes whole.
      {std::string(199, 'a') + "\xc3\xa9", std::string(199, 'a')},
      {std::string(198, 'a') + "\xc3\xa9", std::string(198, 'a') + "\xc3\xa9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_name(c.given), c.safe) << c.given;
  }
}

// Whatever the page sends, the result is one component directly inside the folder it joins.
TEST(SanitizeName, NoNameReachesOutsideItsFolder) {
  const NameCase cases[] = {
      {" ..", "file"},
      {" .", "file"},
      {". .", "file"},
      {"..", "file"},
      {"../x", "_x"},
      {"../../Windows", "_.._Windows"},
      {"a/../../b", "a_.._.._b"},
      {"/etc/passwd", "_etc_passwd"},
      {"/", "_"},
      {"C:\\Windows\\System32", "C__Windows_System32"},
  };
  const std::filesystem::path root = "/root-of-output";
  for (const auto& c : cases) {
    const std::string safe = sanitize_name(c.given);
    EXPECT_EQ(safe, c.safe) << c.given;
    const auto joined = (root / safe).lexically_normal();
    EXPECT_EQ(joined.parent_path(), root) << c.given;
    EXPECT_NE(joined.filename(), "..") << c.given;
  }
}

}  // namespace
}  // namespace parlowen::batchout
