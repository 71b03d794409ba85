#include "Core/Account/AppleAccount.hpp"

#include "Core/Json/JsonObject.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

std::string AppleAccount::displayLabel() const {
    if (displayName) {
        std::string name = text::trimmed(*displayName);
        if (!name.empty()) {
            return name;
        }
    }
    return "Apple account";
}

Json AppleAccount::toJson() const {
    return JsonObjectWriter()
        .put("id", id)
        .put("appleUserID", appleUserID)
        .put("displayName", displayName)
        .take();
}

AppleAccount AppleAccount::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return AppleAccount{reader.required<Uuid>("id"), reader.required<std::string>("appleUserID"),
                        reader.optional<std::string>("displayName")};
}

} // namespace orlune
