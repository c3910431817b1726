#pragma once
// Background threads: work that may take all the bandwidth it is given (downloads) runs on
// threads a few steps nicer than the rest of the program, so that when the processors are
// busy, playback and answers to the page are scheduled first.

namespace rh {

// How much nicer a background thread runs: under CPU pressure it gets about a third of the
// share of a thread at the program's own priority.
inline constexpr int kBackgroundNiceness = 5;

// Makes the calling thread kBackgroundNiceness nicer (Linux keeps a niceness per thread;
// raising one's own needs no privilege). A failure leaves the thread as it was.
void lower_this_thread_priority() noexcept;

}  // namespace rh
