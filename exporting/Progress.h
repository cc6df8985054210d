#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>

namespace exporting {

// The progress of a run over many files on one line of a terminal (files done, total and rate),
// redrawn in place, and the error lines of that run, printed so that they do not tear the bar.
// When not shown, only the error lines are printed. Safe to call from any thread.
class TProgress {
  public:
    TProgress(std::ostream& err, std::size_t total, bool show);

    void FileDone();
    void Error(const std::string& line);
    // Removes the bar, leaving the terminal line empty.
    void Finish();

  private:
    using TClock = std::chrono::steady_clock;

    void Draw();
    void Clear();

    std::ostream& Err;
    const std::size_t Total;
    const bool Show;
    std::size_t Done = 0;
    std::mutex Lock;
    const TClock::time_point Start = TClock::now();
    TClock::time_point LastDraw{};
};

} // namespace exporting
