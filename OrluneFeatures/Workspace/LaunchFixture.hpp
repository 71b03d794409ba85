#pragma once

#include "Cleanup/Providers/PolishingProvider.hpp"
#include "Core/Base/RawEnum.hpp"
#include "Core/Transcription/OnlineTranscriptionProvider.hpp"
#include "OrluneFeatures/OnlineSpeech/OnlineSpeechCaptureFixture.hpp"
#include "OrluneFeatures/Settings/SettingsDestination.hpp"
#include "OrluneFeatures/Settings/SettingsLanding.hpp"
#include "OrluneSpeech/Permissions/DictationPermission.hpp"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace orlune {

// A prepared state of the interface (a tab, pane, settings page, overlay, HUD stage, provider,
// connection, account or permission to show, and named switches with optional texts) that
// readers consult before taking their normal path. This system fills none: the process-wide
// fixture is always the empty one, so every reader keeps its normal behaviour. A value.
struct LaunchFixture {
    enum class Tab { home, personalize, notes };
    enum class Personalize { style, dictionary, snippets };
    enum class Pane { history, snippets, dictionary, style, notes, settings };
    enum class Appearance { light, dark };
    enum class WindowSize { compact, regular };
    enum class Connection { testing, connected, failed };
    enum class Account { signedOut, signedIn, failed };
    enum class ImportStatus { running, success, partial };
    enum class Focus { primaryAction };
    enum class HUDStage {
        listening,
        transcribing,
        polishing,
        inserted,
        accessibility,
        actions,
        reshaping,
        text,
        image,
        journey
    };
    enum class Reshape { text, image, replace };
    enum class Ambient { recording, guide };
    enum class Overlay { cleanup, recordingHUD, menuBar, hotKeyHUD };

    // Named switches, in declaration order.
    enum class Flag {
        account,
        accountDelete,
        addSheet,
        addStyle,
        ambient,
        autoCompleteRecording,
        apiControls,
        apiProvider,
        imageControls,
        capture,
        captureMatrix,
        captureStore,
        captureTranscript,
        cleanupInfo,
        colorScheme,
        degradedStore,
        emptyFocus,
        emptyStore,
        engineNotDownloaded,
        fakeStore,
        focus,
        hudStage,
        importing,
        importStatus,
        intentNote,
        interruptAfter,
        keyboard,
        keyboardRealMicrophone,
        longCapture,
        keyboardFixtureSlowProcessing,
        keyboardVoiceFixture,
        onlineRecording,
        openDetail,
        openNote,
        overlay,
        pane,
        parakeetDownloading,
        permission,
        personalize,
        record,
        recordingLifecycleProbe,
        reshape,
        reTranscribe,
        reTranscribeError,
        rewriteDownloading,
        searchDemo,
        seedAudio,
        seedNote,
        settings,
        settingsGroup,
        speechProvider,
        tab,
        transcriptionConnection,
        transformFixture,
        windowProbe,
        windowSize,
    };

    std::optional<Tab> tab;
    std::optional<Personalize> personalize;
    std::optional<Pane> pane;
    std::optional<SettingsDestination> settingsGroup;
    std::optional<Overlay> overlay;
    std::optional<Focus> focus;
    std::optional<Appearance> colorScheme;
    std::optional<WindowSize> windowSize;
    std::optional<PolishingProvider> apiProvider;
    std::optional<OnlineTranscriptionProvider> speechProvider;
    std::optional<OnlineSpeechCaptureFixture::Mode> onlineRecording;
    std::optional<Connection> transcriptionConnection;
    std::optional<Account> account;
    std::optional<ImportStatus> importStatus;
    std::optional<DictationPermission> permission;
    std::optional<Reshape> reshape;
    std::optional<HUDStage> hudStage;
    std::optional<Ambient> ambient;
    std::optional<int> interruptAfter;
    std::set<Flag> flags;
    std::map<Flag, std::string> values;

    // Every field absent, no flags, no values.
    static const LaunchFixture& none();
    // The fixture readers ask: always a copy of none(), made once.
    static const LaunchFixture& current();

    // The flag is set, alone or with a value.
    bool contains(Flag flag) const;
    std::optional<std::string> value(Flag flag) const;
    std::optional<std::string> capture() const { return value(Flag::capture); }
    std::optional<std::string> captureMatrix() const { return value(Flag::captureMatrix); }
    std::optional<std::string> captureTranscript() const { return value(Flag::captureTranscript); }

    // "-orlune" and the raw value with its first letter upper-cased ("-orluneAccount",
    // "-orluneAPIControls").
    static std::string argument(Flag flag);
    // The flag spelled exactly so; none for any other text.
    static std::optional<Flag> flagForArgument(std::string_view argument);
    bool contains(std::string_view argument) const;
    std::optional<std::string> value(std::string_view argument) const;

    // The settings page and row this fixture opens; none for the empty fixture.
    std::optional<SettingsLanding> settingsLanding() const;

    bool operator==(const LaunchFixture&) const = default;
};

template <>
struct EnumTable<LaunchFixture::Tab> {
    using E = LaunchFixture::Tab;
    static constexpr std::array cases{
        std::pair{E::home, std::string_view("home")},
        std::pair{E::personalize, std::string_view("personalize")},
        std::pair{E::notes, std::string_view("notes")},
    };
};

template <>
struct EnumTable<LaunchFixture::Personalize> {
    using E = LaunchFixture::Personalize;
    static constexpr std::array cases{
        std::pair{E::style, std::string_view("style")},
        std::pair{E::dictionary, std::string_view("dictionary")},
        std::pair{E::snippets, std::string_view("snippets")},
    };
};

template <>
struct EnumTable<LaunchFixture::Pane> {
    using E = LaunchFixture::Pane;
    static constexpr std::array cases{
        std::pair{E::history, std::string_view("history")},
        std::pair{E::snippets, std::string_view("snippets")},
        std::pair{E::dictionary, std::string_view("dictionary")},
        std::pair{E::style, std::string_view("style")},
        std::pair{E::notes, std::string_view("notes")},
        std::pair{E::settings, std::string_view("settings")},
    };
};

template <>
struct EnumTable<LaunchFixture::Appearance> {
    using E = LaunchFixture::Appearance;
    static constexpr std::array cases{
        std::pair{E::light, std::string_view("light")},
        std::pair{E::dark, std::string_view("dark")},
    };
};

template <>
struct EnumTable<LaunchFixture::WindowSize> {
    using E = LaunchFixture::WindowSize;
    static constexpr std::array cases{
        std::pair{E::compact, std::string_view("compact")},
        std::pair{E::regular, std::string_view("regular")},
    };
};

template <>
struct EnumTable<LaunchFixture::Connection> {
    using E = LaunchFixture::Connection;
    static constexpr std::array cases{
        std::pair{E::testing, std::string_view("testing")},
        std::pair{E::connected, std::string_view("connected")},
        std::pair{E::failed, std::string_view("failed")},
    };
};

template <>
struct EnumTable<LaunchFixture::Account> {
    using E = LaunchFixture::Account;
    static constexpr std::array cases{
        std::pair{E::signedOut, std::string_view("signedOut")},
        std::pair{E::signedIn, std::string_view("signedIn")},
        std::pair{E::failed, std::string_view("failed")},
    };
};

template <>
struct EnumTable<LaunchFixture::ImportStatus> {
    using E = LaunchFixture::ImportStatus;
    static constexpr std::array cases{
        std::pair{E::running, std::string_view("running")},
        std::pair{E::success, std::string_view("success")},
        std::pair{E::partial, std::string_view("partial")},
    };
};

template <>
struct EnumTable<LaunchFixture::Focus> {
    using E = LaunchFixture::Focus;
    static constexpr std::array cases{
        std::pair{E::primaryAction, std::string_view("primary-action")},
    };
};

template <>
struct EnumTable<LaunchFixture::HUDStage> {
    using E = LaunchFixture::HUDStage;
    static constexpr std::array cases{
        std::pair{E::listening, std::string_view("listening")},
        std::pair{E::transcribing, std::string_view("transcribing")},
        std::pair{E::polishing, std::string_view("polishing")},
        std::pair{E::inserted, std::string_view("inserted")},
        std::pair{E::accessibility, std::string_view("accessibility")},
        std::pair{E::actions, std::string_view("actions")},
        std::pair{E::reshaping, std::string_view("reshaping")},
        std::pair{E::text, std::string_view("text")},
        std::pair{E::image, std::string_view("image")},
        std::pair{E::journey, std::string_view("journey")},
    };
};

template <>
struct EnumTable<LaunchFixture::Reshape> {
    using E = LaunchFixture::Reshape;
    static constexpr std::array cases{
        std::pair{E::text, std::string_view("text")},
        std::pair{E::image, std::string_view("image")},
        std::pair{E::replace, std::string_view("replace")},
    };
};

template <>
struct EnumTable<LaunchFixture::Ambient> {
    using E = LaunchFixture::Ambient;
    static constexpr std::array cases{
        std::pair{E::recording, std::string_view("recording")},
        std::pair{E::guide, std::string_view("guide")},
    };
};

template <>
struct EnumTable<LaunchFixture::Overlay> {
    using E = LaunchFixture::Overlay;
    static constexpr std::array cases{
        std::pair{E::cleanup, std::string_view("cleanup")},
        std::pair{E::recordingHUD, std::string_view("recording-hud")},
        std::pair{E::menuBar, std::string_view("menu-bar")},
        std::pair{E::hotKeyHUD, std::string_view("hotkey-hud")},
    };
};

template <>
struct EnumTable<LaunchFixture::Flag> {
    using E = LaunchFixture::Flag;
    static constexpr std::array cases{
        std::pair{E::account, std::string_view("account")},
        std::pair{E::accountDelete, std::string_view("accountDelete")},
        std::pair{E::addSheet, std::string_view("addSheet")},
        std::pair{E::addStyle, std::string_view("addStyle")},
        std::pair{E::ambient, std::string_view("ambient")},
        std::pair{E::autoCompleteRecording, std::string_view("autoCompleteRecording")},
        std::pair{E::apiControls, std::string_view("APIControls")},
        std::pair{E::apiProvider, std::string_view("APIProvider")},
        std::pair{E::imageControls, std::string_view("imageControls")},
        std::pair{E::capture, std::string_view("capture")},
        std::pair{E::captureMatrix, std::string_view("captureMatrix")},
        std::pair{E::captureStore, std::string_view("captureStore")},
        std::pair{E::captureTranscript, std::string_view("captureTranscript")},
        std::pair{E::cleanupInfo, std::string_view("cleanupInfo")},
        std::pair{E::colorScheme, std::string_view("colorScheme")},
        std::pair{E::degradedStore, std::string_view("degradedStore")},
        std::pair{E::emptyFocus, std::string_view("emptyFocus")},
        std::pair{E::emptyStore, std::string_view("emptyStore")},
        std::pair{E::engineNotDownloaded, std::string_view("engineNotDownloaded")},
        std::pair{E::fakeStore, std::string_view("fakeStore")},
        std::pair{E::focus, std::string_view("focus")},
        std::pair{E::hudStage, std::string_view("HUDStage")},
        std::pair{E::importing, std::string_view("importing")},
        std::pair{E::importStatus, std::string_view("importStatus")},
        std::pair{E::intentNote, std::string_view("intentNote")},
        std::pair{E::interruptAfter, std::string_view("interruptAfter")},
        std::pair{E::keyboard, std::string_view("keyboard")},
        std::pair{E::keyboardRealMicrophone, std::string_view("keyboardRealMicrophone")},
        std::pair{E::longCapture, std::string_view("longCapture")},
        std::pair{E::keyboardFixtureSlowProcessing,
                  std::string_view("keyboardFixtureSlowProcessing")},
        std::pair{E::keyboardVoiceFixture, std::string_view("keyboardVoiceFixture")},
        std::pair{E::onlineRecording, std::string_view("onlineRecording")},
        std::pair{E::openDetail, std::string_view("openDetail")},
        std::pair{E::openNote, std::string_view("openNote")},
        std::pair{E::overlay, std::string_view("overlay")},
        std::pair{E::pane, std::string_view("pane")},
        std::pair{E::parakeetDownloading, std::string_view("parakeetDownloading")},
        std::pair{E::permission, std::string_view("permission")},
        std::pair{E::personalize, std::string_view("personalize")},
        std::pair{E::record, std::string_view("record")},
        std::pair{E::recordingLifecycleProbe, std::string_view("recordingLifecycleProbe")},
        std::pair{E::reshape, std::string_view("reshape")},
        std::pair{E::reTranscribe, std::string_view("reTranscribe")},
        std::pair{E::reTranscribeError, std::string_view("reTranscribeError")},
        std::pair{E::rewriteDownloading, std::string_view("rewriteDownloading")},
        std::pair{E::searchDemo, std::string_view("searchDemo")},
        std::pair{E::seedAudio, std::string_view("seedAudio")},
        std::pair{E::seedNote, std::string_view("seedNote")},
        std::pair{E::settings, std::string_view("settings")},
        std::pair{E::settingsGroup, std::string_view("settingsGroup")},
        std::pair{E::speechProvider, std::string_view("speechProvider")},
        std::pair{E::tab, std::string_view("tab")},
        std::pair{E::transcriptionConnection, std::string_view("transcriptionConnection")},
        std::pair{E::transformFixture, std::string_view("transformFixture")},
        std::pair{E::windowProbe, std::string_view("windowProbe")},
        std::pair{E::windowSize, std::string_view("windowSize")},
    };
};

} // namespace orlune
