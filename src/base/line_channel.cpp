#include "base/line_channel.hpp"

#include <algorithm>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace parlowen {

namespace {

// A reply usually follows its request within microseconds when the engine is quick; watching
// for it this long before sleeping saves waking a blocked thread for every line.
constexpr std::chrono::microseconds SPIN_BEFORE_SLEEP{1000};

}  // namespace

struct LineChannelState {
  std::atomic<bool> news{false};  // a line was queued or the sender closed; read without the lock
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> lines;
  bool sender_open = true;
  bool receiver_open = true;
};

std::pair<LineSender, LineReceiver> make_line_channel() {
  auto state = std::make_shared<LineChannelState>();
  return {LineSender(state), LineReceiver(state)};
}

LineSender& LineSender::operator=(LineSender&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

LineSender::~LineSender() { close(); }

void LineSender::close() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->sender_open = false;
    state_->news.store(true, std::memory_order_release);
  }
  state_->ready.notify_all();
  state_.reset();
}

bool LineSender::send(std::string line) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_open) return false;
    state_->lines.push_back(std::move(line));
    state_->news.store(true, std::memory_order_release);
  }
  state_->ready.notify_one();
  return true;
}

LineReceiver& LineReceiver::operator=(LineReceiver&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

LineReceiver::~LineReceiver() { close(); }

void LineReceiver::close() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->receiver_open = false;
    state_->lines.clear();
  }
  state_.reset();
}

LineReceiver::Received LineReceiver::receive_until(Clock::time_point deadline) {
  const auto spin_end = std::min(deadline, Clock::now() + SPIN_BEFORE_SLEEP);
  while (!state_->news.load(std::memory_order_acquire) && Clock::now() < spin_end) std::this_thread::yield();
  std::unique_lock lock(state_->mutex);
  state_->ready.wait_until(lock, deadline, [&] { return !state_->lines.empty() || !state_->sender_open; });
  if (!state_->lines.empty()) {
    Received received{Status::Line, std::move(state_->lines.front())};
    state_->lines.pop_front();
    if (state_->lines.empty() && state_->sender_open) state_->news.store(false, std::memory_order_relaxed);
    return received;
  }
  return {state_->sender_open ? Status::TimedOut : Status::Closed, {}};
}

}  // namespace parlowen
