// Domains to their ASCII form: UTS 46 processing as browsers do it (non-transitional, bidi and
// joiner rules checked, hyphen placement and DNS lengths not), by ICU.
//
// ICU maps a whole domain in one string and shifts the rest of it for every label it
// replaces, so one call costs the number of labels times the length. Long hosts are therefore
// mapped in runs of whole labels of bounded size, which keeps the cost linear. Labels are
// independent but for the bidi rule, which spans the domain: once any label holds a
// right-to-left character, every label must satisfy the rule. Two probes per run ask ICU
// which of the two facts the run holds, so the result is the one the whole-domain call gives.
#include <unicode/bytestream.h>
#include <unicode/idna.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/url_record.hpp"

namespace rh::url::detail {
namespace {

// Past this many bytes a host is mapped in runs of labels of about this size.
constexpr std::size_t kRunBytes = 256;

// Label rules that browsers do not apply.
constexpr std::uint32_t kIgnored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                   UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL |
                                   UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// The characters UTS 46 maps to a full stop, in UTF-8; each separates labels.
constexpr std::string_view kSeparators[] = {".", "\u3002", "\uFF0E", "\uFF61"};

const char* const kBad = "the host is not a valid domain name";

const icu::IDNA& uts46() {
  static const std::unique_ptr<const icu::IDNA> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<const icu::IDNA> made(icu::IDNA::createUTS46Instance(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  if (!idna) throw ParseFailure{kBad};
  return *idna;
}

// One ICU call. Returns the errors that count (any error when ICU itself failed).
std::uint32_t map_to_ascii(std::string_view domain, std::string& out) {
  icu::StringByteSink<std::string> sink(&out);
  icu::IDNAInfo info;
  UErrorCode status = U_ZERO_ERROR;
  uts46().nameToASCII_UTF8(icu::StringPiece(domain.data(), static_cast<int32_t>(domain.size())),
                           sink, info, status);
  if (U_FAILURE(status)) return UIDNA_ERROR_DISALLOWED;
  return info.getErrors() & ~kIgnored;
}

bool bidi_error(std::string_view domain) {
  std::string unused;
  return (map_to_ascii(domain, unused) & UIDNA_ERROR_BIDI) != 0;
}

std::size_t separator_length(std::string_view text, std::size_t at) {
  for (std::string_view separator : kSeparators) {
    if (text.substr(at, separator.size()) == separator) return separator.size();
  }
  return 0;
}

}  // namespace

std::string domain_to_ascii(std::string_view domain) {
  bool plain = true;
  for (char c : domain) plain = plain && static_cast<unsigned char>(c) < 0x80;
  if (plain) {
    // An ASCII host takes no mapping, "xn--" labels included: it is only lower-cased (the
    // caller checks its characters).
    std::string lowered(domain);
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return lowered;
  }

  std::string out;
  bool right_to_left = false;  // some run holds a right-to-left label
  bool all_bidi_ok = true;     // every run's labels satisfy the bidi rule
  std::size_t start = 0;
  while (true) {
    // The next run: whole labels up to the first separator past kRunBytes.
    std::size_t end = start;
    std::size_t skip = 0;
    while (end < domain.size()) {
      skip = separator_length(domain, end);
      if (skip != 0 && end - start >= kRunBytes) break;
      ++end;
      skip = 0;
    }
    const std::string_view run = domain.substr(start, end - start);
    const bool whole = start == 0 && end == domain.size();
    std::string ascii;
    if (map_to_ascii(run, ascii) != 0) throw ParseFailure{kBad};
    if (!whole) {
      // A trailing "1" (a label that breaks the rule) fails only beside a right-to-left label;
      // a trailing "א" (one that keeps it) fails only beside a label that breaks the rule.
      const std::string joined(run);
      right_to_left = right_to_left || bidi_error(joined + ".1");
      all_bidi_ok = all_bidi_ok && !bidi_error(joined + ".\u05D0");
      if (right_to_left && !all_bidi_ok) throw ParseFailure{kBad};
    }
    if (start != 0) out += '.';
    out += ascii;
    if (end == domain.size()) break;
    start = end + skip;
  }
  return out;
}

}  // namespace rh::url::detail
