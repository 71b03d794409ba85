#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune {

// What an ONNX model file says of itself without running it: the names and shapes of the
// graph's inputs and outputs and the model's metadata. Read straight from the file's protobuf
// encoding, skipping the weights, so a model of any size costs a few reads; nothing is loaded.
// It lets a model be checked against what a runtime will ask of it before the runtime sees it.
struct OnnxModelSummary {
    // One dimension: a fixed size, or none for a named (dynamic) one.
    using Dimension = std::optional<std::int64_t>;

    // The tensor element types the checks name (ONNX's TensorProto.DataType numbers).
    static constexpr std::int32_t kFloat = 1;
    static constexpr std::int32_t kInt32 = 6;
    static constexpr std::int32_t kInt64 = 7;

    struct Value {
        std::string name;
        // None when the file states no shape (an unknown rank).
        std::optional<std::vector<Dimension>> shape;
        // None when the file states no element type.
        std::optional<std::int32_t> elementType;
        bool operator==(const Value&) const = default;
    };

    std::vector<Value> inputs;
    std::vector<Value> outputs;
    std::map<std::string, std::string> metadata;

    // A file that is not a well-formed ONNX model, or one past the reader's limits.
    class Malformed : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Reads the regular file at `file` (a link is refused). Throws Malformed, and
    // std::filesystem::filesystem_error when the file cannot be read.
    static OnnxModelSummary read(const std::filesystem::path& file);

    // The metadata value of `key` as a non-negative decimal integer; none when absent or not one.
    std::optional<std::int64_t> integer(const std::string& key) const;
};

} // namespace orlune
