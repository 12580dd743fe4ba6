// Checks the asset table that this build embedded: the generator's output must form a valid
// table, every value must decompress to its recorded size, the remote address must have replaced
// its placeholder, and the start page and the packaged auth client must be served with their types.

#include <gtest/gtest.h>

#include <string>

#include "core/assets/asset_response.hpp"
#include "core/assets/asset_table.hpp"
#include "core/assets/brotli_decompress.hpp"

namespace vorn {
namespace {

constexpr std::string_view kOrigin = "vorn-app://localhost";

TEST(EmbeddedAssets, EveryValueDecompressesWithPlaceholdersReplaced) {
  const AssetTable table(embedded_assets());  // throws when the keys are out of order
  ASSERT_FALSE(table.entries().empty());
  for (const EmbeddedAsset& asset : table.entries()) {
    EXPECT_TRUE(asset.key.starts_with("/")) << asset.key;
    const auto body = brotli_decompress(asset.brotli, asset.size);
    ASSERT_TRUE(body.has_value()) << asset.key;
    EXPECT_EQ(body->find("@VORN_REMOTE_URL@"), std::string::npos) << asset.key;
  }
}

TEST(EmbeddedAssets, ServesTheStartPageAndTheAuthClient) {
  const AssetTable table(embedded_assets());
  const HttpResponse start = answer_asset_request(table, "vorn-app://localhost/", kOrigin);
  EXPECT_EQ(start.status, 200);
  EXPECT_EQ(start.headers.at(0).second, "text/html");
  EXPECT_NE(start.body.find("url=" VORN_REMOTE_URL "\""), std::string::npos);

  const HttpResponse client =
      answer_asset_request(table, "vorn-app://localhost/vendor/supabase.js", kOrigin);
  EXPECT_EQ(client.status, 200);
  EXPECT_EQ(client.headers.at(0).second, "text/javascript");
  EXPECT_NE(client.body, start.body);
}

}  // namespace
}  // namespace vorn
