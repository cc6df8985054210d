/*
 * Draws a progress bar on one terminal line and prints error lines around it. The public methods
 * and the constructor take Lock and then call Draw or Clear, which rely on the caller holding it:
 * the mutex is not recursive, so they must not lock it again.
 */
#include "exporting/Progress.h"

#include <cstdio>

namespace exporting {

namespace {

constexpr std::size_t kBarWidth = 30;
// Redrawing more often than this only costs time: nobody reads that fast.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string Bar(std::size_t done, std::size_t total) {
    // Multiplied before dividing: 5 of 20 gives 150 / 20 = 7 marks. A total of 0 shows a full bar;
    // done must not exceed total, or the count of dashes would wrap.
    const std::size_t filled = total == 0 ? kBarWidth : done * kBarWidth / total;
    return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
}

} // namespace

TProgress::TProgress(std::ostream& err, std::size_t total, bool show)
    : Err(err), Total(total), Show(show) {
    std::lock_guard guard(Lock);
    if (Show) Draw();
}

void TProgress::FileDone() {
    std::lock_guard guard(Lock);
    ++Done;
    // The last file is drawn regardless of the interval, so the bar ends at the full count.
    if (Show && (Done == Total || TClock::now() - LastDraw >= kRedrawEvery)) Draw();
}

void TProgress::Error(const std::string& line) {
    std::lock_guard guard(Lock);
    if (Show) Clear();
    Err << line << '\n';
    if (Show) Draw();
    Err.flush();
}

void TProgress::Finish() {
    std::lock_guard guard(Lock);
    if (Show) Clear();
}

void TProgress::Draw() {
    LastDraw = TClock::now();
    const double seconds = std::chrono::duration<double>(LastDraw - Start).count();
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f",
                  seconds > 0 ? static_cast<double>(Done) / seconds : 0.0);
    Err << '\r' << Bar(Done, Total) << ' ' << Done << '/' << Total << " files  " << rate
        << " files/s" << std::flush;
}

// Carriage return, then erase to the end of the line.
void TProgress::Clear() {
    Err << "\r\033[K" << std::flush;
}

} // namespace exporting
