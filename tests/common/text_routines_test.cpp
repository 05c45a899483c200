/*
 * Tests the text helpers: field splitting, trimming and cutting by characters rather than bytes,
 * strict number parsing and formatting, yes/no words, case-insensitive replacement and line
 * joining.
 */
#include "common/text_routines.h"

#include <gtest/gtest.h>

namespace velmar {
namespace {

TEST(TextRoutines, Fields) {
  struct {
    const char* text;
    char sep;
    std::vector<std::string> fields;  // fields 1.., then one past the end
    int count;
  } cases[] = {
      {"a;b;;d", ';', {"a", "b", "", "d", ""}, 4},
      {";;a;b", ';', {"a", "b", ""}, 4},  // leading separators skipped; the count is separators + 1
      {"a;b;", ';', {"a", "b", "", ""}, 3},
      {"", ';', {""}, 0},
      {"   ", ';', {"   ", ""}, 0},
      {"  um   dois três ", ' ', {"um", "dois", "três", ""}, 3},
      {"", ' ', {""}, 0},
  };
  // f_Campo is 1-based and gives "" past the last field; with " " as the separator, a run of
  // spaces counts as one.
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < c.fields.size(); ++i)
      EXPECT_EQ(f_Campo(c.text, static_cast<int>(i + 1), c.sep), c.fields[i]) << c.text << " field " << i + 1;
    EXPECT_EQ(f_QtdCampos(c.text, c.sep), c.count) << c.text;
  }
  EXPECT_EQ(f_Campo("a;b", 0, ';'), "");
  EXPECT_EQ(f_Palavra(" x  y", 2), "y");
}

TEST(TextRoutines, TrimCutAndAlign) {
  EXPECT_EQ(f_Texto(" \t ação \r\n"), "ação");
  EXPECT_EQ(f_Esquerda("ação", 2), "aç");
  EXPECT_EQ(f_Esquerda("ação", 9), "ação");
  EXPECT_EQ(f_Esquerda("ação", -1), "");
  EXPECT_EQ(f_Direita("ação", 3), "ção");
  EXPECT_EQ(f_Direita("ab", 5), "ab");
  // Padding is added on the left and counted in characters; a longer text keeps its rightmost
  // characters, so "123456" becomes "3456".
  EXPECT_EQ(f_AlinhaDireita("é1", 4), "  é1");
  EXPECT_EQ(f_AlinhaDireita("123456", 4), "3456");
  EXPECT_EQ(f_Esquerda("\xE9t\xE9", 2), "ét");  // stray 8-bit bytes read as Windows-1252
}

TEST(TextRoutines, Numbers) {
  struct {
    const char* text;
    std::int64_t value;
  } ints[] = {{" 42 ", 42}, {"-7", -7}, {"+7", 7}, {"2147483647", 2147483647},
              {"2147483648", 0}, {"-2147483648", -2147483648LL}, {"12a", 0}, {"", 0}, {"1.5", 0}};
  // Only whole 32-bit values are accepted: 2147483648, trailing letters and decimals all give 0.
  for (const auto& c : ints) EXPECT_EQ(f_Inteiro(c.text), c.value) << c.text;

  struct {
    const char* text;
    double value;
  } reals[] = {{" 1.5 ", 1.5}, {"-0.25", -0.25}, {"+3", 3}, {"1e3", 1000}, {".5", 0.5},
               {"1,5", 0}, {"inf", 0}, {"nan", 0}, {"-inf", 0}, {"1e999", 0}, {"", 0}, {"abc", 0}};
  // A comma, infinities, NaN and out-of-range exponents give 0.
  for (const auto& c : reals) EXPECT_DOUBLE_EQ(f_Real(c.text), c.value) << c.text;

  struct {
    double value;
    int decimals;
    const char* text;
  } texts[] = {{1.2399, 2, "1.23"}, {0.3, 2, "0.30"},  {2.675, 2, "2.67"}, {-1.999, 1, "-1.9"},
               {3, 2, "3.00"},      {2.5, 0, "3"},     {-2.5, 0, "-3"},    {-0.4, 0, "0"},
               {-0.001, 2, "0.00"}, {1e20, 1, "100000000000000000000.0"}};
  // With decimals the extra digits are cut, so 1.2399 gives 1.23 and -1.999 gives -1.9, while with
  // none the value rounds half away from zero, so 2.5 gives 3; a zero result has no minus sign.
  for (const auto& c : texts) EXPECT_EQ(f_RealTexto(c.value, c.decimals), c.text) << c.value;
  EXPECT_EQ(f_RealTexto(std::numeric_limits<double>::quiet_NaN(), 2), "");
}

TEST(TextRoutines, YesWords) {
  EXPECT_EQ(f_SimNao(true) + f_SimNao(false), "SimNão");
  EXPECT_EQ(f_YesNo(false) + f_TrueFalse(true), "NoTrue");
  for (const char* yes : {"sim", "E", "1", "ok", "Verdadeiro", "im", "s"}) EXPECT_TRUE(f_EhSim(yes)) << yes;
  for (const char* no : {"Não", "NAO", "", "0", "false", "nein"}) EXPECT_FALSE(f_EhSim(no)) << no;
}

TEST(TextRoutines, Replacements) {
  EXPECT_EQ(f_SubstituiTudo("Abc aBC abc", "ABC", "x"), "x x x");
  EXPECT_EQ(f_SubstituiTudo("AÇÃO e ação", "ação", "ok"), "ok e ok");
  EXPECT_EQ(f_SubstituiTudo("aaa", "a", "aa"), "aaaaaa");  // no rescanning of replaced text
  EXPECT_EQ(f_SubstituiTudo("abc", "", "x"), "abc");

  // Accented letters lose their accent, and other non-identifier characters and a leading digit
  // each become "_".
  EXPECT_EQ(f_NomeIdentificador("Ação Número 1"), "Acao_Numero_1");
  EXPECT_EQ(f_NomeIdentificador("1a-b"), "_a_b");
  EXPECT_EQ(f_NomeIdentificador("ÜñÇ€ß_9"), "UnC___9");  // one "_" per character, not per byte

  // Each control character, CR and LF separately, is replaced by the given text.
  EXPECT_EQ(f_TrocaControles("a\tb\r\nc", " "), "a b  c");
  EXPECT_EQ(f_TrocaControles("x\001", "<>"), "x<>");

  // Quotes are removed only when a pair encloses the text; a single quote on its own stays.
  EXPECT_EQ(f_TiraAspas("\"a b\""), "a b");
  EXPECT_EQ(f_TiraAspas("\"\"x\"\""), "\"x\"");  // one pair only
  EXPECT_EQ(f_TiraAspas("\"a"), "\"a");
  EXPECT_EQ(f_TiraAspas("\""), "\"");
}

TEST(TextRoutines, JoinLines) {
  EXPECT_EQ(f_JuntaLinhas("a\r\nb\r\nc", "1\r\n2"), "a - 1\r\nb - 2\r\nc");
  // Output lines always end in CRLF; a trailing line end adds no empty line, and lines with no
  // partner stand alone.
  EXPECT_EQ(f_JuntaLinhas("a\nb\n", "1\n2\n3"), "a - 1\r\nb - 2\r\n3");
  EXPECT_EQ(f_JuntaLinhas("", ""), "");
}

}  // namespace
}  // namespace velmar
