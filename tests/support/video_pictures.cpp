/*
 * Provides test commands for checking video playback. test:frames_drawn finds the video GL surface
 * on its first successful call, installs an emission hook that counts that surface's render
 * emissions, and replies with the count so far. test:check_pictures loads two screenshot files and
 * passes them to a check the caller supplies. The embedded takeVideoPictures script drives both
 * from the page, repeating until the check returns an empty text or time runs out.
 */
#include "support/video_pictures.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "playback/player_render.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {

namespace {

// Main thread only, as shell commands run there.
struct FrameCount {
  GtkGLArea* surface = nullptr;  // the surface counted, once found
  unsigned long drawn = 0;
};

FrameCount& frame_count() {
  static FrameCount count;
  return count;
}

// Runs at every "render" emission of any GL area; counts the video surface's. An emission hook
// sees every emission, whatever the renderer's own handler returns.
gboolean count_render(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer) {
  // values[0] is the emitting GL area. Emissions from any other area are ignored, and nothing is
  // counted before a surface has been found.
  if (n_values > 0 && G_VALUE_HOLDS_OBJECT(&values[0]) &&
      g_value_get_object(&values[0]) == static_cast<gpointer>(frame_count().surface))
    ++frame_count().drawn;
  return TRUE;  // stay installed
}

}  // namespace

shell::ShellCommand frames_drawn_command() {
  return {"test:frames_drawn", [](const shell::AppHandle&, shell::Invocation call) {
            FrameCount& count = frame_count();
            // The surface is looked up on each call until one is found, so calls made before the
            // video exists reply 0; once it is found, the hook is added only that one time.
            if (!count.surface) {
              count.surface = playback::find_video_surface();
              if (count.surface) {
                const guint render = g_signal_lookup("render", GTK_TYPE_GL_AREA);
                g_signal_add_emission_hook(render, 0, &count_render, nullptr, nullptr);
              }
            }
            call.reply(shell::Reply::resolve(count.drawn));
          }};
}

std::string check_picture_files(const std::string& first, const std::string& second, const PictureCheck& check) {
  auto load = [](const std::string& path, std::string& why) -> GdkPixbuf* {
    GError* error = nullptr;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), &error);
    // If both files fail to load, the second failure's reason is the one returned, because it
    // overwrites why.
    if (!image) why = "cannot load " + path + ": " + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return image;
  };
  std::string why;
  // g_object_unref releases each loaded image on return; unique_ptr does not call its deleter on a
  // null pointer.
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> a(load(first, why), &g_object_unref);
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> b(load(second, why), &g_object_unref);
  if (!a || !b) return why;
  return check(a.get(), b.get());
}

VideoSample sample_video(GdkPixbuf* first, GdkPixbuf* second, int x0, int y0, int x1, int y1,
                         const std::function<bool(int r, int g, int b)>& is_backdrop) {
  VideoSample s;
  // Every fourth pixel in each direction of the half-open region is sampled, so a 100 by 40 region
  // gives 25 × 10 = 250 samples.
  for (int y = y0; y < y1; y += 4)
    for (int x = x0; x < x1; x += 4) {
      ++s.total;
      const Rgb a = pixel(first, x, y), b = pixel(second, x, y);
      // Coloured is judged on the first picture only: a channel sum above 90 that the backdrop
      // test rejects. Changed counts the samples where near(a, b, 8) is false.
      if (a.r + a.g + a.b > 90 && !is_backdrop(a.r, a.g, a.b)) ++s.coloured;
      if (!near(a, b, 8)) ++s.changed;
    }
  return s;
}

shell::ShellCommand picture_check_command(PictureCheck check) {
  return {"test:check_pictures", [check = std::move(check)](const shell::AppHandle&, shell::Invocation call) {
            const json::Value& args = call.body.json;
            call.reply(shell::Reply::resolve(
                check_picture_files(args.value("first", ""), args.value("second", ""), check)));
          }};
}

// Each attempt takes two screenshots at least ten drawn frames apart and pauses 500 ms before
// retrying. The last result and the attempt count are returned either way.
const char* const kTakeVideoPictures = R"JS(
const takeVideoPictures = async (post, ms = 120000) => {
  const pause = (t) => new Promise((r) => setTimeout(r, t));
  const end = Date.now() + ms;
  const drawn = async () => {
    const r = await post('test:frames_drawn', {});
    return r && r.ok ? r.value : 0;
  };
  // Waits until the video surface has drawn n more frames (or the time is up).
  const framesPass = async (n) => {
    const from = await drawn();
    for (;;) {
      const now = await drawn();
      if (now >= from + n || Date.now() > end) return now;
      await pause(50);
    }
  };
  const result = { attempts: 0 };
  for (;;) {
    result.attempts += 1;
    await framesPass(10);
    result.first = await post('test:screenshot', { name: 'first' });
    result.framesDrawn = await framesPass(10);
    result.second = await post('test:screenshot', { name: 'second' });
    result.check = result.first.ok && result.second.ok
      ? await post('test:check_pictures', { first: result.first.value, second: result.second.value })
      : { ok: false, error: 'no screenshot' };
    if ((result.check.ok && result.check.value === '') || Date.now() > end) return result;
    await pause(500);
  }
};
)JS";

}  // namespace rh::test
