#pragma once

// The resource being edited in the window: its data after each replacement of a cell, the
// standalone prefix it was read with, whether it differs from what was loaded or last saved, and
// the replacements that can be undone.

#include "importing/Import.h"
#include "resources/ByteBuffer.h"
#include "resources/ResourceState.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace viewer {

// The undo history keeps the whole data parts that replacements replaced, newest last, up to
// this many bytes in all; the oldest go first, but the last one stays whatever its size.
inline constexpr std::size_t kUndoBudgetBytes = std::size_t{64} << 20;

// The held resource's edits. Its data is the state's: a replacement makes the importer's writer
// put the new cell into the state's data, and the state takes the result as its data.
class TResourceEdits {
  public:
    explicit TResourceEdits(res::TResourceState& state) : State(state) {}

    // A file's data has just become the state's: read from name, prefix before it.
    void Loaded(const std::string& name, std::vector<std::uint8_t> prefix);
    // Counts the files loaded: a replacement asked for one file is not made in another.
    unsigned Loads() const { return FLoads; }
    // The full name of the file held, or the one it was last saved as.
    const std::string& Name() const { return FName; }
    // Whether the data differs from what was loaded or last saved.
    bool Changed() const { return Current != SavedAs; }
    bool CanUndo() const { return !History.empty(); }
    // The bytes of the data parts that undo holds.
    std::size_t UndoBytes() const { return HistoryBytes; }

    struct TReplaced {
        bool Changed = false;              // false: the cell was already so, nothing changed
        std::vector<std::string> Warnings; // the writer's, each a whole sentence
    };
    // Makes content the cell (loop, cell) of the held data through the importer's writer, which
    // leaves every other byte as it is; the state takes the new data. Raises the writer's
    // errors, the held data as it was.
    TReplaced Replace(int loop, int cell, const imp::TCellContent& content);
    // Puts back the data the last replacement replaced.
    void Undo();

    // The whole file: the prefix, then the data.
    std::vector<std::uint8_t> WholeFile() const;
    // The whole file was written as name: that is now its name, and it holds no change.
    void Saved(const std::string& name);

  private:
    struct TEntry {
        res::TByteBuffer Data;
        unsigned Version = 0;
    };
    void DropOldest();

    res::TResourceState& State;
    std::string FName;
    std::vector<std::uint8_t> Prefix;
    unsigned FLoads = 0;
    // Each data part held gets a version: the one held now, the one last loaded or saved.
    unsigned Versions = 0;
    unsigned Current = 0;
    unsigned SavedAs = 0;
    std::deque<TEntry> History;
    std::size_t HistoryBytes = 0;
};

} // namespace viewer
