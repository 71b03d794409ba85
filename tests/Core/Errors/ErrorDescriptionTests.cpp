#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Net/URLError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orlune {
namespace {

TEST(ErrorDescription, EveryKindOfErrorHasADescriptionAndNothingThrows) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        const char* generic;
        const char* userFacing;
        const char* withFallback; // errorDescription(error, "unknown error")
    };
    const Case cases[] = {
        {"no error at all", nullptr, "The operation couldn't be completed.",
         "The operation couldn't be completed.", "unknown error"},
        {"a standard exception", std::make_exception_ptr(std::runtime_error("disk gone")),
         "disk gone", "disk gone", "disk gone"},
        {"not an exception", std::make_exception_ptr(42), "The operation couldn't be completed.",
         "The operation couldn't be completed.", "unknown error"},
        {"an error with its own text", std::make_exception_ptr(URLError(URLError::Code::timedOut)),
         "URLError -1001: The request timed out.", "The request timed out.",
         "URLError -1001: The request timed out."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorDescription(c.error), c.generic) << c.name;
        EXPECT_EQ(userFacingDescription(c.error), c.userFacing) << c.name;
        EXPECT_EQ(errorDescription(c.error, "unknown error"), c.withFallback) << c.name;
        const bool generic = c.generic == std::string("The operation couldn't be completed.");
        EXPECT_EQ(userFacingDescription(c.error, ""), generic ? "" : c.userFacing) << c.name;
    }
}

} // namespace
} // namespace orlune
