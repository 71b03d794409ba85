#include "Core/Log/LogCapture.hpp"
#include "OrluneFeatures/Library/StyleViewModel.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "tests/Support/Settings/RecordingSettingsStore.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orlune {
namespace {

using testsupport::RecordingSettingsStore;

class StyleTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingSettingsStore> settings = std::make_shared<RecordingSettingsStore>();
    std::unique_ptr<StyleViewModel> make() {
        return std::make_unique<StyleViewModel>(settings, StylePreset::builtIns());
    }
    std::vector<std::string> names(const StyleViewModel& model) {
        std::vector<std::string> out;
        for (const StylePreset& p : model.presets()) {
            out.push_back(p.name());
        }
        return out;
    }
};

TEST_F(StyleTest, WithNothingStoredTheDefaultsAreTheStylesAndNothingIsWritten) {
    const auto model = make();
    EXPECT_EQ(model->presets(), StylePreset::builtIns());
    EXPECT_EQ(model->active(), StylePreset::standard());
    EXPECT_TRUE(settings->writes().empty());
}

TEST_F(StyleTest, AnUnreadableCustomizationIsKeptAsideAndSurvivesTheNextEdit) {
    const std::string damaged = R"({"customStyles":[{"id":"custom.1","name":"Mine"}]})";
    settings->setString(damaged, PreferenceKeys::styleCustomization);
    settings->forgetWrites();
    LogCapture logs;
    const auto model = make();
    EXPECT_EQ(model->customization(), StyleCustomization::empty())
        << "a missing instructionOverrides key makes the text unreadable";
    EXPECT_EQ(settings->string(PreferenceKeys::styleCustomizationUnreadable), damaged);
    ASSERT_EQ(logs.records("Style").size(), 1u);
    EXPECT_NE(logs.records("Style").front().message.find(
                  "stored style customization unreadable, kept under "
                  "orlune.style.customization.unreadable"),
              std::string::npos);

    model->addCustom("Client emails", std::nullopt);
    EXPECT_NE(settings->string(PreferenceKeys::styleCustomization), damaged);
    EXPECT_EQ(settings->string(PreferenceKeys::styleCustomizationUnreadable), damaged)
        << "the edit does not destroy what could not be read";
}

TEST_F(StyleTest, AStoredActiveIdThatNoPresetHasFallsBackToTheFirst) {
    settings->setString("custom.gone", PreferenceKeys::styleActiveID);
    EXPECT_EQ(make()->active(), StylePreset::builtIns().front());
    settings->setString(StylePreset::crisp().id(), PreferenceKeys::styleActiveID);
    EXPECT_EQ(make()->active(), StylePreset::crisp());
}

TEST_F(StyleTest, AddingACustomStyleSelectsItAndRefusesTakenNames) {
    const auto model = make();
    EXPECT_EQ(model->addCustom(" crisp ", std::nullopt), std::nullopt);
    EXPECT_EQ(model->addCustom(" ", std::nullopt), std::nullopt);
    const std::optional<StylePreset> added = model->addCustom(" Client emails ", "  ");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name(), "Client emails");
    EXPECT_EQ(added->instruction(), std::nullopt);
    EXPECT_TRUE(added->id().starts_with("custom."));
    EXPECT_EQ(added->id().size(), 7u + 36u);
    EXPECT_EQ(model->active(), *added);
    EXPECT_EQ(settings->string(PreferenceKeys::styleActiveID), added->id());
    EXPECT_EQ(names(*model).back(), "Client emails");
    EXPECT_EQ(make()->active(), *added) << "a new model reads it back";
}

TEST_F(StyleTest, InstructionsOverrideBuiltInsAndChangeCustomStylesThemselves) {
    const auto model = make();
    model->select(StylePreset::crisp().id());
    settings->forgetWrites();
    model->setInstruction(StylePreset::crisp(), " ");
    const StylePreset edited = model->presets()[1];
    EXPECT_EQ(edited.instruction(), std::nullopt);
    EXPECT_TRUE(model->isEdited(edited));
    EXPECT_EQ(model->active().instruction(), std::nullopt) << "the active preset follows at once";
    EXPECT_EQ(settings->writesTo(PreferenceKeys::styleActiveID), 0);

    model->resetInstruction(edited);
    EXPECT_EQ(model->presets()[1], StylePreset::crisp());
    EXPECT_FALSE(model->isEdited(model->presets()[1]));

    const StylePreset custom = *model->addCustom("Mine", "Be brief.");
    model->setInstruction(custom, "Be briefer.");
    EXPECT_FALSE(model->isEdited(model->presets().back()));
    EXPECT_EQ(model->presets().back().instruction(), "Be briefer.");
    EXPECT_FALSE(model->isDuplicateName("MINE", custom.id()));
    EXPECT_TRUE(model->isDuplicateName("MINE"));
}

TEST_F(StyleTest, DeletingTheActiveCustomStyleHandsOverAndUndoPutsItBack) {
    const auto model = make();
    const StylePreset a = *model->addCustom("A", std::nullopt);
    const StylePreset b = *model->addCustom("B", std::nullopt);
    const StylePreset c = *model->addCustom("C", std::nullopt);
    model->select(b);
    model->delete_(StylePreset::formal());
    EXPECT_EQ(model->lastDeleted(), std::nullopt) << "built-in presets stay";

    model->delete_(b);
    EXPECT_EQ(model->active(), StylePreset::standard());
    EXPECT_EQ(settings->string(PreferenceKeys::styleActiveID), StylePreset::standard().id());
    model->delete_(c);
    EXPECT_EQ(model->lastDeleted(), (DeletedStyle{c, 1, false}));
    model->undoDelete();
    EXPECT_EQ(model->customization().customStyles, (std::vector<StylePreset>{a, c}));

    model->delete_(a);
    const DeletionKey offer = *model->lastDeletedKey();
    model->delete_(c);
    model->clearLastDeleted(offer);
    EXPECT_EQ(model->lastDeleted()->preset, c) << "an old offer going away leaves the newer one";
}

TEST_F(StyleTest, UndoOfTheActiveStyleMakesItActiveAgain) {
    const auto model = make();
    const StylePreset mine = *model->addCustom("Mine", std::nullopt);
    model->delete_(mine);
    model->undoDelete();
    EXPECT_EQ(model->active(), mine);
}

} // namespace
} // namespace orlune
