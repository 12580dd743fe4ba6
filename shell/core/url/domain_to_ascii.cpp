#include <unicode/uidna.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/url/host.hpp"

namespace vorn::url {

namespace {

struct UidnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One shared processor: a UIDNA is immutable once opened and may be used from any thread.
const UIDNA* uts46_processor() {
  static const std::unique_ptr<UIDNA, UidnaCloser> kProcessor = [] {
    UErrorCode status = U_ZERO_ERROR;
    // CheckBidi and CheckJoiners on; nontransitional; no STD3 rules; hyphens and DNS lengths are
    // not checked (their errors are masked out below).
    UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_FAILURE(status)) idna = nullptr;
    return std::unique_ptr<UIDNA, UidnaCloser>(idna);
  }();
  return kProcessor.get();
}

// Errors that ICU reports but that URL host processing does not treat as failures, because it
// runs with CheckHyphens and VerifyDnsLength off.
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool is_ascii(std::string_view domain) {
  for (const char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// True when a label begins with the ACE prefix "xn--" (in any case): such a label holds Punycode,
// which must decode to a valid label.
bool has_ace_label(std::string_view domain) {
  std::size_t start = 0;
  while (start <= domain.size()) {
    const std::size_t end = std::min(domain.find('.', start), domain.size());
    const std::string_view label = domain.substr(start, end - start);
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-') {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// ICU's time grows with the square of the number of labels, so a megabyte of short non-ASCII
// labels would take seconds. Real domains are at most 253 bytes; anything past this bound is
// refused instead.
constexpr std::size_t kMaxUts46InputBytes = 64 * 1024;

using Uts46Function = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*,
                                  UErrorCode*);

// Runs one of ICU's UTF-8 conversions, growing the output once if it does not fit. Gives the
// output and ICU's error bits, or nothing when ICU itself fails.
std::optional<std::string> run_uts46(Uts46Function function, std::string_view input,
                                     uint32_t& errors) {
  const UIDNA* idna = uts46_processor();
  if (idna == nullptr) return std::nullopt;
  const auto length = static_cast<int32_t>(input.size());
  std::string out(input.size() + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  int32_t written = function(idna, input.data(), length, out.data(),
                             static_cast<int32_t>(out.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(written), '\0');
    info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    written = function(idna, input.data(), length, out.data(), static_cast<int32_t>(out.size()),
                       &info, &status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(written));
  errors = info.errors;
  return out;
}

// ICU applies the Bidi rule to every label of a domain that holds a right-to-left label, so the
// left-to-right label "1" of "1.<Arabic>" fails rule 1. URL hosts apply it label by label: each
// label of ICU's output is checked again on its own (an "xn--" label is decoded for that).
bool every_label_passes_alone(std::string_view ascii) {
  std::size_t start = 0;
  while (start <= ascii.size()) {
    const std::size_t end = std::min(ascii.find('.', start), ascii.size());
    const std::string_view label = ascii.substr(start, end - start);
    if (!label.empty()) {
      uint32_t errors = 0;
      if (!run_uts46(uidna_labelToASCII_UTF8, label, errors) || (errors & ~kIgnoredErrors) != 0) {
        return false;
      }
    }
    start = end + 1;
  }
  return true;
}

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  if (domain.size() > kMaxUts46InputBytes) return std::nullopt;
  uint32_t errors = 0;
  std::optional<std::string> out = run_uts46(uidna_nameToASCII_UTF8, domain, errors);
  if (!out) return std::nullopt;
  errors &= ~kIgnoredErrors;
  if (errors == UIDNA_ERROR_BIDI && every_label_passes_alone(*out)) errors = 0;
  if (errors != 0) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::optional<std::string> result;
  if (is_ascii(domain) && !has_ace_label(domain)) {
    // Plain ASCII labels are only lower-cased.
    result.emplace(domain);
    for (char& c : *result) c = ascii_lower(c);
  } else {
    // Non-ASCII labels are mapped and encoded; "xn--" labels are decoded and checked, so that
    // invalid Punycode ("xn--", "xn--a") makes the host a failure.
    result = uts46_to_ascii(domain);
  }
  if (!result || result->empty()) return std::nullopt;
  return result;
}

}  // namespace vorn::url
