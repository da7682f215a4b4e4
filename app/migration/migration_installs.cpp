/*
 * Runs install requests through an installer that works in the background, turning its
 * start-and-poll interface into calls that return once it is no longer busy. The list runner knows
 * nothing of the installer: it receives look and install as functions and gathers questions and
 * outcomes from them. The driver's install, reinstall and removal all go through one wait loop,
 * which also passes a stop request on to the installer. Installs ask for a newer delivery first
 * and fall back on the plan's own.
 */
#include "app/migration/migration_installs.h"

#include <algorithm>
#include <thread>

namespace torva::nexory::migration {

// Outcome code 2 means a step met copies it has a question about. Without an answer, every request
// is looked at first, so the questions come back together and nothing is installed while one is
// open. With an answer, the looks are skipped.
RunResult runRequestList(std::vector<replace::Request> requests, replace::Answer answer, const RequestStep& look,
                         const RequestStep& install, const std::function<bool()>& stop) {
    RunResult result;
    for (auto& request : requests) request.answer = answer;
    if (answer == replace::Answer::none) {
        for (const auto& request : requests) {
            const auto outcome = look(request);
            if (outcome.code == 2)
                result.questions.insert(result.questions.end(), outcome.unknown.begin(), outcome.unknown.end());
        }
        if (!result.questions.empty()) return result;
    }
    for (const auto& request : requests) {
        // Checked between installs only. Requests not reached have no entry in the results, so the
        // list can be shorter than the requests.
        if (stop && stop()) return result;
        auto outcome = install(request);
        if (outcome.code == 2)
            result.questions.insert(result.questions.end(), outcome.unknown.begin(), outcome.unknown.end());
        // The outcome is moved away here, so its questions have to be copied out before this line.
        result.results.emplace_back(request, std::move(outcome));
    }
    return result;
}

juce::var deliveryForFormat(const juce::var& delivery, const juce::String& format) {
    if (!delivery.isObject() || !delivery.getProperty("artifacts", {}).isArray()) return {};
    juce::Array<juce::var> kept;
    for (const auto& artifact : *delivery.getProperty("artifacts", {}).getArray())
        if (artifact.getProperty("format", {}).toString() == format) kept.add(artifact);
    if (kept.isEmpty()) return {};
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference to the new object, which keeps it alive while the raw
    // pointer fills it. The properties go into this new object, so the caller's delivery keeps its
    // full artifact list.
    const juce::var reduced(object);
    for (const auto& property : delivery.getDynamicObject()->getProperties())
        object->setProperty(property.name, property.name.toString() == "artifacts" ? juce::var(kept) : property.value);
    return reduced;
}

// An open question outranks a DAW holding the file, which outranks the plain detail. For example,
// detail "locked", step "copy", code 32 and text "Failed", with everything put back, give "locked
// at copy, code 32 (Failed)".
juce::String progressWords(const InstallProgress& progress) {
    juce::String words = !progress.unknown.empty() ? juce::String("question-unanswered")
                         : progress.dawRetry      ? juce::String("daw-holds-file")
                                                  : progress.detail;
    const auto append = [&words](const juce::String& more) { words += (words.isEmpty() ? "" : " ") + more; };
    if (progress.step.isNotEmpty())
        append("at " + progress.step + (progress.code != 0 ? ", code " + juce::String(progress.code) : juce::String()));
    if (!progress.everythingPutBack) append("NOT everything put back");
    return words.isNotEmpty() ? words + " (" + progress.text + ")" : progress.text;
}

bool InstallDriver::waitFor(const std::function<bool()>& start, const std::function<void(int)>& progress,
                            bool* started) const {
    if (started != nullptr) *started = false;
    // The null test comes first because the start functions passed in use the installer without
    // testing it.
    if (installer == nullptr || !start()) return false;
    if (started != nullptr) *started = true;
    for (;;) {
        const auto now = installer->progress();
        if (!now.busy) return now.succeeded;
        // Cancelling does not leave the loop: polling goes on until the installer is no longer
        // busy, so no caller returns while it still works.
        if (stopping != nullptr && stopping->load()) installer->cancel();
        if (progress) progress(now.percent);
        if (pause)
            pause(std::chrono::milliseconds(200));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

replace::Outcome InstallDriver::runInstaller(const Plan& plan, const juce::String& name, juce::var delivery,
                                             replace::Answer answer, bool lookOnly, juce::String& failure,
                                             const std::function<void(int)>& progress) const {
    replace::Outcome outcome;
    // Preset so that the early returns below carry a cause; a finished run returns the installer's
    // own outcome instead.
    outcome.step.cause = "internal";
    if (installer == nullptr) {
        failure = name + ": no installer";
        return outcome;
    }
    Installer::Options options;
    options.kind = 1;
    options.formerBetas = plan.betas;
    options.answer = answer;
    options.from = "migration";
    // A look ends here, before any new links are asked for and before anything is started.
    if (lookOnly) return installer->look(delivery, options);
    if (links) {
        const juce::var fresh = links(name, false, stopping);
        if (fresh.isObject()) delivery = fresh;
    }
    bool started = false;
    const bool succeeded = waitFor([&] { return installer->start(plan.text, delivery, options); },
                                   [&progress](int p) {
                                       // The wrapper handed to the wait loop is never empty, so
                                       // the caller's function has to be tested here. Percentages
                                       // are held to 0 to 100: -1 is passed on as 0.
                                       if (progress) progress(std::clamp(p, 0, 100));
                                   },
                                   &started);
    if (!started) {
        failure = name + ": installation: the installer did not start";
        outcome.step.detail = "the installer did not start";
        return outcome;
    }
    if (!succeeded) failure = name + ": installation: " + progressWords(installer->progress());
    return installer->lastOutcome();
}

bool InstallDriver::reinstallFormat(const Plan& plan, const juce::String& name, const juce::String& format) const {
    juce::var delivery = plan.deliveryOf(name);
    if (links) {
        const juce::var fresh = links(name, false, stopping);
        if (fresh.isObject()) delivery = fresh;
    }
    // Cutting the delivery down to one format keeps the reinstall from touching the product's
    // other formats. When the delivery lacks that format, the method returns false without
    // starting the installer.
    const juce::var reduced = deliveryForFormat(delivery, format);
    if (!reduced.isObject()) return false;
    Installer::Options options;
    options.kind = 1;
    options.from = "restore-reinstall";
    options.reinstall = true;
    return waitFor([&] { return installer->start(plan.text, reduced, options); }, {}, nullptr);
}

bool InstallDriver::removeFormat(const Plan& plan, const juce::String& name, const juce::String& format) const {
    // The installer removes by the store's product id, which the store may
    // spell otherwise than the product's name ("sonwick").
    const juce::String id = plan.deliveryOf(name).getProperty("productId", juce::var()).toString();
    // The edition's own removal: the formats the user unticked stay, and no
    // retry after a DAW is asked of the shell.
    return waitFor([&] { return installer->removeFormat(id.isNotEmpty() ? id : name, {format}); }, {}, nullptr);
}

}  // namespace torva::nexory::migration
