/*
 * Turns bytes the stream proxy reads into UTF-8 text. utf8_lossy copies valid UTF-8 through and
 * replaces each ill-formed sequence with U+FFFD. charset_of_content_type extracts the charset
 * label from a Content-Type value. decode_body_text combines them: a byte-order mark wins first,
 * then a label from the local mapping table, then ICU's own alias lookup, with utf8_lossy as the
 * fallback whenever a converter cannot be opened or fails.
 */
#include "playback/proxy_text.hpp"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace rh::playback {

namespace {

// Trims only ASCII whitespace and lowers only A to Z, so labels and parameter names compare
// case-insensitively while other bytes pass unchanged.
std::string ascii_lower_trimmed(std::string_view s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Labels whose meaning under the Encoding standard differs from ICU's reading of the same name,
// or that ICU does not know. Everything else is handed to ICU's alias table.
struct LabelMapping {
  std::string_view label;
  std::string_view converter;  // "" means UTF-8
};
// Searched linearly against the trimmed, lowered label; an empty converter sends the body through
// utf8_lossy instead of ICU.
constexpr std::array kLabelMappings{
    LabelMapping{"utf-8", ""},           LabelMapping{"utf8", ""},
    LabelMapping{"unicode-1-1-utf-8", ""}, LabelMapping{"unicode11utf8", ""},
    LabelMapping{"unicode20utf8", ""},   LabelMapping{"x-unicode20utf8", ""},
    LabelMapping{"ascii", "windows-1252"}, LabelMapping{"us-ascii", "windows-1252"},
    LabelMapping{"iso-8859-1", "windows-1252"}, LabelMapping{"iso8859-1", "windows-1252"},
    LabelMapping{"iso_8859-1", "windows-1252"}, LabelMapping{"latin1", "windows-1252"},
    LabelMapping{"l1", "windows-1252"},  LabelMapping{"cp1252", "windows-1252"},
    LabelMapping{"windows-1252", "windows-1252"}, LabelMapping{"x-cp1252", "windows-1252"},
    LabelMapping{"utf-16", "UTF-16LE"},  LabelMapping{"utf-16le", "UTF-16LE"},
    LabelMapping{"unicode", "UTF-16LE"}, LabelMapping{"ucs-2", "UTF-16LE"},
    LabelMapping{"utf-16be", "UTF-16BE"},
};

// Deleter for unique_ptr, so the converter is closed on every return path of decode_with_icu.
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Decodes with an ICU converter; an unknown name gives nullopt-like false.
bool decode_with_icu(std::string_view bytes, const char* name, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(name, &status));
  if (U_FAILURE(status) || !conv) return false;
  icu::UnicodeString text;
  // Allows one UTF-16 unit per input byte plus a terminator; output that needs more room leaves a
  // failure status and the function returns false.
  const auto capacity = static_cast<int32_t>(bytes.size() + 1);
  UChar* dest = text.getBuffer(capacity);
  // Clears any warning left by ucnv_open, so only the conversion's own result is tested.
  status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(conv.get(), dest, capacity, bytes.data(),
                                  static_cast<int32_t>(bytes.size()), &status);
  // The buffer must be released before the string is used; on failure its length is set to 0.
  text.releaseBuffer(U_SUCCESS(status) ? n : 0);
  if (U_FAILURE(status)) return false;
  out.clear();
  text.toUTF8String(out);
  return true;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  // Valid text is copied a run at a time; only an ill-formed sequence breaks the run.
  int32_t run = 0;
  int32_t i = 0;
  while (i < length) {
    // ASCII eight bytes at a time, then byte by byte.
    if (length - i >= 8) {
      // memcpy avoids an unaligned read; a zero result under the high-bit mask means all eight
      // bytes are ASCII.
      std::uint64_t word = 0;
      std::memcpy(&word, s + i, sizeof word);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      // Copies the valid bytes since run, adds U+FFFD and restarts the run after the bytes U8_NEXT
      // consumed. Example: "a\xC3(" gives "a", then U+FFFD, then "(" from the final append,
      // because 0xC3 has no trail byte.
      out.append(bytes.data() + run, static_cast<size_t>(start - run));
      out += "\xEF\xBF\xBD";
      run = i;
    }
  }
  out.append(bytes.data() + run, static_cast<size_t>(length - run));
  return out;
}

std::string charset_of_content_type(std::string_view content_type) {
  size_t pos = content_type.find(';');
  // Each pass takes the text up to the next ';' as one parameter; pos is advanced before any
  // continue and becomes npos after the last parameter, so the first charset parameter wins.
  while (pos != std::string_view::npos) {
    std::string_view rest = content_type.substr(pos + 1);
    const size_t next = rest.find(';');
    std::string_view param = rest.substr(0, next);
    pos = next == std::string_view::npos ? next : pos + 1 + next;
    const size_t eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    if (ascii_lower_trimmed(param.substr(0, eq)) != "charset") continue;
    std::string value = ascii_lower_trimmed(param.substr(eq + 1));
    // Quotes are removed after trimming and lowering, so "text/plain; Charset = \"UTF-8\"" yields
    // utf-8.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

std::string decode_body_text(std::string_view bytes, std::string_view charset_label) {
  std::string out;
  // A byte-order mark overrides the label; a UTF-16 mark whose decoding fails falls through to the
  // label.
  if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_lossy(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE") && decode_with_icu(bytes.substr(2), "UTF-16LE", out)) return out;
  if (bytes.starts_with("\xFE\xFF") && decode_with_icu(bytes.substr(2), "UTF-16BE", out)) return out;

  const std::string label = ascii_lower_trimmed(charset_label);
  if (label.empty()) return utf8_lossy(bytes);
  const auto mapped = std::find_if(kLabelMappings.begin(), kLabelMappings.end(),
                                   [&](const LabelMapping& m) { return m.label == label; });
  if (mapped != kLabelMappings.end()) {
    if (mapped->converter.empty()) return utf8_lossy(bytes);
    if (decode_with_icu(bytes, std::string(mapped->converter).c_str(), out)) return out;
    return utf8_lossy(bytes);
  }
  if (decode_with_icu(bytes, label.c_str(), out)) return out;
  return utf8_lossy(bytes);
}

}  // namespace rh::playback
