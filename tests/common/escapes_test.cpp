#include "common/escapes.h"

#include <gtest/gtest.h>

namespace velmar {
namespace {

TEST(Escapes, UrlEncoding) {
  EXPECT_EQ(f_CodificaUrl("Az09$-_@.!()#"), "Az09$-_@.!()#");
  EXPECT_EQ(f_CodificaUrl("a b&c=d/e"), "a+b%26c%3Dd%2Fe");
  EXPECT_EQ(f_CodificaUrl("é€"), "%E9%80");  // Windows-1252 bytes
  EXPECT_EQ(f_CodificaUrl("日"), "%3F");       // no Windows-1252 byte
  EXPECT_EQ(f_CodificaUrl("a\r\nb"), "a%0D%0Ab");
  EXPECT_EQ(f_CodificaUrl("x+y", "+"), "x%2By");  // "+" would read back as a space
  EXPECT_EQ(f_CodificaUrlParametros("a+b*c,d;e/f?g:h\"'"), "a%2Bb*c,d;e/f?g:h%22%27");
  EXPECT_EQ(f_CodificaUrlValor("a+b \"q\" 'r'"), "a%2Bb+\"q\"+'r'");
}

TEST(Escapes, UrlDecoding) {
  EXPECT_EQ(f_DecodificaUrl("a+b%26c%e9%80"), "a b&cé€");
  EXPECT_EQ(f_DecodificaUrl("linha1&linha2"), "linha1\r\nlinha2");
  EXPECT_EQ(f_DecodificaUrl("100%"), "100%");
  EXPECT_EQ(f_DecodificaUrl("%4"), "%4");
  EXPECT_EQ(f_DecodificaUrl("%zz"), "%zz");
  EXPECT_EQ(f_DecodificaUrl("já"), "já");  // characters written as they are pass unchanged
  // What the value form writes, the decoder reads back (apart from "&",
  // which the encoder escapes and the decoder reads as a line break).
  const std::string original = "Ação: 50% + \"x\" / 'y'\r\nfim";
  EXPECT_EQ(f_DecodificaUrl(f_CodificaUrlValor(original)), original);
}

TEST(Escapes, Xml) {
  EXPECT_EQ(f_EscapaXml("<a href='x'>\"&\"</a>"), "&lt;a href=&apos;x&apos;&gt;&quot;&amp;&quot;&lt;/a&gt;");
  EXPECT_EQ(f_EscapaXml("ação\t€"), "a&#231;&#227;o&#9;&#8364;");
  EXPECT_EQ(f_EscapaXml("😀"), "&#128512;");  // one reference per character
  EXPECT_EQ(f_EscapaXml("plain"), "plain");
}

}  // namespace
}  // namespace velmar
