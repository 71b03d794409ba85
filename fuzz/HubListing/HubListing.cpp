// The model hub's file list as the rewrite-model download reads it: any bytes as the answer to
// the listing request. A listing parses or is refused with ModelDownloadError; a parsed one
// has a commit id, no negative size, and model files whose names are plain and listed once.

#include "Models/Cache/ModelFolder.hpp"
#include "Models/Download/ModelDownloadError.hpp"
#include "Models/Download/ModelHubListing.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    static const fuzz::QuietLogs quiet;
    ModelHubListing listing;
    try {
        listing = ModelHubListing::parse({reinterpret_cast<const char*>(data), size});
    } catch (const ModelDownloadError&) {
        return 0;
    }
    if (listing.revision.size() != 40) {
        std::abort();
    }
    for (const ModelHubListing::File& file : listing.files) {
        if (file.size && *file.size < 0) {
            std::abort();
        }
        if (file.sha256 && file.sha256->size() != 64) {
            std::abort();
        }
    }
    std::set<std::string> names;
    for (const ModelHubListing::File& file : listing.modelFiles()) {
        if (!ModelFolder::isPlainFileName(file.name) || !names.insert(file.name).second) {
            std::abort();
        }
    }
    return 0;
}
