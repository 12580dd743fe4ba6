// libFuzzer target for the deep-link relay. The input is one delivery: a list of links separated
// by NUL bytes (a link handed over by the system never holds one). Every emitted event must be
// oauth-callback with a JSON string payload of valid UTF-8, the events must be exactly the
// payloads of the links that yield one, in list order, and each payload must be the fragment or
// query of its link's serialisation.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sign_in/deep_link_relay.hpp"
#include "core/url/url.hpp"

namespace {

using json = nlohmann::json;

std::vector<std::string> split_links(std::string_view input) {
  std::vector<std::string> links;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = input.find('\0', start);
    links.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return links;
}

// The payload must be what follows "#" in the link's serialisation, or else what follows "?".
bool comes_from_link(const std::string& link, const std::string& payload) {
  const std::optional<vorn::url::Url> url = vorn::url::parse(link);
  if (!url) return false;
  const std::string href = url->href();
  const std::size_t hash = href.find('#');
  if (hash != std::string::npos && hash + 1 < href.size()) {
    return href.compare(hash + 1, std::string::npos, payload) == 0;
  }
  const std::size_t question = href.find('?');
  return question != std::string::npos &&
         href.compare(question + 1,
                      hash == std::string::npos ? std::string::npos : hash - question - 1,
                      payload) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> links =
      split_links(std::string_view(reinterpret_cast<const char*>(data), size));

  std::vector<std::string> emitted;
  vorn::relay_deep_links(links, [&](std::string_view name, const json& payload) {
    if (name != vorn::kOAuthCallbackEvent || !payload.is_string()) std::abort();
    // The strict dump throws on bytes that are not UTF-8; the event must travel as JSON data.
    const std::string encoded = payload.dump();
    if (json::parse(encoded) != payload) std::abort();
    emitted.push_back(payload.get<std::string>());
  });

  std::size_t next = 0;
  for (const std::string& link : links) {
    const std::optional<std::string> payload = vorn::deep_link_payload(link);
    if (!payload) continue;
    if (next >= emitted.size() || emitted[next] != *payload) std::abort();
    if (payload->empty() || !comes_from_link(link, *payload)) std::abort();
    ++next;
  }
  if (next != emitted.size()) std::abort();
  return 0;
}
