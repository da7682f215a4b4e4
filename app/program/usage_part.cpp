#include "app/program/usage_part.h"

#include <memory>

#include "app/core/app_settings.h"
#include "app/core/data_folders.h"
#include "app/core/program_log.h"
#include "app/core/system_facts.h"
#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/program/main_window.h"
#include "app/program/nexory_application.h"
#include "app/panel/nexory_panel.h"
#include "app/reports/usage/usage_statistics.h"
#include "app/actions/open_link.h"
#include "platform/base/known_folders.h"
#include "platform/base/ui_language.h"
#include "platform/base/win_path.h"

namespace torva::nexory {
namespace {

// The two-letter name of the user's interface language, as far as a batch
// tells languages apart.
std::string displayLanguage() {
    switch (platform::primaryLanguage(platform::userDefaultUiLanguage())) {
        case 0x0C: return "fr";
        case 0x09: return "en";
        case 0x07: return "de";
        case 0x0A: return "es";
        case 0x10: return "it";
        default: return "other";
    }
}

// The main panel as the usage question sees it.
class PanelQuestion : public usage::QuestionPanel {
public:
    NexoryPanel* panel = nullptr;

    bool usageQuestionAllowed() const override {
        return panel->themeChooser() == nullptr && panel->firstReadDone() && panel->isAccountKnown() &&
               !panel->languageChoiceShown();
    }
    bool usageQuestionShown() const override { return shell() != nullptr && shell()->usageQuestionScreen() != nullptr; }
    bool migrationShown() const override {
        return shell() != nullptr && shell()->migrationScreen() != nullptr && shell()->migrationScreen()->isVisible();
    }
    std::vector<ui::UsageQuestionPlugin> usagePlugins() const override {
        return shell() != nullptr ? shell()->usagePlugins() : std::vector<ui::UsageQuestionPlugin>{};
    }
    void askUsage(std::vector<ui::UsageQuestionPlugin> plugins, std::function<void(bool)> answer,
                  std::function<void()> privacyLink) override {
        // The usage statistics ask for the list of plug-ins, never the large picture.
        if (shell() != nullptr) shell()->askUsage(false, std::move(plugins), std::move(answer), std::move(privacyLink));
    }
    void dropUsageQuestion() override {
        if (shell() != nullptr) shell()->dropUsageQuestion();
    }
    void checkUsageAfterLayout(std::function<void()> check) override { panel->checkUsageAfterLayout(std::move(check)); }
    const ui::Session* usageSession() const override { return shell() != nullptr ? &shell()->currentSession() : nullptr; }

private:
    ui::Shell* shell() const { return panel->shellView(); }
};

usage::StatisticsHost hostOf(NexoryApplication& app, std::shared_ptr<PanelQuestion> question) {
    usage::StatisticsHost host;
    host.dataFolder = userDataFolder();
    const std::string local = localDataFolder();
    host.privacyFolder = local.empty() ? std::string() : platform::joinPath(local, "Privacy");
    host.serverBase = appsettings::storeOrigin;
    host.log = [](const std::string& line) { log(juce::String::fromUTF8(line.c_str())); };
    host.inService = [] { return appearance::options().usageAccepted; };
    host.english = [] { return appearance::currentLanguage.load() == appearance::Language::english; };
    host.nowMs = [] { return juce::Time::currentTimeMillis(); };
    host.displayLanguage = displayLanguage;
    host.osVersion = systemVersion;
    host.systemArch = systemArch;
    host.profileFolder = [] { return juce::String(platform::knownFolderPath(platform::KnownFolderId::profile)); };
    host.windowExists = [&app] { return app.mainWindow() != nullptr; };
    host.windowVisible = [&app] {
        auto* window = app.mainWindow();
        return window != nullptr && window->isOnDesktop() && window->isVisible() && !window->isMinimised();
    };
    host.panel = [&app, question]() -> usage::QuestionPanel* {
        auto* window = app.mainWindow();
        question->panel = window != nullptr ? dynamic_cast<NexoryPanel*>(&window->panel()) : nullptr;
        return question->panel != nullptr ? question.get() : nullptr;
    };
    host.showNotice = [](int title, int message) {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, ui::text(static_cast<ui::Text>(title)),
                                               ui::text(static_cast<ui::Text>(message)));
    };
    host.openLink = [](const juce::String& address, const char* purpose) { ui::openLink(address, purpose); };
    host.post = [](std::function<void()> call) { juce::MessageManager::callAsync(std::move(call)); };
    host.agent = usage::realAgent();
    return host;
}

}  // namespace

void addUsage(NexoryApplication& app) {
    auto statistics = std::make_shared<std::unique_ptr<usage::Statistics>>();
    auto question = std::make_shared<PanelQuestion>();
    auto& parts = app.parts();
    parts.usage = [&app, statistics, question] {
        if (!*statistics) *statistics = std::make_unique<usage::Statistics>(hostOf(app, question));
        (*statistics)->start();
    };
    parts.usageTick = [statistics] {
        if (*statistics) (*statistics)->tick();
    };
    parts.mainWindowMade = [&app, statistics] {
        auto* window = app.mainWindow();
        if (!*statistics || window == nullptr) return;
        auto& panel = window->panel();
        std::weak_ptr<std::unique_ptr<usage::Statistics>> held = statistics;
        const auto live = [held]() -> usage::Statistics* {
            const auto s = held.lock();
            return s && *s ? s->get() : nullptr;
        };
        panel.usageCounting = [live] {
            auto* s = live();
            return s != nullptr && s->sender() != nullptr && s->sender()->counting();
        };
        panel.onChoiceMade = [live] {
            if (auto* s = live()) s->askIfDue();
        };
        panel.onAppearanceApplied = [live] {
            if (auto* s = live()) s->windowReady();
        };
        (*statistics)->windowReady();
    };
    parts.stopUsage = [statistics] { statistics->reset(); };
}

}  // namespace torva::nexory
