/*
 * Checks CsvField against a table of texts and the exact quoted fields expected for them.
 */
#include "platform/util/csv_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel {
namespace {

TEST(CsvFieldTest, QuotesEveryTextAndNoCharacterBreaksTheLine) {
  struct Case {
    std::string text;
    std::string field;
  };
  // A leading =, +, - or @ is expected to gain an apostrophe, but "a=b" is not, as its sign comes
  // later. The nul row passes its length, 5, because the literal alone would end at the zero byte.
  const Case cases[] = {
      {"", "\"\""},
      {"Smith", "\"Smith\""},
      {"Smith, John", "\"Smith, John\""},
      {"O\"Brien", "\"O\"\"Brien\""},
      {"a\nb", "\"a\\nb\""},
      {"a\r\nb", "\"a\\r\\nb\""},
      {"tab\there", "\"tab\\there\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"bell\x07", "\"bell\\x07\""},
      {"del\x7F", "\"del\\x7F\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"line\xE2\x80\xA8sep", "\"line\\u2028sep\""},
      {"next\xC2\x85line", "\"next\\u0085line\""},
      {"Bélanger", "\"Bélanger\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "\"'+1\""},
      {"-", "\"'-\""},
      {"@SUM", "\"'@SUM\""},
      {"a=b", "\"a=b\""},
  };
  for (const Case& c : cases) {
    const std::string field = CsvField(c.text);
    EXPECT_EQ(field, c.field) << c.text;
    // Checked apart from the expected text, so a row added with a raw line break in its field
    // still fails.
    EXPECT_EQ(field.find('\n'), std::string::npos);
    EXPECT_EQ(field.find('\r'), std::string::npos);
  }
}

}  // namespace
}  // namespace tessel
