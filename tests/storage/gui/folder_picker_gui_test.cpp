// The folder chooser in a real window under an X server (Xvfb in CI): its kind, and what a
// choice and a cancel answer. Skipped when no X display is set.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/folder_picker.hpp"
#include "support/gtk_display.hpp"

namespace rh::platform {
namespace {

namespace fs = std::filesystem;

// Runs the folder picker in a real GTK window. SetUp skips without DISPLAY; otherwise it makes a
// unique temporary start folder containing Films and shows a toplevel window. TearDown destroys
// the window and removes the folder.
class FolderPickerGui : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    // After a skip, TearDown still runs, which is why it checks window_ and start_ before using
    // them.
    if (!display || !*display) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(test::open_gtk_display()) << "GTK could not open the X display";
    std::string pattern = (fs::temp_directory_path() / "rh-picker-XXXXXX").string();
    // mkdtemp replaces XXXXXX inside pattern's own buffer, so pattern then holds the created
    // folder's path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    start_ = pattern;
    fs::create_directories(start_ / "Films");
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window_);
    // Handles pending events so the window is mapped before a test opens a dialog.
    pump();
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    std::error_code ec;
    if (!start_.empty()) fs::remove_all(start_, ec);
  }

  // Handles only events already queued and never blocks.
  static void pump() {
    while (gtk_events_pending()) gtk_main_iteration();
  }

  // The chooser's own dialog once it is on screen, or null after the deadline.
  static GtkFileChooser* shown_chooser() {
    // Polls every millisecond for up to 30 seconds; if several choosers are visible, the last one
    // in the list is returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      GtkFileChooser* found = nullptr;
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* l = toplevels; l; l = l->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
          found = GTK_FILE_CHOOSER(l->data);
      // Frees the list itself, not the windows in it.
      g_list_free(toplevels);
      if (found) return found;
      // A non-blocking iteration lets the loop check the deadline between events.
      gtk_main_iteration_do(FALSE);
      g_usleep(1000);
    }
    return nullptr;
  }

  // Runs the main loop until the picker has answered.
  static void wait_for(const bool& answered) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // answered is the test's flag, set by the pick_folder callback when the main loop delivers the
    // answer.
    while (!answered && std::chrono::steady_clock::now() < deadline) {
      gtk_main_iteration_do(FALSE);
      g_usleep(1000);
    }
  }

  fs::path start_;
  GtkWidget* window_ = nullptr;
};

TEST_F(FolderPickerGui, ChoosesFoldersAndAnswersTheChoice) {
  ASSERT_TRUE(can_show_dialogs());
  bool answered = false;
  std::optional<std::string> chosen;
  pick_folder(start_.string(), [&](std::optional<std::string> folder) {
    answered = true;
    chosen = std::move(folder);
  });
  GtkFileChooser* chooser = shown_chooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Select Reelharbour Storage Directory");
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_TRUE(gtk_file_chooser_get_create_folders(chooser));
  // The folder is set and events are handled before accepting, so the accepted answer must be
  // Films.
  ASSERT_TRUE(gtk_file_chooser_set_current_folder(chooser, (start_ / "Films").c_str()));
  pump();
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  wait_for(answered);
  ASSERT_TRUE(answered);
  EXPECT_EQ(chosen, (start_ / "Films").string());
}

TEST_F(FolderPickerGui, CancelAnswersNothing) {
  bool answered = false;
  // Starts as a value, so a nullopt afterwards proves the callback replaced it.
  std::optional<std::string> chosen = "unchanged";
  pick_folder("", [&](std::optional<std::string> folder) {
    answered = true;
    chosen = std::move(folder);
  });
  GtkFileChooser* chooser = shown_chooser();
  ASSERT_NE(chooser, nullptr);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  wait_for(answered);
  ASSERT_TRUE(answered);
  EXPECT_EQ(chosen, std::nullopt);
}

}  // namespace
}  // namespace rh::platform
