// The home page's main column painted: the hero with its glow, its floating
// cover (cached so that the tilt only moves two images), the promotion box,
// the price row and the pager, the heading of the latest releases, and the
// painters of the main column's buttons and cards.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/actions/actions.h"
#include "app/pages/cards/card_glow.h"
#include "app/look/blur.h"
#include "app/look/dates.h"
#include "app/look/device_copy.h"
#include "app/look/drawing.h"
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
#include "app/pages/home/home_page.h"
#include "app/pages/cards/page_fonts.h"
#include "app/pages/cards/price_display.h"
#include "app/store/catalogue/beta_release.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {
namespace {

int nearest(double x) { return static_cast<int>(std::lround(x)); }

juce::Font kerned(juce::Font font, float kerning) { return font.withExtraKerningFactor(kerning); }

// Blurs every channel of a premultiplied ARGB image in place.
void blurImage(juce::Image& image, float sigma) {
    const int w = image.getWidth(), h = image.getHeight();
    if (w <= 0 || h <= 0 || sigma < 0.5f) return;
    juce::Image::BitmapData bits(image, juce::Image::BitmapData::readWrite);
    std::vector<float> planes[4];
    for (auto& plane : planes) plane.resize(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const juce::uint8* p = bits.getPixelPointer(x, y);
            for (int c = 0; c < 4; ++c) planes[c][static_cast<std::size_t>(y * w + x)] = p[c];
        }
    for (auto& plane : planes) gaussianBlur(plane, w, h, sigma);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            juce::uint8* p = bits.getPixelPointer(x, y);
            const float alpha = std::clamp(planes[3][static_cast<std::size_t>(y * w + x)], 0.0f, 255.0f);
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<juce::uint8>(
                    std::lround(std::clamp(planes[c][static_cast<std::size_t>(y * w + x)], 0.0f, c == 3 ? 255.0f : alpha)));
        }
}

juce::Image pictureOf(const Session& session, const juce::String& path) {
    if (session.images == nullptr || path.isEmpty()) return {};
    return session.images->request(path);
}

}  // namespace

void HomePage::paint(juce::Graphics& g) {
    if (products.empty()) return;
    paintHero(g);
    paintSideColumn(g);
}

void HomePage::paintHero(juce::Graphics& g) {
    const ProductState& product = *featured();
    const auto& c = appearance::colours();
    const juce::Image picture = pictureOf(session, product.field("coverPath"));
    const bool valid = picture.isValid();
    const float F = std::clamp(g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f, 2.0f);
    const float R = std::max(F, 1.5f);
    if (isShowing()) displayScale() = F;
    scale = F;

    // The cover's rectangle.
    const float aspect = valid ? static_cast<float>(picture.getWidth()) / static_cast<float>(picture.getHeight()) : 1.72f;
    const float Lw = tallHero && valid
                         ? std::max(static_cast<float>(picture.getWidth()) * ((F - 1) * 0.25f + 1) / F, 640.0f)
                         : 640.0f;
    juce::Rectangle<float> area = heroBounds;
    const float textsEnd = m.textLeft + m.textWidth + 16;
    const float x = area.getX(), w = area.getWidth(), h = area.getHeight();
    if (textsEnd > x + w * 0.5f - std::max(std::min(h * 1.6f, w), 0.0f) * 0.5f && x + w - textsEnd > 80)
        area = area.withLeft(textsEnd);
    const float N = std::max(std::min({area.getWidth(), std::min(1.6f, aspect) * area.getHeight(), Lw}), 0.0f);
    const float O = N / aspect;
    const juce::Rectangle<float> cover = juce::Rectangle<float>(N, O).withCentre(area.getCentre());

    const bool heroInClip = g.clipRegionIntersects(cardArea);
    if (valid && heroInClip) paintGlow(g, cover, pluginTint(session, product, picture));
    g.setColour(c.text.withAlpha(0.125f));
    g.fillRect(juce::Rectangle<float>(static_cast<float>(cardArea.getX()), static_cast<float>(cardArea.getBottom() - 1),
                                      static_cast<float>(cardArea.getWidth()), 1));
    if (N > 40 && O > 0 && heroInClip) paintFloatingCover(g, picture, cover, F, R);

    // Texts.
    g.setColour(c.text);
    g.setFont(kerned(faceFont(expanded, m.titleSize), -0.042f));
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

HomePage::HeroPictures& HomePage::heroPictures() {
    static HeroPictures kept;  // message thread only
    return kept;
}

void HomePage::paintGlow(juce::Graphics& g, juce::Rectangle<float> cover, juce::Colour tint) {
    auto& [glowImage, glowKey, glowDrawn, glowDrawnAt, glowDrawnSize, glowDrawnKey, copies] = heroPictures();
    const float x0 = static_cast<float>(std::min(getWidth(), cardArea.getX())), y0 = static_cast<float>(cardArea.getY());
    const float w0 = static_cast<float>(std::max(getWidth() - cardArea.getX(), 0)), h0 = static_cast<float>(cardArea.getHeight());
    if (w0 <= 0 || h0 <= 0) return;
    const bool dark = appearance::darkTheme();
    const juce::Colour colour =
        dark ? juce::Colour::fromHSV(tint.getHue(), std::min(tint.getSaturation() * 1.45f, 1.0f), 1.0f, 1.0f)
             : juce::Colours::white;
    const juce::String key = cover.toString() + "|" + juce::String(x0) + "," + juce::String(y0) + "," + juce::String(w0) +
                             "," + juce::String(h0) + "|" + colour.toString() + "|" + (dark ? "d" : "l");
    if (key != glowKey || !glowImage.isValid()) {
        glowKey = key;
        glowImage = juce::Image(juce::Image::ARGB, 192, 96, true);
        float ry, rx, dx, dy;
        if (dark) {
            ry = cover.getHeight() * 1.06f + 25;
            rx = cover.getWidth() * 1.15f + 18;
            dx = static_cast<float>(cardArea.getWidth()) * 0.02f;
            dy = h0 * 0.018f;
        } else {
            ry = h0 * 0.69f;
            rx = w0 * 0.44f;
            dx = static_cast<float>(cardArea.getWidth()) * 0.098f;
            dy = h0 * 0.128f;
        }
        const float cx = cover.getCentreX() - dx, cy = cover.getCentreY() - dy;
        juce::Image::BitmapData bits(glowImage, juce::Image::BitmapData::writeOnly);
        for (int i = 0; i < 96; ++i)
            for (int j = 0; j < 192; ++j) {
                const float u = static_cast<float>(j) / 191, v = static_cast<float>(i) / 95;
                const float d = std::hypot((u * w0 + x0 - cx) / rx, (v * h0 - cy) / ry);
                if (d >= 1) continue;
                const float f = dark ? (1 - (3 - 2 * d) * d * d) * 0.83f : (1 - d) * 0.92f;
                const float e = std::min({1.0f, v / 0.19f, (1 - v) / 0.28f});
                const float s = std::clamp((u - 0.21f) / 0.3f, 0.0f, 1.0f);
                bits.setPixelColour(j, i, colour.withAlpha(std::clamp(f * e * s, 0.0f, 1.0f)));
            }
    }
    // Stretched once over its area at the device's pixels: stretching it on
    // every paint costs the page a good part of its time.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int pixelsWide = juce::roundToInt(w0 * pixelScale), pixelsHigh = juce::roundToInt(h0 * pixelScale);
    const juce::String drawnKey = key + "|" + juce::String(pixelsWide) + "x" + juce::String(pixelsHigh);
    if (drawnKey != glowDrawnKey) {
        glowDrawnKey = drawnKey;
        glowDrawnSize = {std::max(pixelsWide, 1), std::max(pixelsHigh, 1)};
        juce::Image whole = stretchedSmooth(glowImage, glowDrawnSize.x, glowDrawnSize.y);
        // At a whole-number scale the glow is copied pixel for pixel, and its
        // visible part alone (most of the area is clear) lands the same. A
        // fractional scale resamples it, where the part's place would round
        // apart from the whole's by a level here and there: the whole is
        // kept there.
        if (pixelScale == std::round(pixelScale)) {
            auto [part, at] = trimmedToVisible(whole, 2);
            glowDrawn = std::move(part);
            glowDrawnAt = at;
        } else {
            glowDrawn = std::move(whole);
            glowDrawnAt = {};
        }
    }
    if (!glowDrawn.isValid()) return;
    g.setOpacity(1.0f);
    g.drawImageTransformed(glowDrawn,
                           juce::AffineTransform::translation(static_cast<float>(glowDrawnAt.x), static_cast<float>(glowDrawnAt.y))
                               .scaled(w0 / static_cast<float>(glowDrawnSize.x), h0 / static_cast<float>(glowDrawnSize.y))
                               .translated(x0, y0));
}

void HomePage::paintFloatingCover(juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> cover, float F,
                                  float R) {
    auto& copies = heroPictures().copies;
    const float N = cover.getWidth(), O = cover.getHeight();
    const bool valid = picture.isValid();
    const juce::String path = featured()->field("coverPath");
    const juce::String key = path + "|" + (valid ? "1" : "0") + "|" + juce::String(nearest(N * R)) + "x" +
                             juce::String(nearest(O * R)) + "|" + juce::String(R) + "|" +
                             (appearance::darkTheme() ? "d" : "l");
    // The sizes the cover and its slab are drawn at, R pixels a point.
    const int coverWidth = std::max(nearest((N + 2) * R), 1), coverHeight = std::max(nearest((O + 2) * R), 1);
    const int slabWidth = nearest((N + 104) * R), slabHeight = nearest((O + 104) * R);
    heroRepaintArea = juce::Rectangle<float>(cover.getX() - 62, cover.getY() - 62, N + 124, O + 124).getSmallestIntegerContainer();
    const float bx = static_cast<float>(nearest(cover.getX() * F)) / F, by = static_cast<float>(nearest(cover.getY() * F)) / F;
    // Both pictures copied once at the device pixels they rest on: scaling
    // them down from R on every paint costs the page most of its time. The
    // tilt moves the copies.
    const auto restingAt = [&](int width, int height, float x, float y) {
        const juce::Rectangle<float> placed(x, y, static_cast<float>(width) / R, static_cast<float>(height) / R);
        return devicePlacement(g, placed, placed);
    };
    const DevicePlacement coverAt = restingAt(coverWidth, coverHeight, bx - 1, by - 1);
    const DevicePlacement slabAt = valid ? restingAt(slabWidth, slabHeight, bx - 52, by - 52) : DevicePlacement{};
    const juce::String copiesKey = key + "|" + coverAt.key() + "|" + slabAt.key();
    auto kept = std::find_if(copies.begin(), copies.end(), [&](const HeroCopies& k) { return k.key == copiesKey; });
    if (kept == copies.end()) {
        juce::Image coverImage(juce::Image::ARGB, coverWidth, coverHeight, true);
        {
            juce::Graphics cg(coverImage);
            cg.addTransform(juce::AffineTransform::scale(R));
            if (valid) {
                juce::Path clip;
                clip.addRoundedRectangle(1, 1, N, O, 4);
                cg.saveState();
                cg.reduceClipRegion(clip);
                cg.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
                cg.drawImage(picture, {1, 1, N, O}, juce::RectanglePlacement::stretchToFit);
                cg.restoreState();
                cg.setColour(juce::Colour(0xff17171bu));
                cg.drawRoundedRectangle(0.55f, 0.55f, N + 0.9f, O + 0.9f, 4.45f, 0.9f);
                juce::ColourGradient frame(juce::Colour(0x66ffffffu), 0, 0, juce::Colour(0x77000000u), N * 0.18f, O, false);
                frame.addColour(0.32, juce::Colour(0x22ffffffu));
                cg.setGradientFill(frame);
                cg.drawRoundedRectangle(1.5f, 1.5f, std::max(N - 1, 0.0f), std::max(O - 1, 0.0f), 3.5f, 1.0f);
            } else {
                cg.setColour(appearance::colours().placeholder);
                cg.fillRoundedRectangle(1, 1, N, O, 4);
            }
        }
        juce::Image slabImage;
        if (valid) {
            const float d = std::clamp(std::min(O * 0.026f, N * 0.016f), 2.4f, 6.0f);
            slabImage = juce::Image(juce::Image::ARGB, slabWidth, slabHeight, true);
            const float Sw = std::max(N + 2.1f, 0.0f), Sh = std::max(O + d + 0.75f, 0.0f);
            {
                juce::Graphics sg(slabImage);
                sg.addTransform(juce::AffineTransform::scale(R));
                sg.setColour(juce::Colour(0xff101014u));
                sg.fillRoundedRectangle(50.35f, 51.65f, Sw + 1.2f, Sh + 1.2f, 5.5f);
                juce::ColourGradient side(juce::Colour(0xff47484du), 52, 52, juce::Colour(0xff141519u), N + 52, O + 52, false);
                side.addColour(0.35, juce::Colour(0xff16161au));
                side.addColour(0.72, juce::Colour(0xff303135u));
                sg.setGradientFill(side);
                sg.fillRoundedRectangle(50.95f, 52.25f, Sw, Sh, 5);
                const float Fh = std::max(Sh - d * 0.46f, 0.0f);
                juce::ColourGradient face(juce::Colour(0xff85868cu), 50.95f, Fh + 52.25f, juce::Colour(0xff313239u),
                                          Sw + 50.95f, Fh + 52.25f, false);
                face.addColour(0.12, juce::Colour(0xff444448u));
                face.addColour(0.6, juce::Colour(0xff1a1b1eu));
                face.addColour(0.92, juce::Colour(0xff5a5b60u));
                sg.setGradientFill(face);
                sg.fillRoundedRectangle(50.95f, 52.25f, Sw, Fh, 4.8f);
                sg.setColour(juce::Colour(0x36ffffffu));
                sg.drawRoundedRectangle(51.35f, 52.65f, Sw - 0.8f, Fh - 0.8f, 4.4f, 0.8f);
            }
            blurImage(slabImage, R * 0.31f);
        }
        // The finer drawings go once copied: only what rests on screen is kept.
        HeroCopies made{copiesKey, makeDeviceCopy(coverImage, coverAt, juce::Graphics::mediumResamplingQuality),
                        slabImage.isValid() ? makeDeviceCopy(slabImage, slabAt, juce::Graphics::mediumResamplingQuality)
                                            : juce::Image()};
        // This slide's copies of another size, theme or place are no longer on screen.
        copies.erase(std::remove_if(copies.begin(), copies.end(),
                                    [&](const HeroCopies& k) { return k.key.startsWith(path + "|"); }),
                     copies.end());
        copies.push_back(std::move(made));
        // The slides' copies of late, within their budget.
        const auto bytes = [](const juce::Image& i) {
            return i.isValid() ? static_cast<std::size_t>(i.getWidth()) * static_cast<std::size_t>(i.getHeight()) * 4 : 0;
        };
        std::size_t total = 0;
        for (const auto& k : copies) total += bytes(k.cover) + bytes(k.slab);
        while (copies.size() > 1 && total > heroCopiesBudget) {
            total -= bytes(copies.front().cover) + bytes(copies.front().slab);
            copies.erase(copies.begin());
        }
        kept = copies.end() - 1;
    } else if (kept != copies.end() - 1) {
        std::rotate(kept, kept + 1, copies.end());
        kept = copies.end() - 1;
    }
    g.setOpacity(switchProgress);
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    if (kept->slab.isValid()) drawDeviceCopy(g, kept->slab, slabAt, {tiltX * 0.52f, tiltY * 0.42f});
    drawDeviceCopy(g, kept->cover, coverAt, {tiltX * 1.4f, tiltY * 1.1f});
    g.setOpacity(1.0f);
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
    const bool labelled = promo.label.isNotEmpty();
    if (labelled) drawText(g, textUpper(promo.label), first, small, c.muted, juce::Justification::centredLeft);
    const juce::String date = dayMonthText(juce::Time(promo.endsAt));
    const juce::String end = promo.lastDay ? text(Text::promoLastDay)
                                           : textWith(labelled ? Text::promoUntil : Text::promoUntilFirst, {{"date", date}});
    drawText(g, textUpper(end), first, small, promo.lastDay ? c.text : c.muted,
             labelled ? juce::Justification::centredRight : juce::Justification::centredLeft);

    const float Rh = std::max(std::ceil(priceSize * 1.15f), 30.0f);
    const auto* look = console::LookAndFeel::current();
    const juce::Font price = kerned(look != nullptr ? look->priceFont(priceSize) : faceFont(expanded, priceSize), -0.02f);
    const juce::String shown = cardFacts(session, *featured(), true).priceText;
    const float pw = textWidth(price, shown) + 2;
    drawText(g, shown, {P.getX() + 16, P.getY() + 36, pw, Rh}, price, c.text, juce::Justification::centredLeft);
    const float badge = std::ceil(textWidth(faceFont(bold, 14.5f), promoPercentText(promo)) + 22);
    const float rx = P.getX() + 16 + pw + 12;
    const float badgeLeft = P.getRight() - 16 - badge;
    // A box narrowed to the text column has no room for the former price
    // beside the badge: it is left out rather than drawn under the badge.
    if (rx + paintFormerPrice(nullptr, promo.regularPrice, {}, 18.3f, 0) <= badgeLeft - 8)
        paintFormerPrice(&g, promo.regularPrice, {rx, P.getY() + 36, std::max(P.getRight() - 16 - rx, 0.0f), Rh}, 18.3f,
                         juce::Justification::centredLeft);
    paintPercentBadge(&g, promo, badgeLeft, P.getY() + 36 + Rh * 0.5f - 15, TagStyle{30, 14.5f, 11, 7});
}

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
    if (facts.statusText.isEmpty()) return;
    if (facts.installedMark) {
        drawIcon(g, "M5 12.5l4.5 4.5L19 7.5", {row.getX(), row.getCentreY() - 7, 14, 14}, c.text2, false, 2.1f);
        row.removeFromLeft(21);
    }
    const juce::Colour ink = facts.installedMark ? c.text2 : facts.statusColour;
    drawFittedText(g, facts.statusText, row, faceFont(medium, m.baseSize * 1.06f),
                   ink.withMultipliedAlpha(glowLevel(product.key(), *this, row)), juce::Justification::centredLeft);
}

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
    float right = Xr;
    for (int i = n - 1; i >= 0; --i) {
        const bool on = i == selected;
        const float w = m.baseSize * (on ? 1.96f : 0.85f);
        g.setColour(on ? c.text : c.text.withAlpha(0.31f));
        g.fillRoundedRectangle(right - w, Yc - 2, w, 4, 1);
        right -= w + m.baseSize * 0.45f;
    }
}

void HomePage::paintHeroButton(juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) {
    const HeroAction state = heroAction();
    if (state.percent >= 0 || state.busy) {
        paintCardButton(g, b, false, state.label, state.icon, hover, down, state.percent);
        return;
    }
    const auto& c = appearance::colours();
    const bool dark = appearance::darkTheme();
    const juce::Rectangle<float> fill = down ? b.translated(0, 1) : b;
    g.setColour(hover ? c.accentHover : juce::Colour(dark ? 0xffffc533u : 0xff161615u));
    g.fillPath(cutCornerPath(fill, m.baseSize * 0.53f, 4));
    const juce::Colour ink = hover ? c.accentInk : juce::Colour(dark ? 0xff191711u : 0xfffffdf6u);
    const juce::Font font = faceFont(bold, m.baseSize);
    const float lw = textWidth(font, state.label);
    juce::Rectangle<float> label = fill.reduced(m.baseSize * 0.58f, 0);
    const bool withIcon = state.icon != nullptr && b.getWidth() > m.baseSize * 3.1f + lw;
    if (withIcon) label.removeFromRight(m.baseSize * 1.6f);
    drawText(g, state.label, label, font, ink, juce::Justification::centred);
    if (withIcon) {
        const float side = m.baseSize * 1.08f;
        const float ix = label.getCentreX() + std::min(lw, label.getWidth()) / 2 + m.baseSize * 0.58f;
        drawIcon(g, state.icon, {ix, fill.getCentreY() - side / 2, side, side}, ink, false, 2.0f);
    }
}

void HomePage::paintSeeAll(juce::Graphics& g, juce::Rectangle<float> b, bool) {
    linkArrowPaint(g, b, joinLines(text(Text::homeSeeAll), " "), seeAllSize, false);
}

void HomePage::paintCard(juce::Graphics& g, int index, juce::Rectangle<float> b) {
    if (index < 0 || index >= static_cast<int>(products.size())) return;
    const ProductState& product = *products[static_cast<std::size_t>(index)];
    const auto& c = appearance::colours();
    const float x = b.getX(), y = b.getY(), w = b.getWidth();
    const float Hc = static_cast<float>(std::max(m.coverHeight, 0));
    const float t = cardHover[static_cast<std::size_t>(std::min(index, 4))];
    if (t > 0.001f) {
        juce::Graphics::ScopedSaveState saved(g);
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
    const juce::Rectangle<float> nameBox(0, y + Hc + ts * 0.4f, std::max(w - std::max(ts * 1.28f, 22.0f), 0.0f), ts * 1.22f);
    drawFittedText(g, product.name, nameBox, kerned(faceFont(expanded, ts * 0.86f), -0.032f), c.text,
                   juce::Justification::centredLeft);
    const juce::String creator = textUpper(creatorField(product, "name"));
    juce::String kind = kindText(product);
    if (kind.isEmpty()) kind = product.field("category");
    kind = textUpper(kind);
    const juce::Font lineFont = kerned(labelFont(m.cardLineSize, regular), 0.06f);
    juce::String line = creator.isNotEmpty() ? creator + "  /  " + kind : kind;
    if (creator.isNotEmpty() && kind.isEmpty()) line = creator;
    if (textWidth(lineFont, line) >= w * 1.08f) line = creator;
    drawFittedText(g, line, {0, nameBox.getBottom(), w, ts * 0.95f}, lineFont, c.muted, juce::Justification::centredLeft);

    // Status or price beside the button.
    const CardFacts facts = cardFacts(session, product, true);
    Clickable* button = static_cast<std::size_t>(index) < cardButtons.size() ? cardButtons[static_cast<std::size_t>(index)] : nullptr;
    const bool hasButton = button != nullptr;
    const bool isPrice = facts.priceText.isNotEmpty();
    juce::String shown = isPrice ? facts.priceText : facts.statusText;
    const InstallState install = installState(session.installed, product.installation());
    const bool installedHere = install.state >= 2;
    if (hasButton && installedHere && !isPrice &&
        shown == textWith(Text::cardNewVersion, {{"version", install.installedVersion}}))
        return;
    const float bw = hasButton ? static_cast<float>(button->getWidth()) + 4 : 0.0f;
    juce::Rectangle<float> row(x + bw, b.getBottom() - static_cast<float>(m.cardButtonHeight), std::max(b.getRight() - x - bw, 0.0f),
                               static_cast<float>(m.cardButtonHeight));
    const bool errorTone = facts.statusColour == c.errorText;
    const juce::Font font = faceFont(isPrice || errorTone ? semiBold : regular, m.cardLineSize * 1.1f);
    juce::Colour ink = c.text;
    if (!isPrice) {
        ink = facts.statusColour;
        if (ink == c.text || ink == c.text2) ink = ink.interpolatedWith(c.muted, 0.32f);
    }
    if (!isPrice && textWidth(font, shown) > row.getWidth()) shown = facts.shortStatus;
    const bool fitsRow = textWidth(font, shown) <= row.getWidth();
    if (hasButton && !fitsRow) {
        if (!isPrice) return;
        const juce::Rectangle<float> box(5, y + Hc - m.cardLineSize * 2, std::min(textWidth(font, shown) + 12, w - 16),
                                         m.cardLineSize * 1.7f);
        g.setColour(c.block.withAlpha(0.95f));
        g.fillPath(cutCornerPath(box, 4, 3));
        drawText(g, shown, box.withLeft(10), font, c.text, juce::Justification::centredLeft);
        return;
    }
    drawFittedText(g, shown, row, font, ink, hasButton ? juce::Justification::centredRight : juce::Justification::centredLeft);
}

}  // namespace torva::nexory::ui
