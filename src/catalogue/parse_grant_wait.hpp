#pragma once
// A grant of the parse budget waited for in a task, up to a deadline. The task holds no thread
// while it waits. When the deadline comes first, the request leaves the budget's queue (the
// requests behind it go on in turn) and the wait throws TimeoutError; a grant handed out in
// the same moment is given back at once.
//
//   HtmlParseBudget::Grant grant = co_await take_grant_by(HtmlParseBudget::shared(), bytes, deadline);

#include <chrono>
#include <cstddef>

#include "catalogue/html_parse_budget.hpp"
#include "core/runtime.hpp"

namespace rh::catalogue {

// The budget must outlive the wait.
Task<HtmlParseBudget::Grant> take_grant_by(HtmlParseBudget& budget, std::size_t bytes,
                                           std::chrono::steady_clock::time_point deadline);

}  // namespace rh::catalogue
