#include "app/external_links.hpp"

namespace parlowen {

Answer open_external(Shell& shell, const Args& args) {
  const auto url = TRY(args.string("url"));
  if (url.size() < 8 || url.compare(0, 8, "https://") != 0) return failure("only https links open externally");
  // The opener gets the URL as one argument; no command interpreter sees it.
  TRY(shell.open_url(url));
  return Json(nullptr);
}

}  // namespace parlowen
