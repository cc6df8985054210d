#pragma once

// The hidden files and folders that exports write before moving their work into place: the
// exporter's ".part" files and the window's staging folders. Their names carry the process that
// made them, so that a later export removes those that a process killed outright left behind;
// a process ended by SIGTERM or SIGINT removes its own on the way out.

#include <string>
#include <sys/types.h>

namespace exporting {

// ".pixmoor-TTTTTTTT-PID-": the start of the hidden names of process pid on this machine, TTTTTTTT
// telling this machine (its boot and process namespace) from others that may share a folder.
std::string HiddenPrefix(pid_t pid);
// The same for this process.
std::string HiddenPrefix();

// Removes, from folder, the hidden files and folders of exports on this machine whose process no
// longer runs. Errors are ignored: what cannot be removed now is met again by the next export.
void RemoveLeftovers(const std::string& folder);

// While it lives, the file or folder at path (with the files it holds) is removed if the process
// is ended by SIGTERM or SIGINT, which then end it as they would have. Names beyond what it can
// hold at once (256) are left to RemoveLeftovers.
class TRemovedOnSignal {
  public:
    explicit TRemovedOnSignal(const std::string& path);
    ~TRemovedOnSignal();
    TRemovedOnSignal(const TRemovedOnSignal&) = delete;
    TRemovedOnSignal& operator=(const TRemovedOnSignal&) = delete;

  private:
    int Slot = -1;
};

} // namespace exporting
