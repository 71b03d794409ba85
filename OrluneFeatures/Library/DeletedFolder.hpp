#pragma once

#include "Core/Records/Dictation.hpp"
#include "Core/Records/Folder.hpp"
#include "Core/Records/Note.hpp"

#include <vector>

namespace orlune {

// The undo record of a deleted folder: the folder and what was filed in it then.
struct DeletedFolder {
    // The folder as stored when it was deleted.
    Folder folder;
    // The dictations and notes filed in it then, in the store's order.
    std::vector<Dictation> dictations;
    std::vector<Note> notes;
    // False when the dictations or the notes could not be listed at the delete: an undo then
    // brings the folder back but cannot re-file them, and says so.
    bool itemsListed = true;

    bool operator==(const DeletedFolder&) const = default;
};

} // namespace orlune
