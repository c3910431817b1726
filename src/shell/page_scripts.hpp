#pragma once
// Scripts the shell injects into the top frame of the page.

namespace rh::shell {

// The URL opener's click handler: a primary-button click without Meta or Alt on a link whose
// target is "_blank" (or on any link while Ctrl or Shift is held) to an http, https, mailto or
// tel URL is not followed in the window; the URL goes to the system's default handler.
inline constexpr const char* kOpenerClickScript = R"JS(
(() => {
  const allowed = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const start = event.target instanceof Element ? event.target : null;
    const link = start ? start.closest('a[href]') : null;
    if (!link) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(link.href, window.location.href); } catch (e) { return; }
    if (!allowed.includes(url.protocol)) return;
    event.preventDefault();
    window.webkit.messageHandlers.reelharbour.postMessage(
      { cmd: 'plugin:opener|open_url', args: { url: url.href } });
  }, true);
})();
)JS";

}  // namespace rh::shell
