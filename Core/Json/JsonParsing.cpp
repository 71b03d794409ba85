#include "Core/Json/JsonParsing.hpp"

#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orlune {
namespace {

// Builds the document the library's own parser would, except that each open object past a few
// members keeps a hash index of its keys: the ordered object finds a key by walking its
// members, which made one object of n keys cost n² comparisons to parse.
class IndexedDocumentBuilder {
public:
    static constexpr std::size_t kIndexedFrom = 16;

    explicit IndexedDocumentBuilder(Json& root)
        : root_(root) {}

    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(Json::number_integer_t value) { return place(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return place(value); }
    bool string(Json::string_t& value) { return place(std::move(value)); }
    bool binary(Json::binary_t& value) { return place(Json::binary(std::move(value))); }

    bool start_object(std::size_t) {
        open_.push_back(placed(Json::object()));
        indexes_.emplace_back();
        return true;
    }
    bool key(Json::string_t& name) {
        Json& object = *open_.back();
        auto& members = object.get_ref<Json::object_t&>();
        auto& index = indexes_.back();
        std::size_t slot = members.size();
        if (members.size() < kIndexedFrom) {
            // A small object is quicker to walk than to index.
            const auto found = std::find_if(members.begin(), members.end(),
                                            [&name](const auto& m) { return m.first == name; });
            slot = static_cast<std::size_t>(found - members.begin());
        } else {
            if (index.empty()) {
                for (std::size_t i = 0; i < members.size(); ++i) {
                    index.emplace(members.begin()[static_cast<std::ptrdiff_t>(i)].first, i);
                }
            }
            slot = index.try_emplace(name, members.size()).first->second;
        }
        if (slot == members.size()) {
            detail::appendMember(object, std::move(name), nullptr);
        }
        member_ = &members.begin()[static_cast<std::ptrdiff_t>(slot)].second;
        return true;
    }
    bool end_object() {
        open_.pop_back();
        indexes_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        open_.push_back(placed(Json::array()));
        return true;
    }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    bool place(Json value) {
        placed(std::move(value));
        return true;
    }
    // Puts a value where the document expects the next one and returns where it now lives;
    // that address holds while the value is open, as nothing is added to its parent meanwhile.
    Json* placed(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    Json& root_;
    std::vector<Json*> open_;
    std::vector<std::unordered_map<std::string, std::size_t>> indexes_;
    Json* member_ = nullptr;
};

} // namespace

Json parseJsonText(std::string_view text) {
    Json root;
    IndexedDocumentBuilder builder(root);
    if (!Json::sax_parse(text, &builder)) {
        throw JsonDecodingError("The data isn’t valid JSON.");
    }
    return root;
}

} // namespace orlune
