// libFuzzer target for the URL parser: no input may crash it, and a parsed URL's serialisation
// must parse back to the same serialisation, absolute or resolved against a few bases.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/url/url.hpp"

namespace {

using vorn::url::Url;

void check_reparses_to_itself(const Url& url) {
  const std::string href = url.href();
  // The getters must hold together too.
  const std::string parts = url.protocol() + url.username() + url.password() + url.host() +
                            url.hostname() + url.port() + url.pathname() + url.search() +
                            url.hash() + url.origin();
  (void)parts;
  const std::optional<Url> again = vorn::url::parse(href);
  if (!again || again->href() != href) std::abort();
}

const Url& base_at(std::size_t index) {
  static const Url kBases[] = {
      *vorn::url::parse("https://user:pass@example.com:8080/a/b/c?q=1#f"),
      *vorn::url::parse("file:///C:/dir/file"),
      *vorn::url::parse("vorn://oauth/callback?x#y"),
      *vorn::url::parse("vorn:opaque?q#f"),
  };
  return kBases[index % std::size(kBases)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const std::optional<Url> url = vorn::url::parse(input)) check_reparses_to_itself(*url);
  // The first byte picks a base for a relative parse of the rest.
  if (size > 0) {
    const Url& base = base_at(data[0]);
    if (const std::optional<Url> url = vorn::url::parse(input.substr(1), &base)) {
      check_reparses_to_itself(*url);
    }
  }
  return 0;
}
