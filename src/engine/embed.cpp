#include "engine/embed.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/constants.hpp"
#include "engine/daemon.hpp"
#include "engine/daemon_request.hpp"
#include "engine/ensure_daemon.hpp"
#include "engine/locate.hpp"
#include "engine/request_files.hpp"
#include "base/kinded_failure.hpp"
#include "base/text.hpp"

namespace parlowen::engine {

namespace {

// A daemon that has not answered may still answer late, so the caller must tell that apart.
enum class EmbedFault { Other, TimedOut };

using EmbedFailure = KindedFailure<EmbedFault>;

tl::expected<Embedding, EmbedFailure> embed_one(DaemonProcess& daemon, const std::string& text,
                                                std::chrono::milliseconds timeout) {
  if (!daemon.live()) return failure("translate daemon exited");
  auto files = TRY(RequestFiles::take());
  TRY(files.write_in(text));

  std::string line = files.in_text();
  line.append("\tEMBED\tx\t").append(files.out_text()).append("\n");

  auto reply = exchange_line(daemon, line, timeout);
  switch (reply.outcome) {
    case DaemonReply::Outcome::WriteFailed:
      return failure("translate daemon exited: " + os_error_text(reply.error));
    case DaemonReply::Outcome::TimedOut:
    case DaemonReply::Outcome::Closed:
      return tl::unexpected(EmbedFailure("judge timed out", EmbedFault::TimedOut));
    case DaemonReply::Outcome::Reply:
      break;
  }
  if (!reply.line.starts_with("OK")) {
    std::string_view trimmed = trim_space(reply.line);
    return failure("judge unavailable: " + std::string(trimmed.empty() ? "empty response" : trimmed));
  }
  auto bytes = files.read_out();
  if (!bytes) return failure("judge output unreadable: " + os_error_text(bytes.error()));
  if (bytes->size() != JUDGE_VECTOR_BYTES) {
    return failure("judge returned " + std::to_string(bytes->size()) + " bytes, expected " +
                   std::to_string(JUDGE_VECTOR_BYTES));
  }
  return decode_embedding(*bytes);
}

}  // namespace

Embedding decode_embedding(std::string_view bytes) {
  Embedding vector{};
  for (std::size_t i = 0; i < JUDGE_DIM; ++i) {
    std::uint32_t bits = 0;
    for (std::size_t b = 0; b < 4; ++b) {
      bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i * 4 + b])) << (8 * b);
    }
    vector[i] = std::bit_cast<float>(bits);
  }
  return vector;
}

Json float_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  // The double nearest to the float's shortest text prints back as that text.
  char text[32];
  auto written = std::to_chars(text, text + sizeof text, value);
  double wide = 0;
  std::from_chars(text, written.ptr, wide);
  return wide;
}

Json embeddings_json(const std::vector<Embedding>& vectors) {
  Json answer = Json::array();
  for (const auto& vector : vectors) {
    Json numbers = Json::array();
    for (float value : vector) numbers.push_back(float_json(value));
    answer.push_back(std::move(numbers));
  }
  return answer;
}

Result<std::vector<Embedding>> run_embed(EngineCore& core, const std::vector<std::string>& texts,
                                         std::chrono::milliseconds timeout) {
  auto guard = core.lock();
  if (guard.poisoned()) return failure("engine state poisoned");
  if (core.closing()) return failure(std::string(APP_ENDING));
  EngineState& state = guard.state();
  // As for a translation, the installation is checked on every request.
  const auto installed = TRY(installed_engine());
  state.last_used = std::chrono::steady_clock::now();
  if (!state.daemon || !state.daemon->live()) ensure_daemon(state, core, installed.cli, installed.model, nullptr);
  if (!state.daemon) return failure(core.closing() ? std::string(APP_ENDING) : "judge unavailable: no daemon");

  std::vector<Embedding> vectors;
  vectors.reserve(texts.size());
  for (const auto& text : texts) {
    auto vector = embed_one(*state.daemon, text, timeout);
    if (!vector) {
      if (core.closing()) return failure(std::string(APP_ENDING));
      // A late reply must never be read as the answer to a later request.
      if (vector.error().kind == EmbedFault::TimedOut) stop_daemon(state);
      return failure(vector.error().message);
    }
    vectors.push_back(*vector);
  }
  state.last_used = std::chrono::steady_clock::now();
  return vectors;
}

}  // namespace parlowen::engine
