#pragma once

#include "OrluneSpeech/Audio/AudioFilePlayer.hpp"
#include "OrluneSpeech/Audio/AudioFilePlayerOpening.hpp"
#include "OrluneSpeech/Audio/AudioPlaybackError.hpp"

#include <QPointer>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::test {

// What a fake player was asked to do, and what it answers. Shared with the test, so it can be
// read and steered after the model took the player.
struct FakePlayerState {
    double duration = 0;
    double position = 0;
    bool playing = false;
    // The next play() throws this (the output is gone).
    std::optional<std::string> refuseToStart;
    int plays = 0;
    int pauses = 0;
    int stops = 0;
    int positionReads = 0;
    std::vector<double> seeks;
    AudioFilePlayer::FinishHandler finish;
    bool destroyed = false;

    // The file played to its end (or the output was lost): what the real player posts.
    void finishPlaying(const std::optional<std::string>& failure = std::nullopt) {
        playing = false;
        position = duration;
        if (finish) {
            finish(failure);
        }
    }
};

class FakeAudioFilePlayer final : public AudioFilePlayer {
public:
    explicit FakeAudioFilePlayer(std::shared_ptr<FakePlayerState> state)
        : state_(std::move(state)) {}
    ~FakeAudioFilePlayer() override { state_->destroyed = true; }

    double duration() const override { return state_->duration; }
    double currentTime() override {
        ++state_->positionReads;
        return state_->position;
    }
    void setCurrentTime(double seconds) override {
        state_->seeks.push_back(seconds);
        state_->position = seconds;
    }
    void play() override {
        ++state_->plays;
        if (state_->refuseToStart) {
            const std::string text = *state_->refuseToStart;
            throw AudioPlaybackError(AudioPlaybackError::Reason::soundServerUnavailable, text);
        }
        state_->playing = true;
    }
    void pause() override {
        ++state_->pauses;
        state_->playing = false;
    }
    void stop() override {
        ++state_->stops;
        state_->playing = false;
        state_->position = 0;
    }
    void setFinishHandler(FinishHandler handler) override { state_->finish = std::move(handler); }

private:
    std::shared_ptr<FakePlayerState> state_;
};

// Opens files from a script: each open takes the next answer (the last one repeats).
class FakeAudioPlayback final : public AudioFilePlayerOpening {
public:
    struct Answer {
        // A player with this state, or the error below.
        std::shared_ptr<FakePlayerState> player;
        AudioPlaybackError::Reason failure = AudioPlaybackError::Reason::unreadableFile;
        std::string text;

        static Answer opens(double duration) {
            auto state = std::make_shared<FakePlayerState>();
            state->duration = duration;
            return {state, {}, {}};
        }
        static Answer unreadable() {
            return {nullptr, AudioPlaybackError::Reason::unreadableFile, "cannot read the file"};
        }
        static Answer noServer(std::string text) {
            return {nullptr, AudioPlaybackError::Reason::soundServerUnavailable, std::move(text)};
        }
    };

    explicit FakeAudioPlayback(std::vector<Answer> answers)
        : answers_(answers.begin(), answers.end()) {}

    std::unique_ptr<AudioFilePlayer> open(const std::filesystem::path& file, Executor&) override {
        opened.push_back(file);
        const Answer answer = answers_.front();
        if (answers_.size() > 1) {
            answers_.pop_front();
        }
        if (!answer.player) {
            throw AudioPlaybackError(answer.failure, answer.text);
        }
        last = answer.player;
        return std::make_unique<FakeAudioFilePlayer>(answer.player);
    }

    std::vector<std::filesystem::path> opened;
    std::shared_ptr<FakePlayerState> last;

private:
    std::deque<Answer> answers_;
};

// Deletes the widgets inside `root` (the views go before the executor their tickers run on);
// one may take others with it (a focus ring's overlay), so each is checked first.
inline void deleteChildren(QWidget& root) {
    QList<QPointer<QWidget>> children;
    for (QWidget* child : root.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        children.push_back(child);
    }
    for (const QPointer<QWidget>& child : children) {
        delete child.data();
    }
}

} // namespace orlune::test
