#include "resources/Standalone.h"

#include "resources/CellChoice.h"
#include "resources/ResourceOutline.h"

namespace res {

bool ReadsCleanlyAsStandalone(const std::string& file, LoadedKind kind, std::uint64_t maxCellPixels,
                              std::uint64_t maxFileBytes) {
    try {
        TResourceState probe;
        probe.MaxCellPixels = maxCellPixels;
        probe.MaxFileBytes = maxFileBytes;
        probe.LoadResourceFile(kind, file, true);
        RequireSomethingToShow(probe);
        if (DescribeResource(probe).FirstError()) return false;
        DecodeChosenCell(probe, 0, 0);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace res
