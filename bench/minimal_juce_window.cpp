// The window baselines: a minimal JUCE window program, one window of the
// desktop application's first shell size showing a line of text, and
// nothing else running.
//   build/bench/minimal_juce_window [--resting] [--pages]
// --resting builds the window on the project's resting native window (the
// one the application's windows use), which stops the framework's
// display-rate repaint timer while nothing waits to be drawn: the stock
// window runs that timer for as long as it is open. Its title then is
// "Minimal resting window".
// --pages: a click in the window flips to the other of two plain pages (a
// component made, laid out and painted whole), the least a page switch
// can cost.
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/resting_peer.h"

namespace {

bool resting = false, flipping = false;

class PlainPage : public juce::Component {
public:
    explicit PlainPage(juce::String line) : text(std::move(line)) { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics& g) override {
        g.fillAll(juce::Colour(0xff121212u));
        g.setColour(juce::Colours::white);
        g.setFont(18.0f);
        g.drawText(text, getLocalBounds().reduced(40), juce::Justification::topLeft);
    }

private:
    juce::String text;
};

// The pages' holder: a click puts the other page in place of the one shown.
class Pages : public juce::Component {
public:
    Pages() { show(); }
    void resized() override {
        if (page != nullptr) page->setBounds(getLocalBounds());
    }
    void mouseUp(const juce::MouseEvent&) override {
        if (!flipping) return;
        second = !second;
        show();
    }

private:
    void show() {
        page = std::make_unique<PlainPage>(second ? "Other page" : "Page");
        addAndMakeVisible(*page);
        page->setBounds(getLocalBounds());
    }
    bool second = false;
    std::unique_ptr<PlainPage> page;
};

class MinimalWindow : public juce::DocumentWindow {
public:
    MinimalWindow()
        : juce::DocumentWindow(resting ? "Minimal resting window" : "Minimal JUCE window", juce::Colours::black,
                               juce::DocumentWindow::allButtons) {
        setUsingNativeTitleBar(true);
        setContentOwned(new Pages, false);
        centreWithSize(1120, 720);
        setVisible(true);
    }
    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
    juce::ComponentPeer* createNewPeer(int styleFlags, void* nativeWindowToAttachTo) override {
        if (resting) return torva::nexory::ui::makeRestingPeer(*this, styleFlags, nativeWindowToAttachTo);
        return juce::DocumentWindow::createNewPeer(styleFlags, nativeWindowToAttachTo);
    }
};

class MinimalApplication : public juce::JUCEApplication {
public:
    const juce::String getApplicationName() override { return "minimal_juce_window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String& line) override {
        resting = line.contains("--resting");
        flipping = line.contains("--pages");
        window = std::make_unique<MinimalWindow>();
    }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<MinimalWindow> window;
};

}  // namespace

START_JUCE_APPLICATION(MinimalApplication)
