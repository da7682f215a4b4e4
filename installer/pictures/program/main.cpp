// Draws the welcome window's two pictures (French and English, 1512 x 888,
// twice the design grid) and the window icon, at build time:
//   nexory-installer-pictures OUT_FOLDER VERSION
// The pictures carry the window's visible texts and the look of its
// controls; the window only draws marks over them.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

#include "installer/control_table.h"
#include "installer/design_grid.h"

namespace {

using namespace torva::nexory::installer;

const juce::Colour night(0xFF15120B);
const juce::Colour dusk(0xFF2A2210);
const juce::Colour ink(0xFFF6F0DF);
const juce::Colour softInk(0xFFD8CFB7);
const juce::Colour mutedInk(0xFFA89E85);
// amber and busyText are colour values without alpha; OR-ing in 0xFF000000 makes them opaque, as
// JUCE reads the top byte as alpha.
const juce::Colour amberColour(0xFF000000u | amber);
const juce::Colour buttonText(0xFF000000u | busyText);

// One language's texts, in UTF-8. The two constants below fill it by position and every member has
// the same type, so reordering the members without the initialisers would still compile and swap
// the texts.
struct Wording {
    const char* tagline;
    const char* closes;
    const char* folder;
    const char* install;
    const char* language;
    const char* version;
};

const Wording frenchWords{"Installez vos plugins depuis une seule application.",
                          "Nexory se fermera pendant l\u2019installation.", "Dossier : Program Files", "Installer",
                          "Fran\u00e7ais", "Version "};
const Wording englishWords{"Install your plugins in one app.", "Nexory will close during installation.",
                           "Folder: Program Files", "Install", "English", "Version "};

juce::Font face(float height, bool bold) {
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
}

// A control's rectangle in design units, read from the control table so that what is painted
// follows the table when a row moves. The row is used without a test, so id must be one the table
// holds.
juce::Rectangle<float> designRect(int id) {
    const ControlRow* row = controlRow(id);
    return {static_cast<float>(row->left), static_cast<float>(row->top), static_cast<float>(row->width),
            static_cast<float>(row->height)};
}

// Level bars of a plug-in meter inside a ring: the system's motif.
void drawMotif(juce::Graphics& g, juce::Point<float> centre, float radius) {
    // A radial gradient that reaches zero alpha at 1.6 radii. The ellipse filled with it is 3.2
    // radii across, so the glow fades out exactly at its edge and shows no rim.
    juce::ColourGradient glow(amberColour.withAlpha(0.22f), centre, amberColour.withAlpha(0.0f),
                              centre.translated(radius * 1.6f, 0), true);
    g.setGradientFill(glow);
    g.fillEllipse(juce::Rectangle<float>(radius * 3.2f, radius * 3.2f).withCentre(centre));
    // For the radius of 78 used below, the rings lie at 78, 100 and 122 with alpha 0.55, 0.38 and
    // 0.21, each thinner than the one inside it. The glow ends at 124.8, just beyond the last
    // ring.
    for (int ring = 0; ring < 3; ++ring) {
        const float r = radius + ring * 22.0f;
        g.setColour(amberColour.withAlpha(0.55f - ring * 0.17f));
        g.drawEllipse(juce::Rectangle<float>(2 * r, 2 * r).withCentre(centre), 2.0f - ring * 0.5f);
    }
    constexpr int bars = 9;
    const float levels[bars] = {0.30f, 0.52f, 0.74f, 0.92f, 1.0f, 0.86f, 0.64f, 0.46f, 0.28f};
    const float barWidth = 9.0f, gap = 6.0f;
    // Nine bars and eight gaps: 81 + 48 = 129 units. Half of that, 64.5, stays within the inner
    // ring's radius of 78.
    const float total = bars * barWidth + (bars - 1) * gap;
    for (int i = 0; i < bars; ++i) {
        // Each bar is centred on the motif's middle line, so it grows up and down alike; the
        // tallest is 85.8 units for a radius of 78.
        const float h = radius * 1.1f * levels[i];
        const float x = centre.x - total / 2 + i * (barWidth + gap);
        juce::ColourGradient fill(amberColour, x, centre.y + h / 2, amberColour.withBrightness(0.75f), x, centre.y - h / 2,
                                  false);
        g.setGradientFill(fill);
        g.fillRoundedRectangle(x, centre.y - h / 2, barWidth, h, barWidth / 2);
    }
}

void drawGlobe(juce::Graphics& g, juce::Rectangle<float> box) {
    g.setColour(softInk);
    g.drawEllipse(box, 1.2f);
    // The meridian: reduced() takes 28% off each side, so a 12-unit globe gets an inner ellipse
    // 5.28 units wide at full height.
    g.drawEllipse(box.reduced(box.getWidth() * 0.28f, 0), 1.0f);
    g.drawLine(box.getX(), box.getCentreY(), box.getRight(), box.getCentreY(), 1.0f);
}

juce::Image drawWelcome(const Wording& words, const juce::String& version) {
    juce::Image picture(juce::Image::RGB, pictureWidth, pictureHeight, true);
    juce::Graphics g(picture);
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(pictureWidth) / designWidth));
    const juce::Rectangle<float> all(0, 0, designWidth, designHeight);

    g.setGradientFill(juce::ColourGradient(dusk, 0, 0, night, designWidth, designHeight, false));
    g.fillRect(all);
    // A softer panel behind the motif.
    g.setColour(juce::Colours::black.withAlpha(0.18f));
    g.fillRect(0.0f, 0.0f, 318.0f, static_cast<float>(designHeight));
    g.setColour(amberColour.withAlpha(0.25f));
    // A hairline on the panel's right edge, 48 units short at the top and bottom: 444 - 96 = 348
    // high. The motif's centre, 159, is half the panel's width of 318.
    g.fillRect(318.0f, 48.0f, 1.0f, designHeight - 96.0f);
    drawMotif(g, {159.0f, 226.0f}, 78.0f);

    // The title, the promise and the two notes: the description's area.
    const auto text = designRect(description);
    g.setColour(ink);
    g.setFont(face(34.0f, true));
    g.drawText("Harbelle Nexory", text.withHeight(44.0f), juce::Justification::centredLeft, false);
    g.setColour(amberColour);
    g.fillRect(text.getX(), text.getY() + 52.0f, 48.0f, 3.0f);
    g.setColour(softInk);
    g.setFont(face(20.0f, false));
    // Up to two lines, and a minimum scale of 1.0 so that JUCE wraps a long tagline instead of
    // squeezing its letters.
    g.drawFittedText(juce::String::fromUTF8(words.tagline), text.withTrimmedTop(70.0f).withHeight(60.0f).toNearestInt(),
                     juce::Justification::topLeft, 2, 1.0f);
    g.setFont(face(15.0f, false));
    float y = text.getY() + 168.0f;
    // The rows start 168 and 198 units below the top of the area. The dot is 6 high and starts at
    // y + 7, which centres it on the 20-unit row; the text moves right by 16 and loses 16 in
    // width, so its right edge stays within the area.
    for (const char* note : {words.closes, words.folder}) {
        g.setColour(amberColour);
        g.fillEllipse(text.getX(), y + 7.0f, 6.0f, 6.0f);
        g.setColour(mutedInk);
        g.drawText(juce::String::fromUTF8(note), juce::Rectangle<float>(text.getX() + 16.0f, y, text.getWidth() - 16.0f, 20.0f),
                   juce::Justification::centredLeft, true);
        y += 30.0f;
    }

    // The Install button.
    const auto install = designRect(installButton);
    g.setColour(amberColour);
    g.fillRoundedRectangle(install, 8.0f);
    g.setColour(buttonText);
    g.setFont(face(18.0f, true));
    g.drawText(juce::String::fromUTF8(words.install), install, juce::Justification::centred, false);

    // The language button: a globe, the language, a chevron.
    const auto language = designRect(languageButton).reduced(6.0f, 0.0f);
    g.setFont(face(14.0f, false));
    const juce::String name = juce::String::fromUTF8(words.language);
    // The button is laid out from its right edge leftwards, since the name's width differs by
    // language: the chevron, then the name ending 8 units before it, then the globe centred 12
    // units before the name. The font must be set before this measurement, or the width would
    // belong to another size.
    const float nameWidth = g.getCurrentFont().getStringWidthFloat(name);
    const float chevronX = language.getRight() - 9.0f;
    const float nameX = chevronX - 8.0f - nameWidth;
    drawGlobe(g, juce::Rectangle<float>(12.0f, 12.0f).withCentre({nameX - 12.0f, language.getCentreY()}));
    g.setColour(softInk);
    g.drawText(name, juce::Rectangle<float>(nameX, language.getY(), nameWidth + 1.0f, language.getHeight()),
               juce::Justification::centredLeft, false);
    juce::Path chevron;
    chevron.startNewSubPath(chevronX, language.getCentreY() - 2.0f);
    chevron.lineTo(chevronX + 4.0f, language.getCentreY() + 2.0f);
    chevron.lineTo(chevronX + 8.0f, language.getCentreY() - 2.0f);
    g.strokePath(chevron, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Close and minimise, top left.
    const auto close = designRect(closeButton).withSizeKeepingCentre(9.0f, 9.0f);
    g.setColour(softInk);
    // The rectangle was shrunk to 9 x 9 around the control's centre, so the cross is much the same
    // mark however large the clickable area is. The minimise line below uses the same box but only
    // its middle height.
    g.drawLine(close.getX(), close.getY(), close.getRight(), close.getBottom(), 1.5f);
    g.drawLine(close.getRight(), close.getY(), close.getX(), close.getBottom(), 1.5f);
    const auto minimise = designRect(minimiseButton).withSizeKeepingCentre(9.0f, 9.0f);
    g.drawLine(minimise.getX(), minimise.getCentreY(), minimise.getRight(), minimise.getCentreY(), 1.5f);

    g.setColour(mutedInk.withAlpha(0.8f));
    g.setFont(face(12.0f, false));
    // Placed by fixed design coordinates, not through the control table, so moving a control does
    // not move the version.
    g.drawText(juce::String::fromUTF8(words.version) + version, juce::Rectangle<float>(350.0f, 395.0f, 180.0f, 20.0f),
               juce::Justification::centredLeft, false);
    return picture;
}

juce::Image drawIcon() {
    // ARGB, unlike the welcome picture, so that the corners outside the rounded square stay
    // transparent.
    juce::Image icon(juce::Image::ARGB, 64, 64, true);
    juce::Graphics g(icon);
    g.setColour(amberColour);
    g.fillRoundedRectangle(2.0f, 2.0f, 60.0f, 60.0f, 14.0f);
    const float levels[5] = {0.45f, 0.75f, 1.0f, 0.7f, 0.4f};
    for (int i = 0; i < 5; ++i) {
        const float h = 36.0f * levels[i];
        g.setColour(buttonText);
        // Five bars 8.5 units apart run from 12 to 12 + 34 + 6 = 52, which leaves 12 units free on
        // both sides of the 64.
        g.fillRoundedRectangle(12.0f + i * 8.5f, 32.0f - h / 2, 6.0f, h, 3.0f);
    }
    return icon;
}

bool writePng(const juce::Image& image, const juce::File& file) {
    // A JUCE FileOutputStream opens an existing file at its end, so without this a second build
    // would append to the old picture.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    // The flush comes before the status is read, so that an error in writing the last buffered
    // bytes is seen too.
    return out.openedOk() && png.writeImageToStream(image, out) && (out.flush(), out.getStatus().wasOk());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: nexory-installer-pictures OUT_FOLDER VERSION\n");
        return 2;
    }
    // Must live for as long as JUCE fonts and images are used, so it comes before the first
    // drawing.
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder(juce::String::fromUTF8(argv[1]));
    folder.createDirectory();
    const juce::String version = juce::String::fromUTF8(argv[2]);
    // The first failure skips the remaining pictures and gives exit code 1; wrong arguments give
    // 2. Pictures already written stay in the folder.
    const bool ok = writePng(drawWelcome(frenchWords, version), folder.getChildFile("welcome-fr.png")) &&
                    writePng(drawWelcome(englishWords, version), folder.getChildFile("welcome-en.png")) &&
                    writePng(drawIcon(), folder.getChildFile("icon.png"));
    if (!ok) std::fprintf(stderr, "nexory-installer-pictures: could not write the pictures\n");
    return ok ? 0 : 1;
}
