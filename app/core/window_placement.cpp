/*
 * Reads, checks and saves the window's place, and computes the sizes and positions of the console
 * and the Shell window. A saved text is parsed before it is returned, and whether it still suits
 * the screens is a separate question for checkSavedPlace. The last good text is held under a mutex
 * together with the file's identity, so repeated questions need no new read; saving drops it. The
 * geometry functions work on their arguments alone and share no state.
 */
#include "app/core/window_placement.h"
#include "common/base/utf8_text.h"

#include <cmath>
#include <mutex>
#include <sstream>

#include "app/core/unreadable_files.h"
#include "app/core/user_files.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::ui::Window {
namespace {

constexpr long placementLimit = 100000;
constexpr std::uint64_t placementFileLimit = 400;

// The text last read from "window.txt" and the file as it stood then. A
// change of the file's data, attributes or owner, or another file put in
// its place, gives it another identity, size, write or change time: the
// text is then read again. The sign-in asks for the saved place several
// times while the window changes face; the file is read once of those.
struct HeldPlacement {
    std::mutex mutex;
    std::string file;
    platform::FileInfo info;
    std::string text;
    bool held = false;
};

HeldPlacement& heldPlacement() {
    static HeldPlacement held;
    return held;
}

bool sameFile(const platform::FileInfo& a, const platform::FileInfo& b) {
    return a.kind == b.kind && a.id == b.id && a.size == b.size && a.creationTime == b.creationTime &&
           a.lastWriteTime == b.lastWriteTime && a.changeTime == b.changeTime;
}

void forgetHeldPlacement() {
    auto& held = heldPlacement();
    const std::lock_guard lock(held.mutex);
    held.held = false;
    held.text.clear();
}

bool wholeNumber(const std::string& token, long& value) {
    if (token.empty()) return false;
    std::size_t i = token[0] == '-' || token[0] == '+' ? 1 : 0;
    // At most seven digits reach std::stol, so it cannot overflow even a 32-bit long; the range
    // test after it then narrows the value to 100000 either way.
    if (i == token.size() || token.size() - i > 7) return false;
    for (std::size_t j = i; j < token.size(); ++j)
        if (token[j] < '0' || token[j] > '9') return false;
    value = std::stol(token);
    return value >= -placementLimit && value <= placementLimit;
}

// In float, as the zoom itself is: 100 × 0.85f is then exactly 85.
int ceilTimes(int side, float zoom) {
    const float v = std::ceil(static_cast<float>(side) * zoom - 0.000001f);
    return std::max(0, static_cast<int>(v));
}

int clampInto(int start, int size, int areaStart, int areaSize) {
    // When the window is larger than the area, the inner max makes both bounds equal to areaStart.
    // The window then starts at the area's edge, and std::clamp never gets a lower bound above its
    // upper one.
    return std::clamp(start, areaStart, areaStart + std::max(0, areaSize - size));
}

}  // namespace

bool parsePlacement(const std::string& text, juce::Rectangle<int>& out) {
    std::istringstream in(text);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;) tokens.push_back(token);
    // A first word starting with "fs" is skipped. It is counted only when a word exists, so the
    // subtraction below cannot wrap.
    std::size_t first = !tokens.empty() && tokens[0].rfind("fs", 0) == 0 ? 1 : 0;
    if (tokens.size() - first != 4) return false;
    long v[4];
    for (int i = 0; i < 4; ++i)
        if (!wholeNumber(tokens[first + static_cast<std::size_t>(i)], v[i])) return false;
    // The position may be negative, as on a screen left of the main one, but both sides must be
    // positive. `out` is written only when the whole text is good.
    if (v[2] <= 0 || v[3] <= 0) return false;
    out = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
    return true;
}

PlaceCheck checkSavedPlace(juce::Rectangle<int> saved, juce::Point<int> firstOpening,
                           const std::vector<juce::Rectangle<int>>& areas) {
    // Taking the smaller of the two limits keeps a small screen usable: a place as large as the
    // first opening there is not refused for missing the usual minimum.
    if (saved.getWidth() < std::min(firstOpening.x, sideMenuWidth)) return PlaceCheck::narrow;
    if (saved.getHeight() < std::min(firstOpening.y, minShellHeight)) return PlaceCheck::low;
    // Counted in 64 bits, because two sides of 100000 give 10000000000.
    const long long wanted = static_cast<long long>(saved.getWidth()) * saved.getHeight();
    for (const auto& area : areas) {
        // The point halfway across and 10 pixels below the top must lie on the screen, and so must
        // at least half of the window's surface. A 1000 by 800 window at x -400, y 0 on a 1920 by
        // 1040 screen at 0, 0 has its point at 100, 10 and shows 600 by 800; twice 480000 is at
        // least 800000, so it passes. The same screen must meet both conditions.
        const int topX = saved.getX() + saved.getWidth() / 2;
        const int topY = saved.getY() + 10;
        if (topX < area.getX() || topX >= area.getRight() || topY < area.getY() || topY >= area.getBottom()) continue;
        const auto common = saved.getIntersection(area);
        if (2LL * common.getWidth() * common.getHeight() >= wanted) return PlaceCheck::accepted;
    }
    return PlaceCheck::offScreen;
}

const char* placeRefusal(PlaceCheck check) {
    switch (check) {
        case PlaceCheck::narrow: return "narrower than the full side menu";
        case PlaceCheck::low: return "lower than the minimum";
        case PlaceCheck::offScreen: return "off every screen";
        case PlaceCheck::accepted: break;
    }
    return "";
}

// Takes 88 percent of the area or the preferred size, whichever is larger, then leaves 60 pixels
// free unless the minimum needs them. An area 1920 wide gives 1690 when the preferred width is no
// larger. The inner max keeps the clamp's bounds in order on areas smaller than the minimum.
juce::Point<int> firstOpeningSize(juce::Rectangle<int> area, int preferredWidth, int preferredHeight) {
    const int w = std::max(preferredWidth, static_cast<int>(std::lround(0.88 * area.getWidth())));
    const int h = std::max(preferredHeight, static_cast<int>(std::lround(0.88 * area.getHeight())));
    return {std::clamp(w, minShellWidth, std::max(minShellWidth, area.getWidth() - 60)),
            std::clamp(h, minShellHeight, std::max(minShellHeight, area.getHeight() - 60))};
}

juce::Point<int> consoleSize(int cardWidth, int cardHeight, bool wide, float zoom) {
    juce::Point<int> size = wide ? juce::Point<int>(wideConsoleWidth, wideConsoleHeight)
                                 : juce::Point<int>(cardWidth + 64, cardHeight + 68);
    // Sides are rounded up so that scaled content is not cut short: a card 420 high needs 488, and
    // at zoom 0.85 the 414.8 becomes 415. Within the tolerance of 1 the sizes stay untouched.
    if (std::abs(zoom - 1.0f) >= zoomTolerance) size = {ceilTimes(size.x, zoom), ceilTimes(size.y, zoom)};
    return size;
}

juce::Rectangle<int> resizeConsole(juce::Rectangle<int> current, juce::Point<int> size, juce::Rectangle<int> area) {
    const auto centre = current.getCentre();
    // With an unchanged width the left and top edges stay where they are and only the bottom
    // moves, without fitting to the area. Another width centres the window anew and keeps it
    // inside.
    if (size.x == current.getWidth()) return {centre.x - size.x / 2, current.getY(), size.x, size.y};
    return centredInArea(centre, size, area);
}

juce::Rectangle<int> centredInArea(juce::Point<int> centre, juce::Point<int> size, juce::Rectangle<int> area) {
    const int x = clampInto(centre.x - size.x / 2, size.x, area.getX(), area.getWidth());
    const int y = clampInto(centre.y - size.y / 2, size.y, area.getY(), area.getHeight());
    // The position was clamped with the full size; a side longer than the area is cut to it here.
    return {x, y, std::min(size.x, area.getWidth()), std::min(size.y, area.getHeight())};
}

float zoomFactor(int usableHeight, float textScale) {
    // A height below 1 is treated as unknown and, like 1000 or more, leaves the zoom at 1.
    if (usableHeight < 1 || usableHeight >= 1000) return 1.0f;
    if (textScale <= 0.0f) return 0.85f;
    // Larger text gives a smaller zoom within these bounds: a scale of 0.8 gives 1, 0.9 about
    // 0.89, and 1 would give 0.8 but is held at 0.85. The test above keeps zero out of the
    // division.
    return std::clamp(0.8f / textScale, 0.85f, 1.0f);
}

juce::Rectangle<int> zoomStep(float zoom, juce::Rectangle<int> r) {
    if (std::abs(zoom - 1.0f) < zoomTolerance) return r;
    return r.withSize(ceilTimes(r.getWidth(), zoom), ceilTimes(r.getHeight(), zoom));
}

std::string placementOf(const std::string& windowState) {
    std::istringstream in(windowState);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;) tokens.push_back(token);
    const std::size_t first = !tokens.empty() && tokens[0].rfind("fs", 0) == 0 ? 1 : 0;
    std::string text = first == 1 ? "fs" : "";
    // Keeps at most four words after the optional mark and joins them with single spaces, so "fs
    // 10 20 800 600 more" becomes "fs 10 20 800 600". The words are not checked as numbers;
    // parsePlacement does that.
    for (std::size_t i = first; i < tokens.size() && i < first + 4; ++i) text += (text.empty() ? "" : " ") + tokens[i];
    return text;
}

std::optional<std::string> savedPlacementText() {
    const std::string file = windowStateFile();
    // Taken before the text is read: if the file changes in between, the held identity is the
    // older one, the next comparison fails and the file is read again. Taken afterwards, it could
    // tie old text to the new file.
    const auto before = platform::fileInfo(file);
    auto& held = heldPlacement();
    if (before && before->kind == platform::EntryKind::file) {
        const std::lock_guard lock(held.mutex);
        if (held.held && held.file == file && sameFile(held.info, *before)) return held.text;
    }
    const auto text = readOwnFile(file, placementFileLimit, "window");
    if (!text) {
        // Another account's file is only left unused; anything else that
        // stands there is no placement of this user's and is kept aside.
        const auto info = platform::fileInfo(file);
        // An absent file, or one of acceptable size that merely failed to read, stays where it is.
        if (info && (info->kind != platform::EntryKind::file || info->size >= placementFileLimit))
            keepUnreadableAside(file, "window");
        return std::nullopt;
    }
    std::string trimmed = lenientText(*text).trim().toStdString();
    // The mark is dropped, so callers receive the four numbers alone: "fs 10 20 800 600" comes
    // back as "10 20 800 600".
    if (trimmed.rfind("fs ", 0) == 0) trimmed = juce::String(trimmed.substr(3)).trim().toStdString();
    juce::Rectangle<int> place;
    if (trimmed.empty() || !parsePlacement(trimmed, place)) {
        keepUnreadableAside(file, "window");
        return std::nullopt;
    }
    // Only text that parsed gets here, so a failed reading is never held and the next call tries
    // the file again.
    if (before && before->kind == platform::EntryKind::file) {
        const std::lock_guard lock(held.mutex);
        held.file = file;
        held.info = *before;
        held.text = trimmed;
        held.held = true;
    }
    return trimmed;
}

bool writePlacementText(const std::string& text) {
    // Dropped before the write, so the next question goes to the file even when the write fails.
    forgetHeldPlacement();
    const std::string file = windowStateFile();
    if (file.empty()) return false;
    platform::createFolders(platform::parentPath(file));
    // Saved on the message thread as the window changes: it does not wait
    // for the disk (a lost placement only opens the window at its default).
    return platform::writeFileReplacing(file, text, ".tmp", platform::Sync::cached) == platform::winerr::success;
}

}  // namespace torva::nexory::ui::Window
