/*
 * Builds this product's fixed context: one 1280 by 800 main window loading index.html with a 960
 * by 600 minimum, a capability letting the opener pass mailto, tel, http and https links, the
 * embedded assets, and a page policy derived from the script hashes.
 */
#include "shell/app_context.hpp"

#include "platform/app_dirs.hpp"
#include "shell/script_policy.hpp"

namespace rh::shell {

AppContext generated_context() {
  AppContext ctx;
  ctx.config.product_name = "Reelharbour Desktop";
  ctx.config.version = "0.1.0";
  ctx.config.identifier = std::string(platform::kAppIdentifier);
  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Reelharbour Desktop";
  main.width = 1280;
  main.height = 800;
  main.min_width = 960;
  main.min_height = 600;
  ctx.config.windows.push_back(std::move(main));
  ctx.capability.identifier = "default";
  ctx.capability.opener_scopes = {"mailto:*", "tel:*", "http://*", "https://*"};
  ctx.assets = embedded_assets();
  ctx.page_policy = script_policy(script_hashes());
  return ctx;
}

}  // namespace rh::shell
