#pragma once

// Helpers the harnesses share: cutting one fuzz input into the several values a decoder takes,
// and a private temporary file for decoders that read files.

#include "Core/Log/LogSink.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace orlune::fuzz {

// Reads an input front to back: single bytes for choices, then texts cut at a separator byte,
// and whatever is left.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    // The next byte, 0 when none is left.
    std::uint8_t byte() {
        if (rest_.empty()) {
            return 0;
        }
        const auto b = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    // The text up to the next `separator` (dropped), or everything left.
    std::string_view text(char separator = '\0') {
        const auto at = rest_.find(separator);
        const std::string_view out = rest_.substr(0, at);
        rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
        return out;
    }
    std::string_view rest() {
        const std::string_view out = rest_;
        rest_ = {};
        return out;
    }
    bool empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

inline std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A folder of this process's own in the temporary folder, removed at exit; files written into
// it are replaced on every input.
class ScratchFolder {
public:
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("orlune-fuzz-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `bytes` to the file `name` in the folder and returns its path.
    std::filesystem::path write(std::string_view name, std::span<const std::uint8_t> bytes) const {
        const auto file = path_ / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::abort();
        }
        return file;
    }

private:
    std::filesystem::path path_;
};

// Drops every log record while alive: the decoders log each refusal, and writing millions of
// lines would make the fuzzer slow to no purpose.
class QuietLogs {
public:
    QuietLogs()
        : previous_(replaceLogSink(std::make_shared<Drop>())) {}
    ~QuietLogs() { replaceLogSink(previous_); }
    QuietLogs(const QuietLogs&) = delete;
    QuietLogs& operator=(const QuietLogs&) = delete;

private:
    class Drop final : public LogSink {
    public:
        void write(std::string_view, std::string_view, LogLevel, std::string_view) override {}
    };
    std::shared_ptr<LogSink> previous_;
};

} // namespace orlune::fuzz
