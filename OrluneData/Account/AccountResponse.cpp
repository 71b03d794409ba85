#include "OrluneData/Account/AccountResponse.hpp"

#include "Core/Json/JsonObject.hpp"

namespace orlune {

AccountResponse AccountResponse::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return AccountResponse{
        reader.required<Uuid>("accountId"), reader.required<std::string>("appleUserId"),
        reader.optional<std::string>("sessionToken"), reader.optional<double>("expiresAt")};
}

Json AccountResponse::toJson() const {
    return JsonObjectWriter()
        .put("accountId", accountID)
        .put("appleUserId", appleUserID)
        .put("sessionToken", sessionToken)
        .put("expiresAt", expiresAt)
        .take();
}

} // namespace orlune
