#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "base/invocation.hpp"

namespace parlowen {

enum class Runs { EventLoop, Task };

// A command of the host itself, which sees the whole application and the call.
using CommandFn = Answer (*)(App& app, const Args& args, const Invocation& call);

namespace detail {

using CommandRunner = std::function<Answer(App& app, const Args& args, const Invocation& call)>;

inline CommandRunner bind_command(CommandFn run) { return run; }

// A command that needs nothing of the host but its arguments.
inline CommandRunner bind_command(Answer (*run)(const Args& args)) {
  return [run](App&, const Args& args, const Invocation&) { return run(args); };
}

// An area command: the context its area works with, then its arguments.
template <class Context>
CommandRunner bind_command(Answer (*run)(Context context, const Args& args)) {
  return [run](App& app, const Args& args, const Invocation&) {
    return run_in_context(app, args, std::function<Answer(Context)>([run, &args](Context context) {
                            return run(context, args);
                          }));
  };
}

}  // namespace detail

struct Command {
  // `run` is an area function as its area declares it (see detail::bind_command for the shapes).
  template <class Run>
  Command(std::string_view name, Runs runs, std::string_view lost_task, Run* run, void (*before_task)() = nullptr,
          std::string (*lane)(const Args& args) = nullptr)
      : name(name), runs(runs), lost_task(lost_task), run(detail::bind_command(run)), before_task(before_task),
        lane(lane) {}

  // The same command, answered only for pages of the window `label`.
  Command only_from(std::string_view label) const {
    Command limited = *this;
    limited.window = label;
    return limited;
  }

  std::string_view name;
  Runs runs;
  // Prefix of the answer when a task's work ends abnormally: "{lost_task}: {reason}".
  std::string_view lost_task;
  detail::CommandRunner run;
  // A task command's step on the event-loop thread before its task is queued, so that it is
  // ordered with the short commands that arrived before and after it.
  void (*before_task)() = nullptr;
  // A task command whose calls must not overlap names its lane: calls of one lane run one at a
  // time in the order they were dispatched.
  std::string (*lane)(const Args& args) = nullptr;
  // When set, the only window whose pages may call the command.
  std::string_view window;
};

// The fixed command table.
std::span<const Command> command_table();

// Runs or launches a command of `table`; false when the name is not in it, leaving the
// invocation unanswered.
bool dispatch_command(App& app, Invocation& call, std::span<const Command> table = command_table());

// The shell's command handler: answers names outside the table with "Command {name} not found".
void handle_invoke(App& app, Invocation call);

}  // namespace parlowen
