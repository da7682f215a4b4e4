#include "app/look/focus_rings.h"

#include <algorithm>
#include <vector>

namespace torva::nexory::ui {
namespace {

bool movesFocus(const juce::KeyPress& key) {
    for (const int code : {juce::KeyPress::tabKey, juce::KeyPress::upKey, juce::KeyPress::downKey,
                           juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::homeKey,
                           juce::KeyPress::endKey, juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey})
        if (key.getKeyCode() == code) return true;
    return false;
}

void repaintFocused() {
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent()) focused->repaint();
}

// Watches the clicks and the keys of every window of the process: a key that
// moves the focus reaches a window's key listeners before the framework moves
// the focus, a click reaches the mouse listeners of its window. Not the
// framework's global mouse listener: while there is one, the framework asks
// the X server where the pointer is ten times a second. Made once, on the
// message thread, and kept for the process's life.
class Watcher : public juce::MouseListener, public juce::FocusChangeListener, public juce::KeyListener {
public:
    Watcher() {
        juce::Desktop::getInstance().addFocusChangeListener(this);
        listenToWindows();
    }
    void mouseDown(const juce::MouseEvent&) override {
        if (!keys) return;
        keys = false;
        repaintFocused();
    }
    void globalFocusChanged(juce::Component* focused) override {
        // A window opened since (a dialog, a menu) is listened to as well.
        listenToWindows();
        auto* left = lastFocused.getComponent();
        lastFocused = focused;
        if (focused == nullptr) return;
        // A window that takes the keyboard itself draws no ring, and none of
        // what it holds has the focus: only the control that gave it up is
        // drawn again, not every pixel of the window (a new native window is
        // told it has the keyboard just after its first paint).
        if (focused->isOnDesktop()) {
            if (left != nullptr && left != focused) left->repaint();
            return;
        }
        focused->repaint();
    }
    bool keyPressed(const juce::KeyPress& key, juce::Component*) override {
        if (!keys && movesFocus(key)) {
            keys = true;
            // A window opened since without taking the focus (a menu) hears the next click.
            listenToWindows();
            repaintFocused();
        }
        return false;
    }
    void listenToWindows() {
        std::erase_if(windows, [](const juce::Component::SafePointer<juce::Component>& w) { return w == nullptr; });
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i) {
            auto* window = desktop.getComponent(i);
            const bool known = std::any_of(windows.begin(), windows.end(),
                                           [window](const auto& w) { return w.getComponent() == window; });
            if (window == nullptr || known) continue;
            window->addKeyListener(this);
            window->addMouseListener(this, true);
            windows.emplace_back(window);
        }
    }
    bool keys = false;
    juce::Component::SafePointer<juce::Component> lastFocused;
    std::vector<juce::Component::SafePointer<juce::Component>> windows;
};

Watcher& watcher() {
    static Watcher* const made = new Watcher();
    return *made;
}

}  // namespace

bool keysMoveFocus() { return watcher().keys; }

bool showsFocusRing(const juce::Component& component) {
    // Asked at every paint: the watcher is there before the first key.
    const bool keys = keysMoveFocus();
    return keys && component.hasKeyboardFocus(false);
}

void setKeysMoveFocus(bool keys) {
    if (watcher().keys == keys) return;
    watcher().keys = keys;
    repaintFocused();
}

}  // namespace torva::nexory::ui
