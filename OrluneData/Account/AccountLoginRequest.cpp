#include "OrluneData/Account/AccountLoginRequest.hpp"

#include "Core/Json/JsonObject.hpp"

namespace orlune {

Json AccountLoginRequest::toJson() const {
    return JsonObjectWriter()
        .put("identityToken", identityToken)
        .put("authorizationCode", authorizationCode)
        .put("rawNonce", rawNonce)
        .take();
}

AccountLoginRequest AccountLoginRequest::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return AccountLoginRequest{reader.required<std::string>("identityToken"),
                               reader.required<std::string>("authorizationCode"),
                               reader.required<std::string>("rawNonce")};
}

} // namespace orlune
