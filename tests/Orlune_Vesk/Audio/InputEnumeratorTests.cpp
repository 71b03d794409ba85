#include "Core/Audio/PreferredAudioInput.hpp"
#include "Orlune_Vesk/Audio/PulseAudioInputEnumerator.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

// Sources as the server lists them, default marked, monitors left out.
class ListedEngine final : public AudioEngine {
public:
    // An empty default name: the server has no default source.
    ListedEngine(std::vector<AudioSourceInfo> sources, std::string defaultName)
        : sources_(std::move(sources))
        , default_(std::move(defaultName)) {}
    std::vector<AudioSourceInfo> sources() override { return sources_; }
    std::optional<std::string> defaultSourceName() override {
        if (default_.empty()) {
            return std::nullopt;
        }
        return default_;
    }
    void setInputDevice(const std::string&) override {}
    AudioFormat inputFormat() override { return {}; }
    void installTap(std::uint32_t, const AudioFormat&, TapBlock) override {}
    void removeTap() override {}
    void start() override {}
    void stop() override {}

private:
    std::vector<AudioSourceInfo> sources_;
    std::string default_;
};

TEST(PulseAudioInputEnumerator, ListsMicrophonesWithTheDefaultMarked) {
    PreferredAudioInput preferred;
    PulseAudioInputEnumerator enumerator(
        [] {
            return std::make_unique<ListedEngine>(
                std::vector<AudioSourceInfo>{
                    {"alsa_input.pci.analog", 0, "Built-in Audio", false},
                    {"alsa_output.pci.analog.monitor", 1, "Monitor of Built-in Audio", true},
                    {"alsa_input.usb.interface", 2, "USB Interface", false},
                },
                "alsa_input.pci.analog");
        },
        &preferred);
    EXPECT_EQ(enumerator.availableInputs(),
              (std::vector<AudioInputDevice>{
                  {"alsa_input.pci.analog", "Built-in Audio", true},
                  {"alsa_input.usb.interface", "USB Interface", false},
              }));
}

TEST(PulseAudioInputEnumerator, NoSourceOrNoServerGivesAnEmptyList) {
    PreferredAudioInput preferred;
    PulseAudioInputEnumerator none(
        [] { return std::make_unique<ListedEngine>(std::vector<AudioSourceInfo>{}, ""); },
        &preferred);
    EXPECT_TRUE(none.availableInputs().empty());
    PulseAudioInputEnumerator failing(
        []() -> std::unique_ptr<AudioEngine> { throw std::runtime_error("no server"); },
        &preferred);
    EXPECT_TRUE(failing.availableInputs().empty());
}

TEST(PulseAudioInputEnumerator, SelectingStoresEvenAnUnknownId) {
    PreferredAudioInput preferred;
    PulseAudioInputEnumerator enumerator({}, &preferred);
    EXPECT_TRUE(enumerator.selectInput("no-such-source"));
    EXPECT_EQ(preferred.deviceUID(), "no-such-source");
    EXPECT_TRUE(enumerator.selectInput(std::nullopt));
    EXPECT_EQ(preferred.deviceUID(), std::nullopt);
}

TEST(PulseAudioInputEnumerator, TheRealServersIdsAreTheCapturesSourceNames) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    PreferredAudioInput preferred;
    PulseAudioInputEnumerator enumerator({}, &preferred);
    const auto inputs = enumerator.availableInputs();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].id, server->source());
    EXPECT_TRUE(inputs[0].isDefault);
}

} // namespace
} // namespace orlune
