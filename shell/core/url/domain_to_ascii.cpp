#include <unicode/uidna.h>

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
const UIDNA* Uts46Processor() {
  static const std::unique_ptr<UIDNA, UidnaCloser> processor = [] {
    UErrorCode status = U_ZERO_ERROR;
    // CheckBidi and CheckJoiners on; nontransitional; no STD3 rules; hyphens and DNS lengths are
    // not checked (their errors are masked out below).
    UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_FAILURE(status)) idna = nullptr;
    return std::unique_ptr<UIDNA, UidnaCloser>(idna);
  }();
  return processor.get();
}

// Errors that ICU reports but that URL host processing does not treat as failures, because it
// runs with CheckHyphens and VerifyDnsLength off.
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool IsAscii(std::string_view domain) {
  for (const char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// ICU's time grows with the square of the number of labels, so a megabyte of short non-ASCII
// labels would take seconds. Real domains are at most 253 bytes; anything past this bound is
// refused instead.
constexpr std::size_t kMaxUts46InputBytes = 64 * 1024;

std::optional<std::string> Uts46ToAscii(std::string_view domain) {
  const UIDNA* idna = Uts46Processor();
  if (idna == nullptr || domain.size() > kMaxUts46InputBytes) return std::nullopt;
  const auto length = static_cast<int32_t>(domain.size());
  std::string out(domain.size() + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  int32_t written = uidna_nameToASCII_UTF8(idna, domain.data(), length, out.data(),
                                           static_cast<int32_t>(out.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(written), '\0');
    info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    written = uidna_nameToASCII_UTF8(idna, domain.data(), length, out.data(),
                                     static_cast<int32_t>(out.size()), &info, &status);
  }
  if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace

std::optional<std::string> DomainToAscii(std::string_view domain) {
  std::optional<std::string> result;
  if (IsAscii(domain)) {
    // An ASCII domain is only lower-cased. Its "xn--" labels stay as written even where they do
    // not decode to a valid label ("xn--", "xn--pokxncvks"), as browsers keep them.
    result.emplace(domain);
    for (char& c : *result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
  } else {
    result = Uts46ToAscii(domain);
  }
  if (!result || result->empty()) return std::nullopt;
  return result;
}

}  // namespace vorn::url
