#pragma once
// The row in which the user changes the application's preferences. Full
// (account page): general and privacy switches, plug-in formats, install
// folders and language. Compact (settings page): formats and folders only.
// It keeps no setting: every control calls an action that changes and
// saves the setting, and formats and folders rebuild the page.
#include <memory>
#include <vector>

#include "app/install/formats_confirmation.h"
#include "app/pages/account/account_row.h"
#include "app/store/folders/folder_settings.h"
#include "app/store/catalogue/format_view.h"

namespace torva::nexory::ui {

class AccountPreferencesRow : public AccountRow {
public:
    AccountPreferencesRow(Actions& actions, const Session& session, bool compact);
    ~AccountPreferencesRow() override;

    float verticalInset() override;
    float titleHeight() override;
    void resized() override;

    // Opens the removal confirmation over the row (once).
    void showConfirmation();

    FormatsView formats;
    bool hasFormats = false;
    juce::Rectangle<float> formatsArea;  // painting coordinates; empty until laid out
    std::vector<Clickable*> modeButtons;
    std::vector<Clickable*> formatToggles;
    std::vector<Clickable*> languageButtons;
    Clickable* uninstall = nullptr;
    juce::Rectangle<float> removalFailure;  // the removal's failure line, when shown
    std::unique_ptr<FormatsConfirmation> confirmation;
    Clickable *openAtLogin = nullptr, *notifications = nullptr, *updateReports = nullptr, *usageConsent = nullptr,
              *improvement = nullptr;
    Clickable* foldersSwitch = nullptr;
    Clickable *reportsPrivacyLink = nullptr, *usagePrivacyLink = nullptr;
    FoldersView folders;
    struct FolderButtons {
        Clickable* change = nullptr;
        Clickable* move = nullptr;
        juce::Rectangle<float> failure;  // the move's failure line, when shown
    };
    std::vector<FolderButtons> folderButtons;

    // The labels of the shapes the row paints itself (tests read them).
    static juce::String formatsTitle(bool compact);

protected:
    float body(juce::Graphics* g) override;

private:
    struct Sections;
    void buildGeneralAndPrivacy();
    Clickable* switchLine(const juce::String& label, std::function<bool()> selected, std::function<void()> onClick);
    Clickable* half(const juce::String& label, std::function<bool()> selected, std::function<void()> onClick);
    Clickable* small(const juce::String& label, std::function<void()> onClick);
    Clickable* uninstallButton(const juce::String& label, const juce::String& count);
    void closeConfirmation();
    void relayoutPage();
};

// A removal of unticked formats runs now.
bool formatsBusy(const Actions& actions);

// The uninstall button's label and fraction while a removal runs; the
// fraction creeps towards 95 % while one step lasts.
struct RemovalShown {
    juce::String label;
    float fraction = 0.0f;
};
RemovalShown removalShown(const Actions& actions, double nowMs);

}  // namespace torva::nexory::ui
