#pragma once
// A virtual X display (Xvfb) for one test: the first free display number
// from 100 up, DISPLAY pointing at it while the object lives. The atoms that
// a window manager would have made are made at start, since programs ask
// for them only if they exist; a bare display is started as `scripts/run`
// starts its own (no such atoms, the default dpi, a server that resets),
// for the programs that must stand a display without a window manager.
#include <sys/types.h>

#include <string>

namespace testing_support {

class VirtualDisplay {
public:
    enum class Kind { withWindowManagerAtoms, bare };
    explicit VirtualDisplay(int width = 1920, int height = 1080, int dpi = 96, Kind kind = Kind::withWindowManagerAtoms);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // ":<n>"

private:
    pid_t server_ = -1;
    std::string name_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Runs xdotool with arguments on the display; true when it succeeded.
bool xdotool(const std::string& display, const std::string& arguments);

// Gives the input focus to the newest window whose title is `title` (as a
// window manager focuses a window that opens); false when there is none.
bool focusNewestWindow(const std::string& display, const std::string& title);

}  // namespace testing_support
