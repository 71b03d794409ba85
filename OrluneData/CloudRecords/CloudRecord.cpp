#include "OrluneData/CloudRecords/CloudRecord.hpp"

#include "Core/Json/JsonCoding.hpp"

namespace orlune {

std::string CloudRecord::encodeValues(const std::map<std::string, CloudRecordValue>& values) {
    Json out = Json::object();
    for (const auto& [key, value] : values) {
        Json entry = Json::object();
        if (const auto* s = std::get_if<std::string>(&value)) {
            entry["s"] = *s;
        } else if (const auto* d = std::get_if<Date>(&value)) {
            entry["d"] = d->secondsSinceReferenceDate();
        } else {
            entry["i"] = std::get<std::int64_t>(value);
        }
        out[key] = std::move(entry);
    }
    return detail::dumpJson(out);
}

std::map<std::string, CloudRecordValue> CloudRecord::decodeValues(const std::string& text) {
    const Json json = parseJsonText(text);
    if (!json.is_object()) {
        throw JsonDecodingError("record values are not an object");
    }
    std::map<std::string, CloudRecordValue> out;
    for (const auto& [key, entry] : json.items()) {
        if (!entry.is_object() || entry.size() != 1) {
            throw JsonDecodingError("record value \"" + key + "\" has no single kind");
        }
        if (entry.contains("s")) {
            out[key] = fromJson<std::string>(entry.at("s"));
        } else if (entry.contains("d")) {
            out[key] = fromJson<Date>(entry.at("d"));
        } else if (entry.contains("i")) {
            out[key] = fromJson<std::int64_t>(entry.at("i"));
        } else {
            throw JsonDecodingError("record value \"" + key + "\" has an unknown kind");
        }
    }
    return out;
}

} // namespace orlune
