#pragma once
// RAII owners of libcurl's C handles, and the one-time global initialisation.

#include <curl/curl.h>

#include <memory>

namespace rh::http::detail {

// curl_global_init, once per process, from any thread.
void ensure_curl_initialised();

struct EasyDeleter {
  void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const noexcept { curl_multi_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

}  // namespace rh::http::detail
