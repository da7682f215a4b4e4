#pragma once
// Which products run their beta build instead of their public one: the
// choices persisted in "beta-choices.json", those of this launch, and the
// products sent back to their public build during this launch.
#include <mutex>
#include <set>
#include <string>

#include <juce_core/juce_core.h>

namespace torva::nexory {

namespace ui {
struct Session;
struct ProductState;
}  // namespace ui

class BetaChoices {
public:
    static constexpr std::size_t fileLimit = 65536;
    static constexpr std::size_t idLimit = 500;

    // The file the persisted choices live in; a new path forgets what was
    // read, so the next use reads the new file. Empty: nothing read or written.
    void setPath(const std::string& path);

    bool isChosen(const juce::String& id);  // persisted
    bool contains(const juce::String& id);  // asked for during this launch
    void update(const juce::String& id, bool add);
    std::set<juce::String> all();  // persisted and of this launch

    // Persists a choice (true) or drops it (false). Writes the file and a
    // gesture only when the set changed; a failed write keeps the choice in
    // memory for this launch.
    void saveChoice(const juce::String& id, bool chosen);

    void updatePublicAsked(const juce::String& id, bool add);
    bool publicAsked(const juce::String& id);

private:
    void load();  // with the mutex held

    std::mutex mutex_;
    std::set<juce::String> chosen_;
    std::set<juce::String> chosenNow_;
    std::set<juce::String> publicAsked_;
    std::string path_;
    bool loaded_ = false;
};

// The process's store, made on first use.
BetaChoices& betaChoices();

// "beta-choices.json" beside the other per-user settings files.
// A seam only tests use: the shell hands the store its file.
std::string betaChoicesFile();

namespace beta {
bool isChosen(const juce::String& id);
void saveChoice(const juce::String& id, bool chosen);
}  // namespace beta

namespace ui {

// Both are versions and a is above b; an empty side is never newer.
bool isNewerVersion(const juce::String& a, const juce::String& b);

// A persisted beta choice the catalogue or this computer no longer supports.
bool betaRefused(const Session& session, const ProductState& product, BetaChoices& choices);

// Reconciles the choices with a new session: settles the choices of this
// launch, drops refused ones, and puts the public build back for products
// delivered on their beta build that nobody chose. True when the session
// changed (the shell then refreshes its notices and page).
bool betaOptIn(Session& session, BetaChoices& choices);

}  // namespace ui
}  // namespace torva::nexory
