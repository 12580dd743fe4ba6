/*
 * Runs tables of path and body pairs through content_type_for and compares the type it returns.
 * The tests follow the order of precedence: markup at the start of the body, then a shebang, then
 * the path's ending, with text/html for endings that are not known. Each table keeps the rules it
 * is not testing out of play, so a wrong type points at one rule.
 */
#include "core/assets/content_type.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

struct Case {
  std::string path;
  std::string body;
  std::string_view expected;
};

// The failure message prints the body through PrintToString because the rows hold control
// characters that would be invisible when printed raw.
void expect_types(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(content_type_for(c.path, c.body), c.expected)
        << "path " << c.path << ", body " << testing::PrintToString(c.body);
  }
}

// The paths end in js, css or json, so a row whose markup went unnoticed would get another type
// and fail.
TEST(ContentType, HtmlMarkupInTheBodyWinsOverThePath) {
  expect_types({
      {"missing.js", "<!DOCTYPE html>\n<html lang=\"en\">", "text/html"},
      {"x.css", " \t\n\f\r<HTML>", "text/html"},
      {"x.json", "<!doctype HTML >", "text/html"},
      {"x.js", "<head>", "text/html"},
      {"x.js", "<script src=a.js>", "text/html"},
      {"x.js", "<iframe src=x>", "text/html"},
      {"x.js", "<h1>", "text/html"},
      {"x.js", "<div>", "text/html"},
      {"x.js", "<font>", "text/html"},
      {"x.js", "<table>", "text/html"},
      {"x.js", "<a href=x>", "text/html"},
      {"x.js", "<style>", "text/html"},
      {"x.js", "<title>", "text/html"},
      {"x.js", "<b>", "text/html"},
      {"x.js", "<body>", "text/html"},
      {"x.js", "<br>", "text/html"},
      {"x.js", "<p class=x>", "text/html"},
      {"x.js", "<!-- note -->", "text/html"},
  });
}

// A near miss falls through to the ending: "<abbr>" starts with "<a", but the next byte is "b", so
// x.js decides.
TEST(ContentType, TagsNeedASpaceOrCloseAfterThem) {
  expect_types({
      {"x.js", "<abbr>", "text/javascript"},
      {"x.js", "<html", "text/javascript"},  // nothing after the tag name
      {"x.js", "<html\n>", "text/javascript"},
      {"x.js", "<!DOCTYPE svg>", "text/javascript"},
      {"x.js", "x <html>", "text/javascript"},
      {"x.css", "\v<html>", "text/css"},  // vertical tab is not markup white space
  });
}

TEST(ContentType, ShebangNeedsThreeBytes) {
  expect_types({
      {"serve.py", "#!/usr/bin/env python3\n", "text/x-shellscript"},
      {"x.js", "#!x", "text/x-shellscript"},
      {"x.js", "#!", "text/javascript"},
      {"x.js", "# !x", "text/javascript"},
  });
}

// ".gitignore.auth" gives the ending "auth" and "archive.tar.gz" gives "gz"; neither is known, so
// both become text/html.
TEST(ContentType, ExtensionOfTheLastDotDecidesOtherwise) {
  expect_types({
      {"auth.js", "export {}", "text/javascript"},
      {"vendor/supabase.js", "var a", "text/javascript"},
      {"m.mjs", "", "text/javascript"},
      {"styles.css", "body{}", "text/css"},
      {"page.html", "plain words", "text/html"},
      {"data.json", "{}", "application/json"},
      {"mark.svg", "<svg/>", "image/svg+xml"},
      {"notes.txt", "text", "text/plain"},
      {"examples/README.md", "# Examples", "text/html"},
      {".gitignore.auth", "supabase-config.js", "text/html"},
      {"archive.tar.gz", "", "text/html"},
      {"login", "plain", "text/html"},
      {"dir.js/name", "x", "text/html"},  // text after the last dot is "js/name"
      {"trailing.", "x", "text/html"},
      {"upper.JS", "x", "text/html"},  // endings are matched exactly
  });
}

}  // namespace
}  // namespace vorn
