// The stored records as the library reads them back from disk: JSON text decoded strictly as
// each record type. A refusal is JsonDecodingError; a record that decodes must encode again
// and decode to itself, and its list view must be computable.

#include "Core/Json/JsonCoding.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Records/Folder.hpp"
#include "Core/Records/LibraryItem.hpp"
#include "Core/Records/Note.hpp"
#include "Core/Records/Snippet.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace orlune {
namespace {

template <class Record>
void roundTrip(const Json& json) {
    const Record record = fromJson<Record>(json);
    const Record again = decodeJsonText<Record>(detail::dumpJson(toJson(record)));
    if (!(again == record)) {
        std::abort();
    }
    if constexpr (requires { record.libraryItem(); }) {
        (void)record.libraryItem().displayTitle();
    }
}

template <class Record>
void decodeAs(const Json& json) {
    try {
        roundTrip<Record>(json);
    } catch (const JsonDecodingError&) {
    }
}

} // namespace
} // namespace orlune

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Json json;
    try {
        json = parseJsonText(text);
    } catch (const JsonDecodingError&) {
        return 0;
    }
    decodeAs<Dictation>(json);
    decodeAs<Note>(json);
    decodeAs<Folder>(json);
    decodeAs<CustomWord>(json);
    decodeAs<Snippet>(json);
    return 0;
}
