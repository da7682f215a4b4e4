// A refused password on the console, as the real program shows it on its own
// X server: the see-through margin around the card stays empty. The window
// paints every change into one shared back buffer at the buffer's top-left;
// a whole-window paint that left the margin unpainted once sent the fields
// last drawn there to the window's top-left corner.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/program/program_window_rig.h"

namespace {

using namespace std::chrono_literals;

class SignInRefusalWindowTest : public program_tests::ProgramWindowTest {
protected:
    SignInRefusalWindowTest() : ProgramWindowTest({.within = 15s, .screenPrefix = "sign-in-refusal-"}) {}

    void startStore() override {
        store.emplace();
        store->addAccount(account);
    }
};

TEST_F(SignInRefusalWindowTest, TheMarginAroundTheCardStaysEmptyAfterAWrongPassword) {
    startApplication();
    ASSERT_TRUE(eventually([&] { return !mainWindow().empty(); })) << "the main window appears";
    click(252, 306);  // English
    if (!eventually([&] { return geometry()[2] >= 1100; }, 4s)) click(252, 306);
    ASSERT_TRUE(eventually([&] { return geometry()[2] >= 1100; }));
    const auto chooser = geometry();
    click(chooser[2] * 3 / 4, chooser[3] / 2);  // dark
    if (!eventually([&] { return consoleShown(); }, 4s)) click(chooser[2] * 3 / 4, chooser[3] / 2);
    ASSERT_TRUE(eventually([&] { return consoleShown(); }));

    // Points of the margin above and left of the card (at 32, 20), where the
    // fields' pictures came: the field at the top-left, the one under it.
    const std::vector<std::pair<int, int>> margin{{6, 6}, {12, 12}, {20, 30}, {100, 8}, {250, 12}, {12, 70}, {20, 90}};
    const auto read = [&] {
        std::vector<std::optional<program_tests::Pixel>> pixels;
        for (const auto& [x, y] : margin) pixels.push_back(pixel(x, y));
        return pixels;
    };
    click(280, 455);  // the password method
    type(account.email);
    key("Tab");
    type("not the password");
    ASSERT_TRUE(settled());
    const auto before = read();
    for (const auto& p : before) ASSERT_TRUE(p.has_value()) << "the screen can be read";

    key("Return");
    // The refusal comes back, the busy card goes, only the caret blinks.
    ASSERT_TRUE(settled());
    screenshot("refused");
    ASSERT_TRUE(consoleShown()) << "still on the console";
    const auto after = read();
    for (std::size_t i = 0; i < margin.size(); ++i) {
        ASSERT_TRUE(after[i].has_value());
        EXPECT_TRUE(after[i]->red == before[i]->red && after[i]->green == before[i]->green &&
                    after[i]->blue == before[i]->blue)
            << "margin point " << margin[i].first << "," << margin[i].second << " was " << int(before[i]->red) << ","
            << int(before[i]->green) << "," << int(before[i]->blue) << " and shows " << int(after[i]->red) << ","
            << int(after[i]->green) << "," << int(after[i]->blue) << " after the refusal";
    }
}

}  // namespace
