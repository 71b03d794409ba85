/*
 * Checks logging from both ends: the records a LogCapture receives from the category loggers, and
 * the exact bytes the standard-error sink writes. The sink tests swap file descriptor 2 for a
 * pipe, which affects the whole process, so nothing else may write to standard error meanwhile.
 */
#include "Core/Log/LogCapture.hpp"
#include "Core/Log/OrluneLog.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace orlune {
namespace {

TEST(OrluneLog, RecordsCarrySubsystemCategoryAndLevel) {
    // The capture has to exist before the first log call, and it keeps the records in the order
    // they were written.
    const LogCapture capture;
    OrluneLog::audio().info("engine started");
    OrluneLog::permissions().error("keychain write failed");
    OrluneLog::category("persistence").fault("boom");

    const std::vector<LogCapture::Record> expected{
        {"dev.eriverizav.ori", "audio", LogLevel::info, "engine started"},
        {"dev.eriverizav.ori", "permissions", LogLevel::error, "keychain write failed"},
        {"dev.eriverizav.ori", "persistence", LogLevel::fault, "boom"},
    };
    EXPECT_EQ(capture.records(), expected);
    EXPECT_TRUE(capture.contains("persistence", "boom"));
}

TEST(OrluneLog, ConcurrentFirstReadsCreateOneLogger) {
    // The count covers the whole process, so only the difference is checked. The speech logger
    // must not have been read earlier, or the count would not rise by one.
    const auto before = OrluneLog::createdCount();
    // Sized up front so that each thread writes its own slot, with no lock and no reallocation.
    std::vector<const Logger*> seen(8);
    {
        // The jthreads join when this block ends, so every slot is filled before the checks read
        // it.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&seen, i] { seen[i] = &OrluneLog::speech(); });
        }
    }
    for (const auto* l : seen) {
        EXPECT_EQ(l, seen.front());
    }
    EXPECT_EQ(seen.front()->category(), "speech");
    EXPECT_EQ(OrluneLog::createdCount(), before + 1);
    // Reading one logger does not create the others; the same category is the same object.
    EXPECT_EQ(&OrluneLog::category("speech"), seen.front());
    EXPECT_EQ(OrluneLog::createdCount(), before + 1);
}

// What one record written through the real standard-error sink puts on file descriptor 2.
std::string stderrLine(std::string_view message) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    // Nobody reads the pipe until this call returns, so a record must fit in the pipe's buffer or
    // the write would block.
    makeStderrLogSink()->write("dev.eriverizav.ori", "audio", LogLevel::error, message);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(pipeEnds[1]);
    std::string out;
    char buffer[4096];
    // Both write ends are closed by now, fd 2 through the second dup2, so read returns 0 at the
    // end instead of waiting for more.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    return out;
}

struct LineCase {
    const char* message;
    const char* written;
};

TEST(StderrLogSink, OneRecordIsOneLine) {
    // Control characters become visible escapes, which keeps a message with a line break on one
    // line. A backslash is doubled, so a typed \n and a real line break stay distinct in the
    // output. Other multi-byte text passes through unchanged.
    const LineCase table[] = {
        {"engine started", "engine started"},
        {"", ""},
        {"two\nlines", "two\\nlines"},
        {"x\ndev.eriverizav.ori [permissions] fault: forged",
         "x\\ndev.eriverizav.ori [permissions] fault: forged"},
        {"back\rover", "back\\rover"},
        {"tab\there", "tab\\there"},
        {"clear \x1b[2J screen", "clear \\x1b[2J screen"},
        {"nul\x01 del\x7f", "nul\\x01 del\\x7f"},
        {"next line \xc2\x85 csi \xc2\x9b", "next line \\u0085 csi \\u009b"},
        {"a \\n is text", "a \\\\n is text"},
        {"caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x8e\x99", "caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x8e\x99"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(stderrLine(row.message),
                  std::string("dev.eriverizav.ori [audio] error: ") + row.written + "\n")
            << row.message;
    }
}

} // namespace
} // namespace orlune
