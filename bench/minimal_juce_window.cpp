// The idle baseline: a minimal JUCE window program, one window of the
// desktop application's first shell size showing a line of text, and
// nothing else running.
//   build/bench/minimal_juce_window
#include <juce_gui_basics/juce_gui_basics.h>

namespace {

class PlainPage : public juce::Component {
public:
    void paint(juce::Graphics& g) override {
        g.fillAll(juce::Colour(0xff121212u));
        g.setColour(juce::Colours::white);
        g.setFont(18.0f);
        g.drawText("Page", getLocalBounds().reduced(40), juce::Justification::topLeft);
    }
};

class MinimalWindow : public juce::DocumentWindow {
public:
    MinimalWindow() : juce::DocumentWindow("Minimal JUCE window", juce::Colours::black, juce::DocumentWindow::allButtons) {
        setUsingNativeTitleBar(true);
        setContentOwned(new PlainPage, false);
        centreWithSize(1120, 720);
        setVisible(true);
    }
    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

class MinimalApplication : public juce::JUCEApplication {
public:
    const juce::String getApplicationName() override { return "minimal_juce_window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String&) override { window = std::make_unique<MinimalWindow>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<MinimalWindow> window;
};

}  // namespace

START_JUCE_APPLICATION(MinimalApplication)
