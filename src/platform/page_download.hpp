#pragma once
// A file that the page offers for download (a backup it built, say), saved where the user
// says: WebKit's download asks for a destination, a save dialog proposes the suggested name in
// the user's download folder and confirms before replacing a file; cancelling it writes
// nothing. How it ended is told once, on the main thread. Main thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

namespace rh::platform {

enum class PageDownloadStatus { Saved, Cancelled, Failed };

struct PageDownloadResult {
  std::string url;  // the URL the page downloaded (its blob: or data: URL)
  PageDownloadStatus status = PageDownloadStatus::Failed;
  std::string error;  // why it failed; empty otherwise
};

using PageDownloadDone = std::function<void(PageDownloadResult)>;

// The name the dialog proposes for `suggested`: its last path component, or "download" when
// that is empty, "." or "..".
std::string proposed_file_name(std::string_view suggested);

// The text of a status as the page sees it: "saved", "cancelled" or "failed".
const char* status_name(PageDownloadStatus status);

// Takes over `download` (just started): asks for its destination with a save dialog over
// `parent` when WebKit wants one, and calls `done` when it has ended.
void save_page_download(WebKitDownload* download, GtkWindow* parent, PageDownloadDone done);

}  // namespace rh::platform
