/*
 * Shows one notice window in the corner of the primary display. show() stores the texts and icon,
 * measures the height they need, places the window and starts the timer. A click inside the window
 * or the end of the timer takes it down through goAway(), and only the click also runs the
 * callback. Measuring and painting share layoutOf() and textArea(), so the height computed in
 * show() is the one paint() fills.
 */
#include "app/core/balloon_notice.h"

#include "framework/resting_peer.h"

namespace torva::nexory {
namespace {

constexpr int margin = 16;
constexpr int padding = 14;
constexpr int iconSide = 40;
constexpr float titleSize = 15.0f;
constexpr float textSize = 13.5f;

juce::TextLayout layoutOf(const juce::String& title, const juce::String& text, float width) {
    juce::AttributedString s;
    s.append(title + "\n", juce::Font(titleSize, juce::Font::bold), juce::Colour(0xfff4f4f6));
    s.append(text, juce::Font(textSize), juce::Colour(0xffc3c5cc));
    s.setWordWrap(juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout(s, width);
    return layout;
}

}  // namespace

BalloonNotice::BalloonNotice(std::function<void()> onClick) : onClick_(std::move(onClick)) {
    setOpaque(true);
    setAlwaysOnTop(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

BalloonNotice::~BalloonNotice() { stopTimer(); }

juce::Rectangle<int> BalloonNotice::textArea() const {
    // The height stays 0 because only the width matters for wrapping; paint() sets the real
    // height. The width is 360 - 3 * 14 - 40 = 278.
    return {padding + iconSide + padding, padding, width - 3 * padding - iconSide, 0};
}

int BalloonNotice::preferredHeight() const {
    const auto layout = layoutOf(title_, text_, static_cast<float>(textArea().getWidth()));
    // Never lower than the icon: a layout 30.2 high gives max(40, 31) + 28 = 68, one 52.3 high
    // gives 53 + 28 = 81.
    return std::max(iconSide, static_cast<int>(std::ceil(layout.getHeight()))) + 2 * padding;
}

void BalloonNotice::show(const juce::String& title, const juce::String& text, const juce::Image& icon) {
    title_ = title;
    text_ = text;
    icon_ = icon;
    setTitle(title);
    setDescription(text);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto area = display != nullptr ? display->userArea : juce::Rectangle<int>(0, 0, 1280, 800);
    const int height = preferredHeight();
    setBounds(area.getRight() - margin - width, area.getBottom() - margin - height, width, height);
    // A notice already on the desktop keeps its window and only takes the new bounds and texts.
    if (display != nullptr && !isOnDesktop())
        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
    setVisible(true);
    toFront(false);
    repaint();
    // Starting a running timer begins its count anew, so a replaced text gets the full 9 seconds.
    startTimer(shownMs);
}

void BalloonNotice::paint(juce::Graphics& g) {
    g.fillAll(juce::Colour(0xff22252c));
    g.setColour(juce::Colour(0xff3a3e48));
    g.drawRect(getLocalBounds());
    if (icon_.isValid())
        g.drawImage(icon_, juce::Rectangle<float>(padding, padding, iconSide, iconSide), juce::RectanglePlacement::centred);
    const auto area = textArea().withHeight(getHeight() - 2 * padding).toFloat();
    layoutOf(title_, text_, area.getWidth()).draw(g, area);
}

void BalloonNotice::mouseUp(const juce::MouseEvent& event) {
    // The release also arrives here when the mouse was dragged off the notice, which cancels the
    // click.
    if (!getLocalBounds().contains(event.getPosition())) return;
    // Taken down before the callback runs, so that a notice the callback shows through this object
    // stays up.
    goAway();
    if (onClick_) onClick_();
}

juce::ComponentPeer* BalloonNotice::createNewPeer(int styleFlags, void* nativeWindowToAttachTo) {
    return ui::makeRestingPeer(*this, styleFlags, nativeWindowToAttachTo);
}

void BalloonNotice::timerCallback() { goAway(); }

void BalloonNotice::goAway() {
    stopTimer();
    setVisible(false);
    if (isOnDesktop()) removeFromDesktop();
}

}  // namespace torva::nexory
