/*
 * Connects the host application to the usage sender: it supplies the sender with facts, routes
 * screen and action events to its counters and shows the consent question. start builds the sender
 * and fills the global hooks, and stop clears them before the sender goes. Each tick takes a
 * snapshot of the account, agent, system and inventory for the sender's pass, then counts the
 * launch if allowed and asks the question if due. Account and window events lead to the same
 * question path, and the client's answer returns through recordAnswer. Callbacks that can outlive
 * the object hold a weak reference to alive_ and do nothing once it has gone.
 */
#include "app/reports/usage/usage_statistics.h"

#include "app/core/app_settings.h"
#include "app/reports/usage/usage_hooks.h"
#include "app/reports/usage/usage_ids.h"
#include "app/reports/usage/usage_inventory.h"
#include "app/text_ids.h"

namespace torva::nexory::usage {
namespace {

// Returns an empty text when the host gave no function, but a function that exists may return an
// empty text too, so callers still have to handle that.
std::string nonEmpty(const std::function<std::string()>& f) { return f ? f() : std::string(); }

}  // namespace

Statistics::Statistics(StatisticsHost host) : host_(std::move(host)) {}

Statistics::~Statistics() { stop(); }

std::int64_t Statistics::nowSeconds() const {
    const std::int64_t ms = host_.nowMs ? host_.nowMs() : juce::Time::currentTimeMillis();
    return ms / 1000;
}

void Statistics::start() {
    SenderSetup setup;
    setup.dataFolder = host_.dataFolder;
    setup.serverBase = host_.serverBase;
    setup.log = host_.log;
    setup.privacyFolder = host_.privacyFolder;
    setup.random = host_.random;
    setup.post = host_.https;
    // The former sender is held until the new one is in place and the hooks are filled again, and
    // is released on the last line.
    auto former = std::move(owner_);
    owner_ = std::make_unique<SenderOwner>(Sender::make(std::move(setup)));
    fillHooks();
    owner_->shared()->setInService(host_.inService && host_.inService(), questionWordVersions());
    std::weak_ptr<bool> alive = alive_;
    signInHook() = [this, alive](const juce::String& account, const std::string& agentVersion) {
        if (alive.lock()) accountSeen(account, agentVersion);
    };
    installHook() = [this, alive](const juce::String& product) {
        if (!host_.post) return;
        // The question is put through the host's queue, so alive is tested when the task runs, not
        // only when it is queued.
        host_.post([this, alive, product] {
            if (alive.lock()) askIfDue(product);
        });
    };
    // A new sender starts with its launch uncounted, so a restart of the statistics lets
    // countLaunch run once more.
    launchCounted_ = false;
    former.reset();
}

void Statistics::fillHooks() {
    std::weak_ptr<bool> alive = alive_;
    // Looks the sender up at each call instead of keeping a pointer, so a hook gets null after the
    // object or its sender has gone and answers false or does nothing.
    const auto live = [this, alive]() -> Sender* { return alive.lock() ? sender() : nullptr; };
    hookConsent() = {[live] {
                         auto* s = live();
                         return s != nullptr && s->consentState() == ConsentState::yes;
                     },
                     [this, live](bool yes) {
                         if (live() != nullptr) recordAnswer(yes, {});
                     }};
    hookApplies() = [live] {
        auto* s = live();
        return s != nullptr && s->applies();
    };
    hookImprovement() = {[live] {
                             auto* s = live();
                             return s != nullptr && s->improvementOn();
                         },
                         [this, live](bool on) {
                             auto* s = live();
                             // A false result means the setting was not saved. Switching on then
                             // shows a failure, while switching off shows that it holds only for
                             // now.
                             if (s == nullptr || s->setImprovement(on)) return;
                             if (host_.showNotice)
                                 host_.showNotice(static_cast<int>(ui::Text::prefImprove),
                                                  static_cast<int>(on ? ui::Text::prefUsageSaveFailed
                                                                      : ui::Text::prefUsageOffTemporary));
                         }};
    usageHook() = [live] {
        auto* s = live();
        return s != nullptr && s->reportsEnabled() && s->inService() && s->agentOk() && !s->paused();
    };
    hookSaidNo() = [live] {
        auto* s = live();
        return s != nullptr && s->applies() && s->consentState() == ConsentState::no;
    };
    hookAskAgain() = [this, live] {
        if (live() != nullptr) askAgain();
    };
    hooks().screen = [this, live](const std::string& name) {
        auto* s = live();
        if (s == nullptr) return;
        const std::int64_t now = nowSeconds();
        // Opening a screen may be the first event after counting becomes possible, so the launch
        // is tried before the screen is counted.
        countLaunch(now);
        if (s->counting()) s->days().screen(name, now);
    };
    hooks().action = [this, live](const std::string& action, const std::string& outcome, std::int64_t ms) {
        auto* s = live();
        if (s != nullptr && s->counting()) s->days().action(action, outcome, ms, nowSeconds());
    };
}

void Statistics::stop() {
    if (!owner_) return;
    // The hooks go first, so no screen or action event can reach a sender that is being destroyed.
    clearHooks();
    owner_.reset();
}

// Collects values instead of references to this object, so the sender can use the tick later
// without reading members that may have changed.
Tick Statistics::makeTick() const {
    Tick tick;
    tick.inService = host_.inService && host_.inService();
    tick.signedIn = signedIn_;
    tick.accountId = accountId_;
    tick.agentOk = agentCanCount(agentVersion_);
    tick.agentVersion = agentVersion_;
    tick.profile = appsettings::profileOf(host_.serverBase);
    tick.osVersion = nonEmpty(host_.osVersion);
    tick.arch = archName(nonEmpty(host_.systemArch));
    const std::string display = nonEmpty(host_.displayLanguage);
    tick.language = languageName(display.empty() ? "en" : display);
    // The inventory needs a window, a panel and a session; if one is missing, the tick keeps its
    // default inventory.
    if (host_.windowExists && host_.windowExists()) {
        if (auto* panel = host_.panel ? host_.panel() : nullptr)
            if (const auto* session = panel->usageSession())
                tick.inventory = inventory(*session, host_.profileFolder ? host_.profileFolder() : juce::String());
    }
    const std::string version = agentVersion_;
    const AgentLine line = host_.agent;
    const auto log = host_.log;
    // Both agent functions capture copies and not this, so the pass can call them without touching
    // Statistics.
    tick.agentCounts = [version, line, log](const std::string& command) { return agentCounts(version, command, line, log); };
    tick.agentToken = [version, line](const std::atomic<bool>* cancel) { return agentToken(version, cancel, line); };
    return tick;
}

void Statistics::tick() {
    auto* s = sender();
    if (s == nullptr) return;
    // Taking the notice hands over what suspendAccount left: 1 shows the saved suspension, another
    // non-zero value the temporary one.
    const int notice = s->takeSuspensionNotice();
    if (notice != 0 && host_.showNotice)
        host_.showNotice(static_cast<int>(ui::Text::prefFastSupport),
                         static_cast<int>(notice == 1 ? ui::Text::prefUsageSuspended : ui::Text::prefUsageSuspendedTemporary));
    s->setWordVersions(questionWordVersions());
    const Tick facts = makeTick();
    const bool visible = host_.windowExists && host_.windowExists() && host_.windowVisible && host_.windowVisible();
    const std::int64_t now = nowSeconds();
    s->minuteTick(facts, now, visible);
    // Comes after minuteTick, which receives the new facts, so a launch that could not be counted
    // before gets another try.
    countLaunch(now);
    askIfDue();
}

// Called from ticks, screens and a yes answer. The flag is set only after the launch was really
// counted, so calls made while counting is off lose nothing and later ones cannot count it twice.
void Statistics::countLaunch(std::int64_t now) {
    auto* s = sender();
    if (launchCounted_ || s == nullptr || !s->counting()) return;
    s->days().launch(now);
    launchCounted_ = true;
}

void Statistics::accountSeen(const juce::String& accountText, const std::string& agentVersion) {
    signedIn_ = true;
    accountId_ = accountId(accountText);
    // An empty version does not replace a known one, so a sign-in event without it leaves
    // agentCanCount with the last version seen.
    if (!agentVersion.empty()) agentVersion_ = agentVersion;
    if (auto* s = sender()) s->setAccount(true, accountId_, agentCanCount(agentVersion_));
    if (host_.windowExists && host_.windowExists())
        if (auto* panel = host_.panel ? host_.panel() : nullptr) {
            std::weak_ptr<bool> alive = alive_;
            panel->checkUsageAfterLayout([this, alive] {
                if (alive.lock()) askIfDue();
            });
        }
}

void Statistics::windowReady() {
    const bool inService = host_.inService && host_.inService();
    if (auto* s = sender()) s->setInService(inService, questionWordVersions());
    if (auto* panel = host_.panel ? host_.panel() : nullptr) {
        // A question on screen is dropped when the service is off or its wording no longer matches
        // the current language, since an answer must belong to the words that were shown. The
        // check after layout can then ask it again.
        if (panel->usageQuestionShown() && (!inService || questionWords(language()) != askedWords_)) panel->dropUsageQuestion();
        std::weak_ptr<bool> alive = alive_;
        panel->checkUsageAfterLayout([this, alive] {
            if (alive.lock()) askIfDue();
        });
    }
}

int Statistics::language() const { return host_.english && host_.english() ? 1 : 0; }

std::function<void()> Statistics::privacyFunction() const {
    const auto open = host_.openLink;
    const juce::String address = juce::String(host_.serverBase) + "/confidentialite";
    // Holds copies of the link function and the address, so the privacy link still works if
    // Statistics goes away while the question is open.
    return [open, address] {
        if (open) open(address, "privacy");
    };
}

std::function<void(bool)> Statistics::answerFunction() {
    std::weak_ptr<bool> alive = alive_;
    // Fixes the account at the moment of asking. If the question was shown for account A and B has
    // signed in since, recordAnswer discards the answer instead of storing it for B.
    const std::string account = accountId_;
    return [this, alive, account](bool yes) {
        if (!alive.lock()) return;
        recordAnswer(yes, account);
        if (yes) countLaunch(nowSeconds());
    };
}

void Statistics::recordAnswer(bool yes, const std::string& account) {
    auto* s = sender();
    // An empty account, as the settings hook passes, skips the comparison and applies to the
    // current account.
    if (s == nullptr || (!account.empty() && account != accountId_)) return;
    if (s->answer(yes, host_.english && host_.english() ? "en" : "fr", nowSeconds(), account)) return;
    if (!host_.showNotice) return;
    // A no that could not be saved but is already in force is shown as temporary; any other
    // failure is shown as not saved.
    const bool heldNo = !yes && s->consentState() == ConsentState::no;
    host_.showNotice(static_cast<int>(ui::Text::prefFastSupport),
                     static_cast<int>(heldNo ? ui::Text::prefUsageOffTemporary : ui::Text::prefUsageSaveFailed));
}

void Statistics::askIfDue(const juce::String&) { ask(false); }

void Statistics::askAgain() { ask(true); }

// The two paths differ in what permits the question. Asked again from Support, it needs a standing
// no and skips questionDue; otherwise questionDue decides.
void Statistics::ask(bool again) {
    auto* s = sender();
    if (s == nullptr || !host_.windowExists || !host_.windowExists()) return;
    auto* panel = host_.panel ? host_.panel() : nullptr;
    if (panel == nullptr) return;
    const bool shown = panel->usageQuestionShown();
    if (again) {
        if (shown) return;
        if (s->consentState() != ConsentState::no || !s->applies()) {
            if (host_.log) host_.log("usage: Support asked the question again, but the answer here is not a no any more: nothing shown");
            return;
        }
        if (host_.log) host_.log("usage: the question asked again from Support (C2)");
        // Remembered so that windowReady can tell whether the wording on screen is still current.
        askedWords_ = questionWords(language());
        panel->askUsage(panel->usagePlugins(), answerFunction(), privacyFunction());
        return;
    }
    if (!s->questionDue(panel->usageQuestionAllowed(), shown)) return;
    auto rows = panel->usagePlugins();
    // The ordinary question shows at most four plug-ins, while the one asked again passes the full
    // list.
    if (rows.size() > 4) rows.resize(4);
    if (host_.log)
        host_.log("usage: the question asked (" + std::to_string(rows.size()) + " plug-ins shown, migration " +
                  (panel->migrationShown() ? "on screen, waiting under it" : "not on screen") + ")");
    askedWords_ = questionWords(language());
    panel->askUsage(std::move(rows), answerFunction(), privacyFunction());
}

}  // namespace torva::nexory::usage
