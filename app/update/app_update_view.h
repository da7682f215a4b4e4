#pragma once
// The content of the small window the application shows while its own
// update downloads, is checked or installs, and when it failed: a title,
// the status message in the user's language, a progress bar, a line that
// says the plug-ins in use keep working, and the try-again and quit buttons.
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/update/update_status.h"

namespace torva::nexory {

class AppUpdateView : public juce::Component {
public:
    AppUpdateView(std::function<void()> retry, std::function<void()> quit);

    // Fills the view from a status: title, message, progress, which of the
    // bar and the retry button shows, whether quit may be pressed.
    void showStatus(const AppUpdateStatus& status);

    void paint(juce::Graphics& g) override;
    void resized() override;

    double progressValue = -1.0;
    juce::Label titleLabel;
    juce::Label messageLabel;
    juce::Label noteLabel;
    juce::ProgressBar progressBar{progressValue};
    juce::TextButton retryButton;
    juce::TextButton quitButton;
};

}  // namespace torva::nexory
