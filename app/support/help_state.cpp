/*
 * Drives the help flow from choosing a subject through the diagnostic to the sent request. start()
 * leads to run(), and the timer collects the findings and moves the phase to result; from there
 * send() starts a worker thread whose answer the same timer hands to collectSend(). Workers never
 * touch the HelpState: they share a locked function slot, a Sending record and the token, each
 * held by shared pointer. Listeners hear of changes through tell(), while finish() and reset()
 * change the state silently.
 */
#include "app/support/help_state.h"

#include <cmath>
#include <thread>

#include "app/core/new_id.h"
#include "app/core/system_facts.h"
#include "app/core/version_gate.h"
#include "app/core/text_checks.h"
#include "app/look/language.h"
#include "app/support/help_services.h"
#include "app/support/inbox_engine.h"
#include "app/support/text_cleaning.h"
#include "common/names/names.h"

namespace torva::nexory::ui {
namespace {

constexpr int tickMs = 20;
constexpr int messageLimit = 6000;
// 30 minutes, the time canSend() stays false after the store answered that it is closed.
constexpr std::uint32_t closedForMs = 1800000;
constexpr const char* helpLogVersion = "0.2.70";

// Marked incomplete so that a run without a diagnostic service is not mistaken for one that found
// nothing wrong; timerCallback() would otherwise count an earlier tip as fixed.
diagnostic::Result partialResult() {
    diagnostic::Result result;
    result.incomplete = true;
    return result;
}

const char* outcomeWord(int kind) {
    if (kind == supportsend::sent) return "ok";
    if (kind == supportsend::cancelled) return "cancelled";
    return "failed";
}

}  // namespace

// Counts worker threads, not visible sends: one that was given up counts until its thread is done.
// Static, because such a thread can outlive its HelpState.
std::atomic<int> HelpState::sendsInFlight{0};

// The runner's function captures the shared slot, not this. The lock covers just the copying of
// the function, so a long diagnostic does not block run() when it fills the slot.
HelpState::HelpState(Millis millis, supportsend::Token::Clock tokenClock)
    : runner([service = runService_](const diagnostic::Options& options, const std::atomic<bool>* cancel) {
          std::function<diagnostic::Result(const diagnostic::Options&, const std::atomic<bool>*)> run;
          {
              const std::lock_guard guard(service->mutex);
              run = service->run;
          }
          return run ? run(options, cancel) : partialResult();
      }),
      token(std::make_shared<supportsend::Token>(tokenClock)),
      millis_(std::move(millis)),
      tokenClock_(std::move(tokenClock)) {
    message.setMultiLine(true, true);
    message.setReturnKeyStartsNewLine(true);
    message.setTabKeyUsedAsCharacter(false);
    message.setScrollbarsShown(true);
    message.setPopupMenuEnabled(true);
    message.setInputRestrictions(messageLimit);
    message.onTextChange = [this] { edited(); };
}

// The timer and the text callback both use this object and go first. giveUp() does not wait for
// the worker, which keeps its own hold on the record and the token.
HelpState::~HelpState() {
    stopTimer();
    message.onTextChange = nullptr;
    giveUp();
    token->forget();
}

// The millisecond counter wraps to 0 after about 49.7 days, so times are compared by their
// difference, never directly.
std::uint32_t HelpState::now() const {
    return millis_ ? millis_() : juce::Time::getMillisecondCounter();
}

inbox::Inbox* HelpState::inboxOfPictures() const {
    if (pictureInbox) return pictureInbox();
    return inbox::engineHolder().get();
}

// Gives kind 1 only for a subject with choice 1 found among the current products, under either of
// its two ids. Empty ids are skipped, as they would match a subject whose own id is empty.
HelpState::About HelpState::aboutSubject() const {
    if (subject.choice != 1 || !helpPlugins) return {};
    for (const auto& entry : helpPlugins().products) {
        const std::string id = entry.productId.toStdString();
        if (!id.empty() && (id == subject.product || id == subject.productId)) return {1, id, entry.label.toStdString()};
    }
    return {};
}

bool HelpState::idle() const { return sending == nullptr && !diagnosticRunning(); }

// A run is started only with the phase set to running, and the phase leaves
// it only when the run was collected or stopped.
bool HelpState::diagnosticRunning() const { return phase == running; }

// keep is for a repeat after acting on tips: it holds on to the old tips for comparison, and to
// the chosen DAW and the about entry. The old tips must be saved before advice is emptied.
void HelpState::run(bool keep) {
    if (sending != nullptr) return;
    previousTips = keep ? advice.clientAdvice : std::vector<diagnostic::ClientAdvice>{};
    fixedTip.reset();
    advice = {};
    acted.clear();
    sectionsDone.clear();
    clear();
    if (!keep) {
        daw.clear();
        about = aboutSubject();
    }
    auto& s = help::services();
    diagnostic::Options options = s.diagnosticOptions ? s.diagnosticOptions() : diagnostic::Options{};
    if (agentFacts) options.agentFacts = agentFacts();
    options.choice = subject.choice;
    options.product = subject.product;
    options.productId = subject.productId;
    options.writeAbout = false;
    // The log is offered only when the agent's facts are there and its version is at least
    // helpLogVersion; otherwise any reader already in the options is removed.
    if (s.agentLog && options.agentFacts && versionAtLeast(options.agentFacts->agentVersion, helpLogVersion))
        options.agentLog = s.agentLog;
    else
        options.agentLog = nullptr;
    {
        // The slot is filled before the runner starts, as the runner's function reads it.
        const std::lock_guard guard(runService_->mutex);
        runService_->run = s.runDiagnostic;
    }
    runner.start(std::move(options));
    phase = running;
    startTimer(tickMs);
    tell(true);
}

void HelpState::start(Subject what) {
    if (!idle()) return;
    subject = std::move(what);
    run(false);
}

void HelpState::startAllPlugins() {
    if (!idle()) return;
    // Clears what an earlier result left behind; start() then sets the new subject and run() tells
    // the listeners.
    finish();
    start({2, {}, {}});
}

// With the timer stopped, findings that arrive late are not collected. advice needs no clearing
// here, since run() emptied it at the start.
void HelpState::stop() {
    runner.stop();
    stopTimer();
    sectionsDone.clear();
    subject = {};
    about = {};
    daw.clear();
    phase = before;
    tell(true);
}

// The typed message, its keys and the waiting times survive, so an unsent text is still there next
// time. Listeners are not told; the caller has to see to that.
void HelpState::finish() {
    if (!idle()) return;
    keepProjectNames = false;
    withoutDiagnostic = false;
    detailsOpen = false;
    phase = before;
    advice = {};
    fixedTip.reset();
    acted.clear();
    previousTips.clear();
    subject = {};
    about = {};
    daw.clear();
    clear();
}

// Drops the feedback of the last action. retryUntil and closedAt are left alone, because those
// waits go on regardless.
void HelpState::clear() {
    failedLink.clear();
    messageCopied = false;
    messageCopyFailed = false;
    linkCopied = false;
    settingsFailed = false;
    tooShort = false;
    lastError.reset();
}

void HelpState::send(const juce::String& productId, const juce::String& pluginVersion) {
    if (sending != nullptr || phase != result) return;
    const juce::String text = supportsend::cleanMessage(message.getText());
    tooShort = text.length() < 5;
    if (tooShort || retryMinutes() > 0) {
        tell(false);
        return;
    }
    // A retry with the same text carries the same two keys; a changed text gets new ones.
    // Comparing the cleaned text means that edits which cleaning removes do not count as a change.
    if (requestKey.empty() || keyedMessage != text) {
        requestKey = newId();
        diagnosticKey = newId();
        keyedMessage = text;
    }
    supportsend::Draft draft;
    draft.requestKey = requestKey;
    draft.diagnosticKey = diagnosticKey;
    draft.productId = productId.toStdString();
    draft.message = text.toStdString();
    draft.osName = osName();
    draft.pluginVersion = pluginVersion.toStdString();
    draft.appVersion = names::version;
    draft.locale = appearance::currentLanguage.load() == appearance::Language::english ? "en" : "fr";

    bool dawNote = false;
    if (!withoutDiagnostic) {
        const int language = appearance::currentLanguage.load() == appearance::Language::english ? 1 : 0;
        // Without a report the request still goes out, just with no diagnostic.
        if (const auto report = runner.reportFor(keepProjectNames, daw, language)) {
            draft.diagnostic = supportsend::Diagnostic{report->text.toStdString(), report->json.toStdString()};
            dawNote = !daw.empty() && !report->rendered;
        }
    }

    if (auto* box = inboxOfPictures()) {
        const auto held = box->pictures(inbox::helpKey);
        // One picture still in preparation puts off the whole send. The keys are already set, so a
        // later call with the same text reuses them. A picture that is prepared but has nothing
        // made is left out.
        for (const auto& picture : held)
            if (!picture.prepared) {
                picturesPending = true;
                tell(false);
                return;
            }
        picturesPending = false;
        for (const auto& picture : held)
            if (picture.made != nullptr) draft.pictures.push_back(picture.made);
    }

    // Copied so that the worker does not read the shared services record.
    const auto service = help::services().sendRequest;
    if (!service) return;

    if (dawNote) help::note("the DAW chosen could not be joined", "report");
    // Old errors go only now that the send really starts; the early returns above leave them on
    // show.
    clear();
    auto record = std::make_shared<Sending>();
    sending = record;
    stage = 0;
    progress = 0.0f;
    // Noted here because the draft is about to be moved into the thread, and collectSend() needs
    // it for the usage word.
    diagnosticAttached = draft.diagnostic.has_value();
    // Raised before the thread exists, so its decrement cannot come first; the catch below takes
    // it back if no thread starts.
    ++sendsInFlight;
    auto holder = token;
    try {
        // Captures no this: the detached thread may run on after the HelpState is gone.
        std::thread([record, service, draft = std::move(draft), holder]() mutable {
            supportsend::Result answer;
            try {
                answer = service(
                    draft, *holder,
                    [record](supportsend::Stage s, float f) {
                        record->stage = static_cast<int>(s);
                        record->progress = f;
                    },
                    &record->cancel);
            } catch (...) {
                // An exception leaving the thread would end the whole program, so it becomes a
                // failed result.
                answer = {supportsend::failed, 0, {}, 0, "interrupted"};
            }
            if (record->cancel.load()) holder->forget();
            {
                const std::lock_guard guard(record->mutex);
                record->result = std::move(answer);
            }
            --sendsInFlight;
        }).detach();
    } catch (const std::system_error&) {
        // No thread to send on: the send ends at once, as a failed one.
        const std::lock_guard guard(record->mutex);
        record->result = supportsend::Result{supportsend::failed, 0, {}, 0, "no thread"};
        --sendsInFlight;
    }
    // Also needed when no thread started: the next tick picks up the failed result like any other
    // answer.
    startTimer(tickMs);
    tell(false);
}

// The worker sees the flag through its own reference, and its answer is dropped with the record.
// The timer stops itself at its next tick, finding neither a send nor a run.
void HelpState::giveUp() {
    if (sending == nullptr) return;
    sending->cancel = true;
    sending.reset();
}

void HelpState::setAbout(About chosen) {
    if (phase != result || sending != nullptr) return;
    about = chosen.kind == 1 ? std::move(chosen) : About{};
}

// An address that is not allowed counts as not opened, so it too lands in failedLink for the user
// to copy. The log gets the label, not the address.
bool HelpState::open(const juce::String& address, const char* label) {
    failedLink.clear();
    linkCopied = false;
    settingsFailed = false;
    const auto& service = help::services().openLink;
    const bool opened = httpsLinkAllowed(address.toStdString()) && service && service(address, {});
    if (!opened) {
        failedLink = address;
        help::note("the browser did not open", label);
    }
    tell(false);
    return opened;
}

bool HelpState::canSend(const juce::String& agentVersion) const {
    // An agent not yet looked for counts as present; only one known to be absent blocks sending
    // here.
    const bool allowed = (!agentKnown || agentPresent) && help::services().sendRequest &&
                         versionAtLeast(agentVersion.toStdString(), helpLogVersion);
    if (!allowed) return false;
    // Unsigned subtraction survives the counter's wrap: closed at 4294967000 and now 704 gives
    // 1000 ms. A closedAt of 0 means not closed.
    return closedAt == 0 || static_cast<std::uint32_t>(now() - closedAt) > closedForMs;
}

// The signed difference copes with the wrap as well. Minutes are rounded up: 61000 ms left gives
// 2, and 1 ms gives 1, so 0 always means that sending may go on.
int HelpState::retryMinutes() const {
    if (retryUntil == 0) return 0;
    const auto left = static_cast<std::int32_t>(retryUntil - now());
    if (left <= 0) return 0;
    return std::max(1, static_cast<int>(std::ceil(left / 60000.0)));
}

bool HelpState::reportAvailable() {
    return !withoutDiagnostic && runner.reportFor(false, {}, 0).has_value();
}

// Code and product together identify a tip, so acting on it for one product leaves the same tip
// open for another.
bool HelpState::isActed(const diagnostic::ClientAdvice& tip) const {
    return acted.count({tip.code, tip.productId}) > 0;
}

void HelpState::markActed(const diagnostic::ClientAdvice& tip) {
    acted.insert({tip.code, tip.productId});
    tell(false);
}

// rebuild is true where the phase has been set anew and the controls must be made again, false
// where a refresh will do.
void HelpState::tell(bool rebuild) {
    listeners_.call([rebuild](Listener& l) { l.helpChanged(rebuild); });
}

void HelpState::copyLink() {
    const auto& copy = help::services().copyText;
    linkCopied = copy && copy(failedLink);
    if (!linkCopied) help::note("the address could not be copied", "link");
    tell(false);
}

void HelpState::reset() {
    giveUp();
    token->forget();
    // A fresh token, not the emptied one: a worker that was given up may still hold the old one
    // and must not share it with the next send.
    token = std::make_shared<supportsend::Token>(tokenClock_);
    runner.stop();
    runner.dropResult();
    stopTimer();
    phase = before;
    advice = {};
    fixedTip.reset();
    acted.clear();
    agentPresent = false;
    agentKnown = false;
    subject = {};
    about = {};
    daw.clear();
    // Set without notification, so edited() does not run in the middle of the reset.
    message.setText({}, juce::dontSendNotification);
    clear();
    detailsOpen = false;
    keepProjectNames = false;
    withoutDiagnostic = false;
    picturesPending = false;
    announced.clear();
    requestNumber = 0;
    stage = 0;
    progress = 0.0f;
    diagnosticAttached = false;
    sectionsDone.clear();
    previousTips.clear();
    requestKey.clear();
    diagnosticKey.clear();
    keyedMessage.clear();
    closedAt = 0;
    retryUntil = 0;
}

void HelpState::addListener(Listener* listener) { listeners_.add(listener); }

void HelpState::removeListener(Listener* listener) { listeners_.remove(listener); }

void HelpState::timerCallback() {
    // One timer serves both jobs, and a send comes first.
    if (sending != nullptr) {
        collectSend();
        return;
    }
    if (phase != running) {
        stopTimer();
        return;
    }
    const auto found = runner.takeFindings();
    if (!found) {
        auto done = runner.finishedSections();
        // Listeners are told only when the set of finished parts changes, not at each 20 ms tick.
        if (done != sectionsDone) {
            sectionsDone = std::move(done);
            tell(false);
        }
        return;
    }
    stopTimer();
    advice = *found;
    // If a repeat run finds no tips, is complete and had earlier ones to compare with, the first
    // of those counts as fixed. An incomplete run proves nothing, so it sets none.
    if (advice.clientAdvice.empty() && !advice.incomplete && !previousTips.empty()) fixedTip = previousTips.front();
    if (adviceHook) adviceHook(advice);
    phase = result;
    tell(true);
}

void HelpState::collectSend() {
    // This copy keeps the record alive after sending is reset below.
    auto record = sending;
    const int nowStage = record->stage.load();
    const float nowFraction = record->progress.load();
    std::optional<supportsend::Result> got;
    {
        const std::lock_guard guard(record->mutex);
        got = std::move(record->result);
        // Moving out of an optional leaves it engaged, so it is emptied explicitly.
        record->result.reset();
    }
    if (!got) {
        // A new stage is always reported, a fraction only after a step of about 0.01: from 0.50,
        // 0.505 is passed over and 0.52 is told.
        if (nowStage != stage || std::abs(nowFraction - progress) >= 0.01f) {
            stage = nowStage;
            progress = nowFraction;
            listeners_.call([](Listener& l) { l.helpProgressed(); });
        }
        return;
    }
    // Reset before any callback, so that listeners already find idle() true.
    sending.reset();
    stopTimer();
    if (usageAction) usageAction(diagnosticAttached ? "diagnostic-send" : "help-send", outcomeWord(got->kind), 0);

    if (got->kind == supportsend::sent) {
        requestNumber = got->number;
        // The next request must get keys of its own, even with the same text. After a failure the
        // keys, the message and the report stay, ready for a retry.
        requestKey.clear();
        keyedMessage.clear();
        detailsOpen = false;
        keepProjectNames = false;
        withoutDiagnostic = false;
        closedAt = 0;
        retryUntil = 0;
        runner.dropResult();
        about = {};
        daw.clear();
        message.setText({}, juce::dontSendNotification);
        if (auto* box = inboxOfPictures()) {
            box->drafts.erase(inbox::helpKey);
            box->tell(inbox::picturesChanged, inbox::helpKey);
        }
        phase = sent;
        tell(true);
        return;
    }
    help::note("the request was not sent", juce::String::fromUTF8(got->text.c_str()));
    if (got->kind == supportsend::rateLimited) {
        // retryAfter is in seconds, a negative one counting as 0: 90 gives 90000 ms, which
        // retryMinutes() shows as 2.
        const std::uint32_t wait = static_cast<std::uint32_t>(std::max(got->retryAfter, 0)) * 1000u;
        retryUntil = now() + wait;
        // 0 stands for no wait, so a time that lands exactly on 0 is moved by one millisecond;
        // closedAt is treated alike.
        if (retryUntil == 0) retryUntil = 1;
    } else if (got->kind == supportsend::diagnosticRefused) {
        // The next send leaves the diagnostic out, and reportAvailable() turns false.
        withoutDiagnostic = true;
    } else if (got->kind == supportsend::closed) {
        closedAt = now();
        if (closedAt == 0) closedAt = 1;
    }
    lastError = std::move(got);
    tell(false);
}

void HelpState::edited() {
    // Ordinary typing ends here, without telling the listeners at each key.
    if (!messageCopied && !messageCopyFailed && !tooShort && !lastError) return;
    messageCopied = false;
    messageCopyFailed = false;
    tooShort = false;
    // A rate limit stays on show, since changing the text does not shorten the wait.
    if (lastError && lastError->kind != supportsend::rateLimited) lastError.reset();
    tell(false);
}

}  // namespace torva::nexory::ui
