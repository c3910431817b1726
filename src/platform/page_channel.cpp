#include "platform/page_channel.hpp"

#include <nlohmann/json.hpp>

namespace rh::platform {

namespace {

// The page's world: `window.webkit.messageHandlers[handler].postMessage(message)` sends the
// message as JSON text on a call event and settles with the matching reply event. Bytes
// (an ArrayBuffer or a typed array) travel as a mark, since only their kind matters; the relay
// hands the mark on as `bytes: true` in place of `args`.
constexpr std::string_view kPageChannel = R"JS(
  const pending = new Map();
  let next = 0;
  window.addEventListener(names.reply, (event) => {
    if (typeof event.detail !== 'string') return;
    let answer;
    try { answer = JSON.parse(event.detail); } catch (e) { return; }
    const waiting = pending.get(answer.id);
    if (!waiting) return;
    pending.delete(answer.id);
    if (typeof answer.error === 'string') waiting.reject(new Error(answer.error));
    else waiting.resolve(answer.reply);
  });
  const handler = Object.freeze({
    postMessage(message) {
      return new Promise((resolve, reject) => {
        const id = ++next;
        let text;
        try {
          const args = message === null || message === undefined ? undefined : message.args;
          const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
          text = JSON.stringify({ id, cmd: message === null || message === undefined ? undefined : message.cmd,
                                  bytes, args: bytes ? undefined : args });
        } catch (e) {
          reject(e);
          return;
        }
        pending.set(id, { resolve, reject });
        window.dispatchEvent(new CustomEvent(names.call, { detail: text }));
      });
    },
  });
  try {
    Object.defineProperty(window, 'webkit', {
      value: Object.freeze({ messageHandlers: Object.freeze({ [names.handler]: handler }) }),
      enumerable: false, configurable: false, writable: false });
  } catch (e) {
    console.error('The shell bridge could not be installed:', e);
  }
)JS";

// The handler's world, top frame only: call events go to the handler, its answers come back
// as reply events. The shell answers with the reply's JSON text as the message of a rejection
// (text crosses without a script value); anything else that settles the call is a failure.
// Links to data: and blob: URLs that this document follows are noted, the newest few kept.
constexpr std::string_view kRelay = R"JS(
  const handler = window.webkit.messageHandlers[names.handler];
  const answer = (id, outcome) =>
    window.dispatchEvent(new CustomEvent(names.reply, { detail: JSON.stringify({ id, ...outcome }) }));
  const settle = (id, text) => {
    let reply;
    try { reply = JSON.parse(text); } catch (e) { reply = undefined; }
    if (reply !== null && typeof reply === 'object' && typeof reply.ok === 'boolean') answer(id, { reply });
    else answer(id, { error: text });
  };
  window.addEventListener(names.call, (event) => {
    if (typeof event.detail !== 'string') return;
    let call;
    try { call = JSON.parse(event.detail); } catch (e) { return; }
    if (call === null || typeof call !== 'object') return;
    const message = { cmd: call.cmd };
    if (call.bytes) message.bytes = true;
    else if (call.args !== undefined) message.args = call.args;
    handler.postMessage(message).then(
      () => answer(call.id, { error: 'the command gave no reply' }),
      (e) => settle(call.id, String((e && e.message) || e)));
  });
  const offers = [];
  window.addEventListener('click', (event) => {
    const start = event.target instanceof Element ? event.target : null;
    const link = start ? start.closest('a[href]') : null;
    if (!link) return;
    const href = link.href;
    if (!/^(data|blob):/i.test(href)) return;
    offers.push(href);
    if (offers.length > 16) offers.shift();
  }, true);
  Object.defineProperty(window, names.takeOffer, {
    value: (url) => {
      const at = offers.indexOf(url);
      if (at < 0) return false;
      offers.splice(at, 1);
      return true;
    } });
)JS";

std::string with_names(const PageChannelNames& names, std::string_view body) {
  const nlohmann::json table{{"handler", names.handler},
                             {"call", "reelharbour-call-" + names.tag},
                             {"reply", "reelharbour-reply-" + names.tag},
                             {"takeOffer", "__reelharbour_take_offer_" + names.tag}};
  std::string script = "(() => {\n  const names = " + table.dump() + ";\n";
  script += body;
  script += "})();\n";
  return script;
}

}  // namespace

std::string page_channel_script(const PageChannelNames& names) { return with_names(names, kPageChannel); }

std::string relay_script(const PageChannelNames& names) { return with_names(names, kRelay); }

std::string take_offer_function(const PageChannelNames& names) {
  const nlohmann::json function = "__reelharbour_take_offer_" + names.tag;
  return "const take = window[" + function.dump() + "];\nreturn typeof take === 'function' && take(url) === true;";
}

}  // namespace rh::platform
