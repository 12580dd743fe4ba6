#include "core/assets/asset_response.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include "core/assets/brotli_decompress.hpp"
#include "core/assets/content_type.hpp"
#include "core/assets/utf8_repair.hpp"

namespace vorn {
namespace {

constexpr std::string_view kStartPageKey = "/index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding as the URL Standard does it: "%" followed by two hex digits becomes that
// byte, any other "%" stays as it is.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return bytes;
}

// The path of the request address: the part after the origin, up to the first "?" or "#". An
// address of another origin has an empty path. The origin must end where the host ends, so that
// "vorn-app://localhostfoo/x" does not pass for an address of "vorn-app://localhost".
std::string_view path_of(std::string_view request_url, std::string_view origin) {
  const auto address_end = std::find_if(request_url.begin(), request_url.end(),
                                        [](char c) { return c == '?' || c == '#'; });
  const std::string_view address(request_url.begin(), address_end);
  if (!address.starts_with(origin)) {
    return {};
  }
  const std::string_view rest = address.substr(origin.size());
  if (!rest.empty() && rest.front() != '/') {
    return {};
  }
  return rest;
}

// The key that the candidate keys are formed from: the path without one trailing "/",
// percent-decoded into valid UTF-8. It keeps the path's leading "/"; the root names the start page.
std::string asset_key_of(std::string_view path) {
  if (path.ends_with('/')) {
    path.remove_suffix(1);
  }
  std::string decoded = percent_decode(path);
  if (!is_valid_utf8(decoded)) decoded = repair_utf8(decoded);
  if (decoded.empty()) {
    return std::string(kStartPageKey);
  }
  return decoded;
}

struct FoundAsset {
  std::string body;
  bool html_name;  // found under a key that ends in ".html"
};

// The body of the asset under a key, or nothing when there is no usable one (missing, or a
// value that does not decompress), so that the next name gets its turn.
using AssetLookup = std::function<std::optional<std::string>(const std::string& key)>;

std::optional<FoundAsset> find_asset(const AssetLookup& lookup, const std::string& key) {
  // Each candidate is formed only when the one before names no asset.
  if (auto body = lookup(key)) return FoundAsset{std::move(*body), key.ends_with(".html")};
  std::string candidate;
  for (const std::string_view suffix :
       {std::string_view(".html"), std::string_view("/index.html")}) {
    candidate.assign(key).append(suffix);
    if (auto body = lookup(candidate)) return FoundAsset{std::move(*body), true};
  }
  candidate.assign(kStartPageKey);
  if (auto body = lookup(candidate)) return FoundAsset{std::move(*body), true};
  return std::nullopt;
}

// Every answer carries its content type and lets the application origin read it.
HttpResponse response(int status, std::string_view content_type, std::string_view origin,
                      std::string body) {
  return HttpResponse{
      status,
      {HttpHeader{"Content-Type", content_type}, HttpHeader{"Access-Control-Allow-Origin", origin}},
      std::move(body)};
}

HttpResponse answer(const AssetLookup& lookup, std::string_view request_url,
                    std::string_view origin) {
  const std::string key = asset_key_of(path_of(request_url, origin));
  auto found = find_asset(lookup, key);
  if (!found) {
    return response(500, "text/plain", origin, "asset not found: " + key.substr(1));
  }
  std::string body = found->html_name && !is_valid_utf8(found->body) ? repair_utf8(found->body)
                                                                     : std::move(found->body);
  const std::string_view content_type = content_type_for(key, body);
  return response(200, content_type, origin, std::move(body));
}

}  // namespace

HttpResponse answer_asset_request(const AssetTable& table, std::string_view request_url,
                                  std::string_view origin) {
  return answer(
      [&table](const std::string& key) -> std::optional<std::string> {
        const EmbeddedAsset* asset = table.find(key);
        return asset != nullptr ? brotli_decompress(asset->brotli, asset->size) : std::nullopt;
      },
      request_url, origin);
}

HttpResponse answer_asset_request(const AssetFolders& folders, std::string_view request_url,
                                  std::string_view origin) {
  return answer([&folders](const std::string& key) { return read_asset_file(folders, key); },
                request_url, origin);
}

}  // namespace vorn
