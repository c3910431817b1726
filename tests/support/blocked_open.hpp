#pragma once
// For tests that hold a task up on purpose: tells when a thread of this process is blocked in
// open() of a given path (a FIFO nobody reads, say), read from the kernel's record of each
// thread's current system call. A test waits for that state instead of guessing a delay.

#include <chrono>
#include <filesystem>

namespace rh::test {

// Whether some thread of this process is inside open()/openat() of exactly `path`.
bool thread_is_opening(const std::filesystem::path& path);

// Waits until thread_is_opening(path), at most `deadline`; false when it never was.
bool wait_thread_opening(const std::filesystem::path& path, std::chrono::milliseconds deadline);

}  // namespace rh::test
