/*
 * Runs one install, move or uninstall at a time on a worker thread and publishes its progress and
 * its end for other threads to read. A public call checks its input, claims the slot with a new
 * progress record, clears the cancel flag and launches a body; the body reports through progress_
 * under mutex_ and clears busy when it ends. An install goes from a checked delivery to a Ground,
 * a DeliveryFetch and a WinWorld, which replace::run works through, and the result lands in
 * progress_ and outcome_. Settings are copied out under mutex_ first, so that slow work goes on
 * without the lock. look() claims no slot and runs just the format check on the caller's thread.
 */
#include "app/install/plugin_installer.h"

#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "app/core/data_folders.h"
#include "app/core/gesture.h"
#include "app/core/program_log.h"
#include "app/core/text_checks.h"
#include "app/install/delivery_download.h"
#include "app/install/install_steps.h"
#include "app/install/installed_copies.h"
#include "app/install/outcome_texts.h"
#include "app/install/plugin_placement.h"
#include "app/install/replace/copy_decisions.h"
#include "app/install/replace/replace_run.h"
#include "app/install/uninstall.h"
#include "app/install/formats_removal.h"
#include "app/install/windows/daw_busy.h"
#include "app/install/windows/former_formats.h"
#include "app/install/windows/ground.h"
#include "app/install/windows/win_world.h"
#include "app/look/text_lookup.h"
#include "app/store/formats/builds.h"

namespace torva::nexory {
namespace {

using ui::Text;

// The text travels as UTF-8 inside the exception: run() reads it back from what() and shows it to
// the user unchanged, so a refusal must be a complete sentence for the user.
[[noreturn]] void refuse(Text text) { throw std::runtime_error(ui::text(text).toStdString()); }

std::string utf8(const juce::String& text) { return text.toStdString(); }

// Builds the detail of the "started" record. A way back with the answer "keep" and a kind other
// than 1 gives "the formats chosen, the way back to the public version, no to the copies nothing
// proves".
juce::String startDetail(const PluginInstaller::Options& options) {
    juce::String detail = options.kind == 1 ? "every format (migration)" : "the formats chosen";
    if (options.wayBack) detail << ", the way back to the public version";
    if (options.formerBetas) detail << ", the former betas too";
    if (options.answer == replace::Answer::replace) detail << ", yes to the copies nothing proves";
    if (options.answer == replace::Answer::keep) detail << ", no to the copies nothing proves";
    return detail;
}

// isDawRunning on a thread of its own; on this one when none can be made.
std::future<bool> askWhetherADawRuns(const std::atomic<bool>* cancelled) {
    // std::async with launch::async throws system_error when no thread can be started. The promise
    // then carries an answer that is already there, so the caller uses get() either way. A future
    // made by std::async also waits in its destructor: a run that leaves early still waits for the
    // question to end.
    try {
        return std::async(std::launch::async, [cancelled] { return isDawRunning(cancelled); });
    } catch (const std::system_error&) {
        std::promise<bool> answered;
        answered.set_value(isDawRunning(cancelled));
        return answered.get_future();
    }
}

// A DAW that ran when the install began may still hold an older build of a
// format just replaced.
bool olderStillOpen(bool dawAtStart, int state, const ui::Installed& installed, const catalogue::Build& build,
                    const std::vector<std::string>& placed) {
    // True when a copy of this product, in a format just placed, had a lower version than the
    // build. With 1.2.0 listed for vst3, build 1.3.0 and "vst3" among the placed, the order is
    // below zero and the answer is yes. The list must date from before the replacement, otherwise
    // it would show the new version.
    if (!dawAtStart || state != 3 || placed.empty()) return false;
    for (const auto& copy : installed.copies) {
        if (copy.productId != build.productId || copy.excluded) continue;
        const auto order = ui::orderVersions(copy.version, build.version);
        // Versions that cannot be compared count as not older, so they never cause the advice to
        // reopen the DAW.
        if (!order.valid || order.order >= 0) continue;
        if (std::find(placed.begin(), placed.end(), utf8(copy.format)) != placed.end()) return true;
    }
    return false;
}

}  // namespace

// Runs the format check on its own, with a world that reports no progress, cannot be cancelled and
// has an empty fetch. Product and version are filled in from the build only where the request
// leaves them empty.
replace::Outcome lookOn(Ground& ground, const catalogue::Build& build, const std::vector<std::string>& formats,
                        replace::Request request) {
    if (request.productId.empty()) request.productId = utf8(build.productId);
    if (request.version.empty()) request.version = utf8(build.version);
    // The world is given this flag's address, so the flag has to be declared first and outlive it.
    const std::atomic<bool> never{false};
    WinWorld world(ground, build, formats, &never, [](const juce::String&, int) {}, {});
    world.looking = true;
    replace::RunState state = replace::checkRequestFormats(world, request);
    // A check that did not stop the run counts as code 0; one that did keeps the code and step it
    // set itself.
    if (!state.stop) state.outcome.code = 0;
    return state.outcome;
}

// Answers what the format check would say to an install with these options. It can be called while
// an operation runs, as it neither claims the slot nor touches progress_ or outcome_.
replace::Outcome PluginInstaller::look(const juce::var& delivery, const Options& options) {
    juce::String filesOrigin, dataFolder;
    std::function<std::vector<FoundPlace>()> places;
    folders::Settings folders;
    formats::Settings formats;
    {
        // Everything shared is copied in one go, so the look works on one consistent set of
        // settings, and places() is called later without the lock.
        std::lock_guard lock(mutex_);
        filesOrigin = filesOrigin_;
        dataFolder = dataFolder_;
        places = places_;
        folders = folders_;
        formats = formats_;
    }
    const std::optional<catalogue::Build> manifest =
        catalogue::checkBuild(delivery, catalogue::productIdOf(delivery), filesOrigin);
    if (!manifest) {
        replace::Outcome none;
        none.step.cause = "no-delivery";
        none.step.step = "check";
        none.step.detail = "no delivery for this account";
        return none;
    }
    if (dataFolder.isEmpty()) dataFolder = juce::String(userDataFolder());
    Ground ground = groundOfThisPc(folders, utf8(dataFolder), places ? places() : std::vector<FoundPlace>{});
    const replace::Request request = makeRequest(*manifest, options, {});
    // The same choice as in run(): kind 1 ignores the user's ticks and uses default settings,
    // other kinds add the former edition's formats. Change both together, or a look would judge
    // other formats than the install places.
    const formats::Settings settings =
        options.kind == 1 ? formats::Settings{}
                          : widenFormats(formats, manifest->productId, formerFormatsOn(ground, *manifest, request));
    // No format at all is the check phase's own "no-format".
    std::vector<std::string> wanted;
    // Formats that the plug-in table does not know are dropped here, because the later steps look
    // formats up by id.
    for (const auto& format : wantedFormats(*manifest, settings, false).formats)
        if (plugins::formatById(utf8(format)) != nullptr) wanted.push_back(utf8(format));
    return lookOn(ground, *manifest, wanted, request);
}

// The flag is set before waiting, so that an install can stop early. runUninstall() is not handed
// the flag, so closing waits until a running uninstall has gone its full way. The join is a must:
// destroying a joinable std::thread ends the program.
PluginInstaller::~PluginInstaller() {
    cancelled_ = true;
    std::lock_guard slot(threadMutex_);
    if (thread_.joinable()) thread_.join();
}

// "stalled" is worked out at each call and not stored. It needs a running operation and a time of
// last received bytes at least a fifth of the stall limit ago: a limit of 60 seconds would give
// 12. Outside the download phase receivedAt_ is empty and nothing counts as stalled.
InstallProgress PluginInstaller::progress() {
    std::lock_guard lock(mutex_);
    InstallProgress copy = progress_;
    copy.stalled = copy.busy && receivedAt_.has_value() &&
                   std::chrono::steady_clock::now() - *receivedAt_ >= downloadSeams().stallLimit / 5;
    return copy;
}

// Written by run() and failInstall(); an uninstall leaves the outcome of the last install in
// place.
replace::Outcome PluginInstaller::lastOutcome() {
    std::lock_guard lock(mutex_);
    return outcome_;
}

// Only sets the flag; the operation stops where it next looks at it. Returns true when a cancel
// was already pending. With nothing running the flag stays set until the next claimed operation
// clears it.
bool PluginInstaller::cancel() { return cancelled_.exchange(true); }

// A running install keeps the copy it took at its start, but chosenFormats() adds its result to
// the settings in force at the end, so a change made meanwhile is not overwritten by older ones.
void PluginInstaller::setFormats(const formats::Settings& settings) {
    std::lock_guard lock(mutex_);
    formats_ = settings;
}

void PluginInstaller::setFolders(const folders::Settings& settings) {
    std::lock_guard lock(mutex_);
    folders_ = settings;
}

// A negative percent changes the text and leaves the bar where it is. Clearing receivedAt_ ends
// the stall watch; the download's progress callback therefore sets the time again after calling
// this.
void PluginInstaller::setProgress(juce::String text, int percent) {
    std::lock_guard lock(mutex_);
    progress_.text = std::move(text);
    if (percent >= 0) progress_.percent = percent;
    receivedAt_.reset();
}

// May be empty: an install then gets no refresh function and works with the links of the delivery
// alone. A running install keeps the source it copied before its first attempt.
void PluginInstaller::setLinkSource(LinkSource source) {
    std::lock_guard lock(mutex_);
    freshOffer_ = std::move(source);
}

void PluginInstaller::setFilesOrigin(const juce::String& origin) {
    std::lock_guard lock(mutex_);
    filesOrigin_ = origin;
}

void PluginInstaller::setDataFolder(const juce::String& folder) {
    std::lock_guard lock(mutex_);
    dataFolder_ = folder;
}

// The function is called on the worker thread during installs and on the caller's thread in
// look(), without mutex_ held, so it must cope with both.
void PluginInstaller::setPlaces(std::function<std::vector<FoundPlace>()> places) {
    std::lock_guard lock(mutex_);
    places_ = std::move(places);
}

// Hands over the collected formats and empties the store, so each addition is given out once. The
// caller has to save them.
formats::PerProduct PluginInstaller::takeAddedFormats() {
    std::lock_guard lock(mutex_);
    return std::exchange(addedFormats_, {});
}

// Testing and setting busy under one lock lets just one of two simultaneous calls through. The
// whole record is replaced, so no text, percent or flag of the operation before shows through.
// Whoever gets true must go on to launch(), which gives the slot back if no thread starts.
bool PluginInstaller::claim(const InstallProgress& first) {
    std::lock_guard lock(mutex_);
    if (progress_.busy) return false;
    progress_ = first;
    progress_.busy = true;
    return true;
}

void PluginInstaller::setWake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

// The function is copied and called outside the lock, so it may itself call progress() or a
// setter. It runs on the operation's thread: it must not start a new operation directly from
// there, since launch() would then join the very thread it runs on.
void PluginInstaller::wake() {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        wake = wake_;
    }
    if (wake) wake();
}

// Call only after claim() returned true. An operation clears busy a little before its thread ends,
// so a new claim can succeed while the old thread is still in its last wake(); the join bridges
// that gap, and assigning to a joinable std::thread would end the program.
void PluginInstaller::launch(std::function<void()> body) {
    std::lock_guard slot(threadMutex_);
    // The previous operation has published its end; its thread may still be returning.
    if (thread_.joinable()) thread_.join();
    try {
        // Every operation publishes its end before its body returns.
        thread_ = std::thread([this, body = std::move(body)] {
            wake();
            body();
            wake();
        });
    } catch (...) {
        // Without a thread nobody would ever clear busy, and each later claim would be refused.
        // The exception still goes on to the caller.
        std::lock_guard lock(mutex_);
        progress_.busy = false;
        throw;
    }
}

// Returns false for a refused delivery or origin and also when another operation is running. The
// first case leaves a "not-started" record, the second none. True means that the install was
// launched, not that it succeeded.
bool PluginInstaller::start(const juce::String& apiOrigin, const juce::var& delivery, const Options& options) {
    juce::String filesOrigin;
    {
        std::lock_guard lock(mutex_);
        filesOrigin = filesOrigin_;
    }
    juce::String reason;
    const juce::String productId = catalogue::productIdOf(delivery);
    const std::optional<catalogue::Build> checked = catalogue::checkBuild(delivery, productId, filesOrigin, &reason);
    if (reason.isNotEmpty()) writeLogLine("installer: delivery refused (" + utf8(reason) + ")");
    // The origin must be an allowed https link with nothing behind the host; one with a path such
    // as "/api" is refused.
    const bool accepted = checked.has_value() && httpsLinkAllowed(utf8(apiOrigin)) &&
                          juce::URL(apiOrigin).getSubPath().isEmpty();
    if (!accepted) {
        Gesture gesture;
        gesture.kind = "install";
        gesture.from = utf8(options.from);
        gesture.product = utf8(productId);
        gesture.result = "not-started";
        gesture.detail = reason.isNotEmpty() ? "delivery refused: " + utf8(reason) : "no delivery or no origin";
        gesture.write();
        return false;
    }

    InstallProgress first;
    first.subject = checked->productId;
    first.text = ui::text(Text::installPreparing);
    first.from = options.from;
    // The token made here names the operation throughout: run() reads it back from progress_ and
    // puts it into the request of each attempt, so that a second attempt counts as the same
    // operation.
    first.operation = operationToken();
    first.migration = options.kind == 1;
    first.wayBack = options.wayBack;
    first.formerBetas = options.formerBetas;
    if (!claim(first)) return false;
    // Cleared only once claimed: a cancel of a running operation stays.
    cancelled_ = false;

    // Written after the claim, so a call turned away because of a running operation leaves no
    // "started" record.
    Gesture gesture;
    gesture.kind = "install";
    gesture.from = requestFrom(options);
    gesture.product = utf8(checked->productId);
    gesture.version = utf8(checked->version);
    gesture.formats = utf8(checked->formats.joinIntoString(" "));
    gesture.result = "started";
    gesture.detail = utf8(startDetail(options));
    gesture.write();

    // Build and options are captured by value, as the thread outlives this call and its arguments.
    launch([this, apiOrigin, build = *checked, options] { run(apiOrigin, build, options); });
    return true;
}

bool PluginInstaller::relocate(const juce::String& format) {
    if (format != "vst3" && format != "vst2" && format != "clap") return false;
    InstallProgress first;
    first.subject = "folders";
    first.text = ui::text(Text::installerMoving);
    if (!claim(first)) return false;
    cancelled_ = false;
    launch([this, format] { runMove(format); });
    return true;
}

// The empty format list is what stands for the whole product in startUninstall().
bool PluginInstaller::remove(const juce::String& productId) { return startUninstall(productId, {}); }

bool PluginInstaller::removeFormat(const juce::String& productId, const juce::StringArray& formats) {
    // An empty list has to be refused here: passed on, it would mean uninstalling the whole
    // product.
    if (formats.isEmpty()) return false;
    // One unknown format refuses the whole call, so a request is never carried out in part because
    // of a misspelt id.
    for (const auto& format : formats)
        if (plugins::formatById(utf8(format)) == nullptr) return false;
    return startUninstall(productId, formats);
}

bool PluginInstaller::startUninstall(const juce::String& productId, const juce::StringArray& formats) {
    if (productId.isEmpty()) return false;
    InstallProgress first;
    first.subject = productId;
    first.text = ui::text(Text::installerRemoving);
    first.operation = operationToken();
    first.uninstalling = formats.isEmpty();
    if (!claim(first)) return false;
    cancelled_ = false;
    launch([this, productId, formats] { runUninstall(productId, formats); });
    return true;
}

// The record is written first, so it exists by the time others see the end. Text, result and busy
// then change under one lock, and progress() never returns a half-finished end. A failure keeps
// the percent reached.
void PluginInstaller::finishUninstall(const juce::String& productId, const juce::StringArray& formats,
                                      const juce::String& text, bool ok, bool dawRetry) {
    uninstallGesture(utf8(productId), formats, "end", ok ? "done" : "failed", utf8(text), 0);
    std::lock_guard lock(mutex_);
    progress_.text = text;
    if (ok) progress_.percent = 100;
    progress_.busy = false;
    progress_.succeeded = ok;
    progress_.dawRetry = dawRetry;
}

void PluginInstaller::runUninstall(juce::String productId, juce::StringArray formats) {
    const std::string id = utf8(productId);
    const juce::String failed = ui::text(Text::installerRemoveFailedWin);
    // An exception that left the thread's body would end the program. system_error derives from
    // runtime_error, so its clause has to come first: its message is for the record, with the
    // code, while the user gets the fixed text. Other runtime errors bring a text meant for the
    // user.
    try {
        folders::Settings folders;
        {
            std::lock_guard lock(mutex_);
            folders = folders_;
        }
        const UninstallEnd end = uninstallPasses(id, formats, folders);
        finishUninstall(productId, formats, end.text, end.ok, end.dawRetry);
    } catch (const std::system_error& e) {
        uninstallGesture(id, formats, "system", "failed", {}, e.code().value());
        finishUninstall(productId, formats, failed, false, false);
    } catch (const std::runtime_error& e) {
        finishUninstall(productId, formats, juce::String::fromUTF8(e.what()), false, false);
    } catch (...) {
        // The reporting itself can throw, for instance when memory runs out; this inner try keeps
        // that exception inside the thread too.
        try {
            uninstallGesture(id, formats, "not-a-standard-exception", "failed", {}, 0);
            finishUninstall(productId, formats, failed, false, false);
        } catch (...) {
        }
    }
}

bool PluginInstaller::removeFormats(const formats::PerProduct& unwanted) {
    if (!validRemovalList(unwanted)) return false;
    InstallProgress first;
    first.subject = "formats";
    first.text = ui::text(Text::installerRemoving);
    first.operation = operationToken();
    if (!claim(first)) return false;
    cancelled_ = false;
    launch([this, unwanted] { runUninstallFormats(unwanted); });
    return true;
}

void PluginInstaller::runUninstallFormats(formats::PerProduct unwanted) {
    folders::Settings folders;
    {
        std::lock_guard lock(mutex_);
        folders = folders_;
    }
    FormatsRemovalSummary summary;
    // The callback takes mutex_ for each step, so the removal must be called without the lock.
    // Unlike an uninstall of one product, this one is given the cancel flag.
    const FormatsRemovalEnd end =
        removeUntickedFormats(unwanted, folders, cancelled_,
                              [this](int index, int count, int percent) {
                                  std::lock_guard lock(mutex_);
                                  progress_.index = index;
                                  progress_.count = count;
                                  progress_.percent = percent;
                              },
                              summary);
    writeFormatsRemovalSummary(summary);
    std::lock_guard lock(mutex_);
    progress_.text = end.text;
    if (end.ok) progress_.percent = 100;
    progress_.busy = false;
    progress_.succeeded = end.ok;
    progress_.dawRetry = end.dawRetry;
}

// Ends an install that stopped with an exception. The detail is a cause, a space and a format:
// "disk-full" alone gives that cause and an empty format, while a cause followed by " vst3" gives
// the format "vst3".
void PluginInstaller::failInstall(const juce::String& text, const juce::String& detail, const juce::String& step,
                                  int code) {
    std::lock_guard lock(mutex_);
    // A pending cancel wins over whatever was thrown: the text becomes the cancelled one and the
    // detail is emptied, which makes the cause "cancelled" further down. Step and code are still
    // kept.
    const bool cancelled = cancelled_.load();
    progress_.text = cancelled ? ui::text(Text::installerCancelled) : text;
    progress_.detail = cancelled ? juce::String() : detail;
    progress_.step = step;
    progress_.code = code;
    progress_.busy = false;
    progress_.succeeded = false;
    // Starts from an empty outcome, so that lastOutcome() carries nothing over from an earlier
    // install.
    outcome_ = replace::Outcome{};
    outcome_.step.cause = utf8(progress_.detail.upToFirstOccurrenceOf(" ", false, false));
    outcome_.step.format = utf8(progress_.detail.fromFirstOccurrenceOf(" ", false, false));
    outcome_.step.step = step.isEmpty() ? "download" : utf8(step);
    outcome_.step.detail = utf8(progress_.text);
    outcome_.step.code = code;
    // An empty detail still has to give a cause: "cancelled" after a cancel, otherwise "not-done".
    if (outcome_.step.cause.empty()) outcome_.step.cause = cancelled ? "cancelled" : "not-done";
    outcomeRecord(progress_);
}

// Keeps the settings in line with what the run left on the PC; the caller must hold mutex_. With
// only vst3 chosen and vst3 and clap placed, the product's own list becomes vst3 and clap, and
// clap goes to addedFormats_ for takeAddedFormats(). Formats kept count like placed ones.
void PluginInstaller::chosenFormats(const juce::String& productId, const replace::Outcome& outcome) {
    juce::StringArray formats;
    for (const auto& format : outcome.placed) formats.addIfNotAlreadyThere(juce::String(format));
    for (const auto& format : outcome.kept) formats.addIfNotAlreadyThere(juce::String(format));
    const juce::StringArray before = formats::chosenFor(formats_, productId);
    // Without a choice in force there is no list to extend, and a product id that is no valid key
    // gets no entry.
    if (formats_.choosing && formats::isProductKey(productId)) {
        juce::StringArray own = before;
        bool added = false;
        for (const auto& format : formats)
            if (juce::StringArray{"au", "vst3", "aax", "clap", "vst2"}.contains(format) &&
                !formats::isWanted(formats_, productId, format) && own.addIfNotAlreadyThere(format))
                added = true;
        if (added) formats_.kept[productId] = own;
    }
    // Comparing the choice before and after records just the real additions; a format that was
    // already chosen is not reported again.
    for (const auto& format : formats::chosenFor(formats_, productId))
        if (!before.contains(format)) addedFormats_[productId].addIfNotAlreadyThere(format);
}

// The body of an install. The inner clauses turn known exceptions into a failed end, narrowest
// type first, because filesystem_error derives from system_error and that from runtime_error. The
// outer clause takes everything else, including what failInstall() throws. Arguments come by
// value, and build is replaced when a newer one turns up.
void PluginInstaller::run(juce::String apiOrigin, catalogue::Build build, Options options) {
    try {
        try {
            // Whether a DAW runs now is only read at the outcome: the question,
            // a look at every process and one at the agent, is asked beside the
            // run's first steps and downloads. A cancel cuts its wait short.
            std::future<bool> dawAsked = askWhetherADawRuns(&cancelled_);
            std::optional<bool> dawSeen;
            // A future gives its answer once and a second get() is an error, so the answer is kept
            // in dawSeen for any later use.
            const auto dawAtStartOf = [&] {
                if (!dawSeen) dawSeen = dawAsked.get();
                return *dawSeen;
            };
            folders::Settings folders;
            juce::String dataFolder;
            std::function<std::vector<FoundPlace>()> places;
            formats::Settings formats;
            {
                std::lock_guard lock(mutex_);
                folders = folders_;
                dataFolder = dataFolder_;
                places = places_;
                formats = formats_;
            }
            // Until the shell gives one, the account's own data folder: without
            // it no copy could be set aside and no install would go through.
            if (dataFolder.isEmpty()) dataFolder = juce::String(userDataFolder());
            const auto foundPlaces = [&] { return places ? places() : std::vector<FoundPlace>{}; };
            const juce::String productId = build.productId;

            // A migration takes every format anyway, so the former edition's formats are looked up
            // only for the other kinds.
            juce::StringArray former;
            if (options.kind != 1)
                former = formerFormatsOn(groundOfThisPc(folders, utf8(dataFolder), foundPlaces()), build,
                                         makeRequest(build, options, {}));
            const formats::Settings runFormats =
                options.kind == 1 ? formats::Settings{} : widenFormats(formats, productId, former);
            if (!former.isEmpty()) {
                Gesture gesture;
                gesture.kind = "install";
                gesture.from = "installer";
                gesture.product = utf8(productId);
                gesture.formats = utf8(former.joinIntoString(" "));
                gesture.result = "widened";
                gesture.step = "formats";
                gesture.detail = "the formats of the former edition found on this PC, ticked or not";
                gesture.write();
            }
            // Listed once, before anything changes. The attempts and the advice to reopen the DAW
            // compare against this state, so it must not be read again after the placing.
            ui::Installed installed;
            installed.copies = installedCopiesByFormat(&cancelled_, folders);
            installed.known = true;
            installed.revision = 1;
            installed.formats = runFormats;
            // The listing was given the cancel flag, so after a cancel its result is not relied
            // on, and the run ends before anything is fetched.
            if (cancelled_) refuse(Text::installerCancelled);

            LinkSource freshOffer;
            juce::String filesOrigin, token;
            {
                std::lock_guard lock(mutex_);
                freshOffer = freshOffer_;
                filesOrigin = filesOrigin_;
                token = progress_.operation;
            }
            updates::OfferRefresh refresh = refreshOffer(freshOffer, &cancelled_);

            // At most three attempts. A newer build met in attempts 0 and 1 replaces the current
            // one and the loop starts over; met in attempt 2 it ends the install with a text, so a
            // build that keeps changing cannot hold the run forever.
            for (int attempt = 0;; ++attempt) {
                try {
                    const ui::InstallState state = ui::installState(installed, build);
                    // State 5 is refused because a newer version is installed; only the way back
                    // may go to an older one.
                    if (!options.wayBack && state.state == 5) refuse(Text::installerNewerInstalled);
                    const catalogue::Build wanted = wantedFormats(build, runFormats, false);
                    // Tells two cases apart: the build itself has no format to offer, or it has
                    // some and none of them is chosen.
                    if (wanted.formats.isEmpty())
                        refuse(build.formats.isEmpty() ? Text::installerNoFormatWindows : Text::installerNoChosenFormat);
                    const std::vector<FetchEntry> fetchList = installableFormats(wanted);
                    // Each attempt has a folder of its own, so files of a build given up for a
                    // newer one do not mix with the next. The optional allows removing it at a
                    // chosen moment, before the end becomes visible.
                    std::optional<TempFolder> temporary;
                    temporary.emplace(makeTempFolder());
                    juce::StringArray refusals;

                    Ground ground = groundOfThisPc(folders, utf8(dataFolder), foundPlaces());
                    ground.notes = &refusals;
                    GrantFacts facts{utf8(productId), utf8(build.buildId), utf8(build.version), {}, options.wayBack};
                    std::vector<std::string> formatIds;
                    DeliveryFetch::Context fetch;
                    // The digests must be complete before the placement context below is built
                    // from the facts. The same loop fills the list of downloads, so each format
                    // fetched has its expected digest.
                    for (const auto& entry : fetchList) {
                        facts.archiveDigests[std::string(entry.format->id)] = utf8(entry.artifact.sha256);
                        formatIds.emplace_back(entry.format->id);
                        fetch.fetchList.emplace_back(entry.format, entry.artifact);
                    }
                    const PlacementContext placement{temporary->path(), facts, &refresh, &cancelled_};
                    // Captured by reference: the context lives for this attempt only, and the
                    // world using the ground must be gone before it.
                    ground.placement = [&placement](const plugins::PluginFormat& format, const std::string& folder,
                                                    bool viaService, bool intoFolder,
                                                    const updates::PluginBinary& binary, bool older) {
                        return placeBinary(placement, format, folder, viaService, intoFolder, binary, older);
                    };
                    ground.placementTogether = [&placement](const std::vector<Placing>& placings) {
                        return placeTogether(placement, placings);
                    };
                    const auto progressSink = [this](const juce::String& text, int percent) { setProgress(text, percent); };
                    // The downloads' own news: bytes arriving (percents below the
                    // check's) keep the row from saying that nothing comes.
                    fetch.progress = [this](const juce::String& text, int percent) {
                        // The order matters: setProgress() clears receivedAt_, so the time has to
                        // be set afterwards. From downloadShare on it stays empty, and slow
                        // checking or placing is not taken for a stalled download.
                        setProgress(text, percent);
                        if (percent >= 0 && percent < downloadShare) {
                            std::lock_guard lock(mutex_);
                            receivedAt_ = std::chrono::steady_clock::now();
                        }
                    };
                    fetch.cancelled = &cancelled_;
                    fetch.downloadFolder = temporary->path();
                    if (freshOffer)
                        fetch.refresh = [freshOffer, this](const juce::String& id, bool afterRefusal) {
                            // An answer that cannot be read as a build becomes an empty Build
                            // rather than an exception; the fetch has to deal with that.
                            return catalogue::readBuild(freshOffer(id, afterRefusal, &cancelled_))
                                .value_or(catalogue::Build{});
                        };
                    fetch.build = build;
                    fetch.apiOrigin = apiOrigin;
                    fetch.filesOrigin = filesOrigin;
                    std::optional<WinWorld> world;
                    world.emplace(ground, build, formatIds, &cancelled_, progressSink, DeliveryFetch(std::move(fetch)));
                    const replace::Outcome outcome = replace::run(*world, makeRequest(build, options, token));
                    // Fetched before the lock is taken: the answer may still be pending, and
                    // waiting for it under mutex_ would block every progress() call.
                    const bool dawAtStart = dawAtStartOf();

                    // Held until the return, so text, result and outcome appear together. Nothing
                    // called from here on may use setProgress() or wake(), which take the same
                    // lock.
                    std::lock_guard lock(mutex_);
                    const bool cancelled = cancelled_.load();
                    outcome_ = outcome;
                    progress_.notes = outcome.notes;
                    progress_.everythingPutBack = outcome.everythingPutBack;
                    progress_.busy = false;
                    // Code 2 means that copies were found which need the user's answer. They are
                    // offered through progress_.unknown, except after a cancel, when there is
                    // nothing left to ask.
                    if (outcome.code == 2) {
                        progress_.unknown = cancelled ? std::vector<replace::Copy>{} : outcome.unknown;
                        progress_.text = ui::text(Text::installerUnknownFound);
                        progress_.succeeded = false;
                    } else if (outcome.code == 1) {
                        // A migration, a way back, a reinstall or a noted refusal rules out the
                        // advice to reopen; otherwise the list from before the run decides. A
                        // cancel is not looked at for code 1: an install that got through stays a
                        // success.
                        progress_.reopenDaw = progress_.migration || progress_.wayBack || options.reinstall ||
                                                      !refusals.isEmpty()
                                                  ? false
                                                  : olderStillOpen(dawAtStart, state.state, installed, build,
                                                                   outcome.placed);
                        chosenFormats(productId, outcome);
                        // The build already in force (installed again elsewhere, or
                        // reinstalled) brings no new version to reopen for. Placed
                        // again without being asked to reinstall, it went to the
                        // folder now chosen: the plug-in moved.
                        const bool moved = state.state == 2 && options.kind == 0 && !options.wayBack &&
                                           !options.reinstall && !outcome.placed.empty();
                        // One format placed again in state 2 gives the text for one move, two give
                        // the one for several. If nothing moved, a DAW that ran at the start
                        // together with a state above 2 gives the text about the DAW, and the rest
                        // the plain one.
                        juce::String text = ui::text(moved ? (outcome.placed.size() == 1 ? Text::installerMovedOne
                                                                                          : Text::installerMovedMany)
                                                     : dawAtStart && state.state > 2 ? Text::installerAfterDaw
                                                                                     : Text::installerDoneReopen);
                        // A copy left for the DAW is not spelled out in the text, but stays in
                        // progress_.notes with the others.
                        for (const auto& note : outcome.notes)
                            if (note.cause != "copy-left-for-daw") text << " " << noteText(note);
                        progress_.text = text;
                        progress_.percent = 100;
                        progress_.succeeded = true;
                        for (const auto& format : outcome.placed)
                            progress_.placedFormats.addIfNotAlreadyThere(juce::String(format));
                        // Taken from the build as it is now, which may be newer than the one
                        // start() was given.
                        progress_.placedBuild = build.buildId;
                        progress_.placedVersion = build.version;
                        // A success can still carry refusals noted on the way; the first one is
                        // shown as the detail.
                        progress_.detail = refusals.isEmpty() ? juce::String() : refusals[0];
                    } else {
                        const int reason = static_cast<int>(folders::causeOf(juce::String(outcome.step.cause)));
                        juce::String text = installOutcomeText(outcome.step);
                        // Added when the earlier state could not be fully restored, so the user
                        // does not take the failure for one without traces.
                        if (!outcome.everythingPutBack) text << " " << ui::text(Text::installerInterrupted);
                        progress_.text = cancelled ? ui::text(Text::installerCancelled) : text;
                        // Trying again once the DAW is closed is offered only if the DAW held the
                        // file and the user did not cancel. In that case the detail below stays
                        // empty, as the main text already gives the cause.
                        progress_.dawRetry = outcome.step.heldByDaw && !cancelled;
                        progress_.detail = !cancelled && !outcome.step.heldByDaw && reason != 0
                                               ? blockReasonText(reason, juce::String(outcome.step.format))
                                               : juce::String();
                        progress_.step = juce::String(outcome.step.step);
                        progress_.code = outcome.step.code;
                        progress_.folder = juce::String(outcome.step.folder);
                        progress_.succeeded = false;
                    }
                    outcomeRecord(progress_);
                    // Whoever sees the end sees the attempt's folder gone.
                    world.reset();
                    // Comes after the world, whose fetch was given this folder as its download
                    // place.
                    temporary.reset();
                    return;
                } catch (const links::NewBuild& newer) {
                    if (attempt >= 2) refuse(Text::linksNewVersion);
                    // The next round works out state, formats, digests and downloads again from
                    // this build; settings, listing and token stay as they were.
                    build = newer.build;
                }
            }
        } catch (const std::filesystem::filesystem_error& e) {
            const int value = e.code().value();
            writeLogLine("installer: file system refused (" + std::to_string(value) + ")");
            // Windows reports a full disk as 112 or 39; both become "disk-full", any other code
            // "system-refused".
            failInstall(ui::text(Text::installerFailedDisk), value == 112 || value == 39 ? "disk-full" : "system-refused",
                        "files", value);
        } catch (const std::system_error& e) {
            const int value = e.code().value();
            writeLogLine("installer: system refused (" + std::to_string(value) + ")");
            failInstall(ui::text(Text::installerFailedReinstall), "system-refused", "system", value);
        } catch (const std::runtime_error& e) {
            // A recognised refusal passes an empty step, which failInstall() records in the
            // outcome as "download"; an unrecognised one gets the step "refused".
            bool recognised = false;
            const juce::String detail = refusalDetail(e.what(), recognised);
            failInstall(juce::String::fromUTF8(e.what()), detail, recognised ? juce::String() : "refused", 0);
        }
    } catch (...) {
        writeLogLine("installer: stopped by something that is not a standard exception");
        try {
            failInstall(ui::text(Text::installerFailedReinstall), "system-refused", "not-a-standard-exception", 0);
        } catch (...) {
        }
    }
}

}  // namespace torva::nexory
