#include "bench/cleanup/DictationSample.hpp"

#include <array>
#include <sstream>

namespace orlune::bench {

namespace {

constexpr std::array kSentences{
    "Um so I was thinking about the the kubernetes rollout for next week.",
    "We should we should move the cluster to twenty five nodes, no I mean thirty nodes.",
    "The budget is about one hundred and twenty thousand dollars, uh, maybe a bit more.",
    "Can you send the report to anna dot smith at example dot com before three thirty pm?",
    "I I think the iphone build is fine but the android build needs um two more days.",
    "Call me at five five five one two one two if anything breaks over the weekend.",
    "The meeting moved to march twenty first at ten o'clock in the big room.",
    "Honestly it costs twelve dollars and fifty cents per seat, which is very reasonable.",
    "Let's ship it on friday, scratch that, let's ship it on monday after the review.",
    "We need forty two laptops and nine monitors for the new team in the fall.",
    "You know the uh the onboarding docs are out of date and need a refresh.",
};

constexpr const char* kList =
    "First, update the staging cluster. Second, run the load tests. Then, write the release "
    "notes. Finally, tell the support team.";

int wordCount(const std::string& s) {
    int count = 0;
    bool inWord = false;
    for (const char c : s) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank && !inWord) {
            ++count;
        }
        inWord = !blank;
    }
    return count;
}

} // namespace

std::string dictationSample(int words) {
    std::string text;
    const std::string list = kList;
    const int listWords = wordCount(list);
    std::size_t next = 0;
    while (wordCount(text) + listWords < words) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kSentences[next % kSentences.size()];
        ++next;
    }
    return text + " " + list;
}

} // namespace orlune::bench
