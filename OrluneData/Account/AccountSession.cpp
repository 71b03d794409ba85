#include "OrluneData/Account/AccountSession.hpp"

#include "Core/Json/JsonObject.hpp"

namespace orlune {

Json AccountSession::toJson() const {
    return JsonObjectWriter()
        .put("account", account)
        .put("token", token)
        .put("expiresAt", expiresAt)
        .take();
}

AccountSession AccountSession::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return AccountSession{reader.required<AppleAccount>("account"),
                          reader.required<std::string>("token"),
                          reader.required<double>("expiresAt")};
}

} // namespace orlune
