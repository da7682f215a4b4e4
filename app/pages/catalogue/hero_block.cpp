/*
 * Shows one featured product as a card whose cover fades into the panel beside or above the text.
 * The constructor settles the product and creates the buttons; without a product the buttons stay
 * null and the block shrinks to a title line or to no height. arrange measures the text, picks one
 * of the two forms and stores the card, picture and column boxes. paint draws from those boxes, so
 * a new width or appearance needs arrange first. The text offsets stand in both methods and must
 * agree.
 */
#include "app/pages/catalogue/hero_block.h"

#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/look/colour_rules.h"
#include "app/look/controls.h"
#include "app/look/drawing.h"
#include "app/look/fonts.h"
#include "app/look/generated_visual.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/pictures/kept_drawing.h"
#include "app/pages/cards/kind_label.h"
#include "app/pages/catalogue/layout_blocks.h"
#include "app/pages/cards/page_fonts.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {
namespace {

constexpr const char* arrowIcon = "M5 12h14M13 6l6 6-6 6";

// Read afresh by arrange for the boxes and by paint for the direction of the fade; if the option
// changes between the two, the fade runs to the wrong side until the next arrange.
bool imageRight() { return appearance::options().heroImageSide == "right"; }

}  // namespace

HeroBlock::HeroBlock(Actions& a, const Session& s, CatalogueView& v, const layout::Block& block, bool isFirst)
    : Block(a, s), view(v), first(isFirst) {
    // The early return leaves product and both buttons null, which is why arrange and paint test
    // product before they touch anything else.
    if (view.products.empty() || session.search.isNotEmpty())
        return;
    // The choice gets stricter in three steps: the first product of the view, then the first with
    // a cover, then the one the layout names. A named key that is not in the view's list changes
    // nothing.
    product = view.products.front();
    for (const ProductState* candidate : view.products)
        if (candidate->field("coverPath").isNotEmpty()) {
            product = candidate;
            break;
        }
    const juce::var* wanted = block.fields.getVarPointer("product");
    if (wanted != nullptr && wanted->toString().isNotEmpty())
        for (const ProductState* candidate : view.products)
            if (candidate->key() == wanted->toString()) {
                product = candidate;
                break;
            }
    // The press keeps its own copy of the key, so it does not depend on the product pointer.
    const juce::String key = product->key();
    action = ui::action(text(view.software ? Text::heroViewSoftware : Text::heroViewProduct), Style::primary,
                        [this, key] { actions.show(Page::product, key); }, arrowIcon, 15.0f);
    addAndMakeVisible(*action);
    // Without a creator id no link is made, and paint writes a line about ownership in the same
    // place.
    const juce::String creatorId = creatorField(*product, "creatorId");
    if (creatorId.isNotEmpty()) {
        creatorLink = link(
            creatorField(*product, "name"), [this, creatorId] { actions.show(Page::creator, creatorId); }, 15.0f,
            appearance::readableAccent());
        addAndMakeVisible(*creatorLink);
    }
}

// Reads product without a test, so call it only when there is one. The 24 is the 16 high label and
// 8 of space below it.
float HeroBlock::kindHeight() const { return kindText(*product).isNotEmpty() ? 24.0f : 0.0f; }

// The text column beside the picture, with 28 free on each side. For a width of 1000 and a picture
// of 500 it is 444 wide, starting at 528, or at 28 when the picture is on the right. The height of
// 1000 is just ample room, not a measure.
juce::Rectangle<float> HeroBlock::columnFor(int width, float pictureWidth, bool right) const {
    return {(right ? 0.0f : pictureWidth) + 28.0f, 24.0f, static_cast<float>(width) - pictureWidth - 56.0f, 1000.0f};
}

// The height the card needs for its text. The 152 is 24 above the column, 80 down to the tagline,
// 24 between tagline and button and 24 below the button. With no graphics context paintText only
// measures.
float HeroBlock::contentHeight(int width, float pictureWidth, bool right) const {
    const auto box = columnFor(width, pictureWidth, right);
    float tagline = 0.0f;
    if (appearance::options().heroShowTagline)
        tagline = paintText(nullptr, product->field("tagline"), box.withWidth(std::max(box.getWidth(), 1.0f)), 0, 15.0f,
                            appearance::colours().text, 0.0f);
    return std::ceil(kindHeight() + tagline + static_cast<float>(appearance::metrics().buttonHeight) + 152.0f);
}

int HeroBlock::arrange(int width) {
    if (product == nullptr)
        return first ? 40 : 0;
    const auto& m = appearance::metrics();
    const bool right = imageRight();
    const float r = m.cardImageRatio;
    float e = std::round(static_cast<float>(width) * m.heroImageShare);
    float f = contentHeight(width, e, right);
    // Text taller than the picture first gets a wider, and so higher, picture, while 220 stays for
    // the text. With a width of 1000, a ratio of 0.6 and a share of 0.4, the picture is 400 by
    // 240; text 300 high widens it to 500 by 300. The column has then become narrower and the
    // tagline may wrap more, so the height is measured again.
    if (f > std::round(e * r)) {
        e = std::max(e, std::min(static_cast<float>(width) - 56.0f - 220.0f, std::round(f / r)));
        f = contentHeight(width, e, right);
    }
    float pictureHeight = std::round(e * r);
    // Still too tall after widening: the picture goes above the text at full width.
    stacked = f > pictureHeight;
    const float w = static_cast<float>(width);
    if (stacked) {
        pictureHeight = std::round(w * r);
        column = {28.0f, pictureHeight + 24.0f, w - 56.0f, 1000.0f};
        // The content height for a column as wide as the block.
        float tagline = 0.0f;
        if (appearance::options().heroShowTagline)
            tagline = paintText(nullptr, product->field("tagline"), column.withWidth(std::max(column.getWidth(), 1.0f)),
                                0, 15.0f, appearance::colours().text, 0.0f);
        const float content = std::ceil(kindHeight() + tagline + static_cast<float>(m.buttonHeight) + 152.0f);
        card = {0.0f, 0.0f, w, pictureHeight + content};
        picture = {0.0f, 0.0f, w, pictureHeight};
    } else {
        card = {0.0f, 0.0f, w, pictureHeight};
        picture = right ? juce::Rectangle<float>(w - e, 0.0f, e, pictureHeight)
                        : juce::Rectangle<float>(0.0f, 0.0f, e, pictureHeight);
        column = columnFor(width, e, right);
    }
    if (creatorLink != nullptr)
        creatorLink->setBounds(juce::Rectangle<float>(column.getX(), column.getY() + kindHeight() + 50.0f,
                                                      column.getWidth(), 22.0f)
                                   .toNearestInt());
    // The column can be narrower than nothing on a very small width, so the button's width is held
    // at zero or more below. The button hangs from the card's bottom, and spare height falls
    // between it and the tagline.
    const int buttonWidth = std::min(chipWidth(action->getName(), true, 15.0f), static_cast<int>(column.getWidth()));
    action->setBounds(static_cast<int>(column.getX()),
                      static_cast<int>(card.getBottom()) - m.buttonHeight - 24, std::max(buttonWidth, 0),
                      m.buttonHeight);
    return static_cast<int>(card.getBottom());
}

void HeroBlock::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const auto& m = appearance::metrics();
    const float width = static_cast<float>(getWidth());
    if (product == nullptr) {
        drawText(g, text(view.software ? Text::catalogueSoftwareTitle : Text::catalogueTitle), {0.0f, 0.0f, width, 40.0f},
                 faceFont(expanded, m.titlePage * 1.2f).withExtraKerningFactor(-0.03f), c.text,
                 juce::Justification::centredLeft);
        return;
    }
    paintCard(g, card, m.cornerPanel, false);
    {
        // The clip lies one pixel inside the card, with a radius smaller by the same pixel, so the
        // picture leaves the card's edge visible. The saved state ends with this scope, and the
        // text below is drawn unclipped.
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path clip;
        clip.addRoundedRectangle(card.reduced(1.0f), std::max(m.cornerPanel - 1.0f, 0.0f));
        g.reduceClipRegion(clip);
        const juce::String path = product->field("coverPath");
        const juce::Image source =
            session.images != nullptr && path.isNotEmpty() ? session.images->request(path) : juce::Image();
        juce::Image cover = source;
        if (cover.isValid() && session.images != nullptr)
            cover = session.images->derived(path, source, visualWidth, visualHeight, false,
                                            [&source] { return framedVisual(source, true); });
        paintFramedVisual(g, cover, picture, 0.0f, [&](juce::Graphics& target, juce::Rectangle<float> placed) {
            drawKept(target, session.images.get(), path, source, cover, "framed", placed, picture,
                     juce::Graphics::mediumResamplingQuality);
        });
        // Both ends are the panel's own colour, so only the opacity changes along the fade.
        // Outside its two points a gradient keeps its end colours, which lets one fill cover the
        // whole picture: a left picture 500 wide stays clear up to 325 and is solid at 500.
        const juce::Colour clear = c.block.withAlpha(0.0f), solid = c.block.withAlpha(1.0f);
        if (stacked) {
            g.setGradientFill(juce::ColourGradient(clear, 0.0f, picture.getY() + picture.getHeight() * 0.7f, solid, 0.0f,
                                                   picture.getBottom(), false));
        } else if (imageRight()) {
            g.setGradientFill(juce::ColourGradient(clear, picture.getX() + picture.getWidth() * 0.35f, 0.0f, solid,
                                                   picture.getX(), 0.0f, false));
        } else {
            g.setGradientFill(juce::ColourGradient(clear, picture.getX() + picture.getWidth() * 0.65f, 0.0f, solid,
                                                   picture.getRight(), 0.0f, false));
        }
        g.fillRect(picture);
    }
    const float kind = kindHeight();
    if (kind > 0.0f)
        paintKindLabel(g, kindText(*product), {column.getX(), column.getY(), column.getWidth(), 16.0f}, 11.5f, c.label);
    juce::Font name = proseFont(3, m.titleHero / 1.4f);
    // A long name is shrunk to the column, but to no less than 0.6 of its size: 600 measured in a
    // column of 444 gives 0.74, while 1000 stops at 0.6.
    const float measured = textWidth(name, product->name);
    if (measured > column.getWidth() && measured > 0.0f)
        name = name.withHeight(name.getHeight() * std::max(column.getWidth() / measured, 0.6f));
    drawText(g, product->name, {column.getX(), column.getY() + kind, column.getWidth(), 46.0f}, name, c.text,
             juce::Justification::centredLeft);
    if (creatorLink == nullptr)
        drawText(g, text(product->inLibrary ? Text::heroOwned : Text::heroCatalogue),
                 {column.getX(), column.getY() + kind + 50.0f, column.getWidth(), 22.0f}, proseFont(0, 15.0f / 1.4f),
                 c.muted, juce::Justification::centredLeft);
    if (appearance::options().heroShowTagline) {
        // Same offset, width and font size as in the measuring, or the tagline would run into the
        // button.
        const float top = column.getY() + kind + 80.0f;
        paintText(&g, product->field("tagline"),
                  {column.getX(), top, column.getWidth(), std::max(column.getBottom() - top, 0.0f)}, 0, 15.0f, c.body,
                  0.0f);
    }
}

}  // namespace torva::nexory::ui
