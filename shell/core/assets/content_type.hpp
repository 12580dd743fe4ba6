#pragma once

#include <string_view>

namespace vorn {

// The Content-Type of an embedded asset's answer. The body decides first: markup that begins
// with one of a fixed set of HTML tags is "text/html", a body of three or more bytes that begins
// with "#!" is "text/x-shellscript". Otherwise the text after the last "." of `path` (the
// requested path, not the asset name that answered it) decides, and anything unknown is
// "text/html".
std::string_view content_type_for(std::string_view path, std::string_view body);

}  // namespace vorn
