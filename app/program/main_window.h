#pragma once
// The program's one main window. It follows the panel's face: the fixed,
// borderless console card, or the resizable Shell window whose place is kept
// in "window.txt" and whose whole content is zoomed down on low displays.
// Closing it only hides it: the program stays in the notification area.
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/core/frame_handler.h"
#include "app/core/zoomed_content.h"
#include "app/program/nexory_application.h"

namespace torva::nexory {

class NexoryApplication::Window : public juce::DocumentWindow {
public:
    explicit Window(std::unique_ptr<ui::WindowContent> panel);
    ~Window() override;

    ui::WindowContent& panel() { return content_->panel(); }
    bool consoleMode() const { return consoleMode_; }
    float zoom() const { return content_->zoom(); }

    // Places the window for the panel's face; called at construction and
    // after every change of the panel's layout.
    void layout();
    void applyZoom();
    void savePlacement();

    void visibilityChanged() override;
    void activeWindowStatusChanged() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void moved() override;
    void parentSizeChanged() override;
    juce::BorderSize<int> getBorderThickness() override;
    void closeButtonPressed() override;
    juce::ComponentPeer* createNewPeer(int styleFlags, void* nativeWindowToAttachTo) override;

private:
    juce::Rectangle<int> usableArea(bool& found) const;
    juce::Point<int> consoleSizeNow() const;
    // Off the desktop, styled for the face; the caller places it and puts
    // it back on the desktop.
    void leaveNativeWindow();
    // The framework's title bar height: 30 in the shell mode while the
    // content draws no title area of its own, else 0.
    int frameTitleHeightNow() const;
    // Where the shell face goes: the saved place when it still suits a
    // display (its text, to restore with), else the first opening size
    // centred; `tell` logs a saved place refused.
    struct ShellPlace {
        juce::Rectangle<int> bounds;
        juce::String saved;
        bool fullScreen = false;
    };
    ShellPlace shellPlace(juce::Rectangle<int> area, juce::Point<int> centre, bool tell) const;
    void restorePlace(juce::Rectangle<int> area, juce::Point<int> centre);
    // From the console: the content's size and device scale the next
    // layout gives the shell (a zero size when it can't tell), and the
    // window's own bounds and its display's scale.
    struct ShellAhead {
        int width = 0, height = 0;
        float scale = 1.0f;
        juce::Rectangle<int> window;
        double displayScale = 1.0;
    };
    ShellAhead shellAhead() const;
    // From the console: the backdrop the shell's first paint draws and the
    // back buffer it draws into, made for the size the next layout gives it
    // while the agent answers.
    void shellFaceAhead();
    void restyled();

    ui::ZoomedContent* content_ = nullptr;
    std::unique_ptr<FrameHandler> frame_;
    bool zooming_ = false;
    bool placed_ = false;
    bool consoleMode_ = false;
    bool shownOnce_ = false;
};

}  // namespace torva::nexory
