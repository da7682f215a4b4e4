/*
 * Lays out and fills the update window's content. The constructor sets the fixed texts, styles and
 * button actions, and leaves the bar and both buttons hidden until showStatus receives a first
 * status and decides what is visible. Placement in resized does not depend on the phase, so
 * nothing moves when the retry button appears.
 */
#include "app/update/app_update_view.h"

#include "app/look/fonts.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/translation.h"
#include "app/store/sign_in/login_action.h"

namespace torva::nexory {
namespace {

// The typeface weights of the look and feel.
constexpr int regular = 0;
constexpr int bold = 3;

void styleLabel(juce::Label& label, int weight, float size, const char* colourToken) {
    label.setFont(ui::font(ui::weightTypeface(weight), size));
    label.setColour(juce::Label::textColourId, appearance::colour(colourToken));
    label.setBorderSize({});
}

}  // namespace

AppUpdateView::AppUpdateView(std::function<void()> retry, std::function<void()> quit) {
    styleLabel(titleLabel, bold, 25.0f / 1.4f, "text");
    styleLabel(messageLabel, regular, 15.0f / 1.4f, "muted");
    messageLabel.setJustificationType(juce::Justification::topLeft);
    styleLabel(noteLabel, regular, 12.0f / 1.4f, "muted");
    noteLabel.setText(ui::text(ui::Text::selfUpdateKeepPlaying), juce::dontSendNotification);
    for (auto* label : {&titleLabel, &messageLabel, &noteLabel}) addAndMakeVisible(*label);

    // Button texts and the note are looked up once here, while showStatus looks up the title and
    // translates the message again for each status.
    retryButton.setButtonText(ui::text(ui::Text::selfUpdateRetry));
    ui::setConsolePrimary(retryButton, true);
    retryButton.onClick = std::move(retry);
    quitButton.setButtonText(ui::text(ui::Text::selfUpdateQuit));
    quitButton.onClick = std::move(quit);

    progressBar.setPercentageDisplay(false);
    progressBar.setColour(juce::ProgressBar::foregroundColourId, appearance::colour("accent"));
    progressBar.setColour(juce::ProgressBar::backgroundColourId, appearance::colour("chipHover"));
    addChildComponent(progressBar);
    addChildComponent(retryButton);
    addChildComponent(quitButton);
    setSize(500, 280);
}

void AppUpdateView::showStatus(const AppUpdateStatus& status) {
    const bool failed = status.phase == AppUpdatePhase::failed;
    titleLabel.setText(ui::text(failed ? ui::Text::selfUpdateInterrupted : ui::Text::selfUpdateTitle),
                       juce::dontSendNotification);
    messageLabel.setText(appearance::translate(juce::String::fromUTF8(status.message.c_str())), juce::dontSendNotification);
    // The bar was built on a reference to progressValue, so assigning it is enough. A value
    // outside 0 to 1, such as the -1 of phases without a known progress, shows JUCE's moving bar
    // instead of a fraction.
    progressValue = status.progress;
    progressBar.setVisible(!failed);
    retryButton.setVisible(failed);
    quitButton.setVisible(true);
    // Quitting is blocked during the installing phase alone; after a failure both buttons can be
    // used.
    quitButton.setEnabled(status.phase != AppUpdatePhase::installing);
    repaint();
}

void AppUpdateView::paint(juce::Graphics& g) { g.fillAll(appearance::colour("app")); }

void AppUpdateView::resized() {
    // At 500 by 280 the margins leave 440 by 220. The rows and gaps from the top take 163 and the
    // button row takes 37 from the bottom, which leaves 20 spare between them.
    auto area = getLocalBounds().reduced(30);
    titleLabel.setBounds(area.removeFromTop(36));
    area.removeFromTop(12);
    messageLabel.setBounds(area.removeFromTop(62));
    area.removeFromTop(10);
    progressBar.setBounds(area.removeFromTop(7));
    area.removeFromTop(14);
    noteLabel.setBounds(area.removeFromTop(22));

    auto row = area.removeFromBottom(37);
    retryButton.setBounds(row.removeFromRight(125));
    row.removeFromRight(10);
    quitButton.setBounds(row.removeFromRight(145));
}

}  // namespace torva::nexory
