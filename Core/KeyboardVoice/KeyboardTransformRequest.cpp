/*
 * Checks a reshape request and converts it to and from JSON; decoding does not apply isValid,
 * which the envelope's checkAdmission calls for a transform command.
 */
#include "Core/KeyboardVoice/KeyboardTransformRequest.hpp"

#include "Core/Json/JsonObject.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

bool KeyboardTransformRequest::isValid() const {
    // The size test comes before the blank test, so an oversized source is never scanned.
    return transform.isValid() && source.size() <= maximumSourceBytes && !text::isBlank(source);
}

Json KeyboardTransformRequest::toJson() const {
    return JsonObjectWriter()
        .put("id", id)
        .put("targetDocumentID", targetDocumentID)
        .put("transform", transform)
        .put("source", source)
        .put("delivery", delivery)
        .take();
}

KeyboardTransformRequest KeyboardTransformRequest::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    // Fields are filled by position, so this order must follow the struct's declaration.
    return KeyboardTransformRequest{
        reader.required<Uuid>("id"), reader.required<Uuid>("targetDocumentID"),
        reader.required<TextTransform>("transform"), reader.required<std::string>("source"),
        reader.optional<KeyboardVoiceDelivery>("delivery")};
}

} // namespace orlune
