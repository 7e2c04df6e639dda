/*
 * Checks how a page request finds its embedded asset, how the asset is decompressed and which
 * content type its path gets. The fixture compresses a few texts with Brotli and presents them as
 * a PageAsset table, which resolve_page_request and load_asset then search. The first falls back
 * to other keys, the second wants the exact one. A separate test feeds a damaged stream, which
 * must yield no value.
 */
#include "host/page_assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace hmr::host {
namespace {

// A small asset table, compressed the way the build does it.
class PageAssetsTest : public ::testing::Test {
 protected:
  void add(std::string key, std::string text) {
    // Passed to the encoder as the buffer's capacity and overwritten with the length actually
    // produced, hence the resize afterwards.
    size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 64;
    auto& packed = storage_.emplace_back(size, '\0');
    ASSERT_TRUE(BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                      text.size(), reinterpret_cast<const uint8_t*>(text.data()),
                                      &size, reinterpret_cast<uint8_t*>(packed.data())));
    packed.resize(size);
    // Added together with the packed bytes, so that the same index finds both in table().
    keys_.push_back(std::move(key));
  }
  std::span<const PageAsset> table() {
    // Rebuilt on every call because the entries point into storage_, whose strings may move when
    // add grows it. A span returned earlier must not be used after another add or table call.
    assets_.clear();
    for (size_t i = 0; i < keys_.size(); ++i) {
      assets_.push_back({keys_[i], reinterpret_cast<const unsigned char*>(storage_[i].data()),
                         storage_[i].size()});
    }
    return assets_;
  }
  void SetUp() override {
    add("/index.html", "<!doctype html>index");
    add("/splash.html", "splash");
    add("/docs/index.html", "docs");
    add("/_app/immutable/app.js", std::string(100000, 'x'));  // several 4 KiB rounds
  }

 private:
  std::vector<std::string> keys_;
  std::vector<std::string> storage_;
  std::vector<PageAsset> assets_;
};

TEST_F(PageAssetsTest, ResolutionOrder) {
  struct Case {
    const char* path;
    const char* key;
  };
  // An exact key is used as it is; otherwise "/splash" finds its key with ".html" added and
  // "/docs" with "/index.html" added. Whatever matches nothing, a wrongly cased name included,
  // gets the root index page.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/splash", "/splash.html"},
      {"/splash.html", "/splash.html"},
      {"/docs", "/docs/index.html"},
      {"/no/such/file", "/index.html"},
      {"/_app/immutable/app.js", "/_app/immutable/app.js"},
      {"/SPLASH.html", "/index.html"},  // keys match exactly
  };
  for (const Case& c : cases) {
    auto resolved = resolve_page_request(table(), c.path);
    ASSERT_TRUE(resolved.has_value()) << c.path;
    EXPECT_EQ(resolved->key, c.key) << c.path;
  }
  // All 100000 bytes must come back, so output has to be gathered over several rounds.
  EXPECT_EQ(resolve_page_request(table(), "/_app/immutable/app.js")->bytes, std::string(100000, 'x'));
}

TEST_F(PageAssetsTest, LookupIsExactAndDecompressesWhole) {
  EXPECT_EQ(load_asset(table(), "/splash.html"), "splash");
  // The leading slash is part of the key, and no fallback applies here.
  EXPECT_EQ(load_asset(table(), "splash.html"), std::nullopt);
  EXPECT_EQ(load_asset(table(), "/splash.htm"), std::nullopt);
}

TEST(PageAssetsTruncatedTest, DamagedStreamGivesNothing) {
  const unsigned char garbage[] = {0x1b, 0x2c, 0x00};
  // The damaged entry is the only one, so the fallback to the index page has nothing else to
  // return.
  const PageAsset assets[] = {{"/index.html", garbage, sizeof garbage}};
  EXPECT_EQ(load_asset(assets, "/index.html"), std::nullopt);
  EXPECT_EQ(resolve_page_request(assets, "/"), std::nullopt);
}

TEST(ContentTypeTest, ByExtension) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/_app/x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/_app/x.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/favicon.png"), "image/png");
  EXPECT_EQ(content_type_for("/version.json"), "application/json");
  // A path without an extension gets the generic binary type.
  EXPECT_EQ(content_type_for("/x"), "application/octet-stream");
}

}  // namespace
}  // namespace hmr::host
