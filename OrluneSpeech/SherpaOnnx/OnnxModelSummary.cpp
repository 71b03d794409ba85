#include "OrluneSpeech/SherpaOnnx/OnnxModelSummary.hpp"

#include "Core/Base/FileDescriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace orlune {

namespace {

namespace fs = std::filesystem;

// Limits well past any real model's, so that a hostile file cannot make the reader hold much.
constexpr std::uint64_t kTextLimit = 1 << 20;
constexpr std::size_t kEntryLimit = 100'000;

// Protobuf field numbers of the ONNX messages read here.
constexpr std::uint64_t kModelGraph = 7;
constexpr std::uint64_t kModelMetadata = 14;
constexpr std::uint64_t kGraphInput = 11;
constexpr std::uint64_t kGraphOutput = 12;
constexpr std::uint64_t kValueName = 1;
constexpr std::uint64_t kValueType = 2;
constexpr std::uint64_t kTypeTensor = 1;
constexpr std::uint64_t kTensorElementType = 1;
constexpr std::uint64_t kTensorShape = 2;
constexpr std::uint64_t kShapeDimension = 1;
constexpr std::uint64_t kDimensionValue = 1;
constexpr std::uint64_t kDimensionParam = 2;
constexpr std::uint64_t kEntryKey = 1;
constexpr std::uint64_t kEntryValue = 2;

enum class Wire : std::uint8_t { varint = 0, fixed64 = 1, delimited = 2, fixed32 = 5 };

using Malformed = OnnxModelSummary::Malformed;

// Reads the protobuf encoding of a byte range of the file, front to back, through a small
// buffer; skipping a field costs nothing but a seek.
class WireReader {
public:
    WireReader(int fd, std::uint64_t end)
        : fd_(fd)
        , end_(end) {}

    std::uint64_t position() const { return position_; }
    bool atEnd(std::uint64_t limit) const { return position_ >= limit; }

    struct Tag {
        std::uint64_t field;
        Wire wire;
    };

    Tag tag(std::uint64_t limit) {
        const std::uint64_t raw = varint(limit);
        const auto wire = static_cast<std::uint8_t>(raw & 7);
        if (raw >> 3 == 0 || (wire != 0 && wire != 1 && wire != 2 && wire != 5)) {
            throw Malformed("not an ONNX model (bad field tag)");
        }
        return {raw >> 3, static_cast<Wire>(wire)};
    }

    std::uint64_t varint(std::uint64_t limit) {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t byte = next(limit);
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        throw Malformed("not an ONNX model (bad number)");
    }

    // The end of a length-delimited field that starts here, within `limit`.
    std::uint64_t delimitedEnd(std::uint64_t limit) {
        const std::uint64_t length = varint(limit);
        if (length > limit - position_) {
            throw Malformed("not an ONNX model (a field runs past its end)");
        }
        return position_ + length;
    }

    std::string text(std::uint64_t limit) {
        const std::uint64_t end = delimitedEnd(limit);
        if (end - position_ > kTextLimit) {
            throw Malformed("a text in the model is too long");
        }
        std::string out;
        out.reserve(end - position_);
        while (position_ < end) {
            out.push_back(static_cast<char>(next(end)));
        }
        return out;
    }

    void skip(Wire wire, std::uint64_t limit) {
        switch (wire) {
        case Wire::varint:
            varint(limit);
            return;
        case Wire::fixed64:
            seek(8, limit);
            return;
        case Wire::fixed32:
            seek(4, limit);
            return;
        case Wire::delimited:
            moveTo(delimitedEnd(limit));
            return;
        }
    }

    void moveTo(std::uint64_t at) {
        if (at >= bufferStart_ && at <= bufferStart_ + buffered_) {
            position_ = at;
            return;
        }
        position_ = at;
        bufferStart_ = at;
        buffered_ = 0;
    }

private:
    void seek(std::uint64_t n, std::uint64_t limit) {
        if (n > limit - position_) {
            throw Malformed("not an ONNX model (truncated)");
        }
        moveTo(position_ + n);
    }

    std::uint8_t next(std::uint64_t limit) {
        if (position_ >= limit || position_ >= end_) {
            throw Malformed("not an ONNX model (truncated)");
        }
        if (position_ < bufferStart_ || position_ >= bufferStart_ + buffered_) {
            fill();
        }
        return buffer_[position_++ - bufferStart_];
    }

    void fill() {
        bufferStart_ = position_;
        buffered_ = 0;
        for (;;) {
            const ssize_t n = ::pread(fd_, buffer_, sizeof buffer_, static_cast<off_t>(position_));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                throw Malformed("the model file could not be read to its end");
            }
            buffered_ = static_cast<std::uint64_t>(n);
            return;
        }
    }

    int fd_;
    std::uint64_t end_;
    std::uint64_t position_ = 0;
    std::uint64_t bufferStart_ = 0;
    std::uint64_t buffered_ = 0;
    std::uint8_t buffer_[64 * 1024];
};

void checkCount(std::size_t count) {
    if (count > kEntryLimit) {
        throw Malformed("the model lists too many entries");
    }
}

std::vector<OnnxModelSummary::Dimension> readShape(WireReader& in, std::uint64_t end) {
    std::vector<OnnxModelSummary::Dimension> dims;
    while (!in.atEnd(end)) {
        const auto tag = in.tag(end);
        if (tag.field != kShapeDimension || tag.wire != Wire::delimited) {
            in.skip(tag.wire, end);
            continue;
        }
        const std::uint64_t dimEnd = in.delimitedEnd(end);
        OnnxModelSummary::Dimension dim;
        while (!in.atEnd(dimEnd)) {
            const auto inner = in.tag(dimEnd);
            if (inner.field == kDimensionValue && inner.wire == Wire::varint) {
                dim = static_cast<std::int64_t>(in.varint(dimEnd));
            } else if (inner.field == kDimensionParam && inner.wire == Wire::delimited) {
                in.text(dimEnd);
                dim.reset();
            } else {
                in.skip(inner.wire, dimEnd);
            }
        }
        dims.push_back(dim);
        checkCount(dims.size());
    }
    return dims;
}

// TypeProto → its tensor type's element type and shape, when it states them.
void readType(WireReader& in, std::uint64_t end, OnnxModelSummary::Value& value) {
    while (!in.atEnd(end)) {
        const auto tag = in.tag(end);
        if (tag.field != kTypeTensor || tag.wire != Wire::delimited) {
            in.skip(tag.wire, end);
            continue;
        }
        const std::uint64_t tensorEnd = in.delimitedEnd(end);
        while (!in.atEnd(tensorEnd)) {
            const auto inner = in.tag(tensorEnd);
            if (inner.field == kTensorShape && inner.wire == Wire::delimited) {
                const std::uint64_t shapeEnd = in.delimitedEnd(tensorEnd);
                value.shape = readShape(in, shapeEnd);
            } else if (inner.field == kTensorElementType && inner.wire == Wire::varint) {
                value.elementType = static_cast<std::int32_t>(in.varint(tensorEnd));
            } else {
                in.skip(inner.wire, tensorEnd);
            }
        }
    }
}

OnnxModelSummary::Value readValue(WireReader& in, std::uint64_t end) {
    OnnxModelSummary::Value value;
    while (!in.atEnd(end)) {
        const auto tag = in.tag(end);
        if (tag.field == kValueName && tag.wire == Wire::delimited) {
            value.name = in.text(end);
        } else if (tag.field == kValueType && tag.wire == Wire::delimited) {
            const std::uint64_t typeEnd = in.delimitedEnd(end);
            readType(in, typeEnd, value);
        } else {
            in.skip(tag.wire, end);
        }
    }
    return value;
}

void readGraph(WireReader& in, std::uint64_t end, OnnxModelSummary& summary) {
    while (!in.atEnd(end)) {
        const auto tag = in.tag(end);
        const bool listed = tag.field == kGraphInput || tag.field == kGraphOutput;
        if (!listed || tag.wire != Wire::delimited) {
            // Nodes and weights: skipped by their length, never read.
            in.skip(tag.wire, end);
            continue;
        }
        const std::uint64_t valueEnd = in.delimitedEnd(end);
        auto& list = tag.field == kGraphInput ? summary.inputs : summary.outputs;
        list.push_back(readValue(in, valueEnd));
        checkCount(list.size());
    }
}

} // namespace

OnnxModelSummary OnnxModelSummary::read(const fs::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        throw fs::filesystem_error("cannot open the model file", file,
                                   std::error_code(errno, std::generic_category()));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throw fs::filesystem_error("cannot inspect the model file", file,
                                   std::error_code(errno, std::generic_category()));
    }
    if (!S_ISREG(info.st_mode)) {
        throw Malformed("the model is not a regular file");
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size == 0) {
        throw Malformed("the model file is empty");
    }
    WireReader in(fd.get(), size);
    OnnxModelSummary summary;
    bool sawGraph = false;
    while (!in.atEnd(size)) {
        const auto tag = in.tag(size);
        if (tag.field == kModelGraph && tag.wire == Wire::delimited) {
            const std::uint64_t end = in.delimitedEnd(size);
            readGraph(in, end, summary);
            sawGraph = true;
        } else if (tag.field == kModelMetadata && tag.wire == Wire::delimited) {
            const std::uint64_t end = in.delimitedEnd(size);
            std::string key;
            std::string value;
            while (!in.atEnd(end)) {
                const auto inner = in.tag(end);
                if (inner.field == kEntryKey && inner.wire == Wire::delimited) {
                    key = in.text(end);
                } else if (inner.field == kEntryValue && inner.wire == Wire::delimited) {
                    value = in.text(end);
                } else {
                    in.skip(inner.wire, end);
                }
            }
            summary.metadata[key] = value;
            checkCount(summary.metadata.size());
        } else {
            in.skip(tag.wire, size);
        }
    }
    if (!sawGraph) {
        throw Malformed("not an ONNX model (no graph)");
    }
    return summary;
}

std::optional<std::int64_t> OnnxModelSummary::integer(const std::string& key) const {
    const auto found = metadata.find(key);
    if (found == metadata.end() || found->second.empty()) {
        return std::nullopt;
    }
    const std::string& text = found->second;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace orlune
