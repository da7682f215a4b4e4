// The home page's main column painted: the hero with its glow, its floating
// cover (cached so that the tilt only moves two images), the promotion box,
// the price row and the pager, the heading of the latest releases, and the
// painters of the main column's buttons and cards.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/actions/actions.h"
#include "app/pages/cards/card_glow.h"
#include "app/look/dates.h"
#include "app/look/device_copy.h"
#include "app/look/drawing.h"
#include "app/look/paint_ahead.h"
#include "app/look/icons.h"
#include "app/look/look_and_feel.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/cards/card_facts.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/cards/cover_painter.h"
#include "app/pages/home/hero_renders.h"
#include "app/pages/home/home_page.h"
#include "app/pages/cards/page_fonts.h"
#include "app/pages/cards/price_display.h"
#include "app/store/catalogue/beta_release.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {
namespace {


// The factor is a share of the font's height, so one value gives the same look at each text size;
// a negative one draws the letters closer.
juce::Font kerned(juce::Font font, float kerning) { return font.withExtraKerningFactor(kerning); }

bool slabLeftOutUnderCover = true;  // message thread; a seam tests turn off
// Both totals are in the square units of the graphics context, not in device pixels, and grow with
// each paint that leaves an area out.
std::int64_t slabAreaLeftOut = 0;
std::int64_t glowAreaLeftOut = 0;

// Gives an invalid image when the session has no image store or the product names no cover;
// callers test isValid() and go on without a picture.
juce::Image pictureOf(const Session& session, const juce::String& path) {
    if (session.images == nullptr || path.isEmpty()) return {};
    return session.images->request(path);
}

}  // namespace

// The flag is read before it is set, so just one paint counts as the first. It is set even when
// there are no products yet, and from then on prepareHero and prepareFirstPaint return at once.
void HomePage::paint(juce::Graphics& g) {
    const bool first = !paintedOnce;
    paintedOnce = true;
    if (!products.empty()) {
        paintHero(g);
        paintSideColumn(g);
        rememberHeroDrawn();
    }
    // Only the first paint asks for renders made ahead: what it did not take
    // (made for another scale, or finished after the paint made its own) goes.
    if (first) {
        dropHeroRendersAhead();
        beginRoundAhead();
    }
}

// The framework calls this after the child components have painted, so the cards have taken their
// covers by now. It acts once: later calls stop at childrenPaintedOnce.
void HomePage::paintOverChildren(juce::Graphics&) {
    // The cards paint after the page: their covers made ahead go once they
    // have been painted.
    if (!paintedOnce || childrenPaintedOnce) return;
    childrenPaintedOnce = true;
    picturesAhead().dropAll();
}

// Needs at least one product, since featured() is dereferenced unchecked; paint() tests for that.
// The order is back to front: glow, rule, floating cover, then texts, promotion box, price row and
// pager over them.
void HomePage::paintHero(juce::Graphics& g) {
    const ProductState& product = *featured();
    const auto& c = appearance::colours();
    const juce::Image picture = pictureOf(session, product.field("coverPath"));
    const bool valid = picture.isValid();
    // F follows the display between 1 and 2, and R is F but at least 1.5. A display at 1.25 gives
    // F 1.25 and R 1.5; one at 3 gives 2 for both, while heroPixelScale keeps the full 3.
    const float F = std::clamp(g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f, 2.0f);
    const float R = std::max(F, 1.5f);
    // A paint of a page that is not on screen, such as one into an image, must not change
    // displayScale().
    if (isShowing()) displayScale() = F;
    scale = F;
    heroPixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // The cover's rectangle.
    const juce::Rectangle<float> cover =
        heroCoverRect(heroFrame(getWidth()), valid ? picture.getWidth() : 0, valid ? picture.getHeight() : 0, F);
    // A cover 40 wide or narrower is not drawn at all, and neither is one whose hero lies outside
    // the clip, which spares partial repaints elsewhere on the page the work.
    const float N = cover.getWidth(), O = cover.getHeight();

    const bool heroInClip = g.clipRegionIntersects(cardArea);
    const bool coverShown = N > 40 && O > 0 && heroInClip;
    // Worked out before the glow although the cover is drawn after it: the glow can only leave out
    // what the cover will hide if the cover's copy already exists. An empty rectangle means that
    // the glow is drawn whole.
    const juce::Rectangle<int> hidden =
        valid && coverShown ? hiddenUnderFloatingCover(g, picture, cover, F, R) : juce::Rectangle<int>();
    if (valid && heroInClip) paintGlow(g, cover, pluginTint(session, product, picture), hidden);
    g.setColour(c.text.withAlpha(0.125f));
    // The rule along the foot of the card area goes on after the glow, so that the glow does not
    // tint it, and before the cover, which may lie over it.
    g.fillRect(juce::Rectangle<float>(static_cast<float>(cardArea.getX()), static_cast<float>(cardArea.getBottom() - 1),
                                      static_cast<float>(cardArea.getWidth()), 1));
    if (coverShown) paintFloatingCover(g, picture, cover, F, R);

    // Texts.
    g.setColour(c.text);
    g.setFont(kerned(faceFont(expanded, m.titleSize), -0.042f));
    // Rows are set 1.08 title sizes apart and follow the text zoom: at size 40 and zoom 1 the
    // second line starts 43.2 below titleTop.
    const float titleRow = m.titleSize * appearance::textZoom() * 1.08f;
    for (int i = 0; i < titleLines.size(); ++i)
        g.drawText(titleLines[i],
                   juce::Rectangle<float>(m.textLeft, titleTop + static_cast<float>(i) * titleRow, m.textWidth + 3, titleRow),
                   juce::Justification::centredLeft, true);
    const float size = creatorLines.size;
    for (int i = 0; i < creatorLines.lines.size(); ++i) {
        g.setColour(c.text);
        g.setFont(kerned(faceFont(bold, size), -0.01f));
        g.drawText(creatorLines.lines[i],
                   juce::Rectangle<float>(m.textLeft, creatorTop + static_cast<float>(i) * size * 1.32f, m.textWidth + 1, size * 1.32f),
                   juce::Justification::centredLeft, true);
    }
    if (creatorLines.kind.isNotEmpty() && !creatorLines.lines.isEmpty()) {
        // The kind follows the first creator line after a gap of one text size. With textLeft 40,
        // textWidth 300, size 16 and a name 100 wide it starts at 156 and has 184 left. A name
        // that fills the column leaves a width of 0, not a negative one.
        const float kx = m.textLeft + textWidth(kerned(faceFont(bold, size), -0.01f), creatorLines.lines[0]) + size;
        drawFittedText(g, creatorLines.kind, {kx, creatorTop, std::max(m.textLeft + m.textWidth - kx, 0.0f), size * 1.32f},
                       kerned(faceFont(medium, size), -0.01f), c.muted, juce::Justification::centredLeft);
    }
    if (taglineHeight > 0) taglineLayout.draw(g, {m.textLeft, taglineTop, m.textWidth, taglineHeight});
    if (promo.active && !promoBounds.isEmpty()) paintPromoBox(g);
    paintPriceRow(g);
    paintPager(g);
    drawFittedText(g, text(Text::homeLatest), headingBounds.toFloat(), kerned(faceFont(expanded, m.headingSize * 0.9f), -0.034f),
                   c.text, juce::Justification::centredLeft);
}

void HomePage::setSlabLeftOutUnderCover(bool on) { slabLeftOutUnderCover = on; }
std::int64_t HomePage::slabAreaLeftOutUnderCover() { return slabAreaLeftOut; }
std::int64_t HomePage::glowAreaLeftOutUnderCover() { return glowAreaLeftOut; }

// One set for the whole process, not one for each page: copies made for one HomePage are found
// again by the next. References into it hold only until its list of copies changes.
HomePage::HeroPictures& HomePage::heroPictures() {
    static HeroPictures kept;  // message thread only
    return kept;
}

namespace {
int glowsMadeByPaints = 0;  // a seam tests read
}  // namespace

int HomePage::heroGlowsMadeByPaints() { return glowsMadeByPaints; }

// Besides answering, this puts the current slide's copies at the back of the list, making them if
// needed; the call to back() rests on that. paintFloatingCover builds its plan from the same
// values, so it then finds these copies by key and makes nothing.
juce::Rectangle<int> HomePage::hiddenUnderFloatingCover(juce::Graphics& g, const juce::Image& picture,
                                                        juce::Rectangle<float> cover, float F, float R) {
    const CoverPlan plan = coverPlan(featured()->field("coverPath"), picture.isValid(), appearance::darkTheme(), cover,
                                     F, R, g.getInternalContext().getPhysicalPixelScaleFactor());
    keepSlideCopies(picture, plan, featured()->field("coverPath"));
    // While fading the cover lets through what is behind it, and while tilted it no longer lies
    // where the plan put it. In both cases nothing may be left out.
    const bool whole = switchProgress >= 1.0f && tiltX == 0.0f && tiltY == 0.0f && slabLeftOutUnderCover;
    return whole ? hiddenUnderCopy(plan.coverAt, heroPictures().copies.back().face) : juce::Rectangle<int>();
}

// Keeps a single glow, known by its plan's key. A change of anything in the key replaces it;
// otherwise a paint only draws the kept picture.
void HomePage::paintGlow(juce::Graphics& g, juce::Rectangle<float> cover, juce::Colour tint,
                         juce::Rectangle<int> hidden) {
    auto& kept = heroPictures();
    const HeroFrame frame = heroFrame(getWidth());
    // Stretched once over its area at the device's pixels: stretching it on
    // every paint costs the page a good part of its time.
    const GlowPlan plan = glowPlan(frame, cover, tint, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Returning here leaves the kept glow and its key as they were, for the next paint with a
    // usable plan.
    if (!plan.valid()) return;
    // The second test matters when an earlier attempt under the same key gave no picture: without
    // it the matching key would block another try.
    if (plan.key != kept.glowKey || !kept.glow.picture.isValid()) {
        kept.glowKey = plan.key;
        // Tried from cheapest to dearest: a glow made ahead for a slide, then one made ahead for
        // the first paint, and only then one made here. Only the last is counted, so the counter
        // shows paints that had to do the work themselves.
        if (!takeSlideGlowAhead(plan.key, kept.glow) && !takeGlowAhead(plan.key, kept.glow)) {
            kept.glow = stretchGlow(makeGlow(frame, plan, cover), plan);
            ++glowsMadeByPaints;
        }
    }
    // Its blend under the cover's opaque face is left out.
    juce::Graphics::ScopedSaveState saved(g);
    if (!hidden.isEmpty()) {
        g.excludeClipRegion(hidden);
        // Widened before the multiplication, so that the product is worked out in 64 bits.
        glowAreaLeftOut += static_cast<std::int64_t>(hidden.getWidth()) * hidden.getHeight();
    }
    drawGlow(g, kept.glow, plan, switchProgress < 1.0f);
}

// Draws the slab and then the cover from copies kept at device pixels, and notes the areas that
// later repaints of the tilt and the fade need.
void HomePage::paintFloatingCover(juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> cover, float F,
                                  float R) {
    const float N = cover.getWidth(), O = cover.getHeight();
    const bool valid = picture.isValid();
    const juce::String path = featured()->field("coverPath");
    // A margin of 62 on each side takes in the slab and the movement of the tilt. A cover of 300
    // by 400 at (500, 80) gives an area of 424 by 524 at (438, 18).
    heroRepaintArea = juce::Rectangle<float>(cover.getX() - 62, cover.getY() - 62, N + 124, O + 124).getSmallestIntegerContainer();
    // Both pictures copied once at the device pixels they rest on: scaling
    // them down from R on every paint costs the page most of its time. The
    // tilt moves the copies.
    const CoverPlan plan = coverPlan(path, valid, appearance::darkTheme(), cover, F, R,
                                     g.getInternalContext().getPhysicalPixelScaleFactor());
    // Must come before back() is read: it guarantees that the list is not empty and that its last
    // entry belongs to this slide. Nothing below changes the list, so the reference stays good to
    // the end.
    keepSlideCopies(picture, plan, path);
    const HeroCopies& kept = heroPictures().copies.back();
    // The fade applies to slab and cover alike. It is put back to 1 after both, or the texts
    // painted next could inherit it.
    g.setOpacity(switchProgress);
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    // The cover moves further than the slab for the same tilt, which gives the depth: a tiltX of 2
    // shifts the cover by 2.8 and the slab by 1.04.
    const juce::Point<float> coverOffset{tiltX * 1.4f, tiltY * 1.1f};
    if (kept.slab.isValid()) {
        // The saved state ends with this block, so the excluded area binds the slab alone. Were it
        // still in force below, the cover would lose its own centre.
        juce::Graphics::ScopedSaveState saved(g);
        // The cover drawn whole and unmoved over the slab hides the slab
        // under its opaque face: the slab's blend there is left out.
        const bool whole = switchProgress >= 1.0f && tiltX == 0.0f && tiltY == 0.0f && slabLeftOutUnderCover;
        const juce::Rectangle<int> hidden = whole ? hiddenUnderCopy(plan.coverAt, kept.face) : juce::Rectangle<int>();
        if (!hidden.isEmpty()) {
            g.excludeClipRegion(hidden);
            slabAreaLeftOut += static_cast<std::int64_t>(hidden.getWidth()) * hidden.getHeight();
        }
        drawDeviceCopy(g, kept.slab, plan.slabAt, {tiltX * 0.52f, tiltY * 0.42f});
    }
    drawDeviceCopy(g, kept.cover, plan.coverAt, coverOffset);
    g.setOpacity(1.0f);
    coverDrawn = cover;
    // Unmoved, a frame of the fade changes only the pixels the copies land
    // on (a point more where a fractional scale resamples their edges).
    const auto landing = [](juce::Rectangle<int> shown, const DevicePlacement& at) {
        if (shown.isEmpty() || !at.valid()) return juce::Rectangle<int>();
        // Picture pixels are moved to their place on the device and divided back to page units.
        // With pixels at (900, 150), scale 1.5 and a shown area of 300 by 400 from the corner,
        // this is 200 by 266.7 at (600, 100), rounded out to 267 high and then grown by 1 on each
        // side.
        return ((shown + at.pixels.getPosition()).toFloat() / at.scale).getSmallestIntegerContainer().expanded(1);
    };
    // With the tilt at rest the fade repaints just the two landing areas; an empty one, as when
    // there is no slab, adds nothing to the union. Under a tilt the copies move, so the wide area
    // is used.
    heroFadeArea = tiltX == 0.0f && tiltY == 0.0f
                       ? landing(kept.coverShown, plan.coverAt).getUnion(landing(kept.slabShown, plan.slabAt))
                       : heroRepaintArea;
}

// Makes sure that the copies for this plan exist and stand last in the list, which runs from least
// to most recently used. Callers rely on back() being theirs straight after the call.
void HomePage::keepSlideCopies(const juce::Image& picture, const CoverPlan& plan, const juce::String& path) {
    auto& copies = heroPictures().copies;
    const bool valid = picture.isValid();
    const juce::String& copiesKey = plan.copiesKey;
    auto kept = std::find_if(copies.begin(), copies.end(), [&](const HeroCopies& k) { return k.key == copiesKey; });
    if (kept != copies.end()) {
        // Moves the entry found to the end and keeps the others in order: A, B, C with A found
        // becomes B, C, A. Trimming takes from the front, so a slide just shown is the last to go.
        std::rotate(kept, kept + 1, copies.end());
        return;
    }
    CopiesAhead ahead;
    // The slab has its own key, because slides whose slabs are alike can share one even though
    // their covers differ.
    HeroCopies made{copiesKey, {}, {}, {}, slabKeyOf(plan)};
    // Without a picture nothing made ahead is asked for: the cover copy is made from the
    // placeholder colour and there is no slab.
    if (valid) {
        ahead.cover = takeCoverAhead(copiesKey);
        ahead.slab = takeSlabAhead(made.slabKey);
        // The copies made for the first paint are a second source, asked only when no cover was
        // ready under this key. Their slab fills in only if none was taken above.
        if (!ahead.cover.isValid()) {
            CopiesAhead first;
            takeCopiesAhead(copiesKey, first);
            ahead.cover = first.cover;
            if (!ahead.slab.isValid()) ahead.slab = first.slab;
        }
    }
    made.cover = ahead.cover.isValid() ? ahead.cover : makeCoverCopy(picture, plan, appearance::colours().placeholder);
    if (valid) {
        // Looked for before the clean-up below, which may remove the very entry that holds a
        // matching slab. Images share their pixels by reference count, so the slab taken over
        // outlives that entry.
        const auto same = std::find_if(copies.begin(), copies.end(), [&](const HeroCopies& k) {
            return k.slab.isValid() && k.slabKey == made.slabKey;
        });
        made.slab = ahead.slab.isValid() ? ahead.slab : same != copies.end() ? same->slab : makeSlabCopy(plan);
    }
    // The opaque centre only serves to leave out what lies under the cover when there is a
    // picture; a placeholder has no slab and keeps an empty face.
    if (made.slab.isValid()) made.face = opaqueCentre(made.cover);
    // Measured once when the copies are made, since scanning them for visible pixels on each frame
    // of a fade would cost time. heroFadeArea is built from these two.
    made.coverShown = visibleBounds(made.cover);
    made.slabShown = visibleBounds(made.slab);
    // This slide's copies of another size, theme or place are no longer on screen.
    copies.erase(std::remove_if(copies.begin(), copies.end(),
                                [&](const HeroCopies& k) { return k.key.startsWith(path + "|"); }),
                 copies.end());
    // Added after the clean-up, which would otherwise remove it too if its key begins with the
    // same path. The bar in that test keeps one path from matching a longer one that starts alike.
    copies.push_back(std::move(made));
    trimHeroCopies();
    forgetTakenSlides();
    compactAfterTurn();
}

// Drops from the front, the least recently used: first down to the count, then down to the memory
// budget.
void HomePage::trimHeroCopies() {
    auto& copies = heroPictures().copies;
    // The slides' copies of late, within their count and budget.
    if (copies.size() > heroSlidesKept)
        copies.erase(copies.begin(), copies.end() - static_cast<std::ptrdiff_t>(heroSlidesKept));
    // Counts four bytes for each pixel, so 1000 by 500 comes to 2,000,000; an invalid image counts
    // as 0. A slab shared by two entries is counted in both, so the total may be higher than the
    // memory really held.
    const auto bytes = [](const juce::Image& i) {
        return i.isValid() ? static_cast<std::size_t>(i.getWidth()) * static_cast<std::size_t>(i.getHeight()) * 4 : 0;
    };
    std::size_t total = 0;
    for (const auto& k : copies) total += bytes(k.cover) + bytes(k.slab);
    // The last entry stays even if it is over the budget by itself, because the paint that called
    // is about to draw from it.
    while (copies.size() > 1 && total > heroCopiesBudget) {
        total -= bytes(copies.front().cover) + bytes(copies.front().slab);
        copies.erase(copies.begin());
    }
}

// Gathers what the hero's renders depend on, from fields that the arrangement fills in, so the
// page must be arranged first. The width is passed in because prepareHero may run for a width
// other than the component's present one.
HeroFrame HomePage::heroFrame(int pageWidth) const {
    return {heroBounds, m.textLeft + m.textWidth + 16, cardArea, pageWidth, tallHero, appearance::darkTheme(),
            appearance::colours().placeholder};
}

// Starts the renders that the first paint will ask for. It needs an arrangement, as the sizes come
// from there, and does nothing once the page has painted.
void HomePage::prepareFirstPaint() {
    if (paintedOnce || products.empty() || session.images == nullptr || !arrangedFor) return;
    prepareHero(arrangedFor->first);
    const float pixelScale = paintScaleOf(*this);
    const float Hc = static_cast<float>(std::max(m.coverHeight, 0));
    // The card covers and the side column go into one round, closed by endRound below. A card that
    // is hidden or has no width is passed over, and the size and flags given are those that
    // paintCard uses at rest, so that the cover made is the one asked for.
    picturesAhead().beginRound();
    for (std::size_t i = 0; i < cards.size() && i < products.size(); ++i)
        if (cards[i]->isVisible() && cards[i]->getWidth() > 0)
            prepareCover(session, *products[i], {0, 0, static_cast<float>(cards[i]->getWidth()), Hc}, false, false,
                         false, pixelScale);
    prepareSideColumn(pixelScale);
    picturesAhead().endRound();
}

// Product, frame and scale must agree with what paintHero will use, or the paint will not take the
// results. The function passed last reports copies that are already kept, so that they need not be
// made again.
void HomePage::prepareHero(int width) {
    if (paintedOnce || products.empty() || session.images == nullptr) return;
    const ProductState& product = *featured();
    prepareHeroRenders(heroFrame(width), session.images, product.field("coverPath"), product.field("tint"),
                       paintScaleOf(*this), [](const juce::String& key) {
                           const auto& copies = heroPictures().copies;
                           return std::any_of(copies.begin(), copies.end(),
                                              [&](const HeroCopies& k) { return k.key == key; });
                       });
}

void HomePage::paintPromoBox(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const juce::Rectangle<float> P = promoBounds;
    g.setColour(c.block);
    g.fillPath(cutCornerPath(P, 12, 6));
    g.setColour(c.text.withAlpha(0.22f));
    g.strokePath(cutCornerPath(P.reduced(0.5f), 12, 6), juce::PathStrokeType(1.0f));

    const juce::Font small = kerned(labelFont(10.5f, semiBold), 0.16f);
    const juce::Rectangle<float> first(P.getX() + 16, P.getY() + 14, P.getWidth() - 32, 12);
    // With a label the first row holds the label at the left and the end date at the right.
    // Without one the date moves to the left and takes its other wording.
    const bool labelled = promo.label.isNotEmpty();
    if (labelled) drawText(g, textUpper(promo.label), first, small, c.muted, juce::Justification::centredLeft);
    const juce::String date = dayMonthText(juce::Time(promo.endsAt));
    const juce::String end = promo.lastDay ? text(Text::promoLastDay)
                                           : textWith(labelled ? Text::promoUntil : Text::promoUntilFirst, {{"date", date}});
    drawText(g, textUpper(end), first, small, promo.lastDay ? c.text : c.muted,
             labelled ? juce::Justification::centredRight : juce::Justification::centredLeft);

    // The price row is never lower than 30: a price size of 24 gives 28 and is raised to 30, one
    // of 30 gives 35.
    const float Rh = std::max(std::ceil(priceSize * 1.15f), 30.0f);
    const auto* look = console::LookAndFeel::current();
    const juce::Font price = kerned(look != nullptr ? look->priceFont(priceSize) : faceFont(expanded, priceSize), -0.02f);
    const juce::String shown = cardFacts(session, *featured(), true).priceText;
    const float pw = textWidth(price, shown) + 2;
    drawText(g, shown, {P.getX() + 16, P.getY() + 36, pw, Rh}, price, c.text, juce::Justification::centredLeft);
    const float badge = std::ceil(textWidth(faceFont(bold, 14.5f), promoPercentText(promo)) + 22);
    // The former price starts 12 after the current one. Called without a graphics context,
    // paintFormerPrice only measures. With rx 200 and a former price 60 wide, a badge starting at
    // 270 leaves room (260 against 262), but one at 265 does not (260 against 257).
    const float rx = P.getX() + 16 + pw + 12;
    const float badgeLeft = P.getRight() - 16 - badge;
    // A box narrowed to the text column has no room for the former price
    // beside the badge: it is left out rather than drawn under the badge.
    if (rx + paintFormerPrice(nullptr, promo.regularPrice, {}, 18.3f, 0) <= badgeLeft - 8)
        paintFormerPrice(&g, promo.regularPrice, {rx, P.getY() + 36, std::max(P.getRight() - 16 - rx, 0.0f), Rh}, 18.3f,
                         juce::Justification::centredLeft);
    paintPercentBadge(&g, promo, badgeLeft, P.getY() + 36 + Rh * 0.5f - 15, TagStyle{30, 14.5f, 11, 7});
}

// Fills one row from the left, each part cutting off the room it used: the price, then a failure
// message or else the status with its mark.
void HomePage::paintPriceRow(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const ProductState& product = *featured();
    juce::Rectangle<float> row(m.textLeft, priceTop, m.textWidth, priceRowHeight);
    if (priceText.isNotEmpty()) {
        const auto* look = console::LookAndFeel::current();
        const juce::Font price = kerned(look != nullptr ? look->priceFont(priceSize) : faceFont(expanded, priceSize), -0.02f);
        const float pw = textWidth(price, priceText) + 2;
        drawText(g, priceText, row.withWidth(pw), price, c.text, juce::Justification::centredLeft);
        row.removeFromLeft(pw + 16);
    }
    const CardFacts facts = cardFacts(session, product, true);
    // A failure takes the place of the status but not of the price, which is already drawn. It is
    // looked up by the product's key, so another product's failure does not show here.
    if (const juce::String failed = failureLeft(product.key()); failed.isNotEmpty()) {
        drawFittedText(g, failed, row, faceFont(semiBold, m.baseSize * 1.06f), c.errorText,
                       juce::Justification::centredLeft);
        return;
    }
    if (facts.statusText.isEmpty()) return;
    if (facts.installedMark) {
        // The mark is 14 wide and 21 is cut from the row, which leaves 7 before the text.
        drawIcon(g, "M5 12.5l4.5 4.5L19 7.5", {row.getX(), row.getCentreY() - 7, 14, 14}, c.text2, false, 2.1f);
        row.removeFromLeft(21);
    }
    const juce::Colour ink = facts.installedMark ? c.text2 : facts.statusColour;
    drawFittedText(g, facts.statusText, row, faceFont(medium, m.baseSize * 1.06f),
                   ink.withMultipliedAlpha(glowLevel(product.key(), *this, row)), juce::Justification::centredLeft);
}

// One release or none needs no pager. Up to 12 are shown as bars, more as a count such as "3 /
// 15"; releasedBefore() counts from 0, hence the 1 added.
void HomePage::paintPager(juce::Graphics& g) {
    const int n = releasedCount();
    if (n <= 1) return;
    const auto& c = appearance::colours();
    const float Xr = static_cast<float>(positionBounds.getRight());
    const float Yc = static_cast<float>(previousButton->getY() + previousButton->getHeight() / 2);
    if (n > 12) {
        drawText(g, juce::String(releasedBefore() + 1) + " / " + juce::String(n), {Xr - 80, Yc - 8, 80, 16},
                 labelFont(11, regular), c.muted, juce::Justification::centredRight);
        return;
    }
    const int selected = releasedBefore();
    // Laid out from the right edge, so the bars end at the same place whatever their number. With
    // baseSize 10, three releases, the first selected and an edge at 500, they run from 491.5 to
    // 500, 478.5 to 487 and 454.4 to 474.
    float right = Xr;
    for (int i = n - 1; i >= 0; --i) {
        const bool on = i == selected;
        const float w = m.baseSize * (on ? 1.96f : 0.85f);
        g.setColour(on ? c.text : c.text.withAlpha(0.31f));
        g.fillRoundedRectangle(right - w, Yc - 2, w, 4, 1);
        right -= w + m.baseSize * 0.45f;
    }
}

// Work in progress is left to paintCardButton, which draws the percentage; a percent below 0 with
// busy unset means that nothing is running. The rest paints the resting button.
void HomePage::paintHeroButton(juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) {
    const HeroAction state = heroAction();
    if (state.percent >= 0 || state.busy) {
        paintCardButton(g, b, false, state.label, state.icon, hover, down, state.percent);
        return;
    }
    const auto& c = appearance::colours();
    const bool dark = appearance::darkTheme();
    // A pressed button is drawn 1 lower. Label and icon are placed from this rectangle, so they
    // move with it.
    const juce::Rectangle<float> fill = down ? b.translated(0, 1) : b;
    g.setColour(hover ? c.accentHover : juce::Colour(dark ? 0xffffc533u : 0xff161615u));
    g.fillPath(cutCornerPath(fill, m.baseSize * 0.53f, 4));
    const juce::Colour ink = hover ? c.accentInk : juce::Colour(dark ? 0xff191711u : 0xfffffdf6u);
    const juce::Font font = faceFont(bold, m.baseSize);
    const float lw = textWidth(font, state.label);
    juce::Rectangle<float> label = fill.reduced(m.baseSize * 0.58f, 0);
    // The icon gives way before the label does: with baseSize 14 and a label 80 wide, the button
    // must be wider than 123.4 to show it.
    const bool withIcon = state.icon != nullptr && b.getWidth() > m.baseSize * 3.1f + lw;
    if (withIcon) label.removeFromRight(m.baseSize * 1.6f);
    drawText(g, state.label, label, font, ink, juce::Justification::centred);
    if (withIcon) {
        const float side = m.baseSize * 1.08f;
        // The icon follows the end of the centred text, not the edge of the button. A label wider
        // than its box is taken as the box's width, so the icon stays beside it.
        const float ix = label.getCentreX() + std::min(lw, label.getWidth()) / 2 + m.baseSize * 0.58f;
        drawIcon(g, state.icon, {ix, fill.getCentreY() - side / 2, side, side}, ink, false, 2.0f);
    }
}

void HomePage::paintSeeAll(juce::Graphics& g, juce::Rectangle<float> b, bool) {
    linkArrowPaint(g, b, joinLines(text(Text::homeSeeAll), " "), seeAllSize, false);
}

// Paints a card from the top down: cover, tags, name, creator line, then the row beside the
// button. Several cases in that last row return early, so anything meant for each card has to come
// before them.
void HomePage::paintCard(juce::Graphics& g, int index, juce::Rectangle<float> b) {
    if (index < 0 || index >= static_cast<int>(products.size())) return;
    const ProductState& product = *products[static_cast<std::size_t>(index)];
    const auto& c = appearance::colours();
    const float x = b.getX(), y = b.getY(), w = b.getWidth();
    const float Hc = static_cast<float>(std::max(m.coverHeight, 0));
    // Indices from 4 up share one hover value.
    const float t = cardHover[static_cast<std::size_t>(std::min(index, 4))];
    if (t > 0.001f) {
        juce::Graphics::ScopedSaveState saved(g);
        // The cover grows under the pointer, but the clip keeps the card's outline. At w 200 and t
        // 1 it reaches 2.7 beyond each side, and that part is cut off. The corner is 4.5 percent
        // of the width, held between 9 and 20.
        g.reduceClipRegion(cutCornerPath({x, y, w, Hc}, std::clamp(w * 0.045f, 9.0f, 20.0f), 7));
        paintCover(g, session, product, juce::Rectangle<float>(x, y, w, Hc).expanded(w * 0.0135f * t, Hc * 0.0135f * t),
                   false, false, false, t < 0.999f);
    } else {
        paintCover(g, session, product, {x, y, w, Hc}, false, false, false);
    }
    const Promotion p = promotionState(session, product, juce::Time::currentTimeMillis());
    const TagStyle small{17, 9.8f, 6, 4};
    if (p.active) paintPercentBadge(&g, p, 6, 6, small);
    const int stage = stageOf(product);
    if (stage == 1 || stage == 2)
        paintTag(&g, text(stage == 1 ? Text::cardStageAlpha : Text::cardStagePublicBeta), w + x - 6, 6, small);

    const float ts = m.cardTitleSize;
    // Room is kept free at the right of the name, at least 22: a title size of 16 gives 20.5 and
    // so 22, one of 20 gives 25.6.
    const juce::Rectangle<float> nameBox(0, y + Hc + ts * 0.4f, std::max(w - std::max(ts * 1.28f, 22.0f), 0.0f), ts * 1.22f);
    drawFittedText(g, product.name, nameBox, kerned(faceFont(expanded, ts * 0.86f), -0.032f), c.text,
                   juce::Justification::centredLeft);
    const juce::String creator = textUpper(creatorField(product, "name"));
    juce::String kind = kindText(product);
    if (kind.isEmpty()) kind = product.field("category");
    kind = textUpper(kind);
    const juce::Font lineFont = kerned(labelFont(m.cardLineSize, regular), 0.06f);
    juce::String line = creator.isNotEmpty() ? creator + "  /  " + kind : kind;
    // Without this a creator with no kind would be followed by a lone slash.
    if (creator.isNotEmpty() && kind.isEmpty()) line = creator;
    // A line slightly too long is left for the fitted drawing to deal with; from 8 percent over
    // the width the kind is dropped. On a card 200 wide that happens at 216.
    if (textWidth(lineFont, line) >= w * 1.08f) line = creator;
    drawFittedText(g, line, {0, nameBox.getBottom(), w, ts * 0.95f}, lineFont, c.muted, juce::Justification::centredLeft);

    // Status or price beside the button.
    const CardFacts facts = cardFacts(session, product, true);
    // There may be fewer buttons than products. A card without one gives the whole row to its text
    // and sets it at the left.
    Clickable* button = static_cast<std::size_t>(index) < cardButtons.size() ? cardButtons[static_cast<std::size_t>(index)] : nullptr;
    const bool hasButton = button != nullptr;
    const bool isPrice = facts.priceText.isNotEmpty();
    const juce::String failed = failureLeft(product.key());
    const float bw = hasButton ? static_cast<float>(button->getWidth()) + 4 : 0.0f;
    juce::Rectangle<float> row(x + bw, b.getBottom() - static_cast<float>(m.cardButtonHeight), std::max(b.getRight() - x - bw, 0.0f),
                               static_cast<float>(m.cardButtonHeight));
    if (failed.isNotEmpty()) {
        // The reason stays beside the button pressed, over the price or status;
        // too long for the room beside it, it goes over the cover's foot.
        const juce::Font font = faceFont(semiBold, m.cardLineSize * 1.1f);
        if (textWidth(font, failed) <= row.getWidth()) {
            drawText(g, failed, row, font, c.errorText,
                     hasButton ? juce::Justification::centredRight : juce::Justification::centredLeft);
            return;
        }
        const float lineHeight = m.cardLineSize * 1.35f;
        // Two lines high whatever the text needs, and it ends 4 above the cover's foot.
        const juce::Rectangle<float> box(5, y + Hc - lineHeight * 2 - 10, w - 10, lineHeight * 2 + 6);
        g.setColour(c.block.withAlpha(0.95f));
        g.fillPath(cutCornerPath(box, 4, 3));
        // Broken between words: the framework's fitting cuts inside one.
        const juce::Rectangle<float> inside = box.reduced(6, 3);
        const juce::StringArray lines = wrapLines(failed, font, inside.getWidth(), 2);
        // Centres the lines in the box: with a line height of 16 the room is 32, so a single line
        // starts 8 down and two start at the top.
        const float top = inside.getCentreY() - lineHeight * static_cast<float>(lines.size()) / 2;
        for (int i = 0; i < lines.size(); ++i)
            drawText(g, lines[i], {inside.getX(), top + lineHeight * static_cast<float>(i), inside.getWidth(), lineHeight},
                     font, c.errorText, juce::Justification::centredLeft);
        return;
    }
    juce::String shown = isPrice ? facts.priceText : facts.statusText;
    const InstallState install = installState(session.installed, product.installation());
    const bool installedHere = install.state >= 2;
    // Beside a button this one status is not drawn. It is recognised by its finished wording, so
    // the text and version used here must stay the same as those that build the status.
    if (hasButton && installedHere && !isPrice &&
        shown == textWith(Text::cardNewVersion, {{"version", install.installedVersion}}))
        return;
    const bool errorTone = facts.statusColour == c.errorText;
    const juce::Font font = faceFont(isPrice || errorTone ? semiBold : regular, m.cardLineSize * 1.1f);
    juce::Colour ink = c.text;
    if (!isPrice) {
        ink = facts.statusColour;
        // Only the plain text colours are moved about a third of the way to the muted one; a
        // colour that carries a meaning, such as the error colour, stays as it is.
        if (ink == c.text || ink == c.text2) ink = ink.interpolatedWith(c.muted, 0.32f);
    }
    // The short form is tried only for a status. The width is measured again afterwards, since the
    // short text may fit where the long one did not.
    if (!isPrice && textWidth(font, shown) > row.getWidth()) shown = facts.shortStatus;
    const bool fitsRow = textWidth(font, shown) <= row.getWidth();
    if (hasButton && !fitsRow) {
        // Beside a button a status that still does not fit is dropped, but a price has to be seen,
        // so it moves to a small plate over the cover's foot.
        if (!isPrice) return;
        const juce::Rectangle<float> box(5, y + Hc - m.cardLineSize * 2, std::min(textWidth(font, shown) + 12, w - 16),
                                         m.cardLineSize * 1.7f);
        g.setColour(c.block.withAlpha(0.95f));
        g.fillPath(cutCornerPath(box, 4, 3));
        // The plate starts at 5 and its text at 10; the 12 added to the plate's width leaves space
        // on both sides.
        drawText(g, shown, box.withLeft(10), font, c.text, juce::Justification::centredLeft);
        return;
    }
    drawFittedText(g, shown, row, font, ink, hasButton ? juce::Justification::centredRight : juce::Justification::centredLeft);
}

}  // namespace torva::nexory::ui
