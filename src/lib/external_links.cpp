#include "lib/external_links.hpp"

namespace parlowen {

Answer open_external(App& app, const Args& args, const Invocation&) {
  auto url = args.string("url");
  if (!url) return failure(url.error());
  if (url->size() < 8 || url->compare(0, 8, "https://") != 0) return failure("only https links open externally");
  // The opener gets the URL as one argument; no command interpreter sees it.
  if (auto opened = app.shell.open_url(*url); !opened) return failure(opened.error());
  return Json(nullptr);
}

}  // namespace parlowen
