#include "Core/Async/RunBlocking.hpp"
#include "OrluneSpeech/Files/AudioFileDecoder.hpp"
#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"
#include "OrluneSpeech/Files/AudioFileReadError.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <thread>
#include <variant>

namespace orlune {
namespace {

using testsupport::SpeechFixtures;

class AudioFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder_ = SpeechFixtures::scratchFolder("audio-files"); }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    // A tone of `seconds` at `rate` Hz with `channels` channels, in the format of the name.
    static std::filesystem::path tone(const std::string& name, double seconds, int rate = 16000,
                                      int channels = 1) {
        const auto file = folder_ / name;
        EXPECT_EQ(SpeechFixtures::run({"sox", "-n", "-r", std::to_string(rate), "-c",
                                       std::to_string(channels), file.string(), "synth",
                                       std::to_string(seconds), "sine", "440"}),
                  0);
        return file;
    }

    // One second of a 440 Hz tone at `rate` Hz with `channels` channels, encoded by ffmpeg with
    // `codec` (its arguments after the input, the container included).
    static std::filesystem::path encoded(const std::string& name, int rate, int channels,
                                         const std::vector<std::string>& codec) {
        const auto file = folder_ / name;
        std::vector<std::string> args = {"ffmpeg", "-v",
                                         "error",  "-y",
                                         "-f",     "lavfi",
                                         "-i",     "sine=f=440:d=1:r=" + std::to_string(rate),
                                         "-ac",    std::to_string(channels)};
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(file.string());
        EXPECT_EQ(SpeechFixtures::run(args), 0) << name;
        return file;
    }

    static std::filesystem::path mp3(const std::string& name, int rate, int channels) {
        return encoded(name, rate, channels, {"-c:a", "libmp3lame", "-f", "mp3"});
    }
    static std::filesystem::path adts(const std::string& name, int rate, int channels) {
        return encoded(name, rate, channels, {"-c:a", "aac", "-f", "adts"});
    }

    // The files' bytes one after the other, as `cat` joins them.
    static std::filesystem::path joined(const std::string& name,
                                        const std::vector<std::filesystem::path>& parts) {
        const auto file = folder_ / name;
        std::ofstream out(file, std::ios::binary);
        for (const auto& part : parts) {
            std::ifstream in(part, std::ios::binary);
            out << in.rdbuf();
        }
        return file;
    }

    static std::filesystem::path text(const std::string& name, const std::string& contents) {
        const auto file = folder_ / name;
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }

    // A PCM WAV whose header states `rate` Hz and `blockAlign`, holding `bytes` of silence.
    static std::filesystem::path wav(const std::string& name, std::uint32_t rate,
                                     std::uint16_t blockAlign, std::uint32_t bytes) {
        const auto file = folder_ / name;
        std::ofstream out(file, std::ios::binary);
        const auto put = [&out](std::uint32_t value, int size) {
            for (int i = 0; i < size; ++i) {
                out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
            }
        };
        out << "RIFF";
        put(36 + bytes, 4);
        out << "WAVEfmt ";
        put(16, 4);
        put(1, 2);                 // integer PCM
        put(1, 2);                 // mono
        put(rate, 4);              // frames per second
        put(rate * blockAlign, 4); // bytes per second
        put(blockAlign, 2);
        put(16, 2); // bits per sample
        out << "data";
        put(bytes, 4);
        out << std::string(bytes, '\0');
        return file;
    }

    static inline std::filesystem::path folder_;
};

// What a whole decode gave: its length, how often the signal crossed zero, its largest chunk.
struct Decoded {
    double seconds = 0;
    std::size_t crossings = 0;
    std::size_t largestChunk = 0;
};

Decoded decodeAll(const std::filesystem::path& file) {
    AudioFileDecoder decoder(file);
    std::vector<std::int16_t> chunk;
    std::size_t samples = 0;
    std::size_t crossings = 0;
    std::int16_t previous = 0;
    Decoded result;
    while (decoder.read(chunk)) {
        result.largestChunk = std::max(result.largestChunk, chunk.size());
        for (const std::int16_t s : chunk) {
            // Only clear crossings count, so that the encoders' noise near zero does not.
            if (s > 300 || s < -300) {
                crossings += (previous > 0) != (s > 0) ? 1 : 0;
                previous = s;
            }
        }
        samples += chunk.size();
    }
    result.seconds = static_cast<double>(samples) / AudioFileDecoder::kSampleRate;
    result.crossings = crossings;
    return result;
}

// How long the parts last decoded one by one (each with its encoder's own delay and padding).
double secondsOfParts(const std::vector<std::filesystem::path>& parts) {
    double seconds = 0;
    for (const auto& part : parts) {
        seconds += decodeAll(part).seconds;
    }
    return seconds;
}

TEST_F(AudioFileTest, DurationsAreReadByFfmpeg) {
    struct Case {
        std::filesystem::path file;
        double seconds;
    };
    const std::vector<Case> cases{{tone("short.wav", 2.5), 2.5},
                                  {tone("stereo.flac", 1.0, 44100, 2), 1.0},
                                  {tone("long.ogg", 12.0, 48000, 1), 12.0}};
    AudioFileDurationReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const Duration d = runBlocking(reader.duration(c.file));
        EXPECT_NEAR(d.toSeconds(), c.seconds, 0.01);
    }
}

// A download or copy cut short keeps its header, which still states the whole length: the file
// plays for what decodes, and the length it states comes beside.
TEST_F(AudioFileTest, AFileCutShortLastsWhatDecodesAndKeepsTheLengthItStates) {
    const auto cut = [](const std::filesystem::path& whole, const std::string& name,
                        double fraction) {
        const auto file = folder_ / name;
        std::filesystem::copy_file(whole, file, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(
            file, static_cast<std::uintmax_t>(
                      static_cast<double>(std::filesystem::file_size(whole)) * fraction));
        return file;
    };
    const auto flac = tone("ten.flac", 10.0);
    const auto wav = tone("ten.wav", 10.0);
    const auto mp3File = folder_ / "ten.mp3";
    EXPECT_EQ(SpeechFixtures::run({"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-c:a",
                                   "libmp3lame", mp3File.string()}),
              0);
    struct Case {
        std::filesystem::path file;
        bool endsEarly;
    };
    const std::vector<Case> cases{{flac, false},
                                  {cut(flac, "cut.flac", 0.4), true},
                                  {cut(wav, "cut.wav", 0.25), true},
                                  {cut(wav, "cut-by-a-byte.wav", 0.99999), false},
                                  {cut(mp3File, "cut.mp3", 0.5), true}};
    AudioFileDurationReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const AudioFileLength length = runBlocking(reader.length(c.file));
        EXPECT_EQ(length.endsEarly(), c.endsEarly);
        const double decoded = decodeAll(c.file).seconds;
        if (c.endsEarly) {
            EXPECT_NEAR(length.playable.toSeconds(), decoded, 0.01);
            ASSERT_TRUE(length.stated);
            EXPECT_GT(length.stated->toSeconds(), decoded + 1);
        } else {
            EXPECT_NEAR(length.playable.toSeconds(), decoded, 0.1);
        }
        EXPECT_EQ(runBlocking(reader.duration(c.file)), length.playable);
        EXPECT_EQ(AudioFileDurationReader::read(c.file), length.playable);
    }
}

TEST_F(AudioFileTest, WhatIsNotAudioLastsZero) {
    const auto text = folder_ / "notes.txt";
    std::ofstream(text) << "this is not audio\n";
    const auto empty = folder_ / "empty.m4a";
    std::ofstream{empty};
    const auto garbage = folder_ / "garbage.wav";
    std::ofstream(garbage) << std::string(4096, '\x7f');
    for (const auto& file : {text, empty, garbage, folder_ / "missing.mp3", folder_}) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(AudioFileDurationReader::read(file), Duration());
    }
}

TEST_F(AudioFileTest, DecoderDeliversTheWholeFileAsSixteenKilohertzMono) {
    AudioFileDecoder decoder(tone("decode.wav", 1.5, 48000, 2));
    EXPECT_NEAR(decoder.statedSeconds(), 1.5, 0.01);
    std::vector<std::int16_t> chunk;
    std::size_t samples = 0;
    std::int16_t peak = 0;
    while (decoder.read(chunk)) {
        EXPECT_FALSE(chunk.empty());
        samples += chunk.size();
        for (const std::int16_t s : chunk) {
            peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(s)));
        }
    }
    EXPECT_TRUE(chunk.empty());
    EXPECT_FALSE(decoder.read(chunk)); // stays at the end
    EXPECT_NEAR(static_cast<double>(samples), 1.5 * 16000, 32);
    EXPECT_GT(peak, 1000);
}

TEST_F(AudioFileTest, DecoderRefusesWhatItCannotRead) {
    const auto text = folder_ / "readme.txt";
    std::ofstream(text) << "plain text\n";
    EXPECT_THROW(AudioFileDecoder{folder_ / "absent.wav"}, AudioFileReadError);
    EXPECT_THROW(AudioFileDecoder{text}, AudioFileReadError);
    try {
        AudioFileDecoder decoder(folder_ / "absent.wav");
    } catch (const AudioFileReadError& error) {
        EXPECT_NE(std::string(error.what()).find("absent.wav"), std::string::npos);
    }
}

// A tiny WAV file whose INFO list states tags of gigabytes is refused without FFmpeg
// allocating what they state (each test runs in a process of its own: the peak is this one's).
TEST_F(AudioFileTest, StatedSizesInAWavFileAllocateNothingLarge) {
    const unsigned char bytes[] = {
        'R',  'I',  'F',  'F', 0x86, 0x06, 0,    0,    'W',  'A',  'V',  'E',  'f',  'm',  't',
        ' ',  0x10, 0,    0,   0,    0x01, 0,    0x02, 0,    0x40, 0x1f, 0,    0,    0x80, 0x3e,
        0,    0xf9, 0x02, 0,   0x08, 0,    'L',  'I',  'S',  'T',  0x1a, 0,    0xfa, 0xff, 'I',
        'N',  'F',  'O',  'I', 'S',  'F',  'T',  0x0e, 0,    0,    0,    'L',  'a',  'v',  'f',
        '5',  0,    '4',  '2', '7',  '.',  '1',  '0',  '0',  0,    'd',  'a',  't',  'p',  'r',
        'o',  't',  'o',  'c', 'o',  'l',  '_',  'w',  'h',  'i',  't',  'e',  'l',  0x80, 0x80,
        0x7e, 0xe6, 'I',  'S', 'F',  'T',  0x0e, 0,    0x8a, 0x8a, 0x8b, 0x8b, 0x8b, 0x8b, 0x8b};
    const auto file = folder_ / "stated-gigabytes.wav";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    EXPECT_THROW(AudioFileDecoder{file}, AudioFileReadError);
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 1'000'000) << "peak resident kilobytes";
}

// Joined files whose channels or rate change part-way (one file after another, named as the
// takes are) decode whole at the right speed; files that are not plain audio are refused quickly,
// whatever their name, and never make the decoder read another file.
TEST_F(AudioFileTest, HostileAndJoinedFilesDecodeRightOrAreRefused) {
    const auto stereoMp3 = mp3("stereo.mp3", 44100, 2);
    const auto monoMp3 = mp3("mono.mp3", 44100, 1);
    const auto slowMp3 = mp3("mono22.mp3", 22050, 1);
    const auto stereoAac = adts("stereo.aac", 44100, 2);
    const auto monoAac = adts("mono.aac", 44100, 1);
    const auto slowAac = adts("mono16.aac", 16000, 1);
    // Audio that playlists and manifests below name: whatever reads it reads another file.
    const auto secret = tone("secret.wav", 3.0);
    mp3("secret.mp3", 44100, 1);
    encoded("secret.mp4", 44100, 1, {"-c:a", "aac", "-f", "mp4"});

    const auto fifo = folder_ / "fifo.m4a";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto link = folder_ / "link.m4a";
    std::filesystem::create_symlink(secret, link);
    const auto directory = folder_ / "folder.m4a";
    std::filesystem::create_directory(directory);

    struct Case {
        std::string label;
        std::filesystem::path file;
        // None: refused with AudioFileReadError. Else the length the decode must have and the
        // seconds of 440 Hz tone in it.
        std::optional<double> seconds;
        double toneSeconds = 0;
    };
    // Joined files last as long as their parts: a part at the wrong speed would not.
    const auto join = [](const std::string& name, const std::vector<std::filesystem::path>& parts) {
        return Case{name, joined(name, parts), secondsOfParts(parts), 1.0 * parts.size()};
    };
    const std::vector<Case> cases{
        join("stereo then mono MP3.m4a", {stereoMp3, monoMp3}),
        join("mono then stereo MP3.m4a", {monoMp3, stereoMp3}),
        join("MP3 at 44.1 then 22.05 kHz.m4a", {monoMp3, slowMp3}),
        join("stereo then mono AAC.m4a", {stereoAac, monoAac}),
        join("mono then stereo AAC.m4a", {monoAac, stereoAac}),
        join("AAC at 44.1 then 16 kHz.m4a", {monoAac, slowAac}),
        {"FLAC in blocks of 65,535 samples at 8 kHz",
         encoded("blocks.flac", 8000, 1, {"-c:a", "flac", "-frame_size", "65535"}), 1.0, 1.0},
        {"WAV stating 1 Hz", wav("one-hertz.wav", 1, 2, 4000), std::nullopt},
        {"WAV stating 0 Hz", wav("zero-hertz.wav", 0, 2, 4000), std::nullopt},
        {"FIFO", fifo, std::nullopt},
        {"folder", directory, std::nullopt},
        {"character device", "/dev/zero", std::nullopt},
        {"symbolic link to audio", link, 3.0, 3.0},
        {"HLS playlist",
         text("hls.m4a", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1.0,\nsecret.mp3\n"
                         "#EXT-X-ENDLIST\n"),
         std::nullopt},
        {"DASH manifest",
         text("dash.m4a",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
              "mediaPresentationDuration=\"PT3S\" minBufferTime=\"PT1S\" "
              "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n"
              "<Period><AdaptationSet mimeType=\"audio/mp4\" contentType=\"audio\">"
              "<Representation id=\"a\" bandwidth=\"64000\" codecs=\"mp4a.40.2\" "
              "audioSamplingRate=\"44100\"><BaseURL>secret.mp4</BaseURL></Representation>"
              "</AdaptationSet></Period>\n"
              "</MPD>\n"),
         std::nullopt},
        {"concatenation script", text("concat.m4a", "ffconcat version 1.0\nfile secret.wav\n"),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The decode runs on its own thread, which owns what it touches, so that a decoder that
        // never ends fails the case instead of holding the test.
        std::promise<std::variant<Decoded, std::string>> promise;
        auto decoding = promise.get_future();
        std::thread([file = c.file, promise = std::move(promise)]() mutable {
            try {
                promise.set_value(decodeAll(file));
            } catch (const AudioFileReadError& error) {
                promise.set_value(std::string(error.what()));
            }
        }).detach();
        // A hang guard only: every case ends at once unless the decoder waits for a writer.
        if (decoding.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the decoder hangs";
            // Let a reader stuck on the FIFO see its end.
            ::close(::open(c.file.c_str(), O_WRONLY | O_NONBLOCK));
            continue;
        }
        const auto outcome = decoding.get();
        const Decoded* decoded = std::get_if<Decoded>(&outcome);
        if (const auto* refusal = std::get_if<std::string>(&outcome)) {
            EXPECT_NE(refusal->find(c.file.filename().string()), std::string::npos) << *refusal;
        }
        EXPECT_EQ(decoded != nullptr, c.seconds.has_value());
        if (decoded == nullptr || !c.seconds) {
            EXPECT_EQ(AudioFileDurationReader::read(c.file), Duration());
            continue;
        }
        // A joined MP3 keeps the second part's gapless padding: a few hundredths of a second.
        EXPECT_NEAR(decoded->seconds, *c.seconds, 0.1);
        // 440 Hz crosses zero 880 times a second: no part is lost or repeated.
        EXPECT_NEAR(static_cast<double>(decoded->crossings), 880 * c.toneSeconds,
                    0.03 * 880 * c.toneSeconds);
        EXPECT_LE(decoded->largestChunk, AudioFileDecoder::kMaxChunkSamples);
    }
}

} // namespace
} // namespace orlune
