/*
 * Lists the commands pages can call, one row each, for the dispatcher to search by name. A row
 * says whether the command runs at once on the event loop or as a task, and which function does
 * the work. Task rows also carry the prefix put before the reason when the function throws;
 * event-loop rows leave it empty, so the reason stands alone. The search stops at the first match,
 * so names must be unique.
 */
#include <array>

#include "app/dispatcher.hpp"
#include "app/external_links.hpp"
#include "batchout/commands.hpp"
#include "engine/commands.hpp"
#include "engine/install/commands.hpp"
#include "jobstate/commands.hpp"
#include "net/account_token.hpp"
#include "net/net_request.hpp"
#include "ocr/commands.hpp"
#include "quick/commands.hpp"

namespace parlowen {

// Each row names its area's function; the relay and the account token serve the main window's
// account and sync only. Commands whose subsystems are not built yet are absent; calls to them
// answer "not found".
std::span<const Command> command_table() {
  // The static array is built on the first call and then stays in place, which matters because a
  // queued task keeps a pointer to its row. The element type is deduced, so every row must be a
  // Command, including what only_from returns. The optional last two arguments are positional: a
  // step before queuing, then a lane, so rows with just a lane pass nullptr first. The four job
  // commands share job_lane, so a save and a load given the same lane name cannot overlap. The
  // dispatcher ignores both arguments on event-loop rows.
  static const std::array table{
      Command{"engine_status", Runs::EventLoop, "", &engine::engine_status},
      Command{"engine_translate", Runs::Task, "translate task failed", &engine::engine_translate},
      Command{"engine_embed", Runs::Task, "embed task failed", &engine::engine_embed},
      Command{"engine_install", Runs::Task, "install task failed", &engine::engine_install, &engine::prepare_engine_install},
      Command{"engine_cancel_install", Runs::EventLoop, "", &engine::engine_cancel_install},
      Command{"engine_ensure_judge", Runs::Task, "checker task failed", &engine::engine_ensure_judge},
      Command{"engine_uninstall", Runs::Task, "uninstall task failed", &engine::engine_uninstall},
      Command{"engine_disk_usage", Runs::EventLoop, "", &engine::engine_disk_usage},
      Command{"ocr_capture", Runs::EventLoop, "", &ocr::ocr_capture},
      Command{"ocr_get_screen", Runs::EventLoop, "", &ocr::ocr_get_screen},
      Command{"ocr_region", Runs::Task, "ocr task failed", &ocr::ocr_region},
      Command{"ocr_cancel", Runs::EventLoop, "", &ocr::ocr_cancel},
      Command{"ocr_file", Runs::Task, "ocr task failed", &ocr::ocr_file},
      Command{"quick_hide", Runs::EventLoop, "", &quick::quick_hide},
      Command{"quick_expand", Runs::EventLoop, "", &quick::quick_expand},
      Command{"read_clipboard_text", Runs::EventLoop, "", &quick::read_clipboard_text},
      Command{"open_external", Runs::EventLoop, "", &open_external},
      Command{"net_request", Runs::Task, "request task failed", &net::net_request}.only_from("main"),
      Command{"account_token_get", Runs::Task, "token task failed", &net::account_token_get}.only_from("main"),
      Command{"account_token_set", Runs::Task, "token task failed", &net::account_token_set}.only_from("main"),
      Command{"account_token_delete", Runs::Task, "token task failed", &net::account_token_delete}.only_from("main"),
      Command{"job_save", Runs::Task, "job save task failed", &jobstate::job_save, nullptr, &jobstate::job_lane},
      Command{"job_append", Runs::Task, "job append task failed", &jobstate::job_append, nullptr, &jobstate::job_lane},
      Command{"job_load", Runs::Task, "job load task failed", &jobstate::job_load, nullptr, &jobstate::job_lane},
      Command{"job_clear", Runs::Task, "job clear task failed", &jobstate::job_clear, nullptr, &jobstate::job_lane},
      Command{"batch_open_folder", Runs::Task, "batch folder task failed", &batchout::batch_open_folder},
      Command{"batch_write", Runs::Task, "batch write task failed", &batchout::batch_write, nullptr, &batchout::batch_lane},
      Command{"batch_reveal", Runs::Task, "reveal task failed", &batchout::batch_reveal},
  };
  // The span views the static array, so it stays valid after the return.
  return table;
}

}  // namespace parlowen
