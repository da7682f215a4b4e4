#pragma once
// The migration engine as the shell drives it: it moves the maker's former
// editions to the current ones on a job thread of its own and publishes a
// snapshot of where it stands.
#include <atomic>
#include <functional>
#include <memory>

#include <juce_core/juce_core.h>

#include "app/store/folders/folder_settings.h"
#include "app/store/catalogue/migration_snapshot.h"

namespace torva::nexory {
class Installer;
class Inventory;
}  // namespace torva::nexory

namespace torva::nexory::migration {

// Why a former edition is put back; the journal keeps its word.
enum class RestoreReason { sound = 0, crash = 1, missing = 2, project = 3, other = 4 };
// refused: nothing of the product can be put back.
// dawOpen: a DAW runs and may hold the copy; the user closes it and asks again.
// agentSilent: held back as for a DAW, but only because the agent runs and
// does not answer: no DAW was seen, the user is told the agent is silent.
enum class RestoreResult { started = 0, refused = 1, busy = 2, dawOpen = 3, agentSilent = 4 };

// "sound", "crash", "missing", "project", "other".
const char* reasonWord(RestoreReason reason);

// What the engine may ask of the application, from its job thread.
struct Host {
    std::function<juce::String()> catalogue;
    std::function<juce::var(const juce::String& productId)> descriptor;
    // The product's delivery, waiting for a fresh reading at most until `stop` is set.
    std::function<juce::var(const juce::String& productId, bool fresh, const std::atomic<bool>* stop)> links;
    Installer* installer = nullptr;
    Inventory* inventory = nullptr;
    std::function<folders::Settings()> folders;
    std::function<bool()> dawBusy;
    // Whether the last dawBusy() that was true came only from the agent's silence.
    std::function<bool()> dawSilent;
    juce::String dataFolder;  // the settings folder: migration.json and migration-attempts.json
    // Called, from any thread, after the snapshot changed.
    std::function<void()> changed;
};

class Engine {
public:
    // Joins the job thread.
    virtual ~Engine() = default;

    virtual bool start(bool betas) = 0;
    // Scans the former copies again on the job thread; returns at once.
    virtual void refresh() = 0;
    virtual void acknowledge() = 0;
    virtual RestoreResult restore(const juce::String& productId, RestoreReason reason) = 0;
    virtual void retryCardSeen(const juce::String& item) = 0;
    virtual void declineRetry(const juce::String& item) = 0;
    // The answer about copies in versions nobody recognises.
    virtual void retry(bool replace) = 0;
    virtual Snapshot snapshot() = 0;
};

// The engine over this computer's folders, the updater service and the
// installer of the host.
std::unique_ptr<Engine> makeEngine(Host host);

}  // namespace torva::nexory::migration
