#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/app_context.hpp"
#include "base/answer.hpp"
#include "base/args.hpp"
#include "base/runtime.hpp"
#include "engine/engine_core.hpp"
#include "net/net_context.hpp"
#include "ocr/ocr_state.hpp"
#include "platform/pictures.hpp"
#include "platform/shell.hpp"

namespace parlowen {

// The application handle every command and handler receives: the shell, the built-in
// configuration and the managed state. A task command runs on its own copy, so it keeps the
// engine state alive while it runs.
struct App {
  Shell& shell;
  const AppContext& context;
  // Tests hand in their own pool; the application's is created on first use.
  Runtime* pool = nullptr;

  // The process's one engine state, made at start-up; null only where no command needs it.
  std::shared_ptr<engine::EngineCore> engine_core;
  // The picture of the scan in progress, made at start-up.
  ocr::OcrState* ocr_state = nullptr;
  // Decoding, encoding and reading pictures; null only where no command needs it.
  Pictures* pictures = nullptr;

  // The protected store of the account token; null where no command needs it.
  SecretStore* secrets = nullptr;

  Runtime& runtime() const { return pool != nullptr ? *pool : shared_runtime(); }
};

// Each area's commands take one context, made here from the members above: `run` is called
// with it, or the command answers what is missing.
Answer run_in_context(App& app, const Args& args, const std::function<Answer(Shell&)>& run);
Answer run_in_context(App& app, const Args& args, const std::function<Answer(engine::EngineContext)>& run);
Answer run_in_context(App& app, const Args& args, const std::function<Answer(ocr::OcrContext)>& run);
Answer run_in_context(App& app, const Args& args, const std::function<Answer(Pictures&)>& run);
Answer run_in_context(App& app, const Args& args, const std::function<Answer(net::NetContext)>& run);

// The recognition area's context; none where the application keeps no scan state.
std::optional<ocr::OcrContext> ocr_context(App& app);

}  // namespace parlowen
