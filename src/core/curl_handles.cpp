/*
 * Runs libcurl's global initialisation once. The stored result makes every later call throw the
 * same failure without trying again.
 */
#include "core/curl_handles.hpp"

#include <mutex>

#include "core/error.hpp"

namespace rh::http::detail {

void ensure_curl_initialised() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) {
    throw Error(std::string("libcurl could not be initialised: ") + curl_easy_strerror(result));
  }
}

}  // namespace rh::http::detail
