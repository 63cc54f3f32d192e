#pragma once

#include <atomic>

namespace tessal::cli {

// How a run learns that the user wants it to stop: a look at a flag that someone else sets,
// such as a signal handler, which can touch nothing but a lock-free atomic. A token that
// looks at no flag never asks for a stop.
class StopToken {
public:
    StopToken() = default;
    explicit StopToken(const std::atomic<bool>& flag) : flag_(&flag) {}

    bool stopRequested() const { return flag_ && flag_->load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>* flag_ = nullptr;
};

} // namespace tessal::cli
