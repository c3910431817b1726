/*
 * Builds OutsideServices from environment variables, and each setting falls back to its built-in
 * value.
 */
#include "catalogue/outside_services.hpp"

namespace rh::catalogue {

namespace {

std::string setting(const platform::Environment& env, std::string_view variable, std::string_view fallback,
                    bool is_address) {
  // Used only when the variable is unset.
  std::string value = env.text(variable).value_or(std::string(fallback));
  if (is_address) {
    while (!value.empty() && value.back() == '/') value.pop_back();
    if (value.empty()) value = std::string(fallback);
  }
  return value;
}

}  // namespace

OutsideServices OutsideServices::from_environment(const platform::Environment& env) {
  OutsideServices s;
  s.anime_dekho_url = setting(env, kAnimeDekhoUrlVariable, kDefaultAnimeDekhoUrl, true);
  s.metadata_url = setting(env, kMetadataUrlVariable, kDefaultMetadataUrl, true);
  // The key is never stripped, since it isn't an address.
  s.metadata_key = setting(env, kMetadataKeyVariable, kDefaultMetadataKey, false);
  s.skip_times_url = setting(env, kSkipTimesUrlVariable, kDefaultSkipTimesUrl, true);
  s.subtitles_url = setting(env, kSubtitlesUrlVariable, kDefaultSubtitlesUrl, true);
  return s;
}

}  // namespace rh::catalogue
