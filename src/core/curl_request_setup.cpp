// The request and the client's options, turned into libcurl options on one easy handle.

#include <boost/beast/core/string.hpp>

#include <cstdlib>

#include "core/curl_transfer.hpp"
#include "core/url.hpp"

namespace rh::http::detail {
namespace {

constexpr const char* kAllowedProtocols = "http,https";
constexpr long kMaxRedirects = 10;
// Loopback never goes through a proxy, whatever the environment says.
constexpr const char* kLoopback = "127.0.0.1,localhost,::1";

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_token_char(c); });
}

// Field values may hold tabs and any byte from 32 up but DEL; never a line break.
bool is_field_value(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c < 32 && c != '\t') || c == 127;
  });
}

std::string no_proxy_list() {
  const char* user = std::getenv("no_proxy");
  if (!user || !*user) user = std::getenv("NO_PROXY");
  if (!user || !*user) return kLoopback;
  if (std::string_view(user) == "*") return "*";
  return std::string(kLoopback) + "," + user;
}

}  // namespace

void Transfer::configure() {
  CURL* h = easy_.get();
  if (!is_token(request_.method)) throw Error(fmt::format("invalid request method \"{}\"", request_.method));

  // Outside text reaches libcurl only as the URL standard serialises it (spaces and non-ASCII
  // bytes percent-encoded, the host in its ASCII form), whichever caller built the request;
  // text that is no URL fails here with the parser's reason. libcurl copies the string.
  const std::string address = url::parse(request_.url).str();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, follow_ ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Larger reads than the 16 KiB default: fewer callbacks per body.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 64L * 1024);
  noproxy_ = no_proxy_list();
  curl_easy_setopt(h, CURLOPT_NOPROXY, noproxy_.c_str());

  if (options_.user_agent) curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent->c_str());
  if (options_.connect_timeout) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout->count()));
  }
  if (auto t = request_.timeout ? request_.timeout : options_.request_timeout) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(t->count()));
  }
  // The stall time-out is kept by the transfer loop: libcurl's low-speed limit averages over
  // several seconds and so fires late.
  if (!options_.verify_certificates) curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
  if (options_.tcp_keepalive) {
    long secs = std::max(1L, static_cast<long>(options_.tcp_keepalive->count()));
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, secs);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, secs);
  }
  if (options_.idle_connection_lifetime) {
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(options_.idle_connection_lifetime->count()));
  }
  if (options_.decompress) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");

  // Headers exactly as given. libcurl drops "Name:" (it means "remove the header") but sends
  // "Name;" as an empty header.
  bool has_expect = false;
  curl_slist* list = nullptr;
  auto append = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) {
      header_list_.reset(list);
      throw Error("out of memory building request headers");
    }
    list = next;
  };
  for (const auto& [name, value] : request_.headers) {
    if (!is_token(name) || !is_field_value(value)) {
      header_list_.reset(list);
      throw Error(fmt::format("invalid request header \"{}\"", is_token(name) ? name : "(bad name)"));
    }
    if (boost::beast::iequals(name, "expect")) has_expect = true;
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // No "Expect: 100-continue" round trip for larger bodies unless the caller asked for it.
  if (!has_expect) append("Expect:");
  header_list_.reset(list);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list_.get());

  const std::string& m = request_.method;
  if (m == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (m == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else if (m != "GET" || !request_.body.empty()) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());
  }
  if (m != "HEAD" && (!request_.body.empty() || m == "POST" || m == "PUT" || m == "PATCH")) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request_.body.data());
  }
}

}  // namespace rh::http::detail
