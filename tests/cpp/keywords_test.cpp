// The keyword table and the lookup that reads it.
#include "syntax/keywords.h"

#include <gtest/gtest.h>

#include <string>

#include "syntax/parser.h"

namespace quorvel::syntax {
namespace {

TEST(Keywords, EveryEntryIsFoundAndNothingElse) {
  for (const Keyword& k : kKeywords) {
    EXPECT_EQ(find_keyword(k.text), &k) << k.text;
    EXPECT_TRUE(is_keyword(k.text)) << k.text;
    // Marked or prefixed, it is a name.
    const std::string text(k.text);
    for (const std::string& name : {text + "_", "_" + text, "r#" + text}) {
      EXPECT_EQ(find_keyword(name), nullptr) << name;
    }
  }
  for (std::string_view name :
       {"",        "a",      "x",           "try",       "dyn",  "gen",  "union",
        "default", "safe",   "macro_rules", "raw",       "auto", "SELF", "Fn",
        "selfish", "yields", "continues",   "abstracts", "r#fn", "fn\n", "\xff"}) {
    EXPECT_EQ(find_keyword(name), nullptr) << name;
    EXPECT_FALSE(is_keyword(name)) << name;
  }
}

}  // namespace
}  // namespace quorvel::syntax
