#include "Core/Json/JsonCase.hpp"

#include "Core/Json/JsonDecodingError.hpp"

#include <string>

namespace orlune {

JsonCase readJsonCase(const Json& json, std::span<const std::string_view> names) {
    const JsonObjectReader outer(json);
    std::size_t found = names.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (outer.contains(names[i])) {
            found = i;
            ++count;
        }
    }
    if (count != 1) {
        throw JsonDecodingError("Invalid number of keys found, expected one.");
    }
    const auto name = names[found];
    const Json& inner = json.find(name).value();
    if (!inner.is_object()) {
        throw JsonDecodingError(std::string(name) + ": expected an object");
    }
    return JsonCase{found, JsonObjectReader(inner)};
}

} // namespace orlune
