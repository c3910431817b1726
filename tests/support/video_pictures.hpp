#pragma once
// For the window tests that look at the playing video: pictures are taken once the video
// surface has drawn frames, and compared in the child until they show the video (or a
// generous time is up), so a loaded machine only makes the test slower, never wrong.
//
//   test:frames_drawn          resolves with the number of frames the window's video surface
//                              has drawn since the first call (0 while there is no surface)
//   test:check_pictures {first, second}
//                              loads the two saved screenshots and resolves with the test's
//                              check of them: "" when they show the video, else what is wrong
//
// kTakeVideoPictures defines, in a page script, `takeVideoPictures(post, ms)`: it waits for
// frames to be drawn, takes the screenshots "first" and "second" with frames drawn between
// them, checks them, and tries again until the check passes or `ms` (default 120 s) is up.
// It resolves with {attempts, first, second, check, framesDrawn}; the parent checks the
// final pictures itself for its verdict.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>
#include <string>

#include "shell/run.hpp"

namespace rh::test {

// What is wrong with the two pictures; "" when nothing is.
using PictureCheck = std::function<std::string(GdkPixbuf* first, GdkPixbuf* second)>;

shell::ShellCommand frames_drawn_command();
shell::ShellCommand picture_check_command(PictureCheck check);

// Loads the two PNG files and runs the check on them; the load failure's text when one does
// not load.
std::string check_picture_files(const std::string& first, const std::string& second, const PictureCheck& check);

extern const char* const kTakeVideoPictures;

// Pixels sampled every 4th row and column of the box [x0, x1) x [y0, y1) of two pictures:
// those of the first that are coloured (neither near black nor the page's backdrop) and
// those that differ between the two.
struct VideoSample {
  int coloured = 0, changed = 0, total = 0;
};
VideoSample sample_video(GdkPixbuf* first, GdkPixbuf* second, int x0, int y0, int x1, int y1,
                         const std::function<bool(int r, int g, int b)>& is_backdrop);

}  // namespace rh::test
