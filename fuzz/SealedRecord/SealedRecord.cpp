// A note record's stored values as a machine opens them: any bytes as the zone, the record's
// name and its sealed value (or its raw payload), opened with a fixed key and decoded as a note.
// Nothing throws; a value opens, or the record says why it does not; what opens seals again to
// the same values; a note decodes with a serial of at least 0.
//
// Input: zone "\0" name "\0" sealed value. The corpus holds values sealed with the fixed key
// (32 bytes of 0x2a), so that the fuzzer starts past the authentication.

#include "OrluneData/CloudRecords/SealedRecordValues.hpp"
#include "OrluneData/CloudRecords/StoredRecordRequests.hpp"
#include "OrluneData/NoteSync/PrivateCloudNoteDatabase.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace orlune;

void checkDecoded(const CloudRecord& record) {
    const auto decoded = PrivateCloudNoteDatabase::decode(record);
    if (decoded.serial < 0) {
        std::abort();
    }
    if ((decoded.kind == PrivateCloudNoteDatabase::Decoded::Kind::note) !=
        decoded.note.has_value()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::QuietLogs quiet;
    static const RecordValueSealer sealer([] {
        RecordValueSealer::Key key{};
        key.fill(0x2a);
        return key;
    }());
    fuzz::FuzzInput input(data, size);
    const std::string zone(input.text());
    const std::string name(input.text());
    const std::string value(input.rest());

    CloudRecord record{PrivateCloudNoteDatabase::kRecordType,
                       name,
                       std::string("tag"),
                       {{std::string(SealedRecordValues::valueKey), value}}};
    SealedRecordValues::open(sealer, zone, record);
    if (record.valuesUnreadable() != (record.readability != CloudRecord::Readability::readable) ||
        (record.valuesUnreadable() && !record.encryptedValues.empty())) {
        std::abort();
    }
    checkDecoded(record);
    if (!record.valuesUnreadable()) {
        CloudRecord again = record;
        SealedRecordValues::seal(sealer, zone, again);
        SealedRecordValues::open(sealer, zone, again);
        if (again.readability != CloudRecord::Readability::readable ||
            again.encryptedValues != record.encryptedValues) {
            std::abort();
        }
    }
    // The same bytes as an unsealed stored payload.
    checkDecoded(storedrecords::recordFrom(name, PrivateCloudNoteDatabase::kRecordType,
                                           std::string("tag"), value));
    return 0;
}
