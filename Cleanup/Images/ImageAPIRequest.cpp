#include "Cleanup/Images/ImageAPIRequest.hpp"

#include "Core/Json/JsonObject.hpp"

namespace orlune {

Json OpenAIImageRequest::toJson() const {
    return JsonObjectWriter()
        .put("prompt", prompt)
        .put("model", model)
        .put("n", count)
        .put("size", size)
        .put("quality", quality)
        .put("output_format", outputFormat)
        .take();
}

Json ImagenRequest::toJson() const {
    Json list = Json::array();
    for (const auto& instance : instances) {
        list.push_back(JsonObjectWriter().put("prompt", instance.prompt).take());
    }
    Json json = Json::object();
    json["instances"] = std::move(list);
    json["parameters"] = JsonObjectWriter()
                             .put("sampleCount", parameters.sampleCount)
                             .put("aspectRatio", parameters.aspectRatio)
                             .take();
    return json;
}

} // namespace orlune
