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
#include "app/reports/usage_statistics.h"
#include "app/shell/open_link.h"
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

usage::StatisticsHost hostOf(NexoryApplication& app) {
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
    host.panel = [&app]() -> usage::QuestionPanel* {
        auto* window = app.mainWindow();
        return window != nullptr ? dynamic_cast<usage::QuestionPanel*>(&window->panel()) : nullptr;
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
    auto& parts = app.parts();
    parts.usage = [&app, statistics] {
        if (!*statistics) *statistics = std::make_unique<usage::Statistics>(hostOf(app));
        (*statistics)->start();
    };
    parts.usageTick = [statistics] {
        if (*statistics) (*statistics)->tick();
    };
    parts.mainWindowMade = [statistics] {
        if (*statistics) (*statistics)->windowReady();
    };
    parts.stopUsage = [statistics] { statistics->reset(); };
}

}  // namespace torva::nexory
