/*
 * Sorts navigations by comparing origins first and schemes second, keeping no state between calls.
 * judge_navigation weighs a request before its frame is known, so it lets through web addresses
 * that judge_top_frame_response may still turn away; top_frame_may_keep repeats the origin test
 * alone. An address that yields no origin never matches a window origin.
 */
#include "core/navigation/navigation_rules.hpp"

#include <algorithm>
#include <optional>

#include "core/url/page_origin.hpp"
#include "core/url/url.hpp"

namespace vorn {

namespace {

bool is_window_origin(const std::optional<std::string>& origin,
                      std::span<const std::string> window_origins) {
  return origin &&
         std::find(window_origins.begin(), window_origins.end(), *origin) != window_origins.end();
}

bool is_web_scheme(const std::string& scheme) { return scheme == "http:" || scheme == "https:"; }

}  // namespace

NavigationVerdict judge_navigation(const NavigationRequest& request,
                                   std::span<const std::string> window_origins,
                                   std::string_view app_origin) {
  const auto target = url::parse(request.target);
  if (!target) return NavigationVerdict::kRefuse;
  const auto target_origin = origin_of(request.target);
  const auto referrer_origin =
      request.referrer.empty() ? std::optional<std::string>() : origin_of(request.referrer);
  // A missing referrer counts as a window page here, while one that is present but yields no
  // origin does not.
  const bool from_window_page =
      request.referrer.empty() || is_window_origin(referrer_origin, window_origins);

  if (is_window_origin(target_origin, window_origins)) {
    // The match above guarantees that target_origin holds a value. From a foreign page, the
    // application origin is refused but the remote origin is still allowed.
    if (*target_origin == app_origin && !from_window_page) return NavigationVerdict::kRefuse;
    return NavigationVerdict::kAllow;
  }
  const std::string scheme = target->protocol();
  if (is_web_scheme(scheme)) {
    // A page of another origin clicked in a frame goes on in its frame; the top frame's response
    // is judged when it comes.
    const bool clicked_on_window_page =
        !request.referrer.empty() && is_window_origin(referrer_origin, window_origins);
    // Stricter than from_window_page: a click without a referrer is allowed here, because nothing
    // shows that it came from a window page.
    if (request.user_link_click && clicked_on_window_page) return NavigationVerdict::kOpenInBrowser;
    return NavigationVerdict::kAllow;
  }
  if (scheme == "about:" || scheme == "data:" || scheme == "blob:")
    return NavigationVerdict::kAllow;
  return NavigationVerdict::kRefuse;
}

NavigationVerdict judge_top_frame_response(std::string_view address, bool user_link_click,
                                           std::span<const std::string> window_origins) {
  if (is_window_origin(origin_of(address), window_origins)) return NavigationVerdict::kAllow;
  const auto parsed = url::parse(address);
  // Without a click, even a well-formed https address falls through to the refusal.
  if (user_link_click && parsed && is_web_scheme(parsed->protocol())) {
    return NavigationVerdict::kOpenInBrowser;
  }
  return NavigationVerdict::kRefuse;
}

bool top_frame_may_keep(std::string_view address, std::span<const std::string> window_origins) {
  return is_window_origin(origin_of(address), window_origins);
}

}  // namespace vorn
