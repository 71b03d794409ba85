#include "tests/Support/Speech/FakeStreamingRecognizer.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace orlune::testsupport {

int StreamingRecognizerScript::count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

Task<void> FakeStreamingRecognizer::downloadAndLoad(LoadOptions options) {
    return load(script_, std::move(options));
}

Task<void> FakeStreamingRecognizer::load(std::shared_ptr<StreamingRecognizerScript> script,
                                         LoadOptions options) {
    script->calls.push_back("load");
    if (script->loadGate) {
        co_await script->loadGate->completion();
    }
    if (!script->loadFailures.empty()) {
        std::exception_ptr failure = script->loadFailures.front();
        script->loadFailures.pop_front();
        std::rethrow_exception(failure);
    }
    const bool complete = std::all_of(script->files.begin(), script->files.end(),
                                      [&options](const std::string& name) {
                                          return std::filesystem::exists(options.folder / name);
                                      });
    if (!complete) {
        if (!options.allowDownload) {
            throw std::runtime_error("The model files were not found.");
        }
        script->calls.push_back("download");
        if (options.progress) {
            options.progress(0, Phase::listingFiles);
            options.progress(0.5, Phase::downloadingFiles);
        }
        for (const std::string& name : script->files) {
            const auto path = options.folder / name;
            if (name.ends_with(".mlmodelc")) {
                std::filesystem::create_directories(path);
                std::ofstream(path / "weights.bin") << "weights";
            } else {
                std::filesystem::create_directories(path.parent_path());
                std::ofstream(path) << "{}";
            }
        }
        if (options.progress) {
            options.progress(1.0, Phase::downloadingFiles);
            options.progress(0, Phase::compilingModel);
        }
    }
    script->calls.push_back("verify");
    if (options.verifyBeforeLoading) {
        options.verifyBeforeLoading(options.folder);
    }
}

void FakeStreamingRecognizer::feed(const PCMBuffer& buffer) {
    script_->calls.push_back("feed");
    if (script_->feedFailure) {
        std::rethrow_exception(script_->feedFailure);
    }
    script_->framesFed += buffer.frameLength();
}

Task<void> FakeStreamingRecognizer::decodePending() {
    script_->calls.push_back("decode");
    if (++script_->decodes == script_->gatedDecode && script_->decodeGate) {
        co_await script_->decodeGate->completion();
    }
    if (script_->nextPartial < script_->partials.size()) {
        const std::string text = script_->partials[script_->nextPartial++];
        if (!text.empty() && handler_) {
            handler_(text);
        }
    }
    co_return;
}

Task<std::string> FakeStreamingRecognizer::finishUtterance() {
    script_->calls.push_back("finish");
    if (script_->finishFailure) {
        std::rethrow_exception(script_->finishFailure);
    }
    co_return script_->finalText;
}

Task<void> FakeStreamingRecognizer::resetDecoding() {
    script_->calls.push_back("reset");
    ++script_->resets;
    if (script_->resets == script_->failingReset) {
        std::rethrow_exception(script_->resetFailure);
    }
    co_return;
}

Task<void> FakeStreamingRecognizer::releaseModels() {
    script_->calls.push_back("release");
    co_return;
}

void FakeStreamingRecognizer::setPartialTextHandler(PartialTextHandler handler) {
    handler_ = std::move(handler);
}

} // namespace orlune::testsupport
