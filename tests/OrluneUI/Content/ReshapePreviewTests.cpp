#include "ContentTestSupport.hpp"
#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Content/Reshape/OpenReshapeSettingsAction.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Content/Reshape/ReshapeImageResult.hpp"
#include "OrluneUI/Content/Reshape/ReshapePreview.hpp"
#include "OrluneUI/Content/Reshape/ReshapeTextActions.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using State = TransformPreviewState;

const TextTransform kBullets = TextTransform::layout(TextLayout::bullets);
const TextTransform kFlowchart = TextTransform::diagram(DiagramStyle::flowchart);

struct Calls {
    int cancel = 0;
    int retry = 0;
    int settings = 0;
};

ReshapePreview::Options options(Calls& calls, bool withSettings, bool scrolls = false) {
    ReshapePreview::Options o;
    o.scrollsText = scrolls;
    o.onCancel = [&calls] { ++calls.cancel; };
    o.onRetry = [&calls] { ++calls.retry; };
    if (withSettings) {
        o.onOpenSettings = [&calls] { ++calls.settings; };
    }
    o.textActions = [](const std::string& text, QWidget* parent) -> QWidget* {
        return new ReshapeTextActions(text, nullptr, nullptr, parent);
    };
    return o;
}

GeneratedImage png() {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return {{bytes.begin(), bytes.end()}, "image/png"};
}

template <class T>
T* only(QWidget* root, const char* identifier) {
    const QList<T*> found = root->findChildren<T*>(identifier);
    return found.size() == 1 ? found.front() : nullptr;
}

// What a reader meets, top to bottom: identifiers of the named widgets that show.
std::vector<QString> shownIdentifiers(QWidget* root) {
    std::vector<std::pair<int, QString>> found;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->objectName().startsWith("reshape.") && w->isVisibleTo(root)) {
            found.emplace_back(w->mapTo(root, QPoint(0, 0)).y(), w->objectName());
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QString> out;
    for (const auto& [y, name] : found) {
        out.push_back(name);
    }
    return out;
}

TEST(ReshapePreview, RowsPerStateByTable) {
    struct Case {
        const char* name;
        State state;
        std::vector<QString> rows;
    };
    const std::vector<Case> cases{
        {"idle: nothing at all", State::idle(), {}},
        {"running",
         State::running(kBullets),
         {"reshape.heading", "reshape.progress", "reshape.cancel"}},
        {"finished with a text",
         State::finished(kBullets, TransformResult::text("- one")),
         {"reshape.heading", "reshape.result", "reshape.copy", "reshape.share"}},
        {"finished with an image",
         State::finished(kFlowchart, TransformResult::image(png())),
         {"reshape.heading", "reshape.image", "reshape.copyImage", "reshape.shareImage"}},
        {"failed",
         State::failed(kBullets, "The service timed out."),
         {"reshape.heading", "reshape.notice", "reshape.reason", "reshape.retry"}},
        {"needs setup",
         State::needsSetup(kBullets, TransformAvailability::needsTextEngine("Set up polishing.")),
         {"reshape.heading", "reshape.notice", "reshape.reason", "reshape.openSettings"}},
    };
    for (const Case& c : cases) {
        test::ContentWindow w(480, 600);
        Calls calls;
        ReshapePreview preview(c.state, options(calls, true), &w.root);
        preview.resize(460, 580);
        w.show();
        std::vector<QString> rows = shownIdentifiers(&preview);
        // The notice's own identifier and the row inside it share a line; keep the order.
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(preview.objectName(), "reshape.preview");
        EXPECT_EQ(preview.heading() != nullptr, c.state.kind() != State::Kind::idle) << c.name;
    }
}

TEST(ReshapePreview, TheHeadingIsTheTransformsTitleAndSymbolReadAsAHeading) {
    test::ContentWindow w;
    Calls calls;
    ReshapePreview preview(State::running(kFlowchart), options(calls, false), &w.root);
    EXPECT_EQ(preview.heading()->titleLabel()->text(), "Flowchart");
    EXPECT_EQ(preview.heading()->symbolView()->symbol(), "flowchart");
    EXPECT_EQ(test::spoken(preview.heading()).role, QAccessible::Heading);
    EXPECT_EQ(test::spoken(preview.heading()).name, "Flowchart");
}

TEST(ReshapePreview, CancelRetryAndOpenSettingsEachCallTheirClosureOncePerTap) {
    test::ContentWindow w(480, 600);
    Calls calls;
    ReshapePreview preview(State::running(kBullets), options(calls, true), &w.root);
    preview.resize(460, 580);
    w.show();
    QTest::mouseClick(only<QWidget>(&preview, "reshape.cancel"), Qt::LeftButton);
    EXPECT_EQ(calls.cancel, 1);
    EXPECT_EQ(test::spoken(only<QWidget>(&preview, "reshape.progress")).name, "Reshaping…");

    preview.setState(State::failed(kBullets, "Couldn't reach the provider: 503."));
    QApplication::processEvents();
    EXPECT_EQ(only<KitLabel>(&preview, "reshape.reason")->text(),
              "Couldn't reach the provider: 503.")
        << "the message unchanged";
    QTest::mouseClick(only<QWidget>(&preview, "reshape.retry"), Qt::LeftButton);
    EXPECT_EQ(calls.retry, 1);

    preview.setState(State::needsSetup(
        kFlowchart, TransformAvailability::needsImageProvider("Turn on Images.")));
    QApplication::processEvents();
    QTest::mouseClick(only<QWidget>(&preview, "reshape.openSettings"), Qt::LeftButton);
    EXPECT_EQ(calls.settings, 1);
    EXPECT_EQ(calls.cancel + calls.retry, 2) << "nothing else ran";
}

TEST(ReshapePreview, NeedsSetupWithoutOpenSettingsShowsNoButtonAndReadyHasItsMessage) {
    test::ContentWindow w;
    Calls calls;
    ReshapePreview preview(State::needsSetup(kBullets, TransformAvailability::ready()),
                           options(calls, false), &w.root);
    w.show();
    EXPECT_EQ(only<QWidget>(&preview, "reshape.openSettings"), nullptr);
    EXPECT_EQ(only<KitLabel>(&preview, "reshape.reason")->text(), "Ready to reshape.");
    EXPECT_EQ(ReshapePreview::setupMessage(TransformAvailability::needsTextEngine("Pick one.")),
              "Pick one.");
}

TEST(ReshapePreview, ALongTextGrowsTheViewOrScrollsInsideTheCard) {
    std::string text;
    for (int i = 0; i < 60; ++i) {
        text += "- a line of the reshaped text\n";
    }
    const State finished = State::finished(kBullets, TransformResult::text(text));
    Calls calls;
    {
        test::ContentWindow w(480, 400);
        ReshapePreview preview(finished, options(calls, false, false), &w.root);
        EXPECT_EQ(only<QScrollArea>(&preview, "reshape.resultScroll"), nullptr);
        EXPECT_GT(preview.sizeHint().height(), 1000) << "the view grows with the text";
        EXPECT_EQ(only<QLabel>(&preview, "reshape.result")->text().toStdString(), text);
    }
    {
        test::ContentWindow w(480, 400);
        ReshapePreview preview(finished, options(calls, false, true), &w.root);
        preview.resize(460, 380);
        w.show();
        auto* scroll = only<QScrollArea>(&preview, "reshape.resultScroll");
        ASSERT_NE(scroll, nullptr);
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "sixty lines scroll";
        EXPECT_LE(preview.height(), 380);
        EXPECT_GT(scroll->widget()->height(), scroll->viewport()->height());
        auto* result = only<QLabel>(&preview, "reshape.result");
        EXPECT_TRUE(result->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    {
        // Two lines fit the card: no scroll bar over them.
        test::ContentWindow w(480, 400);
        ReshapePreview preview(
            State::finished(kBullets, TransformResult::text("- one line\n- and another")),
            options(calls, false, true), &w.root);
        preview.resize(460, 380);
        w.show();
        auto* scroll = only<QScrollArea>(&preview, "reshape.resultScroll");
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    }
}

TEST(ReshapePreview, AChangeOfStateFadesInUnlessReduceMotionIsOn) {
    test::ContentWindow w(480, 600);
    Calls calls;
    ReshapePreview preview(State::running(kBullets), options(calls, false), &w.root);
    w.show();
    EXPECT_DOUBLE_EQ(preview.bodyOpacity(), 1) << "the first state does not fade";
    preview.setState(State::finished(kBullets, TransformResult::text("- one")));
    EXPECT_TRUE(preview.isFrameClockRunning());
    w.executor.advanceBy(110ms);
    EXPECT_GT(preview.bodyOpacity(), 0.0);
    EXPECT_LT(preview.bodyOpacity(), 1.0);
    w.executor.advanceBy(120ms);
    EXPECT_DOUBLE_EQ(preview.bodyOpacity(), 1);

    KitEnvironment::setReduceMotion(&w.root, true);
    preview.setState(State::running(kBullets));
    preview.setState(State::finished(kBullets, TransformResult::text("- two")));
    EXPECT_DOUBLE_EQ(preview.bodyOpacity(), 1) << "not animated";
    EXPECT_FALSE(preview.isFrameClockRunning());
    EXPECT_EQ(preview.body()->graphicsEffect(), nullptr);
}

TEST(ReshapePreview, AnEqualStateKeepsTheBodyAndItsImageResult) {
    test::ContentWindow w;
    Calls calls;
    const State state = State::finished(kFlowchart, TransformResult::image(png()));
    ReshapePreview preview(state, options(calls, false), &w.root);
    w.show();
    QWidget* before = preview.body();
    preview.setState(state);
    EXPECT_EQ(preview.body(), before);
    auto* image = qobject_cast<ReshapeImageResult*>(before);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(test::spoken(image->imageView()).name, "Flowchart diagram")
        << "the image takes the transform's title";
}

TEST(ReshapePreview, TheSpinnerTurnsOnlyWhileShownAndStandsStillUnderReduceMotion) {
    test::ContentWindow w;
    Calls calls;
    ReshapePreview preview(State::running(kBullets), options(calls, false), &w.root);
    auto* spinner = preview.findChild<ReshapeProgressSpinner*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(test::activeTimers(&preview), 0);
    w.show();
    EXPECT_TRUE(spinner->isFrameClockRunning());
    KitEnvironment::setReduceMotion(&w.root, true);
    EXPECT_FALSE(spinner->isFrameClockRunning());
    EXPECT_EQ(test::activeTimers(&preview), 0);
    KitEnvironment::setReduceMotion(&w.root, false);
    w.root.hide();
    QApplication::processEvents();
    EXPECT_EQ(test::activeTimers(&preview), 0);
}

TEST(OpenReshapeSettingsAction, IsAbsentUnlessInstalledAndFoundFromInside) {
    test::ContentWindow w;
    QWidget inner(&w.root);
    EXPECT_FALSE(OpenReshapeSettingsAction::find(&inner).has_value());
    int opened = 0;
    OpenReshapeSettingsAction::install(&w.root, OpenReshapeSettingsAction{[&] { ++opened; }});
    const auto action = OpenReshapeSettingsAction::find(&inner);
    ASSERT_TRUE(action.has_value());
    (*action)();
    EXPECT_EQ(opened, 1);
    OpenReshapeSettingsAction::install(&w.root, std::nullopt);
    EXPECT_FALSE(OpenReshapeSettingsAction::find(&inner).has_value());
}

} // namespace
} // namespace orlune

namespace orlune {
namespace {

TEST(ReshapePreview, ALongMessageTakesItsFullHeight) {
    test::ContentWindow w(340, 100);
    Calls calls;
    auto* layout = new QVBoxLayout(&w.root);
    auto* preview = new ReshapePreview(
        State::failed(kBullets, "Reshaping took too long. Nothing was changed; try again. The "
                                "provider did not answer within the time limit."),
        options(calls, false));
    layout->addWidget(preview);
    w.root.resize(320, 600);
    w.show();
    auto* reason = only<KitLabel>(preview, "reshape.reason");
    ASSERT_NE(reason, nullptr);
    EXPECT_GE(reason->height(), reason->heightForWidth(reason->width()))
        << "wrapped, never cut: " << reason->width() << " wide, preview " << preview->height()
        << " of " << preview->heightForWidth(preview->width()) << " window " << w.root.height();
}

} // namespace
} // namespace orlune
