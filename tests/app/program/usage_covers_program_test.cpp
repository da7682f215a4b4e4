// The usage question's plug-in covers in the program as it is composed,
// against the real agent and the store double: the question the shell opens
// is drawn with the covers its own picture loader fetches from the store,
// as a list of plug-ins or as one large picture.
#include <string>

#include <gtest/gtest.h>

#include "app/look/tokens.h"
#include "app/panel/nexory_panel.h"
#include "app/reports/usage/usage_question_screen.h"
#include "app/shell/shell.h"
#include "app/program/main_window.h"
#include "app/store/catalogue/product_record.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;

class UsageCoversProgramTest : public program_tests::InProgramTest {
protected:
    ui::UsageQuestionScreen* question() {
        return dynamic_cast<ui::UsageQuestionScreen*>(shell().usageQuestionScreen());
    }

    juce::Image rendered(juce::Component& screen) {
        juce::Image image(juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
        juce::Graphics g(image);
        screen.paintEntireComponent(g, false);
        return image;
    }

    // The screen shows the cover in the box: neither the page nor the placeholder.
    bool coverShown(juce::Rectangle<float> box) {
        auto* screen = question();
        if (screen == nullptr || box.isEmpty()) return false;
        const auto image = rendered(*screen);
        const auto middle = box.getCentre().toInt();
        const auto pixel = image.getPixelAt(middle.x, middle.y);
        return pixel != appearance::colours().placeholder && pixel != appearance::colours().app;
    }
};

TEST_F(UsageCoversProgramTest, TheQuestionShowsTheCoversOfTheShellsLoader) {
    if (ranInside()) return;
    startProgram();
    signIn();
    app().mainWindow()->setSize(1400, 900);

    const ui::ProductState* product = nullptr;
    for (const auto& p : shell().currentSession().products)
        if (p.field("coverPath").isNotEmpty()) product = &p;
    ASSERT_NE(product, nullptr) << "a product of the catalogue with a cover";
    const ui::UsageQuestionPlugin plugin{product->name, ui::creatorField(*product, "name"), product->field("coverPath")};

    shell().askUsage(false, {plugin}, [](bool) {}, [] {});
    ASSERT_NE(question(), nullptr);
    ASSERT_TRUE(question()->layout().productColumn) << question()->getWidth() << " x " << question()->getHeight();
    ASSERT_EQ(question()->layout().rows.size(), 1u);
    const auto row = question()->layout().rows[0];
    EXPECT_TRUE(pumpUntil([&] { return coverShown({row.getX(), row.getY(), 168.0f, 92.0f}); }, 15000))
        << "the plug-in's cover, loaded from the store";

    shell().answerUsageQuestion(false);
    ASSERT_TRUE(pumpUntil([&] { return question() == nullptr; }, 5000));
    shell().askUsage(true, {plugin}, [](bool) {}, [] {});
    ASSERT_NE(question(), nullptr);
    EXPECT_TRUE(question()->layout().rows.empty());
    EXPECT_TRUE(pumpUntil([&] { return coverShown(question()->layout().largePicture); }, 15000))
        << "the one large picture";
}

}  // namespace
