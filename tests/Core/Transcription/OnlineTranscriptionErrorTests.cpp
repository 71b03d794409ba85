/*
 * Checks the wording and the equality of transcription errors. A simple error is made from its
 * kind; an incomplete transcription is made by a factory that takes the finished parts, the total
 * and another error as the reason. That reason may itself be incomplete, so both the description
 * and the comparison have to follow the chain.
 */
#include "Core/Transcription/OnlineTranscriptionError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orlune {
namespace {

TEST(OnlineTranscriptionError, Descriptions) {
    using Kind = OnlineTranscriptionError::Kind;
    EXPECT_EQ(OnlineTranscriptionError(Kind::audioTooLarge).errorDescription(),
              "The transcription API's audio size limit was exceeded. Try a shorter recording.");
    EXPECT_EQ(OnlineTranscriptionError(Kind::redirectRefused).errorDescription(),
              "The transcription endpoint redirected. Enter its direct URL instead.");

    const auto incomplete = OnlineTranscriptionError::incompleteTranscription(
        2, 5, OnlineTranscriptionError(Kind::timedOut));
    EXPECT_STREQ(incomplete.what(), "Transcription stopped after 2 of 5 parts. No complete "
                                    "transcript was returned. The transcription API took too "
                                    "long. Try again.");
    // The outer text ends with the full description of the inner error, counts included.
    const auto nested = OnlineTranscriptionError::incompleteTranscription(1, 3, incomplete);
    EXPECT_EQ(nested.errorDescription(),
              "Transcription stopped after 1 of 3 parts. No complete transcript was returned. " +
                  incomplete.errorDescription());
    // This kind needs counts and a reason, which the constructor taking just a kind has no way to
    // receive.
    EXPECT_THROW(OnlineTranscriptionError(Kind::incompleteTranscription), std::invalid_argument);
}

TEST(OnlineTranscriptionError, EqualityComparesReasonsToAnyDepth) {
    using Kind = OnlineTranscriptionError::Kind;
    const OnlineTranscriptionError network(Kind::network);
    const OnlineTranscriptionError timedOut(Kind::timedOut);
    // Buries the reason two levels deep with the same counts each time, so two results can differ
    // in the innermost error alone.
    const auto inner = [](const OnlineTranscriptionError& reason) {
        return OnlineTranscriptionError::incompleteTranscription(
            1, 2, OnlineTranscriptionError::incompleteTranscription(3, 4, reason));
    };
    EXPECT_EQ(network, OnlineTranscriptionError(Kind::network));
    EXPECT_NE(network, timedOut);
    // The two chains are built separately, so equality has to compare the reasons by value and not
    // by identity.
    EXPECT_EQ(inner(network), inner(OnlineTranscriptionError(Kind::network)));
    EXPECT_NE(inner(network), inner(timedOut));
    // The counts take part in equality too, even with the same reason.
    EXPECT_NE(OnlineTranscriptionError::incompleteTranscription(1, 2, network),
              OnlineTranscriptionError::incompleteTranscription(1, 3, network));
}

} // namespace
} // namespace orlune
