/*
 * Holds the fixed reshape menu, from which each entry offers ready-made transforms or asks for a
 * prompt, and hashes its entries.
 */
#include "Core/Transforms/TransformGroup.hpp"

namespace orlune {

const std::vector<TransformGroup>& TransformGroup::all() {
    // Built on the first call, which the language makes thread-safe, and shared by reference
    // afterwards. The titles and symbols of the first three entries repeat those in TextTransform,
    // so change both together.
    static const std::vector<TransformGroup> groups{
        {"Rewrite", "wand.and.sparkles", {}, true},
        {"LinkedIn post", "person.crop.rectangle", {TextTransform::linkedInPost()}, false},
        {"Slack DM", "bubble.left.and.text.bubble.right", {TextTransform::slackMessage()}, false},
        {"Format",
         "list.bullet.rectangle",
         {TextTransform::layout(TextLayout::mixed), TextTransform::layout(TextLayout::bullets),
          TextTransform::layout(TextLayout::numbered)},
         false},
        {"Diagram",
         "point.3.connected.trianglepath.dotted",
         {TextTransform::diagram(DiagramStyle::outline),
          TextTransform::diagram(DiagramStyle::flowchart),
          TextTransform::diagram(DiagramStyle::creative)},
         false},
    };
    return groups;
}

} // namespace orlune

std::size_t
std::hash<orlune::TransformGroup>::operator()(const orlune::TransformGroup& group) const noexcept {
    const std::hash<std::string> text;
    std::size_t h = text(group.title);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(text(group.symbol));
    // Mixing the count first marks how many variant hashes follow; the variants are then mixed in
    // menu order, so reordering them generally changes the hash.
    mix(group.variants.size());
    for (const auto& t : group.variants) {
        mix(std::hash<orlune::TextTransform>{}(t));
    }
    mix(group.asksForPrompt ? 1 : 0);
    return h;
}
