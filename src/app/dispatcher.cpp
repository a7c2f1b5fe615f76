/*
 * Finds a called command in the table and either answers it on the spot or queues it as a task.
 * Both ways go through run_guarded, which checks the window and turns exceptions into answers.
 */
#include "app/dispatcher.hpp"

#include <exception>

namespace parlowen {

namespace {

const Command* find_command(std::span<const Command> table, std::string_view name) {
  for (const auto& command : table) {
    if (command.name.size() == name.size() && command.name == name) return &command;
  }
  return nullptr;
}

// An exception is a bug in the command; it becomes the command's answer, never a crash.
std::string lost(const Command& command, const std::string& reason) {
  // A prefix "ocr task failed" gives "ocr task failed: unknown failure".
  if (command.lost_task.empty()) return reason;
  return std::string(command.lost_task) + ": " + reason;
}

Answer run_guarded(const Command& command, App& app, const Invocation& call) {
  if (!command.window.empty() && call.window != command.window) {
    return failure(call.command + " is not allowed on window \"" + call.window + "\"");
  }
  Args args(call.command, call.payload);
  try {
    return command.run(app, args, call);
  } catch (const std::exception& error) {
    return failure(lost(command, error.what()));
  } catch (...) {
    return failure(lost(command, "unknown failure"));
  }
}

}  // namespace

bool dispatch_command(App& app, Invocation& call, std::span<const Command> table) {
  const Command* command = find_command(table, call.command);
  if (command == nullptr) return false;
  if (command->runs == Runs::EventLoop) {
    call.respond(run_guarded(*command, app, call));
    return true;
  }
  if (command->before_task != nullptr) command->before_task();
  // The lane is worked out before the call is moved into the task below, since the moved-from call
  // no longer holds its payload.
  std::string lane = command->lane != nullptr ? command->lane(Args(call.command, call.payload)) : std::string();
  // The task owns a copy of the App and the call itself, but only points to the command, so the
  // table must outlive it.
  auto work = [command, app, task = std::move(call)]() mutable {
    {
      Answer answer = run_guarded(*command, app, task);
      task.respond(answer);
    }
    // A large request's buffers would otherwise stay with the process after it ends.
    task.payload = {};
    // Runs after the inner block has destroyed the answer and the payload is dropped, so their
    // memory can be given back.
    if (task.body_bytes >= kLargeCallBytes) release_free_memory();
  };
  if (command->lane != nullptr) {
    app.runtime().spawn_in_lane(lane, std::move(work));
  } else {
    app.runtime().spawn(std::move(work));
  }
  return true;
}

void handle_invoke(App& app, Invocation call) {
  // A false result means the call was not moved, so it can still be answered here.
  if (!dispatch_command(app, call)) call.respond(failure("Command " + call.command + " not found"));
}

}  // namespace parlowen
