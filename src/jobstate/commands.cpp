#include "jobstate/commands.hpp"

#include "base/try.hpp"
#include "jobstate/job_files.hpp"

namespace parlowen::jobstate {

Answer job_save(const Args& args) {
  const std::string key = TRY(args.string("key"));
  const std::string json = TRY(args.string("json"));
  TRY(write_job_file(jobs_dir(), key, json));
  return Json(nullptr);
}

Answer job_append(const Args& args) {
  const std::string key = TRY(args.string("key"));
  const std::string json = TRY(args.string("json"));
  TRY(append_job_file(jobs_dir(), key, json));
  return Json(nullptr);
}

Answer job_load(const Args& args) {
  const std::string key = TRY(args.string("key"));
  const std::optional<std::string> text = TRY(read_job_file(jobs_dir(), key));
  return text ? Json(*text) : Json(nullptr);
}

Answer job_clear(const Args& args) {
  const std::string key = TRY(args.string("key"));
  TRY(remove_job_file(jobs_dir(), key));
  return Json(nullptr);
}

std::string job_lane(const Args& args) {
  auto key = args.string("key");
  return "job:" + (key ? *key : std::string());
}

}  // namespace parlowen::jobstate
