#pragma once
// One home shelf with its paging state, as answered to the front-end (written only).

#include <cstdint>

#include "catalogue/listing_records.hpp"
#include "core/json/json.hpp"

namespace rh::catalogue {

struct ShelfPage {
  HomePageList list;
  std::int32_t current_page = 1;  // the page this record holds, 1 for the first
  bool has_next = false;          // more pages can be loaded
};
RH_JSON_RECORD(ShelfPage, list, current_page, has_next)

}  // namespace rh::catalogue
