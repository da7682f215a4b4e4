// The desktop application's account and catalogue reading, alone: the
// reading worker and the results step driven as the main panel's timer
// drives them, with a stand-in panel and shell that record what they are
// told. Installed as "TorvaNexory.exe" and signed by the maker, the agent
// takes it for the desktop application. One line of JSON per reading:
//   clock MS                  the results step's clock from now on (ms since 1970)
//   status                    a full reading for accountStatus
//   login EMAIL PASSWORD      a full reading for accountLogin
//   logout                    a full reading for accountLogout
//   quiet                     a quiet re-read
//   agent-logout              a sign-out sent past the reading (as from
//                             another part of the application): no line
// A follow-up request the results ask for is run before the next command.
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/core/agent_request.h"
#include "app/look/language.h"
#include "app/store/catalogue/account_reader.h"
#include "app/store/catalogue/reading_results.h"
#include "common/tvrc/tvrc_payloads.h"

namespace {

using namespace torva::nexory;

// Keeps one session and swaps it whole on each hand-over. The two counters tell apart the routes
// by which the results step passes a session on: applySession raises applied, takeSession raises
// taken. The text of a finished read is kept for the JSON line, while failures, after-read work
// and descriptor sharing are accepted and dropped.
struct Shell : ShellHandOver {
    explicit Shell(ui::Session s) : current(std::move(s)) {}
    const ui::Session& session() const override { return current; }
    void applySession(ui::Session s) override {
        current = std::move(s);
        ++applied;
    }
    void takeSession(ui::Session s) override {
        current = std::move(s);
        ++taken;
    }
    void readFinished(const juce::String& text) override { finished = text; }
    void readFailed(const juce::String&) override {}
    void runAfterRead() override {}
    void shareInstallationDescriptors() override {}
    ui::Session current;
    int applied = 0, taken = 0;
    juce::String finished;
};

// One object plays three parts: host to the reader, and both panel and retry planner to the
// results step, which is why main passes it twice to ReadingResults. Overrides whose effect shows
// in the output record it; the others are empty, so the reader and the results run without a
// window.
struct Panel : AccountReader::Host, ReadingResults::Panel, RetryPlanner {
    void noteIncident(const char*) override {}
    void readingStarted() override {}
    void readingNotStarted(bool) override { notStarted = true; }
    void agentContact(const Reply&) override {}
    void tellHelp(bool) override {}
    void accountKnown() override {}
    void startAgent() override { ++agentStarts; }
    void refreshLayout() override;
    void showStatus(const juce::String& text, ReadingResults::Tone t) override {
        status = text;
        tone = t;
    }
    juce::String agentStartMessage() override { return {}; }
    void clearAgentStartMessage() override {}
    juce::String standingNotice() override { return {}; }
    void notice(const juce::String&) override {}
    // Raises a flag instead of submitting at once, so no new reading starts while the results step
    // is still inside apply. The loop in main picks the flag up afterwards.
    void submitAccountStatus() override { followUp = true; }
    void dropAccountView() override {}
    // Clears the pointer that refreshLayout tests, so a later sign-in builds a new shell, whose
    // applied and taken counts start again at zero.
    void destroyShell() override { shell.reset(); }
    void accountChanged(const juce::String&, const juce::String&, bool, bool) override {}
    void applyAppearance(const juce::var&, const juce::var&) override {}
    void restyle() override {}
    bool holdsAppearanceDraft() override { return false; }
    bool draftShown() override { return false; }
    void openRequestedProduct() override {}
    // Retries are counted and never scheduled: no reading starts here unless a command or a
    // follow-up asks for it.
    void plan(std::int64_t, bool, std::int64_t) override { ++plans; }
    void restart(std::int64_t) override { ++restarts; }

    // Filled in by main once the panel exists, because both constructors take the panel itself.
    std::unique_ptr<AccountReader> reader;
    std::unique_ptr<ReadingResults> results;
    std::unique_ptr<Shell> shell;
    juce::String status;
    ReadingResults::Tone tone = ReadingResults::Tone::normal;
    int agentStarts = 0, plans = 0, restarts = 0;
    bool followUp = false;
    bool notStarted = false;
};

// As the panel does: a signed-in account gets a shell built on its session.
void Panel::refreshLayout() {
    // The test on shell keeps repeated layout refreshes from replacing it, which would lose its
    // counts and its finished text.
    if (results->signedIn() && !shell) {
        // This first session comes in through the constructor, so it counts neither as applied nor
        // as taken.
        shell = std::make_unique<Shell>(results->session());
        // The results step gets a plain pointer; the panel stays the owner.
        results->setShell(shell.get());
    }
}

const char* toneName(ReadingResults::Tone tone) {
    switch (tone) {
        case ReadingResults::Tone::problem: return "problem";
        case ReadingResults::Tone::notice: return "notice";
        default: return "normal";
    }
}

// The juce::String constructor for a plain char pointer expects ASCII, so text that may hold other
// characters goes through fromUTF8.
juce::String utf8(const std::string& text) { return juce::String::fromUTF8(text.data(), static_cast<int>(text.size())); }

// Needs to run after apply: the first keys describe the reading as it came, the later ones the
// panel and results once they have dealt with it. The panel's counts add up over the whole
// process, the shell's only since that shell was made, and the shell's own keys are absent while
// there is none.
void print(Panel& panel, const AccountReading& reading) {
    auto* line = new juce::DynamicObject();
    // The var takes a counted reference to the object and frees it on return; line is only
    // borrowed for setting properties.
    const juce::var value(line);
    line->setProperty("request", static_cast<int>(reading.request));
    line->setProperty("quiet", reading.quiet);
    line->setProperty("status", static_cast<int>(reading.reply.status));
    line->setProperty("code", utf8(reading.reply.code));
    line->setProperty("affirmative", reading.reply.affirmative);
    line->setProperty("products", static_cast<int>(reading.products.size()));
    line->setProperty("complete", reading.complete);
    line->setProperty("available", reading.available);
    line->setProperty("message", reading.message);
    line->setProperty("sessionEnded", reading.sessionEnded);
    // A null cause is printed as an empty string, so the key is present in every line.
    line->setProperty("cause", juce::String(reading.cause ? reading.cause : ""));
    line->setProperty("connections", AccountReader::connectionsSeam().load());
    const ReadingResults& results = *panel.results;
    line->setProperty("signedIn", results.signedIn());
    line->setProperty("account", results.currentAccount());
    line->setProperty("consoleStatus", panel.status);
    line->setProperty("consoleTone", juce::String(toneName(panel.tone)));
    line->setProperty("networkMark", results.networkFailureMark().has_value());
    line->setProperty("agentStarts", panel.agentStarts);
    line->setProperty("plans", panel.plans);
    line->setProperty("restarts", panel.restarts);
    line->setProperty("shell", panel.shell != nullptr);
    if (panel.shell) {
        line->setProperty("shellProducts", static_cast<int>(panel.shell->current.products.size()));
        line->setProperty("shellApplied", panel.shell->applied);
        line->setProperty("shellTaken", panel.shell->taken);
        line->setProperty("shellFinished", panel.shell->finished);
        line->setProperty("displayName", panel.shell->current.displayName);
        line->setProperty("origin", panel.shell->current.origin);
    }
    // The true asks JUCE for the JSON on a single line, which keeps the output at one line per
    // reading.
    std::printf("%s\n", juce::JSON::toString(value, true).toRawUTF8());
    // Standard output is usually buffered when it goes to a pipe; flushing lets the caller read
    // this line before the next command ends.
    std::fflush(stdout);
}

// The panel's timer: every 80 ms the reading is taken when it is there.
void awaitReading(Panel& panel) {
    // 3000 ticks of 80 ms give a reading at least 240 seconds to arrive.
    for (int tick = 0; tick < 3000; ++tick) {
        if (auto reading = panel.reader->take()) {
            // Copied before the move below, since print still needs the reading after apply has
            // taken it.
            const AccountReading shown = *reading;
            panel.results->apply(std::move(*reading));
            print(panel, shown);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    std::fprintf(stderr, "no reading came back\n");
    // Leaves at once with its own exit code; std::exit does not unwind main, so the panel is not
    // destroyed and close is not called.
    std::exit(3);
}

int usage() {
    std::fprintf(stderr, "usage: nexory_reading_client [clock MS | status | login EMAIL PASSWORD | logout | quiet]...\n");
    return 2;
}

}  // namespace

// Exit codes: 0 when the commands ran, 1 when libsodium did not start, 2 for a usage error, 3 when
// a reading never came. Arguments are checked as they are reached, so commands ahead of a wrong
// one have already run and printed their lines.
int main(int argc, char** argv) {
    // sodium_init returns 1 when the library was already set up, so only a negative value is a
    // failure.
    if (sodium_init() < 0) return 1;
    appearance::currentLanguage = appearance::Language::english;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    std::int64_t clock = 0;
    Panel panel;
    panel.reader = std::make_unique<AccountReader>(panel);
    // The lambda reads clock by reference, so a later clock command changes the time for the
    // readings after it. Without one the time is 0, the start of 1970.
    panel.results = std::make_unique<ReadingResults>(panel, panel, [&] { return clock; });
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& verb = args[i];
        // A clock without its value fails this test, matches no other verb and ends in usage;
        // login with fewer than two values does the same.
        if (verb == "clock" && i + 1 < args.size()) {
            clock = std::strtoll(args[++i].c_str(), nullptr, 10);
            continue;
        }
        if (verb == "agent-logout") {
            agentRequest(MessageType::accountLogout, {}, 60000);
            continue;
        }
        if (verb == "status") {
            panel.reader->submit(MessageType::accountStatus, {});
        } else if (verb == "logout") {
            panel.reader->submit(MessageType::accountLogout, {});
        } else if (verb == "login" && i + 2 < args.size()) {
            panel.reader->submit(MessageType::accountLogin, tvrc::loginPayload(args[i + 1], args[i + 2]));
            // Steps over the address and the password; the loop's own increment then reaches the
            // next verb. A login at index 0 leaves i at 2, and the next round starts at 3.
            i += 2;
        } else if (verb == "quiet") {
            panel.reader->startQuietRead();
        } else {
            return usage();
        }
        awaitReading(panel);
        // The flag is cleared before the follow-up runs, so a follow-up that asks for another one
        // sets it again and gets a further round. Each round prints its own line.
        while (std::exchange(panel.followUp, false)) {
            panel.reader->submit(MessageType::accountStatus, {});
            awaitReading(panel);
        }
    }
    // Closed while the panel is still whole, since the reader was given it as its host.
    panel.reader->close();
    return 0;
}
