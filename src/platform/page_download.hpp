#pragma once
// A file that the page offers for download (a backup it built, say), saved where the user
// says: WebKit's download asks for a destination, a save dialog proposes the suggested name in
// the user's download folder and confirms before replacing a file; cancelling it writes
// nothing. Before any dialog the page is asked whether it offered the file: one it did not
// (a framed page's, say) is cancelled and told as failed. How it ended is told once, on the
// main thread. Main thread only.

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

// Asks whether the page offered the file at `url`; `answer` is called once, on the main thread.
using PageOfferCheck = std::function<void(const std::string& url, std::function<void(bool offered)> answer)>;

// What a page download tells its owner: `taken` once the page's offer is confirmed and the
// user is about to be asked (the URL), `done` once it has ended, whatever happened before.
struct PageDownloadReport {
  std::function<void(const std::string& url)> taken;
  PageDownloadDone done;
};

// The name the dialog proposes for `suggested`: its last path component, or "download" when
// that is empty, "." or "..".
std::string proposed_file_name(std::string_view suggested);

// The text of a status as the page sees it: "saved", "cancelled" or "failed".
const char* status_name(PageDownloadStatus status);

// The text a refused download is told with.
inline constexpr const char* kNotOfferedByPage = "the file was not offered by the window's page";

// Takes over `download` (just started): checks the offer with `check`, then asks for its
// destination with a save dialog over `parent` when WebKit wants one; reports as above.
void save_page_download(WebKitDownload* download, GtkWindow* parent, PageOfferCheck check,
                        PageDownloadReport report);

}  // namespace rh::platform
