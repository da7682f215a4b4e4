/*
 * Lays out and paints the list of creators and the parts of a single creator's page: header,
 * description and links. Creators have no record of their own here: name, tagline, pictures and
 * addresses are read with creatorField from a product that carries them. Heights are settled in
 * arrange() and the painting repeats the same fonts and boxes, so a size changed in one has to be
 * changed in the other. Cover and logo painting is shared by the tiles and the header, and falls
 * back to drawn shapes while there is no picture.
 */
#include "app/pages/catalogue/creator_blocks.h"

#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/actions/open_link.h"
#include "app/look/controls.h"
#include "app/look/dates.h"
#include "app/look/icons.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/pictures/kept_drawing.h"
#include "app/pages/cards/page_fonts.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {
namespace {

constexpr const char* outsideIcon = "M14 5h5v5M19 5l-7.5 7.5M17.5 13.5V19H5V6.5h5.5";
constexpr const char* tileArrow = "M5 19L19 5M6 5H19V18";

// Gives an invalid image when the session has no image store or the product has no path, so
// callers test isValid() and draw their fallback.
juce::Image pictureOf(const Session& session, const ProductState& product, const char* member) {
    const juce::String path = creatorField(product, member);
    return session.images != nullptr && path.isNotEmpty() ? session.images->request(path) : juce::Image();
}

// 35% of the width up to 162: a tile of 392 gets 137, and the limit is reached at about 463.
// CreatorsGridBlock::arrange adds this same value to the tile's height.
int tileCoverHeight(int w) { return std::min(static_cast<int>(std::lround(w * 0.35)), 162); }

// A tile 392 wide is drawn at scale 1. Narrower ones stop shrinking at 0.82 and wider ones stop
// growing at 1.05.
float tileScale(float w) { return std::clamp(w / 392.0f, 0.82f, 1.05f); }

void paintTile(juce::Graphics& g, juce::Rectangle<float> b, bool hover, const Session& session,
               const ProductState& product, int products) {
    const auto& c = appearance::colours();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const float s = tileScale(w);
    const float p = 21.0f * s;
    const juce::Colour tile(appearance::darkTheme() ? 0xff20201fu : 0xfffffcf7u);
    const juce::Path outline = cutCornerPath(b.reduced(0.5f), 18.0f * s, 8.0f);
    const float coverHeight = static_cast<float>(tileCoverHeight(static_cast<int>(w)));
    {
        // The clip to the cut-corner outline lasts only for this scope; the outline's stroke and
        // the logo come after it and are not cut by it.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(outline);
        g.setColour(tile);
        g.fillRect(b);
        paintCreatorCover(g, session, product, {x, y, w, coverHeight});
    }
    g.setColour(c.text.withAlpha(hover ? 0.46f : 0.16f));
    g.strokePath(outline, juce::PathStrokeType(1.0f));
    // Half of the logo's 66 lies over the cover and half below it. At scale 1 and width 392 the
    // cover ends at 137, so the logo runs from 104 to 170.
    const juce::Rectangle<float> logo(x + p, y + coverHeight - 33.0f * s, 66.0f * s, 66.0f * s);
    paintCreatorLogo(g, session, product, logo, tile);

    const float tx = x + p, tw = w - 2.0f * p;
    const float nameTop = logo.getBottom() + 14.0f * s;
    // Held to what is left above the tile's bottom edge and never negative, so a low tile squeezes
    // the name and then the tagline instead of letting them run out.
    const float nameHeight = std::max(std::min(29.0f * s, b.getBottom() - nameTop), 0.0f);
    drawFittedText(g, creatorField(product, "name"), {tx, nameTop, tw, nameHeight},
                   faceFont(expanded, 21.0f * s).withExtraKerningFactor(-0.036f), c.text, juce::Justification::centredLeft);
    const float taglineTop = nameTop + nameHeight;
    const float taglineHeight = std::max(std::min(28.0f * s, b.getBottom() - taglineTop), 0.0f);
    drawFittedText(g, creatorField(product, "tagline"), {tx, taglineTop, tw, taglineHeight}, faceFont(medium, 13.4f * s),
                   c.muted, juce::Justification::centredLeft);
    // Measured up from the bottom edge, unlike the name and tagline, which follow the logo. At
    // scale 1 a tile 392 wide is 297 high, so the count starts at 257, 16 below the end of the
    // tagline at 241.
    drawFittedText(g, productCountText(products), {tx, y + h - 40.0f * s, tw, 24.0f * s}, faceFont(semiBold, 13.2f * s),
                   c.text, juce::Justification::centredLeft);
    drawIcon(g, tileArrow, {x + w - p - 16.0f * s, y + h - 36.0f * s, 16.0f * s, 16.0f * s}, c.text, false, 1.8f);
}

}  // namespace

juce::String productCountText(int count) {
    // Zero and one have texts of their own; other counts fill the number into the plural text.
    if (count == 0)
        return text(Text::commonProductCountNone);
    return textWith(count == 1 ? Text::commonProductCountOne : Text::commonProductCount, {{"n", juce::String(count)}});
}

// Returns the address unchanged when it passes every test below and an empty string otherwise,
// which CreatorLinksBlock takes as no link. The prefix test is case-sensitive, so an address that
// starts in capitals is refused.
juce::String creatorLinkAddress(const juce::String& address) {
    if (address.isEmpty() || address.length() > 500 || !address.startsWith("https://") || address.containsChar('\\'))
        return {};
    for (auto p = address.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar ch = p.getAndAdvance();
        // Refuses spaces, control characters and DEL anywhere in the address, not just in the
        // host.
        if (ch <= 0x20 || ch == 0x7F)
            return {};
    }
    // Drops the 8 characters of the prefix, then cuts at the first slash, question mark or hash:
    // host/a?b leaves host. Each cut only shortens the string, so the order of the three does not
    // matter.
    juce::String host = address.substring(8);
    for (const char stop : {'/', '?', '#'})
        if (const int at = host.indexOfChar(stop); at >= 0)
            host = host.substring(0, at);
    // These characters are refused in the host alone; a path or query may hold them. A port stays
    // part of the host and passes.
    if (host.isEmpty() || host.containsChar('@') || host.containsChar('%'))
        return {};
    return address;
}

// Takes the first character of the first two words, split at spaces, dots and hyphens: "north-sea
// audio" gives "NS". One word gives one letter and an empty name gives an empty string.
juce::String creatorInitials(const juce::String& name) {
    juce::StringArray words;
    words.addTokens(name, " .-", "");
    words.removeEmptyStrings();
    juce::String initials;
    for (const auto& word : words) {
        if (initials.length() == 2)
            break;
        initials << word.substring(0, 1);
    }
    return textUpper(initials);
}

int creatorColumns(int width, int gap) {
    const int least = width < 484 ? 1 : width < 716 ? 2 : 3;
    // (width + gap) / (448 + gap) rounded up, which keeps a tile to 448. At 1400 with gap 24,
    // three columns would be 450 wide, so this gives 4 columns of 332.
    const int fit = (width + gap + 448 + gap - 1) / (448 + gap);
    return std::max(least, fit);
}

void paintCreatorCover(juce::Graphics& g, const Session& session, const ProductState& product,
                       juce::Rectangle<float> box) {
    const juce::Image picture = pictureOf(session, product, "coverPath");
    if (picture.isValid()) {
        // Drawn from a copy kept at the device pixels it lands on: a full
        // cover resampled on every paint (and decoded again once let go) is
        // what a switch to the page would wait for.
        juce::Graphics::ScopedSaveState saved(g);
        // Needed because fillDestination keeps the picture's proportions and lets it run over the
        // box. It narrows the caller's clip and does not replace it, so the cut corners still
        // hold.
        g.reduceClipRegion(box.toNearestInt());
        const auto placed = juce::RectanglePlacement(juce::RectanglePlacement::centred |
                                                     juce::RectanglePlacement::fillDestination)
                                .appliedTo(picture.getBounds().toFloat(), box);
        drawKept(g, session.images.get(), creatorField(product, "coverPath"), picture, picture, "creator-cover", placed,
                 box, juce::Graphics::mediumResamplingQuality);
        return;
    }
    const auto& c = appearance::colours();
    g.setGradientFill(juce::ColourGradient(c.placeholder, box.getTopLeft(), c.placeholder.interpolatedWith(c.text, 0.08f),
                                           box.getBottomRight(), false));
    g.fillRect(box);
}

void paintCreatorLogo(juce::Graphics& g, const Session& session, const ProductState& product,
                      juce::Rectangle<float> box, juce::Colour ring) {
    const auto& c = appearance::colours();
    const float r = box.getWidth() * 0.15f;
    g.setColour(ring);
    // The ring reaches 4 beyond the logo on each side, and its radius grows by the same 4 so that
    // both curves stay parallel. Callers pass the colour of the surface behind, which sets the
    // logo off from the cover.
    g.fillRoundedRectangle(box.expanded(4.0f), r + 4.0f);
    const juce::Image picture = pictureOf(session, product, "logoPath");
    if (picture.isValid()) {
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path clip;
        clip.addRoundedRectangle(box, r);
        g.reduceClipRegion(clip);
        // The logo is fitted whole inside the box, so white fills the sides it leaves free and
        // shows through its transparent parts.
        g.setColour(juce::Colours::white);
        g.fillRect(box);
        const auto placed =
            juce::RectanglePlacement(juce::RectanglePlacement::centred).appliedTo(picture.getBounds().toFloat(), box);
        drawKept(g, session.images.get(), creatorField(product, "logoPath"), picture, picture, "creator-logo", placed,
                 box, juce::Graphics::mediumResamplingQuality);
        return;
    }
    g.setColour(c.placeholder);
    g.fillRoundedRectangle(box, r);
    drawFittedText(g, creatorInitials(creatorField(product, "name")), box.reduced(3.0f),
                   faceFont(expanded, 0.32f * box.getWidth()), c.text2, juce::Justification::centred);
}

CreatorHeaderBlock::CreatorHeaderBlock(Actions& a, const Session& s, const ProductState* p) : Block(a, s), product(p) {
    // Qualified because the member of the same name hides the function. The link is made before
    // product is looked at, so a page whose creator is gone still has a way back.
    backLink = ui::backLink(text(Text::creatorsTitle), [this] { actions.show(Page::creators, {}); });
    addAndMakeVisible(*backLink);
}

int CreatorHeaderBlock::arrange(int width) {
    backLink->setBounds(0, 4, 150, 24);
    // The message that paint() writes instead starts at 54 and is 40 high.
    if (product == nullptr)
        return 94;
    const float w = static_cast<float>(width);
    // The height of the cover: 800 wide gives 174, and from about 874 it stays at 190. Above 1600
    // it grows again in the ratio 190 to 1600, so there is no jump there, up to 220.
    const float c = width <= 1600 ? std::min(std::round(w / 4.6f), 190.0f) : std::min(std::round(w * 190.0f / 1600.0f), 220.0f);
    cover = {0.0f, 46.0f, w, c};
    // The cover ends at c + 46, so the upper 44 of the logo's 88 lie over it, while the name
    // starts 10 below it.
    logo = {24.0f, c + 2.0f, 88.0f, 88.0f};
    name = {132.0f, c + 56.0f, w - 132.0f, 36.0f};
    tagline = {132.0f, c + 96.0f, w - 132.0f, 10000.0f};
    // With no graphics context paintText only measures. The 10000 high box sets no real limit to
    // the lines, and the width is kept at 1 or more for a block narrower than the 132 indent.
    const float paragraph = paintText(nullptr, creatorField(*product, "tagline"), tagline.withWidth(std::max(w - 132.0f, 1.0f)),
                                      0, 15.0f, appearance::colours().muted, 0.0f);
    return static_cast<int>(std::ceil(std::max(logo.getBottom(), tagline.getY() + paragraph)));
}

void CreatorHeaderBlock::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    if (product == nullptr) {
        drawText(g, text(Text::creatorGone), {0.0f, 54.0f, static_cast<float>(getWidth()), 40.0f},
                 faceFont(regular, 16.0f / 1.4f), c.text, juce::Justification::centredLeft);
        return;
    }
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(cutCornerPath(cover, 21.0f, 8.0f));
        paintCreatorCover(g, session, *product, cover);
    }
    paintCreatorLogo(g, session, *product, logo, c.app);
    const juce::String label = creatorField(*product, "name");
    juce::Font font = faceFont(expanded, 28.0f).withExtraKerningFactor(-0.03f);
    const float measured = textWidth(font, label);
    // A name too wide is scaled to fit, but to no less than 18/28 of its size: 800 in a space of
    // 600 is scaled by 0.75, while in 400 it stops at about 0.64. The floor also covers a block so
    // narrow that the name's width is negative.
    if (measured > name.getWidth() && measured > 0.0f)
        font = font.withHeight(font.getHeight() * std::max(name.getWidth() / measured, 18.0f / 28.0f));
    drawText(g, label, name, font, c.text, juce::Justification::centredLeft);
    paintText(&g, creatorField(*product, "tagline"), tagline, 0, 15.0f, c.muted, 0.0f);
}

CreatorAboutBlock::CreatorAboutBlock(Actions& a, const Session& s, juce::String description)
    : Block(a, s), text(std::move(description)) {}

int CreatorAboutBlock::arrange(int width) {
    if (text.isEmpty())
        return 0;
    // Measured with the size and the last argument that paint() uses; if they differed, the text
    // would no longer fit the height reported here.
    return static_cast<int>(paintText(nullptr, text, {0.0f, 0.0f, static_cast<float>(std::max(width, 1)), 100000.0f}, 0,
                                      15.0f, appearance::colours().body, 3.0f));
}

void CreatorAboutBlock::paint(juce::Graphics& g) {
    // The tall box lets paintText lay out the lines exactly as they were measured, whatever height
    // the block was given.
    paintText(&g, text, getLocalBounds().toFloat().withHeight(100000.0f), 0, 15.0f, appearance::colours().body, 3.0f);
}

CreatorLinksBlock::CreatorLinksBlock(Actions& a, const Session& s, const ProductState& product) : Block(a, s) {
    const std::pair<const char*, Text> networks[] = {
        {"website", Text::creatorWebsite}, {"instagram", Text::creatorInstagram}, {"youtube", Text::creatorYoutube}};
    for (const auto& [member, label] : networks) {
        const juce::String address = creatorLinkAddress(creatorField(product, member));
        // A network without a usable address gets no button, so the row closes up.
        if (address.isEmpty())
            continue;
        links.push_back(add(action(
            text(label), Style::secondary,
            [this, address] {
                if (actions.blocked)
                    actions.blocked();
                else
                    openLink(address, "creator");
            },
            outsideIcon, 13.5f)));
    }
}

int CreatorLinksBlock::arrange(int width) {
    if (links.empty())
        return 0;
    int x = 0, y = 0;
    for (auto* button : links) {
        // The label is read back from the button's name, so the name has to stay the text that is
        // shown.
        const int w = chipWidth(button->getName(), true, 13.5f);
        // With x at 0 a button wider than the block stays where it is, or it would leave an empty
        // line above. Buttons of 120, 130 and 110 in a width of 300 land at 0, 130 and, on the
        // next line, 0; the height is then 48 + 36 = 84.
        if (x > 0 && x + w > width) {
            x = 0;
            y += 48;
        }
        button->setBounds(x, y, w, 36);
        x += w + 10;
    }
    return y + 36;
}

CreatorsTitleBlock::CreatorsTitleBlock(Actions& a, const Session& s, juce::String& text,
                                       std::function<void(const juce::String&)> callback)
    : Block(a, s), search(text), onSearch(std::move(callback)), searchField(ui::text(Text::searchCreators)) {
    // Puts back the search kept from before without reporting it as typing.
    searchField.setText(search, juce::dontSendNotification);
    searchField.onTextChange = [this] {
        const juce::String typed = searchField.getText();
        // Stored before relayout runs, so that the new layout can already filter by it. The
        // trimmed text is what is kept, while onSearch gets the text as typed.
        search = typed.trim();
        if (onSearch)
            onSearch(typed);
        if (relayout)
            relayout();
        repaint();
    };
    addAndMakeVisible(searchField);
}

int CreatorsTitleBlock::arrange(int width) {
    const float s = std::clamp(static_cast<float>(width) / 1228.0f, 0.82f, 1.125f);
    // At most a third of the width, which leaves the title its room: at 600 the scale is 0.82 and
    // 210 would be wanted, but the field gets 200.
    const int searchWidth = std::min(static_cast<int>(std::lround(s * 256.0f)), width / 3);
    const int height = static_cast<int>(std::lround(s * 52.0f));
    const int searchHeight = static_cast<int>(std::lround(s * 38.0f));
    searchField.setBounds(width - searchWidth, (height - searchHeight) / 2, searchWidth, searchHeight);
    searchField.setZoom(s);
    return height;
}

void CreatorsTitleBlock::paint(juce::Graphics& g) {
    const float size = std::clamp(static_cast<float>(getWidth()) * 0.032f, 34.0f, 47.0f);
    // The title ends 12 before the search field, so this relies on arrange() having placed the
    // field.
    drawFittedText(g, text(Text::creatorsTitle),
                   {0.0f, 0.0f, static_cast<float>(searchField.getX() - 12), static_cast<float>(getHeight())},
                   faceFont(expanded, size).withExtraKerningFactor(-0.055f), appearance::colours().text,
                   juce::Justification::centredLeft);
    // Painted by the block itself: JUCE paints children after their parent, so the editor comes on
    // top of this.
    searchFieldPaint(g, searchField.getBounds().toFloat());
}

// Makes one tile for each creator id, from the first shown product that has a creator name; that
// product supplies the tile's name, tagline and pictures. Tiles are made once here, and a search
// only hides or moves them. tiles, searchTexts and counts are filled together and share their
// index.
CreatorsGridBlock::CreatorsGridBlock(Actions& a, const Session& s, const juce::String& text) : Block(a, s), search(text) {
    juce::StringArray seen;
    for (const auto& product : session.products) {
        const juce::String name = creatorField(product, "name");
        if (!session.shows(product) || name.isEmpty())
            continue;
        const juce::String id = creatorField(product, "creatorId");
        if (seen.contains(id))
            continue;
        seen.add(id);
        int products = 0;
        // Counts all shown products with this id, including those without a creator name that
        // could not start a tile.
        for (const auto& other : session.products)
            if (session.shows(other) && creatorField(other, "creatorId") == id)
                ++products;
        // The tile paints from its own copy, so it does not depend on the element in
        // session.products staying in place.
        const ProductState copy = product;
        auto tile = std::make_unique<Clickable>(
            name,
            [this, copy, products](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool) {
                paintTile(g, b, hover, session, copy, products);
            },
            [this, id] { actions.show(Page::creator, id); });
        addAndMakeVisible(*tile);
        tiles.push_back(std::move(tile));
        searchTexts.push_back(name + " " + creatorField(product, "tagline"));
        counts.push_back(products);
    }
}

int CreatorsGridBlock::arrange(int width) {
    const int gap = std::clamp(static_cast<int>(std::lround(width * 0.0204)), 14, 24);
    const int columns = creatorColumns(width, gap);
    const int w = (width - gap * (columns - 1)) / columns;
    const float s = tileScale(static_cast<float>(w));
    const int h = static_cast<int>(std::lround(s * 160.0f + static_cast<float>(tileCoverHeight(w))));
    count = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // Name and tagline are searched together, ignoring case. A hidden tile does not advance
        // count, so the ones that remain close up without holes.
        if (search.isNotEmpty() && !searchTexts[i].containsIgnoreCase(search)) {
            tiles[i]->setVisible(false);
            tiles[i]->setBounds({});
            continue;
        }
        const int column = count % columns;
        const int row = count / columns;
        // Spreads the leftover pixels so the last tile ends on the right edge: 1010 wide with gap
        // 21 gives 3 tiles of 322 at 0, 344 and 688. One column is set apart to avoid dividing by
        // zero.
        const int x = columns == 1 ? 0 : column * (width - w) / (columns - 1);
        tiles[i]->setBounds(x, row * (h + gap), w, h);
        tiles[i]->setVisible(true);
        ++count;
    }
    // paint() reads the same count and writes its message into these 64.
    if (count == 0)
        return 64;
    const int rows = (count + columns - 1) / columns;
    // The gap after the last row is taken off again.
    return rows * (h + gap) - gap;
}

void CreatorsGridBlock::paint(juce::Graphics& g) {
    if (count != 0)
        return;
    drawText(g, text(Text::creatorsEmpty), {0.0f, 20.0f, static_cast<float>(getWidth()), 32.0f},
             faceFont(regular, 14.0f / 1.4f), appearance::colours().muted, juce::Justification::centredLeft);
}

}  // namespace torva::nexory::ui
