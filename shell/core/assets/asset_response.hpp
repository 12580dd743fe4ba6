#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/assets/asset_folders.hpp"
#include "core/assets/asset_table.hpp"

namespace vorn {

// An answer's header: a name, which is always a static text, and its value.
using HttpHeader = std::pair<std::string_view, std::string>;

struct HttpResponse {
  int status;
  // "Content-Type", then "Access-Control-Allow-Origin".
  std::array<HttpHeader, 2> headers;
  std::string body;
};

// Answers a request of the web view for an address of the application origin (for example
// origin "vorn-app://localhost") from the embedded assets. An address that names no asset is
// answered with the start page index.html; only a missing or damaged index.html gives status
// 500. Each call decompresses afresh and keeps nothing.
//
// The lookup is an exact key match in the in-memory table: a decoded path that holds "/../", a
// NUL byte or anything else opens no file, it merely names no asset.
HttpResponse answer_asset_request(const AssetTable& table, std::string_view request_url,
                                  std::string_view origin);

// The same answer, by the same rules, from page folders on disk (live pages): each call reads
// the files afresh, so an edited page shows on its next load.
HttpResponse answer_asset_request(const AssetFolders& folders, std::string_view request_url,
                                  std::string_view origin);

}  // namespace vorn
