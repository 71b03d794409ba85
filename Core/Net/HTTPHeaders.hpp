#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlune {

// HTTP header fields in the order they were set; names compare case-insensitively. Pure value.
class HTTPHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    // The value of the first field named `name`, or nothing.
    std::optional<std::string> value(std::string_view name) const;
    // Replaces every field named `name` with one field; an absent value removes them.
    void setValue(std::optional<std::string> value, std::string_view name);
    // Appends a field, keeping earlier ones of the same name.
    void add(std::string name, std::string value);

    const std::vector<Field>& fields() const { return fields_; }
    bool operator==(const HTTPHeaders&) const = default;

    static bool namesEqual(std::string_view a, std::string_view b);

private:
    std::vector<Field> fields_;
};

} // namespace orlune
