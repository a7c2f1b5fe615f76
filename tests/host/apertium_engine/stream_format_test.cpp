#include <gtest/gtest.h>

#include "apertium_engine/stream_format.hpp"

namespace parlowen::apertium {
namespace {

TEST(StreamFormat, EscapesFormatCharactersAndCarriesLineBreaksInBlocks) {
  struct Case {
    std::string text;
    std::string stream;
  };
  const Case cases[] = {
      {"Plain words.", "Plain words.[]"},
      {"^$[]{}\\/@<>", "\\^\\$\\[\\]\\{\\}\\\\\\/\\@\\<\\>[]"},
      {"one\ntwo\r\n", "one[\n]two[\r][\n][]"},
      {"a~b", "a[~]b[]"},
      {std::string("nul\0byte", 8), "nulbyte[]"},
      {"", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_stream(c.text), c.stream) << c.text;
}

TEST(StreamFormat, PlaceholdersAddressesAndCodeTravelAsBlocks) {
  struct Case {
    std::string text;
    std::string stream;
  };
  const Case cases[] = {
      {"Buy ZXQTERM0ZXQ now.", "Buy [ZXQTERM0ZXQ] now.[]"},
      {"(ZXQTERM12ZXQ)s and ZXQTERM10000ZXQ", "([ZXQTERM12ZXQ])s and [ZXQTERM10000ZXQ][]"},
      {"ZXQTERMZXQ, ZXQTERM1ZX", "ZXQTERMZXQ, ZXQTERM1ZX[]"},
      {"See https://x.org/a[1]\\b.", "See [https:\\/\\/x.org\\/a\\[1\\]\\\\b].[]"},
      {"Go to www.example.org, then http://a.b/ZXQTERM3ZXQ!", "Go to [www.example.org], then [http:\\/\\/a.b\\/ZXQTERM3ZXQ]![]"},
      {"Mail bob.smith@example.com.", "Mail [bob.smith\\@example.com].[]"},
      {"x\u00a0me@example.org", "x\u00a0[me\\@example.org][]"},
      {"a@b, @home.org and x@y.", "a\\@b, \\@home.org and x\\@y.[]"},
      {"Run `ls ~\n` now", "Run [`ls ~\n`] now[]"},
      {"the `` pair", "the `` pair[]"},
      {"a `lone one", "a `lone one[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_stream(c.text), c.stream) << c.text;
}

TEST(StreamFormat, AddressesOfAnySchemeAndFilePathsTravelAsBlocks) {
  struct Case {
    std::string text;
    std::string stream;
  };
  const Case cases[] = {
      {"Clone git://x.org/r.git or ftp://x.org/pub/.", "Clone [git:\\/\\/x.org\\/r.git] or [ftp:\\/\\/x.org\\/pub\\/].[]"},
      {"Open file:///etc/hosts, then svn+ssh://h/r", "Open [file:\\/\\/\\/etc\\/hosts], then [svn+ssh:\\/\\/h\\/r][]"},
      {"Run /bin/sync now.", "Run [\\/bin\\/sync] now.[]"},
      {"See /etc/passwd and (/etc/group).", "See [\\/etc\\/passwd] and ([\\/etc\\/group]).[]"},
      {"Read \u201c/usr/share/doc/\u201d or ~/.bashrc.", "Read \u201c[\\/usr\\/share\\/doc\\/]\u201d or [~\\/.bashrc].[]"},
      {"Install into C:\\Program Files\\Parlowen\\app.exe today.",
       "Install into [C:\\\\Program Files\\\\Parlowen\\\\app.exe] today.[]"},
      {"Copy C:\\temp\\a.txt to D:/backup/ and \\\\server\\share\\b.",
       "Copy [C:\\\\temp\\\\a.txt] to [D:\\/backup\\/] and [\\\\\\\\server\\\\share\\\\b].[]"},
      // A slash inside a word or a number starts no path, and a lone name is no path.
      {"Tick and/or at 80 km/h on 12/05, 1/2 cup", "Tick and\\/or at 80 km\\/h on 12\\/05, 1\\/2 cup[]"},
      {"Answer yes / no in /tmp and x://", "Answer yes \\/ no in \\/tmp and x:\\/\\/[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_stream(c.text), c.stream) << c.text;
}

TEST(StreamFormat, TextSurvivesTheRoundTrip) {
  const std::string texts[] = {
      "Mail me@example.org or see https://example.org/a?b=c&d=[e].",
      "Paths like C:\\temp\\x and <tags> {braces} ^carets$ ~tilde",
      "First paragraph.\n\nSecond one.\r\nThird.",
      "Ünïcödé — “quotes” ✓",
      "Code `a[0] = \\\"~\\\"` at https://x.org/~me/[1] for ZXQTERM0ZXQ.",
  };
  for (const auto& text : texts) EXPECT_EQ(from_stream(to_stream(text)), text);
}

TEST(StreamFormat, BlocksInTheOutputGiveTheirContent) {
  EXPECT_EQ(from_stream("El gato.[]"), "El gato.");
  EXPECT_EQ(from_stream("Uno[\n][\n]dos \\@ tres[\\]x]"), "Uno\n\ndos @ tres]x");
}

}  // namespace
}  // namespace parlowen::apertium
