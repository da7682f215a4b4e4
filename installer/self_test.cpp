/*
 * Drives a real but hidden window through every listed size and language and returns the code of
 * the first check that fails. selfTest sets each situation up, renderCheck compares the controls
 * with their table and the drawing with the background picture, and capturePreview saves the
 * drawing on request. They work on the shared state of the installer (window size, language,
 * background, click count), so the layout and the language switch must come before renderCheck.
 */
#include "installer/self_test.h"

#include "installer/background.h"
#include "installer/installer_state.h"
#include "installer/welcome_window.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"
#include "platform/base/win_path.h"

namespace torva::nexory::installer {
namespace {

constexpr int maxTextLength = 512;

bool controlMatches(const WelcomeWindow& window, const ControlRow& row) {
    const auto* c = window.control(row.id);
    if (c == nullptr) return false;
    const auto b = c->getBounds();
    const int w = windowWidth, h = windowHeight;
    // The right and bottom edges are scaled from the grid as positions. Scaling the width and
    // height on their own could round differently and be a pixel off.
    if (b.getX() != mulDiv(row.left, w, designWidth) || b.getY() != mulDiv(row.top, h, designHeight) ||
        b.getRight() != mulDiv(row.left + row.width, w, designWidth) ||
        b.getBottom() != mulDiv(row.top + row.height, h, designHeight))
        return false;
    // Only the control's text is cut to 512 characters, so a longer text in the table could never
    // match.
    return window.controlText(row.id).substring(0, maxTextLength) == juce::String::fromUTF8(row.text.in(french));
}

// The colour of every pixel (the alpha byte aside) is the picture's.
bool sameColours(const juce::Image& a, const juce::Image& b) {
    // Comes first because the loops below use the size of a for both pictures.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return false;
    const juce::Image::BitmapData pa(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if ((pa.getPixelColour(x, y).getARGB() & 0xFFFFFFu) != (pb.getPixelColour(x, y).getARGB() & 0xFFFFFFu))
                return false;
    return true;
}

}  // namespace

bool capturePreview(const juce::Image& picture) {
    juce::Image opaque = picture.convertedToFormat(juce::Image::RGB);
    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(opaque, encoded)) return false;
    const auto size = encoded.getDataSize();
    if (size == 0 || size >= (std::uint64_t{1} << 32)) return false;
    const std::string folder = platform::currentFolderPath();
    if (folder.empty()) return false;
    auto file = platform::openFile(platform::joinPath(folder, french ? "preview-fr.png" : "preview-en.png"),
                                   platform::accessWrite, platform::shareNone, platform::Disposition::createNew);
    if (!file) return false;
    return file->write(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(encoded.getData()), size)) ==
           platform::winerr::success;
}

int renderCheck(WelcomeWindow& window, bool capture) {
    juce::Image picture(juce::Image::ARGB, windowWidth, windowHeight, true, juce::SoftwareImageType());
    if (!picture.isValid()) return selfTestNoPicture;
    {
        juce::Graphics g(picture);
        paintBackground(g, 0, 0, windowWidth, windowHeight);
    }
    bool controlsRight = true;
    for (const auto& row : kControls) {
        // A wrong control is noted but does not stop the loop, so the picture is complete for the
        // comparison and the capture.
        if (!controlMatches(window, row)) controlsRight = false;
        const auto* c = window.control(row.id);
        if (c == nullptr) continue;
        // Drawn as the window would draw it, over black: nothing of the
        // black may show through.
        juce::Graphics g(picture);
        g.setOrigin(c->getPosition());
        g.setColour(juce::Colours::black);
        g.fillRect(0, 0, c->getWidth(), c->getHeight());
        drawControl(window, row.id, g, ItemState{}, c->getWidth(), c->getHeight());
    }
    const bool same = sameColours(picture, background);
    // Captured even when a check has failed, so the faulty drawing can be looked at. The returns
    // below set the priority: a wrong control hides a differing render, which hides a failed
    // capture.
    const bool captured = !capture || capturePreview(picture);
    if (!controlsRight) return selfTestControlWrong;
    if (!same) return selfTestRenderDiffers;
    if (!captured) return selfTestCaptureFailed;
    return selfTestPassed;
}

int selfTest(WelcomeWindow& window, bool capture) {
    // Preview mode is required because the test clicks Install.
    if (!preview || !selfTestMode || window.isVisible()) return selfTestWrongMode;
    for (const int dpi : selfTestDpis) {
        if (!layoutForDpi(window, dpi, PixelRect{0, 0, 1, 1}, true)) return selfTestLayoutFailed;
        const int width = mulDiv(designWidth, dpi, 96);
        // The height follows from the scaled width, not from the DPI: at 144 the width is 756 *
        // 144 / 96 = 1134 and the height 1134 * 444 / 756 = 666.
        if (windowWidth != width || windowHeight != mulDiv(width, designHeight, designWidth)) return selfTestLayoutFailed;
        for (const bool language : {true, false}) {
            switchLanguage(window, language);
            if (french != language) return selfTestLanguageStuck;
            // Captures at one DPI only, so each language's file is written once; a second capture
            // would fail, as the file is opened with createNew.
            if (const int code = renderCheck(window, capture && dpi == captureDpi); code != selfTestPassed) return code;
            const int before = previewClicks;
            window.clickControl(installButton);
            // The click must be counted exactly once and leave no setup thread and no busy state
            // behind.
            if (previewClicks != before + 1 || setupThread.joinable() || busy) return selfTestInstallClickWrong;
        }
    }
    // Close comes last, since the window must no longer exist afterwards.
    window.clickControl(closeButton);
    return window.exists() ? selfTestCloseFailed : selfTestPassed;
}

}  // namespace torva::nexory::installer
