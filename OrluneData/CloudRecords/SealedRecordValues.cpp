#include "OrluneData/CloudRecords/SealedRecordValues.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

namespace orlune {

namespace {

constexpr char kSeparator = '\x01';
constexpr std::string_view kFormat = "2";
constexpr std::string_view kBinding = "orlune.sealed.2";

std::string boundTo(std::string_view zone, const CloudRecord& record, std::int64_t serial) {
    std::string out(kBinding);
    for (const std::string_view part :
         {zone, std::string_view(record.recordType), std::string_view(record.recordName)}) {
        out += kSeparator;
        out += part;
    }
    out += kSeparator;
    out += std::to_string(serial);
    return out;
}

// The earlier format's associated data.
std::string boundToTypeAndName(const CloudRecord& record) {
    return record.recordType + kSeparator + record.recordName;
}

struct Header {
    std::string_view keyID;
    std::int64_t serial = 0;
    std::string_view sealed;
};

bool isKeyID(std::string_view text) {
    return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// "2.<key id>.<serial>.<sealed>", each part as written; none for anything else.
std::optional<Header> parse(std::string_view text) {
    const auto next = [&text](std::string_view& part) {
        const auto dot = text.find('.');
        if (dot == std::string_view::npos) {
            return false;
        }
        part = text.substr(0, dot);
        text.remove_prefix(dot + 1);
        return true;
    };
    std::string_view format;
    std::string_view serial;
    Header header;
    if (!next(format) || format != kFormat || !next(header.keyID) || !isKeyID(header.keyID) ||
        !next(serial) || serial.empty() || serial.size() > 18 ||
        !std::all_of(serial.begin(), serial.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::from_chars(serial.data(), serial.data() + serial.size(), header.serial);
    header.sealed = text;
    return header;
}

void unreadable(CloudRecord& record, CloudRecord::Readability why) {
    record.encryptedValues.clear();
    record.readability = why;
}

} // namespace

void SealedRecordValues::seal(const RecordValueSealer& sealer, std::string_view zone,
                              CloudRecord& record) {
    std::map<std::string, CloudRecordValue> values = record.encryptedValues;
    std::int64_t serial = 0;
    if (const auto it = values.find(CloudRecord::serialKey); it != values.end()) {
        if (const auto* n = std::get_if<std::int64_t>(&it->second); n && *n > 0) {
            serial = *n;
        }
        values.erase(it);
    }
    const std::string sealed =
        sealer.seal(CloudRecord::encodeValues(values), boundTo(zone, record, serial));
    record.encryptedValues.clear();
    record.encryptedValues[std::string(valueKey)] =
        std::string(kFormat) + "." + sealer.keyID() + "." + std::to_string(serial) + "." + sealed;
}

void SealedRecordValues::open(const RecordValueSealer& sealer, std::string_view zone,
                              CloudRecord& record) {
    const auto it = record.encryptedValues.find(std::string(valueKey));
    const std::string* text = nullptr;
    if (record.encryptedValues.size() == 1 && it != record.encryptedValues.end()) {
        text = std::get_if<std::string>(&it->second);
    }
    if (text == nullptr) {
        unreadable(record, CloudRecord::Readability::damaged);
        return;
    }
    const bool current = text->starts_with(std::string(kFormat) + ".");
    std::optional<Header> header;
    std::optional<std::string> plain;
    if (current) {
        header = parse(*text);
        if (!header) {
            unreadable(record, CloudRecord::Readability::damaged);
            return;
        }
        if (header->keyID != sealer.keyID()) {
            unreadable(record, CloudRecord::Readability::otherKey);
            return;
        }
        plain = sealer.open(header->sealed, boundTo(zone, record, header->serial));
    } else {
        plain = sealer.open(*text, boundToTypeAndName(record));
    }
    if (!plain) {
        unreadable(record, current ? CloudRecord::Readability::damaged
                                   : CloudRecord::Readability::otherKey);
        return;
    }
    std::map<std::string, CloudRecordValue> values;
    try {
        values = CloudRecord::decodeValues(*plain);
    } catch (const std::exception&) {
        unreadable(record, CloudRecord::Readability::damaged);
        return;
    }
    // The serial lives in the seal's binding only; one in the values of a current value is a
    // contradiction, one in a value of the earlier format was never written.
    if (values.contains(CloudRecord::serialKey) && current) {
        unreadable(record, CloudRecord::Readability::damaged);
        return;
    }
    values.erase(CloudRecord::serialKey);
    if (header && header->serial > 0) {
        values[CloudRecord::serialKey] = header->serial;
    }
    record.encryptedValues = std::move(values);
    record.readability = CloudRecord::Readability::readable;
}

} // namespace orlune
