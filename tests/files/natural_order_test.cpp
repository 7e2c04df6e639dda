#include "files/natural_order.h"

#include <gtest/gtest.h>

#include <random>

namespace hmr::files {
namespace {

// Pairs with a strictly before b.
TEST(NaturalLess, OrderedPairs) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"IMG1.png", "img2.png"},
      {"img2.png", "img10.png"},
      {"a.png", "a1.png"},      // dot before digit
      {"a1.png", "a_1.png"},    // digit before underscore
      {"file", "file.png"},     // a proper prefix first
      {"x9", "x0010"},
      {"apfel.png", "Zebra.png"},
      {"Zebra.png", "\xC3\xA4pfel.png"},  // z below ä by code point
      {"n 1", "n1"},            // space below digits
      {"v\xD9\xA1", "v\xD9\xA2"},  // Arabic-Indic digits are plain characters
      {"123456789012345678901234567890", "123456789012345678901234567891"},
      {"9", "123456789012345678901234567890"},
      {"", "a"},
  };
  for (const auto& [a, b] : pairs) {
    EXPECT_TRUE(natural_less(a, b)) << a << " < " << b;
    EXPECT_FALSE(natural_less(b, a)) << b << " !< " << a;
  }
}

TEST(NaturalLess, EqualInCaseAndLeadingZeros) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"x007.png", "x7.png"}, {"0", "00"}, {"ABC", "abc"}, {"same", "same"},
      {"\xCE\x91\xCE\xA3.png", "\xCE\xB1\xCF\x83.png"},  // ΑΣ.png: Σ before "." is not final
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},           // ΟΣ: final sigma at the end
      {"STRASSE", "strasse"},
  };
  for (const auto& [a, b] : pairs) {
    EXPECT_FALSE(natural_less(a, b)) << a << " vs " << b;
    EXPECT_FALSE(natural_less(b, a)) << b << " vs " << a;
  }
}

TEST(NaturalLess, FullMappingCanGrowAString) {
  // U+0130 (İ) lower-cases to "i" + U+0307: two code points.
  EXPECT_EQ(natural_key("\xC4\xB0").size(), 2u);
  EXPECT_TRUE(natural_less("ij", "\xC4\xB0"));  // i + j vs i + U+0307: j is lower
  EXPECT_TRUE(natural_less("i", "\xC4\xB0"));   // "i" is a proper prefix of "i" U+0307
}

TEST(TakeDigitRun, StopsAfterTheRun) {
  NaturalKey key = natural_key("ab0123x");
  std::size_t pos = 2;
  EXPECT_EQ(take_digit_run(key, pos), std::u32string_view(U"0123"));
  EXPECT_EQ(pos, 6u);
  pos = 7;
  EXPECT_TRUE(take_digit_run(key, pos).empty());
  EXPECT_EQ(pos, 7u);
}

TEST(NaturalLess, IsAStrictWeakOrder) {
  std::vector<std::string> items;
  std::mt19937 random(7);
  const std::string alphabet = "aA0019._ z";
  for (int i = 0; i < 60; ++i) {
    std::string item;
    const int length = static_cast<int>(random() % 6);
    for (int k = 0; k < length; ++k) item += alphabet[random() % alphabet.size()];
    items.push_back(item);
  }
  std::vector<NaturalKey> keys;
  for (const std::string& item : items) keys.push_back(natural_key(item));
  auto less = [&](std::size_t i, std::size_t j) { return natural_less(keys[i], keys[j]); };
  auto equivalent = [&](std::size_t i, std::size_t j) { return !less(i, j) && !less(j, i); };
  const std::size_t n = items.size();
  for (std::size_t a = 0; a < n; ++a) {
    EXPECT_FALSE(less(a, a)) << items[a];
    for (std::size_t b = 0; b < n; ++b) {
      if (less(a, b)) {
        EXPECT_FALSE(less(b, a)) << items[a] << " / " << items[b];
      }
      for (std::size_t c = 0; c < n; ++c) {
        if (less(a, b) && less(b, c)) {
          EXPECT_TRUE(less(a, c));
        }
        if (equivalent(a, b) && equivalent(b, c)) {
          EXPECT_TRUE(equivalent(a, c));
        }
      }
    }
  }
}

TEST(SortNaturally, StableForEqualNames) {
  std::vector<std::string> names = {"x7.png", "img10.png", "x007.png", "IMG1.png", "img2.png"};
  sort_naturally(names);
  EXPECT_EQ(names, (std::vector<std::string>{"IMG1.png", "img2.png", "img10.png", "x7.png",
                                             "x007.png"}));
}

}  // namespace
}  // namespace hmr::files
