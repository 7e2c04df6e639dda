#include "files/natural_order.h"

#include <gtest/gtest.h>

#include <random>

#include "natural_order_reference.h"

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
  EXPECT_EQ(natural_key("\xC4\xB0"), natural_key("i\xCC\x87"));
  EXPECT_TRUE(natural_less("ij", "\xC4\xB0"));  // i + j vs i + U+0307: j is lower
  EXPECT_TRUE(natural_less("i", "\xC4\xB0"));   // "i" is a proper prefix of "i" U+0307
}

TEST(TakeDigitRun, StopsAfterTheRun) {
  const std::string_view text = "ab0123x";
  std::size_t pos = 2;
  EXPECT_EQ(take_digit_run(text, pos), "0123");
  EXPECT_EQ(pos, 6u);
  pos = 7;
  EXPECT_TRUE(take_digit_run(text, pos).empty());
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
  std::vector<std::string> keys;
  for (const std::string& item : items) keys.push_back(natural_key(item));
  auto less = [&](std::size_t i, std::size_t j) { return keys[i] < keys[j]; };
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

// Names made of the pieces where the byte keys could go wrong: case that
// maps by context or to more or fewer bytes, digit runs with zeros and past
// 255 digits, digits that are not ASCII, bytes that are not UTF-8.
std::vector<std::string> tricky_names(std::size_t count, unsigned seed) {
  const std::vector<std::string> pieces = {
      "a", "A", "z", "Z", "img", "IMG_", "_", " ", ".", "-", "/", "0", "00", "7", "007", "9",
      "10", "123456789012345678901234567890", std::string(254, '9'), "1" + std::string(254, '0'),
      "0002" + std::string(300, '5'), "\xCE\xA3", "\xCF\x83", "\xCF\x82", "\xCE\x91\xCE\xA3",
      "\xC4\xB0", "i", "\xC3\x9F", "SS", "\xC3\xA4", "\xC3\x84", "\xE2\x84\xAA" /* Kelvin */, "k",
      "\xE2\x84\xA6" /* Ohm */, "\xD9\xA2", "\xE6\x9D\xB1", "\xF0\x9F\x93\xB7", "\xC7\x85",
      "\xEF\xAC\x80", "\xCC\x81", "'", "\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80",
  };
  std::mt19937 random(seed);
  std::vector<std::string> names;
  for (std::size_t n = 0; n < count; ++n) {
    std::string name;
    const std::size_t length = random() % 7;
    for (std::size_t k = 0; k < length; ++k) name += pieces[random() % pieces.size()];
    names.push_back(name);
  }
  return names;
}

TEST(NaturalKey, OrdersAsTheCodePointComparison) {
  const std::vector<std::string> names = tricky_names(400, 11);
  std::vector<std::string> keys;
  std::vector<reference::CodePoints> points;
  for (const std::string& name : names) {
    keys.push_back(natural_key(name));
    points.push_back(reference::lowered_code_points(name));
  }
  for (std::size_t a = 0; a < names.size(); ++a) {
    for (std::size_t b = 0; b < names.size(); ++b) {
      ASSERT_EQ(keys[a] < keys[b], reference::natural_less(points[a], points[b]))
          << "\"" << names[a] << "\" vs \"" << names[b] << "\"";
    }
    ASSERT_EQ(natural_less(names[a], names[(a + 1) % names.size()]),
              reference::natural_less(names[a], names[(a + 1) % names.size()]));
  }
}

TEST(SortNaturally, SortsAsTheStableCodePointSort) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::vector<std::string> names = tricky_names(500, seed);
    const std::vector<std::string> expected = reference::sorted_naturally(names);
    sort_naturally(names);
    EXPECT_EQ(names, expected) << "seed " << seed;
  }
}

TEST(SortNaturally, ASharedFolderPartChangesNothing) {
  // The folder parts end in "/" and hold what lower-cases by context or
  // compares as a number, right before the names.
  for (const std::string folder : {"/", "//", "/photos/", "/d/2024/", "/d/\xCE\x91\xCE\xA3/",
                                   "/d/x.\xCE\x91\xCE\xA3/", "rel/\xC4\xB0/", "/d/\xFF/"}) {
    std::vector<std::string> paths;
    for (const std::string& name : tricky_names(300, 5)) paths.push_back(folder + name);
    const std::vector<std::string> expected = reference::sorted_naturally(paths);
    sort_naturally(paths, folder.size());
    EXPECT_EQ(paths, expected) << folder;
  }
}

}  // namespace
}  // namespace hmr::files
