#pragma once

#include <filesystem>

namespace orlune {

// The recordings' move, once, from the caches folder, where earlier versions kept them and
// where cache cleaners may remove them, into the data folder: the library's recordings (with
// the words of unfinished takes and the files of takes a crash cut short), the list of
// recordings held for an undo beside them, and the online takes kept after a failed upload.
// Every file moves as FolderMove moves it, so nothing is lost if the move is cut short; the
// next start finishes it. Runs at start, before anything reads or writes these folders.
class RecordingsRelocation {
public:
    struct Folders {
        std::filesystem::path formerAudio;
        std::filesystem::path audio;
        std::filesystem::path formerKeptUploads;
        std::filesystem::path keptUploads;
    };

    // The application's folders: the audio store's and the kept uploads' defaults, and where
    // earlier versions had them. Throws std::runtime_error without a home folder.
    static Folders defaults();

    // Moves what is in the former folders; nothing when they are gone. Logs what moved and
    // what could not. Synchronous, on the caller's thread.
    static void run(const Folders& folders);
};

} // namespace orlune
