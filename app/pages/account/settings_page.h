#pragma once
// The page of the navigation's account item: one screen with four tabs
// ("My account", "General", "Installation", "Privacy"), a membership card,
// the account's links to the store site, the appearance and language
// choices, the switches, the installation preferences, signing out and the
// version line. It holds no setting: every switch reads and writes through
// a pair of page actions.
#include <functional>
#include <memory>
#include <vector>

#include "app/look/screen.h"
#include "app/look/text_lookup.h"

namespace torva::nexory::ui {

class AccountPreferencesRow;

class SimpleAccount : public Screen {
public:
    // `tabName`: "general", "installation" or "privacy"; anything else the
    // account tab. `setDark` switches the theme (true: dark).
    SimpleAccount(Actions& actions, const Session& session, const juce::String& tabName,
                  std::function<void(bool)> setDark);
    ~SimpleAccount() override;

    static const char* const tabNames[4];
    // "Nexory  1.0.64", then the agent's version when the session knows it.
    static juce::String versionLine(const Session& session);
    // The tab's label in the current language.
    static juce::String tabLabel(int tab);
    // The name on the membership card: the display name, else the account
    // up to its at sign.
    static juce::String memberName(const Session& session);

    // Adds a switch row; nothing when the getter or the setter is missing.
    // The note is read again after each switch: it may follow the setting.
    void setting(const juce::String& title, std::function<juce::String()> note, std::function<bool()> get,
                 std::function<void(bool)> set, bool enabled);

    int arrange(int width) override;
    void paint(juce::Graphics& g) override;

    const int tab;
    bool compact = false;
    std::vector<Clickable*> tabButtons;
    Clickable* signOut = nullptr;
    Clickable* version = nullptr;
    Clickable* accountCopy = nullptr;
    Clickable* privacyLink = nullptr;
    std::vector<Clickable*> rows;  // cards on the account tab, switch rows on General and Privacy
    Clickable *light = nullptr, *dark = nullptr;
    Clickable *french = nullptr, *english = nullptr;
    std::unique_ptr<AccountPreferencesRow> preferences;
    juce::StringArray notes;

    // Where the last layout put the painted parts.
    juce::Rectangle<float> card, heading, versionArea, languageHeading, noteArea;

private:
    void profile();
    void general();
    void privacy();
    Clickable* storeCard(const char* icon, std::function<juce::String()> title, std::function<juce::String()> subtitle,
                         std::function<bool()> emphasis, std::function<juce::String()> button, bool toSite, bool enabled,
                         std::function<void()> action);
    Clickable* themeButton(bool darkOne);
    Clickable* languageButton(bool englishOne);
    void paintMembershipCard(juce::Graphics& g) const;
    bool inApplication() const;

    std::function<void(bool)> setDark;
    std::unique_ptr<juce::Drawable> brand;
    juce::Colour brandInk;
    bool laidOut = false;
    float headingSize = 0.0f;
    juce::String footnote;  // the text painted in noteArea
};

}  // namespace torva::nexory::ui
