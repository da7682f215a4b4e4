// The home page's side column painted: the account card, the notices panel
// with its rows, leaving rows and beta accesses, the help link and the
// version.
#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/look/brand_mark.h"
#include "app/look/colour_rules.h"
#include "app/look/dates.h"
#include "app/look/icons.h"
#include "app/look/look_and_feel.h"
#include "app/look/reduced_motion.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/pictures/small_visuals.h"
#include "app/pages/cards/cover_painter.h"
#include "app/pages/home/home_page.h"
#include "app/pages/cards/page_fonts.h"
#include "app/pages/cards/progress_button.h"
#include "common/names/names.h"

namespace torva::nexory::ui {
namespace {

// The kerning is a share of the font's height, so -0.01 on a 13 point face tightens the letters by
// 0.13.
juce::Font kerned(juce::Font font, float kerning) { return font.withExtraKerningFactor(kerning); }

// The cut-corner shape with its cut at the top right.
juce::Path mirroredPanel(juce::Rectangle<float> r, float cut, float radius) {
    // The flip maps y to height - y, which alone would throw the shape off its place; adding twice
    // the top brings it back. With top 100 and height 50, the edge at 100 goes to 150 and the edge
    // at 150 to 100, so the outline keeps its bounds.
    juce::Path p = cutCornerPath(r, cut, radius);
    p.applyTransform(juce::AffineTransform::verticalFlip(r.getHeight()).translated(0, 2 * r.getY()));
    return p;
}

// The half-pixel inset puts the centre of the 1 pixel line inside the box, so the line covers the
// picture's own edge and does not spill past it.
void outline(juce::Graphics& g, juce::Rectangle<float> box, float corner) {
    g.setColour(juce::Colours::white.withAlpha(0.1f));
    g.drawRoundedRectangle(box.reduced(0.5f), corner, 1.0f);
}

// Gives back the first match as a pointer into session.products, so it holds just as long as that
// list is left unchanged. Null means the key belongs to no listed product, and callers then fall
// back to the notice's own picture.
const ProductState* productWithKey(const Session& session, const juce::String& key) {
    for (const auto& p : session.products)
        if (p.key() == key) return &p;
    return nullptr;
}

}  // namespace

// Expects the row already moved by its slideOffset, as both callers do. The width is the smaller
// of a share of the row height and a share of the column, and the picture is centred in its row:
// with rowHeight 50 and t 250 it is 43.5 wide, 26.97 high and starts about 11.5 below the row's
// top.
juce::Rectangle<float> HomePage::groupedVisualBox(juce::Rectangle<float> row, int j) const {
    const float o = noticeArea.getX() + panelInset, t = noticeArea.getWidth() - 2 * panelInset;
    const float Yj = row.getY() + groupHeaderHeight + static_cast<float>(j) * rowHeight;
    const float v = std::min(rowHeight * 0.87f, t * 0.236f);
    return {o, Yj + (rowHeight - v * 0.62f) / 2, v, v * 0.62f};
}

// Y is the row's top with the slide already added. Below a column width of 208 the picture shrinks
// to 32 by 20, ending at Y + 28 so that the second text line at Y + 33 can run beneath it.
// Otherwise the width grows with the column and stops at 70, reached when t is 250; at 210 it is
// 58.8.
juce::Rectangle<float> HomePage::noticeVisualBox(const Notice& n, float Y) const {
    const float o = noticeArea.getX() + panelInset, t = noticeArea.getWidth() - 2 * panelInset;
    if (t < 208) return {o, Y + 8, 32, 20};
    if (n.kind == Notice::restored && !n.flag) return {o, Y + 13, 50, 28};
    return {o, Y + 12, std::min(t * 0.28f, 70.0f), 38};
}

// Tells which notices show a picture; the others get an icon on a tinted box. A reply counts as
// pictured just when it brings a picture. Preparing and painting both ask here, so a new kind
// needs its choice made in this one place.
bool HomePage::noticePictured(const Notice& n) {
    return !(n.kind == Notice::notifications || n.kind == Notice::appUpdate || n.kind == Notice::migrationWaiting ||
             n.kind == Notice::pluginsMoved || (n.kind == Notice::reply && n.picture.isEmpty()));
}

// Reads the position of the row's button, so the buttons must be laid out first, and j must be a
// valid index in both accesses and accessButtons. An empty result means the row is drawn without a
// picture and its name starts at the column's left edge.
std::optional<juce::Rectangle<float>> HomePage::accessVisualBox(int j) const {
    const HomeCard& access = accesses[static_cast<std::size_t>(j)];
    const float o = noticeArea.getX() + panelInset, t = noticeArea.getWidth() - 2 * panelInset;
    const float Ya = accessTop + 26 + static_cast<float>(j) * 46;
    const float textEnd = static_cast<float>(accessButtons[static_cast<std::size_t>(j)]->getX()) - 8;
    // A narrow column (the smallest windows) gives the picture's room
    // to a name that would not fit beside it even shrunk.
    const float v = std::min(50.0f, t * 0.17f);
    // 0.79 is the shrinking allowed for before the picture is given up. With t 200 the picture is
    // 34 wide; with o 20 and textEnd 162 the text has 98 left, so a name measuring up to about 124
    // keeps its picture.
    if (textWidth(accessNameFont(), access.name) * 0.79f > textEnd - (o + v + 10)) return std::nullopt;
    // The picture is 27 high and starts 9.5 down, which centres it in the 46 high row.
    return juce::Rectangle<float>{o, Ya + 9.5f, v, 27};
}

// Shared by the measuring in accessVisualBox and the painting of the name. A different font in
// either place would make the choice about the picture disagree with the text drawn.
juce::Font HomePage::accessNameFont() { return kerned(faceFont(semiBold, 13), -0.01f); }

// Walks the same rows as paintSideColumn and takes its boxes from the same helpers, so what is
// prepared has the size that is later painted. A change to which rows are shown, or to how a
// picture is chosen, has to be made in both methods.
void HomePage::prepareSideColumn(float pixelScale) {
    for (const auto& row : rows) {
        if (!row.shown) continue;
        const juce::Rectangle<float> r = row.rowBounds.translated(0, row.slideOffset);
        if (row.grouped) {
            for (int j = 0; j < groupedRowsShown; ++j) {
                // groupedUpdates holds indices into notices, not notices, so it has to be rebuilt
                // whenever that list changes order or length.
                const Notice& n = notices[static_cast<std::size_t>(groupedUpdates[static_cast<std::size_t>(j)])];
                const juce::Rectangle<float> box = groupedVisualBox(r, j);
                // A product found in the session supplies its cover; the picture named in the
                // notice is used just for a key the session does not list. paintSideColumn decides
                // the same way.
                if (const ProductState* product = productWithKey(session, n.key))
                    prepareCover(session, *product, box, true, false, false, pixelScale);
                else
                    prepareSmallVisual(session.images, n.picture, box, true, pixelScale);
            }
            continue;
        }
        const Notice& n = notices[static_cast<std::size_t>(row.index)];
        if (!noticePictured(n)) continue;
        const juce::Rectangle<float> box = noticeVisualBox(n, r.getY());
        if (const ProductState* product = productWithKey(session, n.key))
            prepareCover(session, *product, box, true, false, false, pixelScale);
        else
            prepareSmallVisual(session.images, n.picture, box, false, pixelScale);
    }
    // A negative accessTop stands for no beta access section; the painting below makes the same
    // test.
    if (accessTop >= 0)
        for (int j = 0; j < accessRowsShown; ++j)
            if (const auto box = accessVisualBox(j))
                prepareSmallVisual(session.images, accesses[static_cast<std::size_t>(j)].coverPath, *box, false,
                                   pixelScale);
}

// The corner and moving arguments reach the small visual alone. A product's cover is painted
// without them, so changing either has no effect on a notice whose key is found in the session.
void HomePage::paintNoticeVisual(juce::Graphics& g, const Notice& notice, juce::Rectangle<float> box, float corner,
                                 bool moving) {
    if (const ProductState* product = productWithKey(session, notice.key)) {
        paintCover(g, session, *product, box, true, false, false);
        return;
    }
    paintSmallVisual(g, session.images.get(), notice.picture, box, corner, false, moving);
}

void HomePage::paintSideColumn(juce::Graphics& g) {
    // A repaint that does not touch noticeArea ends here. That covers everything below, including
    // the rule above the help link and the version text, so those must be invalidated together
    // with some part of noticeArea.
    if (!g.clipRegionIntersects(noticeArea.getSmallestIntegerContainer())) return;
    const auto& c = appearance::colours();
    const bool dark = appearance::darkTheme();
    // o is the left edge of the column's content and t its width, both inside panelInset. The box
    // helpers work out the same two values for themselves, so the inset must stay the same in all
    // of them.
    const float o = noticeArea.getX() + panelInset, t = noticeArea.getWidth() - 2 * panelInset;

    g.setColour(juce::Colour(dark ? 0xff1e1e1fu : 0xfffffcf6u));
    g.fillPath(mirroredPanel(noticeArea, panelInset, 8));
    g.setColour(c.text.withAlpha(0.055f));
    g.strokePath(mirroredPanel(noticeArea.reduced(0.5f), panelInset - 0.3f, 7.5f), juce::PathStrokeType(1.0f));

    g.setColour(c.text.withAlpha(0.12f));
    // The dividing line takes its height from the help button's top, so it follows the button when
    // the layout moves it.
    g.fillRect(juce::Rectangle<float>(o, static_cast<float>(helpButton->getY()), t, 1));
    if (versionLine->isVisible())
        drawSqueezedText(g, "v" + juce::String(names::version), versionLine->getBounds().toFloat(), versionFont(), c.muted,
                         juce::Justification::centredRight);

    // Heading and count.
    const bool allUpdates = !notices.empty() && std::all_of(notices.begin(), notices.end(),
                                                            [](const Notice& n) { return n.kind == Notice::update; });
    const float badge = m.baseSize * 1.5f;
    g.setColour(c.text.withAlpha(0.095f));
    g.fillEllipse(o + t - badge, noticesTop, badge, badge);
    // Counts the whole notices list, including updates folded into the group and notices with no
    // room to be shown, so it can be larger than the number of rows on screen.
    drawText(g, juce::String(static_cast<int>(notices.size())), {o + t - badge, noticesTop, badge, badge},
             labelFont(m.baseSize * 0.77f, semiBold), c.text2, juce::Justification::centred);
    // The updates title needs at least one notice and no other kind among them. The test for an
    // empty list matters, since all_of is true for an empty range and would otherwise pick that
    // title with nothing waiting.
    drawFittedText(g, text(allUpdates ? Text::updatesTitle : Text::bellTitle), {o, noticesTop, t - badge - 4, badge},
                   kerned(faceFont(bold, m.baseSize * 1.17f), -0.025f), c.text, juce::Justification::centredLeft);

    // The line saying that all is up to date also waits for rowsMemory's leaving rows to be gone,
    // so it does not appear among rows that are still fading.
    if (notices.empty() && rowsMemory->leaving.empty()) {
        const float y1 = noticesTop + m.baseSize * 2.3f;
        drawIcon(g, "M5 12.5l4.5 4.5L19 7.5", {o, y1 + 1, 14, 14}, c.text2, false, 2.4f);
        drawFittedText(g, text(Text::homeUpToDate), {o + 22, y1, t - 22, 16}, faceFont(medium, 12.5f), c.text2,
                       juce::Justification::centredLeft);
    }
    // Painted before the live rows, so a live row sliding into the freed place is drawn over the
    // fading one.
    for (const auto& row : rowsMemory->leaving) paintLeavingRow(g, row, o);

    for (const auto& row : rows) {
        if (!row.shown) continue;
        const juce::Rectangle<float> r = row.rowBounds.translated(0, row.slideOffset);
        if (row.grouped) {
            // Starts at the header's bottom so that the line counting the remaining updates has a
            // place even when groupedRowsShown is 0.
            float lastBottom = r.getY() + groupHeaderHeight;
            for (int j = 0; j < groupedRowsShown; ++j) {
                const Notice& n = notices[static_cast<std::size_t>(groupedUpdates[static_cast<std::size_t>(j)])];
                const float Yj = r.getY() + groupHeaderHeight + static_cast<float>(j) * rowHeight;
                if (j > 0) {
                    g.setColour(c.text.withAlpha(0.12f));
                    g.fillRect(juce::Rectangle<float>(o, Yj, t, 1));
                }
                // Repeats the width formula of groupedVisualBox to find where the text begins. If
                // one of them changes alone, the text runs into the picture or drifts away from
                // it.
                const float v = std::min(rowHeight * 0.87f, t * 0.236f);
                const juce::Rectangle<float> box = groupedVisualBox(r, j);
                if (const ProductState* product = productWithKey(session, n.key)) {
                    paintCover(g, session, *product, box, true, false, false);
                } else {
                    // The last argument tells the small visual that the row is still sliding.
                    paintSmallVisual(g, session.images.get(), n.picture, box, 3, true, row.slideOffset != 0);
                }
                const float tx = o + v + m.baseSize * 0.65f;
                const float tw = r.getRight() - 29 - tx;
                // Both text lines are set around the row's middle. With baseSize 14 the title's
                // box runs from 16.7 above it to 1.8 below, and the second line starts 2.2 below,
                // so the two boxes do not overlap.
                const float Yc = Yj + rowHeight / 2;
                if (n.title.isNotEmpty() && tw >= 2)
                    drawFittedText(g, n.title, {tx, Yc - m.baseSize * 1.19f, tw, m.baseSize * 1.32f},
                               kerned(faceFont(bold, m.baseSize * 1.06f), -0.015f), c.text, juce::Justification::centredLeft);
                // A failure remembered for this key turns the line to the error colour; the
                // wording comes from updateLine either way.
                drawFittedText(g, updateLine(n), {tx, Yc + m.baseSize * 0.16f, tw, m.baseSize * 1.1f},
                               labelFont(m.cardLineSize * 0.95f, regular),
                               failureLeft(n.key).isNotEmpty() ? c.errorText : c.text2,
                               juce::Justification::centredLeft);
                lastBottom = Yj + rowHeight;
            }
            // With 7 grouped updates and 3 shown this reads "+ 4", placed 3 below the last row
            // painted.
            if (groupedRowsShown < static_cast<int>(groupedUpdates.size()))
                drawFittedText(g,
                           "+ " + juce::String(static_cast<int>(groupedUpdates.size()) - groupedRowsShown) + " " +
                               text(Text::homeMoreWaiting),
                           {o, lastBottom + 3, t, 14}, labelFont(11, regular), c.muted, juce::Justification::centredLeft);
            continue;
        }
        const Notice& n = notices[static_cast<std::size_t>(row.index)];
        const float Y = r.getY();
        const float right = r.getRight();
        const bool narrow = t < 208;
        // The same box that prepareSideColumn used for this notice, from the same slid top edge.
        const juce::Rectangle<float> box = noticeVisualBox(n, Y);
        if (noticePictured(n)) {
            paintNoticeVisual(g, n, box, 4, row.slideOffset != 0);
        } else {
            g.setColour(c.accentSoft);
            g.fillRoundedRectangle(box, 4);
            // The last path serves the remaining kinds without a picture: notifications,
            // migrationWaiting and pluginsMoved. A kind newly added to noticePictured's list gets
            // it too unless it is named here.
            const char* icon = n.kind == Notice::appUpdate ? "M12 3v12M7 10l5 5 5-5M4 20h16"
                               : n.kind == Notice::reply
                                   ? "M5 4.5h14a1.5 1.5 0 0 1 1.5 1.5v9.5a1.5 1.5 0 0 1-1.5 1.5h-7.5L7 20.5V17H5a1.5 1.5 0 0 1-1.5-1.5V6A1.5 1.5 0 0 1 5 4.5z"
                                   : "M6 9a6 6 0 1 1 12 0c0 6 2.5 7.5 2.5 7.5h-17S6 15 6 9M10 20a2 2 0 0 0 4 0";
            juce::Path path = juce::Drawable::parseSVGPath(icon);
            // Scaling by 0.75 brings the icon's centre from 12 to 9, hence the 9 taken off to
            // centre it in the box. The stroke is applied after the scaling, so its 1.875 is the
            // width seen on screen.
            path.applyTransform(juce::AffineTransform::scale(0.75f).translated(box.getCentreX() - 9, box.getCentreY() - 9));
            g.setColour(appearance::readableAccent());
            g.strokePath(path, juce::PathStrokeType(1.875f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        outline(g, box, 4);
        const float tx = box.getRight() + (narrow ? 7.0f : 12.0f);
        drawText(g, n.title, {tx, box.getY() + 1, right - tx, 18}, kerned(faceFont(bold, 14.5f), -0.01f), c.text,
                 juce::Justification::centredLeft);
        // In a narrow column the second line goes back to the left edge, under the small picture.
        // In a wide one the picture reaches down to Y + 50, so the line has to stay beside it.
        const float sx = narrow ? o : tx;
        const juce::Rectangle<float> second(sx, Y + 33, right - sx, 16);
        // An update's line is worked out at each paint, so it can follow a running or failed
        // install; the other kinds show the detail stored in the notice.
        if (n.kind == Notice::update)
            drawFittedText(g, updateLine(n), second, labelFont(11, regular),
                           failureLeft(n.key).isNotEmpty() ? c.errorText : c.text2, juce::Justification::centredLeft);
        else if (n.kind == Notice::reply)
            drawFittedText(g, n.detail, second, faceFont(medium, 12), c.text2, juce::Justification::centredLeft);
        else
            drawSqueezedText(g, n.detail, second, faceFont(medium, 12), c.text2, juce::Justification::centredLeft);
        // At Y + 54 the note lies below even the tallest picture, which ends at Y + 50, so it can
        // use the full column width.
        if (n.note.isNotEmpty())
            drawText(g, n.note, {o, Y + 54, t, 15}, faceFont(regular, 11.5f), c.muted, juce::Justification::centredLeft);
    }
    if (hiddenNotices > 0)
        drawSqueezedText(g, "+ " + juce::String(hiddenNotices) + " " + text(Text::homeMoreNotices),
                         {o, noticesBottom + 2, t, 14}, labelFont(11, regular), c.muted, juce::Justification::centredLeft);

    if (accessTop >= 0) {
        drawFittedText(g, textUpper(text(Text::betaAccessTitle)), {o, accessTop, t, 14},
                       kerned(labelFont(10, semiBold), 0.08f), c.muted, juce::Justification::centredLeft);
        const juce::Font pillFont = labelFont(10, semiBold);
        const juce::String count(static_cast<int>(accesses.size()));
        // The pill grows with its number, keeping 7 on either side of the digits, and is set
        // against the column's right edge: digits 6 wide give a pill of 20.
        const float pw = textWidth(pillFont, count) + 14;
        const juce::Rectangle<float> pill(o + t - pw, accessTop - 2, pw, 18);
        g.setColour(c.text.withAlpha(0.09f));
        g.fillRoundedRectangle(pill, 3);
        drawText(g, count, pill, pillFont, c.text2, juce::Justification::centred);
        const float Ya0 = accessTop + 26;
        for (int j = 0; j < accessRowsShown; ++j) {
            const HomeCard& access = accesses[static_cast<std::size_t>(j)];
            const float Ya = Ya0 + static_cast<float>(j) * 46;
            if (j > 0) {
                g.setColour(c.text.withAlpha(0.07f));
                g.fillRect(juce::Rectangle<float>(o, Ya, t, 1));
            }
            const juce::Font nameFont = accessNameFont();
            const float textEnd = static_cast<float>(accessButtons[static_cast<std::size_t>(j)]->getX()) - 8;
            // Asked again here and not remembered from the preparing pass, so the picture and the
            // start of the text follow the button's present position.
            const auto pictured = accessVisualBox(j);
            const float v = pictured ? pictured->getWidth() : 0.0f;
            if (pictured) {
                const juce::Rectangle<float> box = *pictured;
                paintSmallVisual(g, session.images.get(), access.coverPath, box, 3);
                g.setColour(juce::Colours::white.withAlpha(0.1f));
                // Inset by half a pixel from the picture's box, which starts at Ya + 9.5 and is 27
                // high, so the line lies on the picture's edge.
                g.drawRoundedRectangle(o + 0.5f, Ya + 10, v - 1, 26, 3, 1);
            }
            const float tx = v > 0 ? o + v + 10 : o;
            const float tw = textEnd - tx;
            if (tw >= 2) {
                drawFittedText(g, access.name, {tx, Ya + 8, tw, 16}, nameFont, c.text, juce::Justification::centredLeft);
                drawFittedText(g, accessLine(access), {tx, Ya + 26, tw, 13}, labelFont(10.5f, regular),
                               failureLeft(access.key).isNotEmpty() ? c.errorText : c.text2,
                               juce::Justification::centredLeft);
            }
        }
        // With 5 accesses and 3 rows shown this writes "+ 2" at 141 below the first row's top,
        // three rows of 46 and a gap of 3.
        if (accessRowsShown < static_cast<int>(accesses.size()))
            drawText(g, "+ " + juce::String(static_cast<int>(accesses.size()) - accessRowsShown) + " " + text(Text::homeMoreWaiting),
                     {o, Ya0 + static_cast<float>(accessRowsShown) * 46 + 3, t, 14}, labelFont(11, regular), c.muted,
                     juce::Justification::centredLeft);
    }
}

// Draws a row whose notice has left, working from row.notice and row.bounds and not from the live
// lists, so it still paints after the notice is gone from there. It neither removes the row from
// rowsMemory nor asks for the next frame.
void HomePage::paintLeavingRow(juce::Graphics& g, const HomeRowsMemory::LeavingRow& row, float o) {
    const auto& hook = reducedMotionHook();
    // The opacity falls in a straight line from 1 to 0 over 160 units of now(): 40 after leftAt it
    // is 0.75, and from 160 on it stays at 0 through the clamp.
    const float a = 1 - static_cast<float>(std::clamp((now() - row.leftAt) / 160, 0.0, 1.0));
    // The hook may be empty, so it is tested before it is called. With reduced motion the row
    // vanishes at once. This return has to stay ahead of beginTransparencyLayer, which needs its
    // matching end call.
    if ((hook && hook()) || a <= 0) return;
    const auto& c = appearance::colours();
    const juce::Rectangle<float> r = row.bounds;
    // The layer fades the finished row as one picture. Giving each colour its own alpha would let
    // the overlapping shapes show through one another.
    g.beginTransparencyLayer(a);
    g.setColour(juce::Colours::white.withAlpha(0.035f));
    g.fillPath(cutCornerPath(r, 10, 8));
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.strokePath(cutCornerPath(r.reduced(0.5f), 10, 8), juce::PathStrokeType(1.0f));
    // The fixed 70 by 38 is the widest picture noticeVisualBox gives, and the text at o + 82 keeps
    // that layout's gap of 12. The leaving row does not take up the narrow layout.
    const juce::Rectangle<float> box{o, r.getY() + 12, 70, 38};
    paintSmallVisual(g, session.images.get(), row.notice.picture, box, 4);
    g.setColour(juce::Colours::white.withAlpha(0.1f));
    g.drawRoundedRectangle(o + 0.5f, r.getY() + 12.5f, 69, 37, 4, 1);
    const float tx = o + 82, tw = std::max(noticeArea.getRight() - panelInset - tx, 0.0f);
    drawText(g, row.notice.title, {tx, r.getY() + 13, tw, 18}, kerned(faceFont(bold, 14.5f), -0.01f), c.text,
             juce::Justification::centredLeft);
    const juce::Font small = labelFont(11, regular);
    const juce::String from = row.notice.from + juce::String::fromUTF8(" \xe2\x86\x92 ");
    drawText(g, from, {tx, r.getY() + 33, tw, 14}, small, c.muted, juce::Justification::centredLeft);
    // The old version and the arrow are measured so that the new version can follow in the accent
    // colour. With tw 150 and a first part 60 wide, 90 remain for it; the clamp keeps that width
    // from going negative.
    const float fw = textWidth(small, from);
    drawText(g, row.notice.to, {tx + fw, r.getY() + 33, std::max(tw - fw, 0.0f), 14}, small, appearance::readableAccent(),
             juce::Justification::centredLeft);
    paintProgressButton(g, {noticeArea.getX() + 28, r.getY() + 62, noticeArea.getWidth() - 56, 32}, 12.5f, 1.0, 0.0,
                        text(Text::installChecking), {});
    g.endTransparencyLayer();
}

void HomePage::paintAccountCard(juce::Graphics& g, juce::Rectangle<float> b, bool hover) {
    const auto& c = appearance::colours();
    const int kind = session.creatorStatus;
    const bool dark = appearance::darkTheme();
    // The plain card needs both status 0 and the light theme. Status 0 in the dark theme falls
    // through to the last gradient and its yellow ink, while statuses 1 and 2 look the same in
    // either theme.
    const bool plain = kind == 0 && !dark;
    const juce::Colour ink = plain ? c.text
                             : kind == 1 ? juce::Colour(0xffeed292u)
                             : kind == 2 ? juce::Colour(0xff11110fu)
                                         : juce::Colour(0xffffc533u);
    const juce::Path shape = cutCornerPath(b, panelInset, 8);
    juce::Colour border;
    if (plain) {
        g.setColour(hover ? c.block.darker(0.035f) : c.block);
        g.fillPath(shape);
        border = c.text.withAlpha(0.055f);
    } else {
        juce::ColourGradient fill;
        float stripe = 0.002f;
        if (kind == 1) {
            // The final true makes this gradient radial, spreading from the top left corner and
            // reaching its second colour at the distance of the bottom right one. The other two
            // run straight along that diagonal.
            fill = juce::ColourGradient(juce::Colour(0xff353431u), b.getX(), b.getY(), juce::Colour(0xff171715u),
                                        b.getRight(), b.getBottom(), true);
            stripe = 0.004f;
        } else if (kind == 2) {
            fill = juce::ColourGradient(juce::Colour(0xffb67828u), b.getX(), b.getY(), juce::Colour(0xffcc9240u),
                                        b.getRight(), b.getBottom(), false);
            fill.addColour(0.16, juce::Colour(0xfff0ca80u));
            fill.addColour(0.29, juce::Colour(0xfffae3aau));
            fill.addColour(0.41, juce::Colour(0xffc68c3eu));
            fill.addColour(0.58, juce::Colour(0xffedcb89u));
            fill.addColour(0.72, juce::Colour(0xfffff0c8u));
            stripe = 0.009f;
        } else {
            fill = juce::ColourGradient(juce::Colour(0xff222222u), b.getX(), b.getY(), juce::Colour(0xff090909u),
                                        b.getRight(), b.getBottom(), false);
            fill.addColour(0.48, juce::Colour(0xff141414u));
        }
        g.setGradientFill(fill);
        g.fillPath(shape);
        {
            // Keeps the stripes and the hover veil inside the cut corner. The clip is undone at
            // the end of this block, so the border and text that follow are not bound by it.
            juce::Graphics::ScopedSaveState saved(g);
            g.reduceClipRegion(shape);
            for (int j = 0, row = 1; static_cast<float>(row) < b.getHeight(); ++j, row += 2) {
                // Varies the stripes without random numbers, so each repaint looks the same. o % 7
                // runs 1, 3, 5, 0, 2, 4, 6 and then repeats, one stripe on every second row. With
                // stripe 0.009 the first alphas are 0.018, 0.036, 0.054 and 0.009.
                const int o = 29 + 58 * j;
                g.setColour(juce::Colours::white.withAlpha(static_cast<float>(o % 7 + 1) * stripe));
                g.fillRect(juce::Rectangle<float>(b.getX(), b.getY() + static_cast<float>(row), b.getWidth(), 1));
            }
            if (hover) {
                g.setColour(juce::Colours::white.withAlpha(0.065f));
                g.fillRect(b);
            }
        }
        border = juce::Colours::white.withAlpha(0.19f);
    }
    g.setColour(border);
    g.strokePath(cutCornerPath(b.reduced(0.5f), panelInset - 0.3f, 7.5f), juce::PathStrokeType(1.0f));

    // The padding follows whichever side is tighter: a card 240 by 150 compares 18.24 with 19.5
    // and uses 18.24. The inner size is held at 0 or more for a card that has almost no room.
    const float p = std::min(b.getWidth() * 0.076f, b.getHeight() * 0.13f);
    const juce::Rectangle<float> inner(b.getX() + p, b.getY() + p, std::max(b.getWidth() - 2 * p, 0.0f),
                                       std::max(b.getHeight() - 2 * p, 0.0f));
    // The mark is built once in the ink of that moment and then reused, so a change of status or
    // theme shows in it only after logo has been set back to null. The result may be null, hence
    // the test before drawing.
    if (logo == nullptr) logo = brandMark(plain ? c.accent : ink);
    const float L = b.getWidth() * 0.182f;
    if (logo != nullptr)
        logo->drawWithin(g, {inner.getRight() - L, inner.getY(), L, L * 0.8f}, juce::RectanglePlacement::centred, 1.0f);

    const Text kindText = kind == 2 ? Text::accountStaffCard : kind == 1 ? Text::pluginsCreator : Text::accountMemberCard;
    const juce::Font kindFont = kerned(labelFont(m.cardLineSize, regular), 0.11f);
    const juce::String kindLine = textUpper(text(kindText));
    const float lh = m.cardLineSize * 1.25f;
    drawText(g, kindLine, {inner.getX(), inner.getY(), inner.getWidth(), lh}, kindFont, ink, juce::Justification::centredLeft);
    // Placed by measuring the line in the very font it was drawn with, including its kerning, so
    // the arrow stays 6 behind the last letter in any language.
    drawIcon(g, "M5 19L19 5M6 5H19V18", {inner.getX() + textWidth(kindFont, kindLine) + 6, inner.getY(), lh, lh}, ink, false, 1.8f);

    const float Yb = inner.getBottom();
    // In the public view fixed words take the place of the account and the name, and the return
    // below keeps both from being drawn.
    if (session.publicView) {
        juce::Font big = kerned(faceFont(expanded, std::min(b.getHeight() * 0.18f, 34.0f)), -0.035f);
        const juce::String words = text(Text::adminPublic);
        const float tw = textWidth(big, words);
        // Scales the font down by the ratio of room to width, leaving 2 spare: words 264 wide in
        // an inner width of 200 take a 34 high font to 25.5. The test for a positive width keeps
        // empty words from shrinking a font that already fits.
        if (tw > inner.getWidth() - 2 && tw > 0) big = big.withHeight(big.getHeight() * (inner.getWidth() - 2) / tw);
        const float s = big.getHeight();
        drawFittedText(g, words, {inner.getX(), Yb - s * 1.65f, inner.getWidth(), s * 1.65f}, big, ink,
                       juce::Justification::centredLeft);
        return;
    }
    // The card's text is stacked upward from the bottom edge: the account line first, then the
    // name above it. With baseSize 14 the account line is 12.98 high.
    const float Yt = Yb - std::max(m.baseSize * 1.07f, 12.0f) + 2;
    drawFittedText(g, session.account, {inner.getX(), Yt, inner.getWidth(), Yb - Yt}, faceFont(medium, m.baseSize * 0.9f),
                   ink.withMultipliedAlpha(0.86f), juce::Justification::centredLeft);
    const juce::String name = session.displayName.trim();
    // Limited by the card's height and width alike: 240 by 150 gives the smaller of 33.75 and
    // 29.28. The name's box ends 0.19 of this size above the account line, here about 5.6.
    const float z = std::min(b.getHeight() * 0.225f, b.getWidth() * 0.122f);
    // The name was trimmed, so one made of spaces alone counts as missing and gets the greeting.
    drawFittedText(g, name.isNotEmpty() ? name : pickGreeting(), {inner.getX(), Yt - z * 1.47f, inner.getWidth(), z * 1.28f},
                   kerned(faceFont(expanded, z), -0.035f), ink, juce::Justification::centredLeft);
}

void HomePage::paintHelpLink(juce::Graphics& g, juce::Rectangle<float> b, bool hover) {
    const auto& c = appearance::colours();
    // Dividing by the text zoom asks for a smaller face as the zoom rises: 14 at a zoom of 1.25
    // asks for 11.2.
    const float size = (noticeArea.getWidth() - 2 * panelInset < 215 ? 12.5f : 14.0f) / appearance::textZoom();
    const juce::Font font = faceFont(semiBold, size);
    const juce::Colour ink = hover ? c.text : c.text2;
    juce::String words = text(Text::homeNeedHelp);
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    // 19 is the arrow's 15 and its gap of 4. Words that do not fit beside it are split at their
    // last space, so the final word shares the second line with the arrow. Words without a space
    // stay on one line and are fitted there.
    if (w < textWidth(font, words) + 19 && words.containsChar(' ')) {
        const int cut = words.lastIndexOfChar(' ');
        drawFittedText(g, words.substring(0, cut), {x, y + 3, w, h / 2}, font, ink, juce::Justification::centredLeft);
        words = words.substring(cut + 1);
        const float tw = textWidth(font, words);
        drawFittedText(g, words, {x, y + h / 2 - 3, w - 19, h / 2}, font, ink, juce::Justification::centredLeft);
        // The arrow follows the word but stops at the right edge: in a width of 100, a word 40
        // wide puts it at 44, and one 90 wide at 85, where it ends exactly at 100. Its middle, h *
        // 0.75 - 3, is the middle of the second line's box.
        drawIcon(g, "M5 19L19 5M6 5H19V18", {x + std::min(tw, w - 19) + 4, y + h * 0.75f - 3 - 7.5f, 15, 15}, ink, false, 1.7f);
        return;
    }
    drawFittedText(g, words, {x, y, w - 19, h}, font, ink, juce::Justification::centredLeft);
    // The same limit as in the two-line form, here with the arrow centred on the full height.
    drawIcon(g, "M5 19L19 5M6 5H19V18", {x + std::min(textWidth(font, words), w - 19) + 4, y + h / 2 - 7.5f, 15, 15}, ink,
             false, 1.7f);
}

}  // namespace torva::nexory::ui
