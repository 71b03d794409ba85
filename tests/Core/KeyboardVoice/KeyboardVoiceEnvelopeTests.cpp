/*
 * Exercises the envelope that carries a keyboard voice session between the side that posts
 * commands and the side that carries them out. A command is posted, then taken, which moves the
 * phase on; progress and results are published back, and the requesting document claims the text.
 * Time is passed in explicitly, so staleness, expiry and result life can be checked to the exact
 * second. The tests also fix which error wins when several apply, and which states count as valid.
 */
#include "Core/Json/JsonCoding.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceEnvelope.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orlune {
namespace {

using Command = KeyboardVoiceCommand;
using Phase = KeyboardVoicePhase;
using Kind = KeyboardVoiceError::Kind;
using MaybeEnvelope = std::optional<KeyboardVoiceEnvelope>;

// Times in the tests are offsets from this instant, written as at(seconds).
const Date kStart = Date::fromSecondsSinceReferenceDate(800000000);
// The document that owns the requests made here; a claim under any other id must come back empty.
const Uuid kDocument = *Uuid::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");

Date at(double seconds) {
    return kStart.adding(seconds);
}

// Turns a thrown KeyboardVoiceError into its kind, and gives nullopt when the call succeeds. Other
// exceptions pass through and fail the test.
template <class F>
std::optional<Kind> errorOf(F&& f) {
    try {
        f();
    } catch (const KeyboardVoiceError& e) {
        return e.kind();
    }
    return std::nullopt;
}

// A session in the envelope, driven through the store's steps.
struct Session {
    // Kept as an optional because the static steps accept an envelope that may be empty;
    // startSession fills it in. The accessors e() and s() dereference it without a check, so they
    // rely on the constructor having run that step.
    MaybeEnvelope envelope;
    Uuid id;

    explicit Session(double lifetime = 300) {
        id = KeyboardVoiceEnvelope::startSession(envelope, lifetime, "Processed on this computer",
                                                 kStart)
                 .sessionID;
    }
    KeyboardVoiceEnvelope& e() { return *envelope; }
    KeyboardVoiceSnapshot& s() { return envelope->snapshot; }

    // Gives the command a fresh id on every call. To test a repeated command, keep the returned
    // object and post it twice.
    Command command(Command::Action action) {
        return Command{Uuid::random(), id, std::move(action)};
    }
    void post(const Command& c) { KeyboardVoiceEnvelope::post(envelope, c); }
    // Returns nullopt when nothing is waiting, or when the waiting command no longer applies.
    std::optional<Command> take(Date now = kStart) {
        return KeyboardVoiceEnvelope::takeCommand(envelope, id, now);
    }
    // Posts a Start and takes it at once, leaving the session in the recording phase with the
    // returned request as its current one.
    KeyboardVoiceRequest begin(std::optional<KeyboardVoiceDelivery> delivery = std::nullopt) {
        const KeyboardVoiceRequest request{Uuid::random(), kDocument, delivery};
        post(command(Command::Start{request}));
        EXPECT_TRUE(take());
        return request;
    }
    // The default time is kStart, so a test that depends on the heartbeat must pass a later time
    // itself.
    void publish(KeyboardVoicePublication p, Date now = kStart) {
        KeyboardVoiceEnvelope::publish(envelope, id, p, now);
    }
};

TEST(KeyboardVoiceEnvelope, NewSessionFixture) {
    Session session(900);
    // A lifetime of 900 seconds is asked for but capped, so the session ends 300 seconds after its
    // start.
    EXPECT_EQ(session.s().expiresAt, at(300));
    EXPECT_EQ(session.s().phase, Phase::ready);
    EXPECT_TRUE(session.s().acceptingCommands);
    EXPECT_TRUE(session.e().isValid());
    const Json json = toJson(session.e());
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.push_back(it.key());
    }
    // The key order is part of the format checked here. No command is waiting, so no key is
    // written for one.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "snapshot", "commandIDs", "requestIDs",
                                              "resultPublished"}));
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(fromJson<KeyboardVoiceEnvelope>(json), session.e());
}

TEST(KeyboardVoiceEnvelope, AgeingInTime) {
    struct Row {
        const char* name;
        double now;
        bool accepting;
    };
    // Heartbeat staleness 5 s, heartbeat in the future, lifetime end.
    const std::vector<Row> rows{
        {"fresh", 0, true},        {"4.9s", 4.9, true},    {"5s", 5, false},
        {"future", -0.001, false}, {"lapsed", 300, false},
    };
    for (const auto& row : rows) {
        Session session;
        // The result tells whether anything changed. In these rows that happens exactly when the
        // session stops accepting commands.
        const bool changed = session.e().expire(at(row.now));
        EXPECT_EQ(session.s().acceptingCommands, row.accepting) << row.name;
        EXPECT_EQ(changed, !row.accepting) << row.name;
        // Nothing in flight: retiring closes.
        EXPECT_EQ(session.s().phase == Phase::closed, !row.accepting) << row.name;
    }
    // Near the end of its life the heartbeat keeps a session going until expiresAt.
    Session refreshed(10);
    // Set by hand so that staleness cannot interfere: at 9.99 the heartbeat is 0.99 seconds old
    // and the session lives on, while at 10 its own lifetime ends it.
    refreshed.s().heartbeatAt = at(9);
    EXPECT_FALSE(refreshed.e().expire(at(9.99)));
    EXPECT_TRUE(refreshed.e().expire(at(10)));
}

TEST(KeyboardVoiceEnvelope, RetiringKeepsATakeInFlight) {
    Session session;
    const auto request = session.begin();
    // The fields are phase, request, message, result text, audio level and whether an image was
    // copied.
    session.publish({Phase::recording, request, "Listening", std::nullopt, 0.5f, false});
    // The last publication was at 0, so at 5 the heartbeat is stale. Because a take is under way,
    // the session is retired and not closed: phase and request stay, while level and message are
    // cleared.
    EXPECT_TRUE(session.e().expire(at(5)));
    EXPECT_FALSE(session.s().acceptingCommands);
    EXPECT_EQ(session.s().phase, Phase::recording);
    EXPECT_EQ(session.s().request, request);
    EXPECT_FALSE(session.s().audioLevel);
    EXPECT_FALSE(session.s().message);
    EXPECT_TRUE(session.e().isValid());
    // The outcome may still be published and claimed; the claim closes the retired session.
    session.publish({Phase::completed, request, "note", "the text", std::nullopt, false}, at(6));
    // A claim from a document that did not make the request gets nothing and leaves the result in
    // place, so the rightful claim below still succeeds.
    EXPECT_EQ(KeyboardVoiceEnvelope::claimResult(session.envelope, request.id, Uuid::random(),
                                                 false, at(7)),
              std::nullopt);
    EXPECT_EQ(
        KeyboardVoiceEnvelope::claimResult(session.envelope, request.id, kDocument, false, at(7)),
        "the text");
    EXPECT_EQ(session.s().phase, Phase::closed);
    // Closing also empties the recorded ids, since no further command can arrive for this session.
    EXPECT_TRUE(session.e().commandIDs.empty());
    EXPECT_TRUE(session.e().requestIDs.empty());
}

TEST(KeyboardVoiceEnvelope, ResultLife) {
    Session session;
    const auto request = session.begin();
    session.publish({Phase::completed, request, "note", "text", std::nullopt, false}, at(1));
    // A result lives for 120 seconds after it is published, here from 1 to 121.
    EXPECT_EQ(session.s().resultExpiresAt, at(121));
    // Keep the heartbeat fresh so only the result's life matters.
    session.s().heartbeatAt = at(120);
    EXPECT_FALSE(session.e().expire(at(120.9)));
    // The limit itself counts as expired. Text and message go, but the phase stays completed
    // because the session still accepts commands.
    EXPECT_TRUE(session.e().expire(at(121)));
    EXPECT_FALSE(session.s().result);
    EXPECT_FALSE(session.s().message);
    EXPECT_EQ(session.s().phase, Phase::completed);

    // Retired meanwhile: the end of the result's life closes the session.
    Session retired;
    const auto other = retired.begin();
    retired.publish({Phase::completed, other, std::nullopt, "text", std::nullopt, false}, at(1));
    // Retiring does not discard an unclaimed result, so the session stays open until that result
    // is claimed or runs out.
    KeyboardVoiceEnvelope::retireSession(retired.envelope, retired.id, at(2));
    EXPECT_FALSE(retired.s().acceptingCommands);
    retired.e().expire(at(121));
    EXPECT_EQ(retired.s().phase, Phase::closed);
}

TEST(KeyboardVoiceEnvelope, PostRules) {
    Session session;
    // This command is left waiting on purpose, because the next two checks need it to be untaken.
    const auto first = session.command(Command::Start{{Uuid::random(), kDocument, std::nullopt}});
    session.post(first);
    EXPECT_EQ(errorOf([&] { session.post(session.command(Command::EndSession{})); }),
              Kind::pendingCommand);
    // A command is waiting here too, yet the repeated id is what gets reported: the duplicate
    // check comes before the pending one.
    EXPECT_EQ(errorOf([&] { session.post(first); }), Kind::duplicateCommand);
    ASSERT_TRUE(session.take());
    // Even long after it was taken.
    EXPECT_EQ(errorOf([&] { session.post(first); }), Kind::duplicateCommand);
    // The second id names a session other than the one in the envelope.
    const Command stranger{Uuid::random(), Uuid::random(), Command::EndSession{}};
    EXPECT_EQ(errorOf([&] { session.post(stranger); }), Kind::staleSession);
    MaybeEnvelope none;
    EXPECT_EQ(errorOf([&] { KeyboardVoiceEnvelope::post(none, first); }), Kind::unavailable);

    Session full;
    // One place is left, so a last command can still be posted and taken. The loop then replaces
    // the default ids with distinct ones.
    full.e().commandIDs.resize(KeyboardVoiceEnvelope::identifierCapacity - 1);
    for (auto& id : full.e().commandIDs) {
        id = Uuid::random();
    }
    const auto last = full.command(Command::EndSession{});
    full.post(last);
    ASSERT_TRUE(full.take());
    Session capacity;
    // With the list full, even a command to end the session is refused, although none is waiting.
    capacity.e().commandIDs.assign(KeyboardVoiceEnvelope::identifierCapacity, Uuid());
    for (auto& id : capacity.e().commandIDs) {
        id = Uuid::random();
    }
    EXPECT_EQ(errorOf([&] { capacity.post(capacity.command(Command::EndSession{})); }),
              Kind::sessionCapacityReached);

    Session retired;
    // Nothing is in flight, so retiring leaves no session that could accept a command.
    KeyboardVoiceEnvelope::retireSession(retired.envelope, retired.id, kStart);
    EXPECT_EQ(errorOf([&] { retired.post(retired.command(Command::EndSession{})); }),
              Kind::unavailable);
}

TEST(KeyboardVoiceEnvelope, AdmissionTable) {
    // Placed among the recorded request ids in every row, so an action using it counts as a
    // repeat.
    const Uuid seen = Uuid::random();
    struct Row {
        const char* name;
        Phase phase;
        // A function, because the id of the current request is created anew for each row inside
        // the loop.
        std::function<Command::Action(const Uuid& current)> action;
        std::optional<Kind> error;
    };
    const auto start = [](Uuid id) { return Command::Start{{id, kDocument, std::nullopt}}; };
    const auto transform = [](Uuid id, std::string source) {
        return Command::Transform{
            {id, kDocument, TextTransform::slackMessage(), std::move(source), std::nullopt}};
    };
    // Start and Transform are admitted when ready, completed or failed, and need a new id. Finish
    // needs the current request and the recording phase, while Cancel needs just the current
    // request. The order of checks shows too: an empty source is reported before a repeated id,
    // and Finish in ready reports the wrong request before the wrong phase.
    const std::vector<Row> rows{
        {"startReady", Phase::ready, [&](auto&) { return start(Uuid::random()); }, std::nullopt},
        {"startCompleted", Phase::completed, [&](auto&) { return start(Uuid::random()); },
         std::nullopt},
        {"startFailed", Phase::failed, [&](auto&) { return start(Uuid::random()); }, std::nullopt},
        {"startDuplicate", Phase::completed, [&](auto&) { return start(seen); },
         Kind::duplicateRequest},
        {"startRecording", Phase::recording, [&](auto&) { return start(Uuid::random()); },
         Kind::invalidTransition},
        {"startTranscribing", Phase::transcribing, [&](auto&) { return start(Uuid::random()); },
         Kind::invalidTransition},
        {"startPolishing", Phase::polishing, [&](auto&) { return start(Uuid::random()); },
         Kind::invalidTransition},
        {"transformBlank", Phase::ready, [&](auto&) { return transform(Uuid::random(), "  "); },
         Kind::invalidValue},
        {"transformInvalidBeforeDuplicate", Phase::completed,
         [&](auto&) { return transform(seen, ""); }, Kind::invalidValue},
        {"transformDuplicate", Phase::completed, [&](auto&) { return transform(seen, "x"); },
         Kind::duplicateRequest},
        {"transformRecording", Phase::recording,
         [&](auto&) { return transform(Uuid::random(), "x"); }, Kind::invalidTransition},
        {"finishRecording", Phase::recording,
         [](const Uuid& current) { return Command::Finish{current}; }, std::nullopt},
        {"finishOther", Phase::recording, [](auto&) { return Command::Finish{Uuid::random()}; },
         Kind::wrongRequest},
        {"finishNoRequest", Phase::ready, [](auto&) { return Command::Finish{Uuid::random()}; },
         Kind::wrongRequest},
        {"finishTranscribing", Phase::transcribing,
         [](const Uuid& current) { return Command::Finish{current}; }, Kind::invalidTransition},
        {"cancelCurrent", Phase::polishing,
         [](const Uuid& current) { return Command::Cancel{current}; }, std::nullopt},
        {"cancelOther", Phase::polishing, [](auto&) { return Command::Cancel{Uuid::random()}; },
         Kind::wrongRequest},
        {"endSession", Phase::transcribing, [](auto&) { return Command::EndSession{}; },
         std::nullopt},
    };
    for (const auto& row : rows) {
        Session session;
        const Uuid current = Uuid::random();
        // State is set directly and not through post and take, so a row can begin in any phase
        // without passing through the ones before it.
        session.e().requestIDs = {seen, current};
        // A ready session has no request, so a Finish there cannot match one.
        if (row.phase != Phase::ready) {
            session.s().request = KeyboardVoiceRequest{current, kDocument, std::nullopt};
        }
        session.s().phase = row.phase;
        session.e().resultPublished = row.phase == Phase::completed;
        EXPECT_EQ(errorOf([&] { session.e().checkAdmission(row.action(current)); }), row.error)
            << row.name;
    }
}

TEST(KeyboardVoiceEnvelope, TakeCarriesOutEachAction) {
    Session session;
    const KeyboardVoiceRequest request{Uuid::random(), kDocument, std::nullopt};
    session.post(session.command(Command::Start{request}));
    ASSERT_TRUE(session.take());
    EXPECT_EQ(session.s().phase, Phase::recording);
    EXPECT_EQ(session.s().request, request);
    // The request id is recorded, which is what later lets a repeated Start be recognised.
    EXPECT_EQ(session.e().requestIDs, std::vector<Uuid>{request.id});
    // Taking removes the command, so it cannot be carried out twice.
    EXPECT_EQ(session.take(), std::nullopt);

    session.post(session.command(Command::Finish{request.id}));
    ASSERT_TRUE(session.take());
    EXPECT_EQ(session.s().phase, Phase::transcribing);

    session.post(session.command(Command::Cancel{request.id}));
    ASSERT_TRUE(session.take());
    EXPECT_EQ(session.s().phase, Phase::ready);
    // Cancelling drops the request and returns to ready, which lets the Transform below be
    // admitted.
    EXPECT_FALSE(session.s().request);

    const KeyboardTransformRequest reshape{Uuid::random(), kDocument, TextTransform::linkedInPost(),
                                           "source", KeyboardVoiceDelivery::pasteboard};
    session.post(session.command(Command::Transform{reshape}));
    ASSERT_TRUE(session.take());
    EXPECT_EQ(session.s().phase, Phase::polishing);
    // A reshape has nothing to record or transcribe, so it goes straight to polishing, and the
    // snapshot keeps the shorter request derived from it.
    EXPECT_EQ(session.s().request, reshape.voiceRequest());

    const Date heartbeat = session.s().heartbeatAt;
    session.post(session.command(Command::EndSession{}));
    // Ending the session in the middle of a take stops intake but leaves the phase alone, so the
    // outcome can still arrive. The heartbeat keeps its old value even though this take happens a
    // second later.
    ASSERT_TRUE(session.take(at(1)));
    EXPECT_FALSE(session.s().acceptingCommands);
    EXPECT_EQ(session.s().phase, Phase::polishing);
    EXPECT_EQ(session.s().heartbeatAt, heartbeat);
    EXPECT_TRUE(session.e().isValid());
}

TEST(KeyboardVoiceEnvelope, OvertakenFinishIsDroppedSilently) {
    Session session;
    const auto request = session.begin();
    const auto finish = session.command(Command::Finish{request.id});
    session.post(finish);
    // The recording side moves on by itself before the Finish is taken, and Finish is not admitted
    // while transcribing.
    session.publish(
        {Phase::transcribing, request, std::nullopt, std::nullopt, std::nullopt, false});
    EXPECT_EQ(session.take(), std::nullopt);
    EXPECT_FALSE(session.e().command);
    // The dropped command leaves the waiting slot, but its id stays on record.
    EXPECT_EQ(session.e().commandIDs.back(), finish.id);
    EXPECT_EQ(session.s().phase, Phase::transcribing);
}

TEST(KeyboardVoiceEnvelope, PhaseTableOfPublish) {
    using P = Phase;
    const std::vector<P> phases{P::ready,     P::recording, P::transcribing,
                                P::polishing, P::completed, P::failed};
    // Repeating a phase is a refresh and is allowed. Otherwise a take moves forward, possibly
    // skipping steps: recording may go straight to completed, but polishing may not go back to
    // transcribing. Leaving ready, completed or failed takes a command, not a publication.
    const auto allowed = [](P from, P to) {
        if (from == to) {
            return true;
        }
        switch (from) {
        case P::recording:
            return to == P::transcribing || to == P::polishing || to == P::completed ||
                   to == P::failed;
        case P::transcribing:
            return to == P::polishing || to == P::completed || to == P::failed;
        case P::polishing:
            return to == P::completed || to == P::failed;
        default:
            return false;
        }
    };
    // All 36 pairs of the six phases are tried. Closed is left out because publishing it follows
    // rules of its own, tested further down.
    for (const P from : phases) {
        for (const P to : phases) {
            Session session;
            std::optional<KeyboardVoiceRequest> request;
            if (from != P::ready) {
                // Pasteboard delivery allows a completion with neither text nor image. With no
                // delivery set, the moves to completed would fail as an invalid value.
                request = session.begin(KeyboardVoiceDelivery::pasteboard);
                // begin always ends in recording, so the starting phase is then forced.
                session.s().phase = from;
            }
            const auto error = errorOf([&] {
                session.publish({to, request, std::nullopt, std::nullopt, std::nullopt, false},
                                at(1));
            });
            const std::string label =
                std::string(rawValue(from)) + "->" + std::string(rawValue(to));
            if (allowed(from, to)) {
                EXPECT_EQ(error, std::nullopt) << label;
                EXPECT_EQ(session.s().phase, to) << label;
                // A successful publication also renews the heartbeat, which keeps the session from
                // going stale.
                EXPECT_EQ(session.s().heartbeatAt, at(1)) << label;
            } else {
                EXPECT_EQ(error, Kind::invalidTransition) << label;
            }
        }
    }
}

TEST(KeyboardVoiceEnvelope, PublishRules) {
    struct Row {
        const char* name;
        std::optional<KeyboardVoiceDelivery> delivery;
        // Runs after the request has begun and before the publication under test, to put the
        // session into the state a row needs.
        std::function<void(Session&, const KeyboardVoiceRequest&)> before;
        KeyboardVoicePublication publication;
        std::optional<Kind> error;
    };
    // For rows that need nothing beyond a take that has just begun.
    const auto none = [](Session&, const KeyboardVoiceRequest&) {};
    // Gives the request its one result, so that a row can test what may follow.
    const auto completedOnce = [](Session& s, const KeyboardVoiceRequest& r) {
        s.publish({Phase::completed, r, std::nullopt, "first", std::nullopt, false});
    };
    const auto pb = KeyboardVoiceDelivery::pasteboard;
    // A pasteboard request must not hand over text or an image, because its completion carries no
    // outcome. Any other request needs text or an image, but not both, with its first completion.
    // After that, a completion without an outcome is a refresh, while a second text is refused.
    const std::vector<Row> rows{
        {"textToPasteboardRequest",
         pb,
         none,
         {Phase::completed, {}, std::nullopt, "text", std::nullopt, false},
         Kind::invalidValue},
        {"imageToPasteboardRequest",
         pb,
         none,
         {Phase::completed, {}, std::nullopt, std::nullopt, std::nullopt, true},
         Kind::invalidValue},
        {"pasteboardCompletion",
         pb,
         none,
         {Phase::completed, {}, std::nullopt, std::nullopt, std::nullopt, false},
         std::nullopt},
        {"completionWithoutOutcome",
         std::nullopt,
         none,
         {Phase::completed, {}, std::nullopt, std::nullopt, std::nullopt, false},
         Kind::invalidValue},
        {"refreshOfCompletion",
         std::nullopt,
         completedOnce,
         {Phase::completed, {}, "msg", std::nullopt, std::nullopt, false},
         std::nullopt},
        {"secondText",
         std::nullopt,
         completedOnce,
         {Phase::completed, {}, std::nullopt, "second", std::nullopt, false},
         Kind::invalidTransition},
        {"emptyText",
         std::nullopt,
         none,
         {Phase::completed, {}, std::nullopt, "", std::nullopt, false},
         Kind::invalidTransition},
        {"textWithImage",
         std::nullopt,
         none,
         {Phase::completed, {}, std::nullopt, "t", std::nullopt, true},
         Kind::invalidTransition},
        {"textWhileRecording",
         std::nullopt,
         none,
         {Phase::recording, {}, std::nullopt, "t", std::nullopt, false},
         Kind::invalidTransition},
        {"image",
         std::nullopt,
         none,
         {Phase::completed, {}, std::nullopt, std::nullopt, std::nullopt, true},
         std::nullopt},
    };
    for (const auto& row : rows) {
        Session session;
        const auto request = session.begin(row.delivery);
        row.before(session, request);
        auto publication = row.publication;
        // The rows leave the request empty because its id is random and known only once begin has
        // run.
        publication.request = request;
        const auto before = session.envelope;
        const auto error = errorOf([&] { session.publish(publication, at(2)); });
        EXPECT_EQ(error, row.error) << row.name;
        if (!error) {
            EXPECT_TRUE(session.e().isValid()) << row.name;
        }
    }
    // Publishing for another request, or on a closed session.
    Session session;
    session.begin();
    // The session is recording, so a move to failed would be allowed; the refusal comes from the
    // unknown request id alone.
    EXPECT_EQ(errorOf([&] {
                  session.publish({Phase::failed,
                                   KeyboardVoiceRequest{Uuid::random(), kDocument, std::nullopt},
                                   "x", std::nullopt, std::nullopt, false});
              }),
              Kind::wrongRequest);
    Session closed;
    // A closed session refuses even a publication of ready without a request.
    closed.e().close(kStart);
    EXPECT_EQ(errorOf([&] {
                  closed.publish({Phase::ready, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, false});
              }),
              Kind::unavailable);
}

TEST(KeyboardVoiceEnvelope, PublishLevelAndClose) {
    Session session;
    const auto request = session.begin();
    session.publish({Phase::recording, request, std::nullopt, std::nullopt, 0.7f, false});
    EXPECT_EQ(session.s().audioLevel, 0.7f);
    // A level sent outside recording is dropped without an error, so the publisher need not clear
    // it first.
    session.publish({Phase::transcribing, request, std::nullopt, std::nullopt, 0.7f, false});
    EXPECT_FALSE(session.s().audioLevel);
    // Closing while a take is in flight keeps the request and stops intake.
    session.publish({Phase::closed, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false});
    EXPECT_EQ(session.s().phase, Phase::transcribing);
    EXPECT_FALSE(session.s().acceptingCommands);
    EXPECT_EQ(session.s().request, request);

    Session idle;
    // With no take to wait for, the same publication closes the session at once.
    idle.publish({Phase::closed, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false});
    EXPECT_EQ(idle.s().phase, Phase::closed);
}

TEST(KeyboardVoiceEnvelope, ValidityRules) {
    struct Row {
        const char* name;
        // Spoils a freshly started envelope, which is valid until this function has run.
        std::function<void(KeyboardVoiceEnvelope&)> change;
    };
    // The session is in the ready phase, so a level of 0.5 is within range but still refused,
    // because levels belong to recording. An image flag of false is refused as well: the field is
    // either true or absent.
    const std::vector<Row> rows{
        {"infiniteHeartbeat",
         [](auto& e) { e.snapshot.heartbeatAt = Date::fromSecondsSinceReferenceDate(INFINITY); }},
        {"lifetimeOver300",
         [](auto& e) { e.snapshot.expiresAt = e.snapshot.heartbeatAt.adding(300.5); }},
        {"tooManyIDs", [](auto& e) { e.commandIDs.resize(1025); }},
        {"commandNotRecorded",
         [](auto& e) {
             // Set directly, the command is missing from commandIDs, which post would have filled
             // in at the same time.
             e.command = Command{Uuid::random(), e.snapshot.sessionID, Command::EndSession{}};
         }},
        {"levelOutOfRange", [](auto& e) { e.snapshot.audioLevel = 1.5f; }},
        {"levelOutsideRecording", [](auto& e) { e.snapshot.audioLevel = 0.5f; }},
        {"copiedImageFalse", [](auto& e) { e.snapshot.copiedImage = false; }},
        {"blankDisclosure", [](auto& e) { e.snapshot.processingDisclosure = " \n"; }},
        {"longMessage", [](auto& e) { e.snapshot.message = std::string(8193, 'm'); }},
        {"requestInReady",
         [](auto& e) {
             // The phase is still ready, where no request may be present.
             e.snapshot.request = KeyboardVoiceRequest{Uuid::random(), kDocument, std::nullopt};
         }},
        {"resultExpiryWithoutResult",
         [](auto& e) { e.snapshot.resultExpiresAt = e.snapshot.heartbeatAt; }},
        {"closedWithDisclosure",
         [](auto& e) {
             // Phase and flag agree with each other here, so what remains wrong is the disclosure
             // text left over from the start of the session.
             e.snapshot.phase = Phase::closed;
             e.snapshot.acceptingCommands = false;
         }},
    };
    for (const auto& row : rows) {
        Session session;
        // Proves that the envelope begins valid, so the failure below is due to the change.
        ASSERT_TRUE(session.e().isValid());
        row.change(session.e());
        EXPECT_FALSE(session.e().isValid()) << row.name;
    }
    // A negative lifetime left is allowed.
    Session late;
    // The distance from heartbeat to expiry is limited upwards only: 300.5 seconds is refused
    // above, while 10 seconds past the expiry is still valid.
    late.s().expiresAt = late.s().heartbeatAt.adding(-10);
    EXPECT_TRUE(late.e().isValid());
}

} // namespace
} // namespace orlune
