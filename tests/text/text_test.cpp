#include "src/text/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Buffers are pre-filled with a marker so that missing terminators show.
struct Buffer {
  char bytes[300];
  Buffer() { std::memset(bytes, '#', sizeof bytes); }
  std::string text() const { return bytes; }
};

TEST(HexText, DigitsWithoutLeadingZerosAndTwoTerminators) {
  struct Case { uint32_t value; const char* text; };
  const Case cases[] = {
      {0, "0"}, {0xF, "F"}, {0x10, "10"}, {0x400, "400"}, {0xABCDEF, "ABCDEF"},
      {0x0FFFFFFF, "FFFFFFF"}, {0x10000000, "10000000"}, {0xFFFFFFFF, "FFFFFFFF"},
      {0x80000000, "80000000"}, {0x12345678, "12345678"},
  };
  for (const Case& c : cases) {
    Buffer b;
    hex_text(c.value, b.bytes);
    size_t n = std::strlen(c.text);
    EXPECT_EQ(b.text(), c.text) << std::hex << c.value;
    EXPECT_EQ(b.bytes[n + 1], 0) << "second terminator for " << c.text;
  }
}

TEST(TextAppend, JoinsAndKeeps129OfEach) {
  Buffer b;
  text_copy(b.bytes, "bms ");
  text_append(b.bytes, "400");
  EXPECT_EQ(b.text(), "bms 400");

  std::string a(130, 'a'), c(130, 'c');
  text_copy(b.bytes, a.c_str());
  EXPECT_EQ(b.text(), std::string(129, 'a'));
  text_append(b.bytes, c.c_str());
  EXPECT_EQ(b.text(), std::string(129, 'a') + std::string(129, 'c'));

  text_append(b.bytes, "");
  EXPECT_EQ(b.text(), std::string(129, 'a')) << "an empty source keeps the first 129";
}

TEST(TextAppend, SourceMayBeTheDestination) {
  Buffer b;
  text_copy(b.bytes, "ab");
  text_append(b.bytes, b.bytes);
  EXPECT_EQ(b.text(), "abab");
}

TEST(TextClear, ClearsTwoBytes) {
  Buffer b;
  text_clear(b.bytes);
  EXPECT_EQ(b.bytes[0], 0);
  EXPECT_EQ(b.bytes[1], 0);
  EXPECT_EQ(b.bytes[2], '#');
}

TEST(TextLine, LinesWithTheirEnds) {
  struct Case { const char* source; int n; const char* line; };
  const Case cases[] = {
      {"L1\n>L2\n", 1, "L1\n"},
      {"L1\n>L2\n", 2, ">L2\n"},
      {"L1\n>L2\n", 3, ">L2\n"},      // past the end: the last complete line again
      {"L1\n>L2\ntail", 5, "tail"},   // or the unterminated tail
      {"a\r\nb\r\n", 1, "a\r"},
      {"a\r\nb\r\n", 2, "\n"},        // CR LF counts as two line ends
      {"a\r\nb\r\n", 3, "b\r"},
      {"", 1, ""},
      {"no end", 1, "no end"},
  };
  for (const Case& c : cases) {
    Buffer b;
    text_line(b.bytes, c.source, c.n);
    EXPECT_EQ(b.text(), c.line) << "line " << c.n << " of \"" << c.source << "\"";
  }
}

TEST(TextLine, LongLineIsBoundedNotOverrun) {
  std::string source = std::string(500, 'x') + "\nnext\n";
  Buffer b;
  text_line(b.bytes, source.c_str(), 1);
  EXPECT_EQ(b.text(), std::string(129, 'x'));
  text_line(b.bytes, source.c_str(), 2);
  EXPECT_EQ(b.text(), "next\n");
}

TEST(WordCount, WordsAndLimit) {
  struct Case { std::string text; int words; };
  const Case cases[] = {
      {"  ab  cd e ", 3},
      {"", 0},
      {std::string(195, 'a'), 1},
      {std::string(196, 'a'), 0},
      {std::string("a\xE0" "b c"), 3},   // bytes 0x80-0xFF separate words
      {"400:\t4E75\x01RTS", 3},            // so do control bytes
  };
  for (const Case& c : cases) EXPECT_EQ(word_count(c.text.c_str()), c.words) << c.text;
}

TEST(WordAt, WordsOfADisassemblyLine) {
  const char* line = "400:      4E75      RTS\n";
  struct Case { int n; int result; const char* word; };
  const Case cases[] = {{1, 0, "400:"}, {2, 0, "4E75"}, {3, 0, "RTS"}, {4, -1, ""}};
  for (const Case& c : cases) {
    Buffer b;
    EXPECT_EQ(word_at(line, c.n, b.bytes), c.result) << c.n;
    EXPECT_EQ(b.text(), c.word) << c.n;
    EXPECT_EQ(b.bytes[std::strlen(c.word) + 1], 0) << "second terminator, word " << c.n;
  }
}

TEST(WordAt, OnlyWithinPositions0To94) {
  Buffer b;
  std::string word95(95, 'w');
  EXPECT_EQ(word_at(word95.c_str(), 1, b.bytes), 0);
  EXPECT_EQ(b.text(), word95);

  std::string late = std::string(95, ' ') + "x";
  EXPECT_EQ(word_at(late.c_str(), 1, b.bytes), -1);
  EXPECT_EQ(b.text(), "");

  std::string crossing = std::string(90, ' ') + "abcdefgh";
  EXPECT_EQ(word_at(crossing.c_str(), 1, b.bytes), -1);
  EXPECT_EQ(b.text(), "");

  std::string too_long(196, 'a');
  EXPECT_EQ(word_at(too_long.c_str(), 1, b.bytes), -1);
}

TEST(StartsWithAndTextEqual, Comparisons) {
  EXPECT_EQ(starts_with("0x", "0x400"), 1);
  EXPECT_EQ(starts_with("0x", "0"), 0);
  EXPECT_EQ(starts_with("", "0x400"), 0);
  EXPECT_EQ(starts_with("0x", ""), 0);
  EXPECT_EQ(starts_with("RTS", "RTS"), 1);

  EXPECT_EQ(text_equal("RTS", "RTS"), 1);
  EXPECT_EQ(text_equal("RTS", "RTS.L"), 0);
  EXPECT_EQ(text_equal("RTS", "RTE"), 0);
  EXPECT_EQ(text_equal("", ""), 0);
  std::string t95(95, 'z'), t96(96, 'z');
  EXPECT_EQ(text_equal(t95.c_str(), t95.c_str()), 1);
  EXPECT_EQ(text_equal(t96.c_str(), t96.c_str()), 0);
}

TEST(FindWord, LastMatchingWord) {
  EXPECT_EQ(find_word("a -b c -d e", "-"), 4);
  EXPECT_EQ(find_word("a b", "-"), 0);
  EXPECT_EQ(find_word("", "-"), 0);
}

TEST(ParseNumber, TypedHexadecimal) {
  struct Case { const char* text; uint32_t value; };
  const Case cases[] = {
      {"400", 0x400}, {"0x400", 0x400}, {"12ab", 0x12AB}, {"12AB", 0x12AB},
      {"-10", 0xFFFFFFF0}, {"ffffffff1", 0xFFFFFFF1}, {"- 5", 0xFFFFFFFB},
      {"zz", 0}, {"", 0}, {"1g", 0x10}, {"ffffffff", 0xFFFFFFFF},
      {"-0", 0}, {"a-1", 0xA01},   // a minus inside a word does not negate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(parse_number(c.text)), c.value) << c.text;
  }
}

TEST(ParseNumber, ReadsAtMost32Characters) {
  // The digits past the 32nd character are not read: the value comes from
  // characters 25-32.
  std::string text = std::string(24, '0') + "1234abcd" + "9999";
  EXPECT_EQ(static_cast<uint32_t>(parse_number(text.c_str())), 0x1234ABCDu);
}

}  // namespace
