#include "Core/KeyboardVoice/KeyboardVoiceRequest.hpp"

#include "Core/Json/JsonObject.hpp"

namespace orlune {

Json KeyboardVoiceRequest::toJson() const {
    return JsonObjectWriter()
        .put("id", id)
        .put("targetDocumentID", targetDocumentID)
        .put("delivery", delivery)
        .take();
}

KeyboardVoiceRequest KeyboardVoiceRequest::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return KeyboardVoiceRequest{reader.required<Uuid>("id"),
                                reader.required<Uuid>("targetDocumentID"),
                                reader.optional<KeyboardVoiceDelivery>("delivery")};
}

} // namespace orlune
