#include "catalogue/html_markup_scan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

namespace rh::catalogue {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold children.
constexpr std::array<std::string_view, 19> kVoid{"area", "base",  "basefont", "bgsound", "br",    "col",
                                                 "embed", "frame", "hr",      "image",   "img",   "input",
                                                 "keygen", "link", "meta",    "param",   "source", "track", "wbr"};
// Elements whose end tag may be left out: a second one closes the first, so they do not nest
// without some other element between them.
constexpr std::array<std::string_view, 13> kSelfClosing{"html",  "head",  "body", "p",  "option", "tbody",   "thead",
                                                        "tfoot", "tr",    "td",   "th", "caption", "colgroup"};
// List items and definitions close an open one of their kind, unless another block stands
// between (a list item may sit in a definition, and that in a list item, and so on).
constexpr std::array<std::string_view, 3> kListItems{"li", "dd", "dt"};
// Elements whose text is not markup (when not inside <svg> or <math>).
constexpr std::array<std::string_view, 9> kRawText{"script",   "style",    "xmp",       "iframe",  "noembed",
                                                   "noframes", "textarea", "title",     "plaintext"};
// Open elements past which an end tag for an element further down does not reach.
constexpr std::array<std::string_view, 56> kBarrier{
    "address", "applet",  "article", "aside",   "blockquote", "button",  "center",   "details",
    "dir",     "div",     "dl",      "fieldset", "figcaption", "figure", "footer",   "form",
    "frameset", "h1",     "h2",      "h3",      "h4",         "h5",      "h6",       "header",
    "hgroup",  "listing", "main",    "marquee", "menu",       "nav",     "noscript", "object",
    "ol",      "pre",     "search",  "section", "select",     "summary", "table",    "template",
    "ul",      "mi",      "mo",      "mn",      "ms",         "mtext",   "annotation-xml",
    "foreignobject", "desc", "svg",  "math",    "ruby",       "optgroup", "a",       "nobr",
    "title"};

class Scanner {
 public:
  Scanner(std::string_view html, const MarkupLimits& limits) : s_(html), limits_(limits) {}

  std::optional<std::string> run() {
    while (at_ < s_.size()) {
      const std::size_t lt = s_.find('<', at_);
      if (lt == std::string_view::npos) break;
      at_ = lt + 1;
      if (!raw_.empty()) {
        raw_markup();
      } else {
        markup();
      }
      if (problem_) break;
    }
    return problem_;
  }

 private:
  // After a "<" in normal markup.
  void markup() {
    if (starts_with("!--")) return comment();
    if (at_ < s_.size() && (s_[at_] == '!' || s_[at_] == '?')) return skip_past('>');
    if (at_ < s_.size() && s_[at_] == '/') {
      ++at_;
      if (at_ < s_.size() && is_alpha(s_[at_])) {
        const std::string name = tag_name();
        tag_rest(true);
        end_tag(name);
      } else {
        skip_past('>');
      }
      return;
    }
    if (at_ < s_.size() && is_alpha(s_[at_])) {
      const std::string name = tag_name();
      const bool self_closing = tag_rest(true);
      start_tag(name, self_closing);
    }
  }

  // After a "<" inside text that is not markup for the tokenizer, unless the tree builder
  // ignored the element: its start tags count, its end tags do not (but its own ends it).
  void raw_markup() {
    if (at_ < s_.size() && s_[at_] == '/') {
      const std::size_t name_at = at_ + 1;
      if (s_.size() - name_at >= raw_.size() && equals_lower(s_.substr(name_at, raw_.size()), raw_) &&
          (name_at + raw_.size() == s_.size() || is_blank(s_[name_at + raw_.size()]) ||
           s_[name_at + raw_.size()] == '/' || s_[name_at + raw_.size()] == '>')) {
        at_ = name_at + raw_.size();
        tag_rest(false);
        raw_.clear();
      }
      return;
    }
    if (at_ < s_.size() && is_alpha(s_[at_])) {
      const std::string name = tag_name();
      const bool self_closing = tag_rest(false);
      if (!one_of(name, kRawText)) start_tag(name, self_closing);
    }
  }

  void comment() {
    at_ += 3;
    // "<!-->" and "<!--->" are whole comments; otherwise the first "-->" or "--!>" ends it.
    if (starts_with(">")) return void(++at_);
    if (starts_with("->")) return void(at_ += 2);
    const std::size_t a = s_.find("-->", at_);
    const std::size_t b = s_.find("--!>", at_);
    if (a == std::string_view::npos && b == std::string_view::npos) {
      at_ = s_.size();
    } else if (b == std::string_view::npos || (a != std::string_view::npos && a < b)) {
      at_ = a + 3;
    } else {
      at_ = b + 4;
    }
  }

  std::string tag_name() {
    std::string name;
    while (at_ < s_.size() && !is_blank(s_[at_]) && s_[at_] != '/' && s_[at_] != '>')
      name += ascii_lower(s_[at_++]);
    return name;
  }

  // Reads the attributes and the closing ">"; true when the tag ends with "/>". Attribute
  // values in quotes are followed only where the tokenizer reads markup.
  bool tag_rest(bool quotes) {
    std::size_t attributes = 0;
    bool self_closing = false;
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == '>') {
        ++at_;
        return self_closing;
      }
      if (is_blank(c)) {
        ++at_;
        continue;
      }
      if (c == '/') {
        ++at_;
        self_closing = at_ < s_.size() && s_[at_] == '>';
        continue;
      }
      self_closing = false;
      if (++attributes > limits_.max_attributes) {
        problem_ = fmt::format("a tag has more than {} attributes", limits_.max_attributes);
        at_ = s_.size();
        return false;
      }
      ++at_;  // the name's first character may be "="
      while (at_ < s_.size() && !is_blank(s_[at_]) && s_[at_] != '/' && s_[at_] != '>' && s_[at_] != '=') ++at_;
      while (at_ < s_.size() && is_blank(s_[at_])) ++at_;
      if (at_ >= s_.size() || s_[at_] != '=') continue;
      ++at_;
      while (at_ < s_.size() && is_blank(s_[at_])) ++at_;
      if (at_ < s_.size() && quotes && (s_[at_] == '"' || s_[at_] == '\'')) {
        const std::size_t close = s_.find(s_[at_], at_ + 1);
        at_ = close == std::string_view::npos ? s_.size() : close + 1;
      } else {
        while (at_ < s_.size() && !is_blank(s_[at_]) && s_[at_] != '>') ++at_;
      }
    }
    return false;  // the markup ended inside the tag: the tokenizer drops it
  }

  void start_tag(const std::string& name, bool self_closing) {
    if (raw_.empty() && foreign_ == 0 && one_of(name, kRawText)) {
      raw_ = name;
      return;
    }
    if (one_of(name, kVoid) || one_of(name, kSelfClosing)) return;
    if (self_closing && foreign_ > 0) return;
    if (name == "li") close_list_item([](std::string_view n) { return n == "li"; });
    if (name == "dd" || name == "dt") close_list_item([](std::string_view n) { return n == "dd" || n == "dt"; });
    open_.push_back(name);
    if (name == "svg" || name == "math") ++foreign_;
    if (open_.size() > limits_.max_depth) {
      problem_ = fmt::format("elements nest more than {} deep", limits_.max_depth);
      at_ = s_.size();
    }
  }

  // Pops the nearest open element `closes` accepts, unless a block other than <div> and
  // <address> (or another list item) is open above it.
  template <class Closes>
  void close_list_item(Closes closes) {
    for (std::size_t i = open_.size(); i-- > 0;) {
      const std::string_view open = open_[i];
      if (closes(open)) {
        pop_to(i);
        return;
      }
      if (one_of(open, kListItems) || (one_of(open, kBarrier) && open != "div" && open != "address")) return;
    }
  }

  void pop_to(std::size_t i) {
    while (open_.size() > i) {
      if (open_.back() == "svg" || open_.back() == "math") --foreign_;
      open_.pop_back();
    }
  }

  void end_tag(const std::string& name) {
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (open_[i] == name) {
        pop_to(i);
        return;
      }
      if (one_of(std::string_view(open_[i]), kBarrier)) return;
    }
  }

  void skip_past(char c) {
    const std::size_t at = s_.find(c, at_);
    at_ = at == std::string_view::npos ? s_.size() : at + 1;
  }

  bool starts_with(std::string_view what) const { return s_.substr(at_, what.size()) == what; }

  static bool equals_lower(std::string_view text, std::string_view lower) {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (ascii_lower(text[i]) != lower[i]) return false;
    return true;
  }

  std::string_view s_;
  const MarkupLimits& limits_;
  std::size_t at_ = 0;
  std::vector<std::string> open_;
  std::size_t foreign_ = 0;  // <svg> and <math> elements among open_
  std::string raw_;          // the element whose text is being passed over, if any
  std::optional<std::string> problem_;
};

}  // namespace

std::optional<std::string> markup_beyond_limits(std::string_view html, const MarkupLimits& limits) {
  return Scanner(html, limits).run();
}

}  // namespace rh::catalogue
