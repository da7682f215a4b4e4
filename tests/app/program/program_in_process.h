#pragma once
// The program as app/program/ composes it, in this test's process: the
// application object on a fresh stand-in machine signed in as alice, on a
// private X server of the suite's own. A test starts it (`initialise`, then
// `ready` for the main window) and reaches the panel and the shell the
// program built.
#include <memory>

#include <gtest/gtest.h>

#include "app/panel/nexory_panel.h"
#include "app/program/main_window.h"
#include "app/program/nexory_application.h"
#include "support/as_account.h"
#include "support/temp_machine.h"
#include "tests/app/look/gui_environment.h"
#include "tests/app/look/x_display.h"

namespace program_tests {

class ProgramInProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display = new look_tests::XDisplay(); }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }

    void SetUp() override {
        if (!display->ok()) GTEST_SKIP() << "no Xvfb";
        // The framework's display is the private server from here on.
        look_tests::startGui();
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        app = std::make_unique<torva::nexory::NexoryApplication>();
    }

    void TearDown() override {
        if (!app) return;
        app->shutdown();
        app.reset();
        look_tests::pump(50);
    }

    // The panel of the main window once `ready` made it; null before.
    torva::nexory::NexoryPanel* panel() const {
        return app != nullptr && app->mainWindow() != nullptr
                   ? dynamic_cast<torva::nexory::NexoryPanel*>(&app->mainWindow()->panel())
                   : nullptr;
    }

    static inline look_tests::XDisplay* display = nullptr;
    testing_support::TempMachine machine;
    testing_support::ScopedAccount alice{"alice"};
    std::unique_ptr<torva::nexory::NexoryApplication> app;
};

}  // namespace program_tests
