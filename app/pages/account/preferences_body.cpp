// The preferences row's body: one pass that paints the sections when given
// a graphics context and otherwise only places the controls and the spoken
// labels, so that what is measured is what is painted.
#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/actions/pressed_failures.h"
#include "app/look/colour_rules.h"
#include "app/look/dates.h"
#include "app/look/easing.h"
#include "app/look/fonts.h"
#include "app/look/look_and_feel.h"
#include "app/look/motion_clock.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/tokens.h"
#include "app/look/ui_clock.h"
#include "app/pages/account/preferences_row.h"
#include "app/pages/account/privacy_notes.h"
#include "app/pages/cards/progress_button.h"
#include "app/store/formats/format_texts.h"
#include "app/store/settings/setting_texts.h"

namespace torva::nexory::ui {
namespace {

// Without a current look and feel the badge falls back to the prose font, 5 % larger; both get the
// same wide letter spacing.
juce::Font badgeFont() {
    auto* look = console::LookAndFeel::current();
    juce::Font font = look != nullptr ? look->titleFont(10.5f, 2) : proseFont(2, 10.5f * 1.05f);
    font.setExtraKerningFactor(0.16f);
    return font;
}

}  // namespace

// Lives for one body pass. Each section takes the y where it starts and returns the y where the
// next one starts, and it must advance y identically whether or not g is null, since the same code
// measures and paints. Painting hangs on g, placing on row.arranging; a step that adds height
// belongs outside both conditions.
struct AccountPreferencesRow::Sections {
    AccountPreferencesRow& row;
    juce::Graphics* g;
    bool firstLine = true;

    const appearance::Colours& c = appearance::colours();

    float right() const { return row.left + row.contentWidth; }
    // In the wide form sizes are divided by 1.15, so 14.5 becomes about 12.6, while compact sizes
    // are used as they stand and depend on the content width rather than on accountLayoutWidth.
    float lineTitleSize() const {
        if (row.compact) return row.contentWidth < 535.0f ? 16.0f : 18.0f;
        return (accountLayoutWidth >= 1500.0f ? 17.0f : 14.5f) / 1.15f;
    }
    float labelSize() const { return row.compact ? 14.5f : 13.0f / 1.15f; }

    // The flag spans the whole pass, so whichever section comes first has no rule above its first
    // line. It is cleared even when nothing is painted.
    void divider(float y) {
        if (!firstLine && g != nullptr) {
            g->setColour(c.divider);
            g->fillRect(row.left, y, row.contentWidth, 1.0f);
        }
        firstLine = false;
    }

    // A line: its title on the left, its switch (state -1: none) on the
    // right, its control over the whole line. Returns the end of the title.
    float line(float y, const juce::String& title, Clickable* control, int state, bool dimmed, float room) {
        const float h = row.titleHeight();
        divider(y);
        juce::Font font = proseFont(1, lineTitleSize());
        const juce::String shown = fitText(title, font, room, true);
        if (g != nullptr) {
            drawText(*g, shown, {row.left, y, std::max(room, 0.0f), h}, font, dimmed ? c.muted : c.text,
                     juce::Justification::centredLeft);
            if (state >= 0) {
                const juce::Rectangle<float> box{right() - 44.0f, y + (h - 24.0f) / 2.0f, 44.0f, 24.0f};
                // A line without its control, or with it disabled, shows its switch faded.
                const bool faded = control == nullptr || !control->isEnabled();
                if (faded) g->beginTransparencyLayer(0.5f);
                drawPill(*g, box, state == 1);
                if (faded) g->endTransparencyLayer();
            }
        }
        // With a control, the control covers the line and reaches 10 past the content on each
        // side. Without one, the title is given to spoken instead, so the line still has a label.
        // Rectangles for spoken are shifted by 12 across, unlike those given to place.
        if (row.arranging) {
            if (control != nullptr)
                row.place(*control, {row.left - 10.0f, y, row.contentWidth + 20.0f, h});
            else
                row.spoken.place(title, {row.left + 12.0f, y, std::max(room, 0.0f), h});
        }
        return row.left + textWidth(font, shown);
    }

    // The "New" badge after a title, when it ends 80 before the right edge.
    void badge(float titleEnd, float y) {
        const juce::String label = textUpper(text(Text::prefNew));
        const juce::Font font = badgeFont();
        const float w = textWidth(font, label) + 16.0f;
        const juce::Rectangle<float> box{titleEnd + 14.0f, y + (row.titleHeight() - 20.0f) / 2.0f, w, 20.0f};
        // The 80 leave room for the 44-wide switch and a gap of 36. In a narrower line the badge
        // is left out and the line's height does not change.
        if (box.getRight() > right() - 80.0f || g == nullptr) return;
        g->setColour(appearance::readableAccent());
        g->drawRect(box, 1.0f);
        drawText(*g, label, box, font, appearance::readableAccent(), juce::Justification::centred);
    }

    // A wrapped paragraph; rich texts alternate plain and strong pieces at
    // each "**". Returns its height. Lines break only at spaces, so a
    // hyphenated word or date always keeps together (the embedded faces have
    // no non-breaking hyphen to put in its place).
    float paragraph(const juce::String& text, float x, float y, float size, float factor, juce::Colour colour,
                    float rightMargin, bool rich = false) {
        // Compact ignores size and picks 14 or 15 by content width. For size 12.8 and factor 1.45
        // the wide form gives a font of about 11.13 and a pitch of 18.56; the compact form at 600
        // wide gives 15 and 21.75.
        const float fontSize = row.compact ? (row.contentWidth < 535.0f ? 14.0f : 15.0f) : size / 1.15f;
        const float pitch = (row.compact ? fontSize : size) * factor;
        const float wrap = right() - x - rightMargin;
        if (wrap <= 0.0f || text.isEmpty()) return 0.0f;
        const juce::Font plain = proseFont(0, fontSize);
        juce::AttributedString styled;
        juce::String spokenText = text;
        if (rich) {
            const juce::Font strong = proseFont(2, fontSize);
            int at = 0;
            bool isStrong = false;
            // "a **b** c" yields plain "a ", strong "b" and plain " c". The loop accepts at equal
            // to the length so that a text ending in "**" takes one more turn, finds no mark and
            // leaves through the break. The colour argument has no effect on rich text.
            while (at <= text.length()) {
                const int next = text.indexOf(at, "**");
                const juce::String piece = text.substring(at, next < 0 ? text.length() : next);
                if (piece.isNotEmpty())
                    styled.append(piece, isStrong ? strong : plain, isStrong ? c.text2 : c.muted);
                if (next < 0) break;
                at = next + 2;
                isStrong = !isStrong;
            }
            spokenText = text.replace("**", "");
        } else {
            styled.append(text, plain, colour);
        }
        styled.setWordWrap(juce::AttributedString::byWord);
        styled.setJustification(juce::Justification::topLeft);
        // Chosen so that a line plus its spacing equals pitch, to match the height computed below
        // as lines times pitch: three lines at 18.56 return 55.68. Half the spacing is put above
        // the text when drawing, which centres each line within its pitch.
        const float spacing = pitch - plain.getHeight();
        styled.setLineSpacing(spacing);
        juce::TextLayout layout;
        layout.createLayout(styled, wrap);
        const float height = static_cast<float>(layout.getNumLines()) * pitch;
        if (g != nullptr) layout.draw(*g, {x, y + spacing / 2.0f, wrap, height});
        if (row.arranging) row.spoken.place(spokenText, {x + 12.0f, y, wrap, height});
        return height;
    }

    // What a settings button's last press failed with, under it; returns
    // where it is painted (in the row's coordinates), or nothing.
    juce::Rectangle<float> failureLine(const juce::String& failure, float x, float y) {
        // An empty rectangle means there was no failure; callers test it before moving y, so a row
        // without a failure keeps its height.
        if (failure.isEmpty()) return {};
        const float h = paragraph(failure, x, y, 12.8f, 1.45f, c.errorText, 0.0f);
        return {x + 12.0f, y, right() - x, h};
    }

    // The two segments at the right end of a line, left one first.
    void segments(float y, const std::vector<Clickable*>& buttons, const juce::String (&labels)[2], int selected) {
        const float h = row.titleHeight();
        const juce::Font font = proseFont(2, labelSize());
        float widths[2];
        // 16 of padding on each side of the label. Both widths are needed before the first box can
        // be placed, as the pair is aligned to the right end: widths of 70 and 60 start 130 to the
        // left of it.
        for (int i = 0; i < 2; ++i) widths[i] = std::ceil(textWidth(font, labels[i])) + 32.0f;
        float x = right() - widths[0] - widths[1];
        for (int i = 0; i < 2; ++i) {
            const juce::Rectangle<float> box{x, y + (h - 34.0f) / 2.0f, widths[i], 34.0f};
            // The real buttons paint themselves, so here they are only placed; the list must hold
            // both buttons or be empty. With an empty list the same look is painted here as a
            // picture, and the labels are handed to spoken in a pass that arranges without
            // painting.
            if (!buttons.empty()) {
                if (row.arranging) row.place(*buttons[static_cast<std::size_t>(i)], box);
            } else if (g != nullptr) {
                if (i == selected) {
                    g->setColour(c.button);
                    g->fillRoundedRectangle(box, appearance::metrics().cornerControl);
                }
                drawText(*g, labels[i], box, font, i == selected ? c.text : c.muted, juce::Justification::centred);
            } else if (row.arranging) {
                row.spoken.place(labels[i], box.translated(12.0f, 0.0f));
            }
            x += widths[i];
        }
    }

    // Two lines of text centred as a block on a line of height h.
    void twoRows(float y, float h, float x, float width, const juce::String& top, juce::Font topFont, float topHeight,
                 juce::Colour topColour, const juce::String& bottom, juce::Font bottomFont, float bottomHeight,
                 juce::Colour bottomColour) {
        if (g == nullptr) return;
        const float start = y + (h - topHeight - bottomHeight) / 2.0f;
        drawText(*g, fitText(top, topFont, width, true), {x, start, std::max(width, 0.0f), topHeight}, topFont, topColour,
                 juce::Justification::centredLeft);
        drawText(*g, fitText(bottom, bottomFont, width, true), {x, start + topHeight, std::max(width, 0.0f), bottomHeight},
                 bottomFont, bottomColour, juce::Justification::centredLeft);
    }

    // The login and notification lines appear even without their controls, then dimmed; the other
    // lines need theirs. Room keeps 220 free to the right of the title.
    float generalAndPrivacy(float y) {
        auto& a = row.actions;
        const float room = row.contentWidth - 220.0f;
        const auto on = [](const Actions::Getter& get) { return get && get() ? 1 : 0; };
        line(y, text(Text::prefOpenAtLogin), row.openAtLogin, on(a.loginItemOn), row.openAtLogin == nullptr, room);
        y += row.titleHeight();
        line(y, notificationsLabel(), row.notifications, on(a.notificationsOn), row.notifications == nullptr, room);
        y += row.titleHeight();
        if (row.updateReports != nullptr) {
            line(y, text(Text::prefUpdateReports), row.updateReports, on(a.updateReportsOn), false, room);
            y += row.titleHeight();
            const bool reportsOn = a.updateReportsOn && a.updateReportsOn();
            y += paragraph(text(reportsOn ? Text::prefUpdateReportsNote : Text::prefUpdateReportsNoteOff), row.left, y,
                           12.8f, 1.45f, c.muted, 64.0f) +
                 4.0f;
            if (row.reportsPrivacyLink != nullptr) {
                if (row.arranging) {
                    const float w = textWidth(proseFont(0, 12.8f / 1.15f), text(Text::prefPrivacyLink)) + 4.0f;
                    row.place(*row.reportsPrivacyLink, {row.left, y, w, 20.0f});
                }
                y += 24.0f;
            }
            y += 8.0f;
        }
        if (row.usageConsent != nullptr) {
            const float end = line(y, text(Text::prefFastSupport), row.usageConsent, on(a.supportOn), false, room);
            badge(end, y);
            y += row.titleHeight();
            // With no usageApplies action the consent counts as applicable, the same rule that
            // enables its control in buildGeneralAndPrivacy.
            const bool applies = !a.usageApplies || a.usageApplies();
            const juce::String note =
                applies ? text(Text::usageLead) + " " + text(Text::usageDetail) : text(Text::prefUsageStatsNotYet);
            y += paragraph(note, row.left, y, 12.8f, 1.45f, c.muted, 64.0f, true) + 12.0f;
            // Both consents share one privacy link: it goes below the improvement note when that
            // line exists, and otherwise here.
            if (row.improvement == nullptr) y = privacyLinkBelow(y);
        }
        if (row.improvement != nullptr) {
            const float end = line(y, text(Text::prefImprove), row.improvement, on(a.improvementOn), false, room);
            badge(end, y);
            y += row.titleHeight();
            const juce::String note = improvementNote(a, true);
            y += paragraph(note, row.left, y, 12.8f, 1.45f, c.muted, 64.0f, true) + 12.0f;
            y = privacyLinkBelow(y);
        }
        return y;
    }

    // The callers leave 12 after the note and the link takes 8 of them back. A note ending at 100
    // passes 112, puts the link at 104 to 124 and returns 132.
    float privacyLinkBelow(float y) {
        if (row.usagePrivacyLink == nullptr) return y;
        if (row.arranging) {
            const float w = textWidth(proseFont(0, 12.8f / 1.15f), text(Text::prefPrivacyLink)) + 4.0f;
            row.place(*row.usagePrivacyLink, {row.left, y - 8.0f, w, 20.0f});
        }
        return y + 20.0f;
    }

    float formatsSection(float y) {
        const auto& view = row.formats;
        const float top = y;
        line(y, formatsTitle(row.compact), nullptr, -1, false, row.contentWidth - 220.0f);
        const juce::String labels[2] = {text(Text::prefFormatsAll), text(Text::prefFormatsPick)};
        segments(y, row.modeButtons, labels, view.choosing ? 1 : 0);
        y += row.titleHeight();
        if (view.choosing) {
            y += paragraph(text(Text::prefFormatsIntro), row.left, y, 13.0f, 1.45f, c.muted, 0.0f) + 8.0f;
            const float h = row.compact ? 61.0f : 52.0f;
            const float x = row.left + 16.0f;
            bool someUnticked = false;
            for (std::size_t i = 0; i < view.rows.size(); ++i) {
                const auto& formatRow = view.rows[i];
                someUnticked = someUnticked || !formatRow.ticked;
                divider(y);
                // The toggles run parallel to view.rows and are missing altogether when the
                // constructor had no setFormat action; the format is then painted the same and
                // given as a spoken label.
                Clickable* toggle = i < row.formatToggles.size() ? row.formatToggles[i] : nullptr;
                twoRows(y, h, x, right() - x - 64.0f, formatRow.name.toUpperCase(),
                        proseFont(1, row.compact ? 16.0f : 14.0f / 1.15f), row.compact ? 22.0f : 19.6f, c.text,
                        formats::dawHint(formatRow.name, view.known), proseFont(0, row.compact ? 14.5f : 12.8f / 1.15f),
                        row.compact ? 21.0f : 17.92f, c.muted);
                if (g != nullptr) drawPill(*g, {right() - 44.0f, y + (h - 24.0f) / 2.0f, 44.0f, 24.0f}, formatRow.ticked);
                if (row.arranging) {
                    if (toggle != nullptr)
                        row.place(*toggle, {row.left - 10.0f, y, row.contentWidth + 20.0f, h});
                    else
                        row.spoken.place(formatRow.name.toUpperCase() + ". " + formats::dawHint(formatRow.name, view.known),
                                         {x + 12.0f, y, right() - x - 64.0f, h});
                }
                y += h;
                for (const auto& note : formats::rowNotes(formatRow))
                    y += paragraph(note.text, x, y, 12.8f, 1.45f, note.warning ? appearance::readableAccent() : c.muted, 0.0f) + 8.0f;
            }
            juce::String closing = text(Text::prefFormatsOnPurpose);
            if (someUnticked) closing = text(Text::prefFormatsNoReturn) + "\n" + closing;
            y += 8.0f;
            y += paragraph(closing, row.left, y, 12.8f, 1.5f, c.muted, 0.0f);
            if (row.uninstall != nullptr) {
                if (row.arranging) {
                    // Must match what uninstallButton paints: 14 of padding at each end, the bold
                    // label, a gap of 10 and the count, in the same two fonts. A change to one
                    // side alone would leave the count cut off or out of place.
                    const float w = std::ceil(textWidth(proseFont(2, 13.0f / 1.15f), text(Text::prefFormatsUninstall)) +
                                              28.0f + 10.0f +
                                              textWidth(proseFont(0, 12.5f / 1.15f), pluginCount(view.productsToRemove.size())));
                    row.place(*row.uninstall, {row.left, y + 12.0f, w, 34.0f});
                }
                y += 46.0f;
                // Kept in the row beyond this pass. An empty message stores an empty rectangle,
                // which clears the one of an earlier failure.
                row.removalFailure = failureLine(row.actions.failureOf(pressed::formatsRemoval()), row.left, y + 8.0f);
                if (!row.removalFailure.isEmpty()) y = row.removalFailure.getBottom() + 4.0f;
            }
            y += 12.0f;
        }
        // resized centres the removal card on this area, adding the 12 across itself.
        row.formatsArea = {row.left, top, row.contentWidth, y - top};
        return y;
    }

    float foldersSection(float y) {
        const auto& view = row.folders;
        line(y, text(Text::prefFolders), row.foldersSwitch, view.chosenOn ? 1 : 0, false,
             row.compact ? row.contentWidth - 62.0f : row.contentWidth - 220.0f);
        y += row.titleHeight();
        if (view.chosenOn)
            y += paragraph(text(Text::prefFoldersIntro), row.left, y, 13.0f, 1.45f, c.muted, 0.0f) + 8.0f;
        // Something may still wait to be moved back after chosen folders are switched off. The
        // list is then walked for its move buttons alone; with none of those the section ends
        // after its title line.
        bool anyMove = false;
        for (const auto& buttons : row.folderButtons) anyMove = anyMove || buttons.move != nullptr;
        if (!view.chosenOn && !anyMove) return y;
        for (std::size_t i = 0; i < view.rows.size(); ++i) {
            const auto& folderRow = view.rows[i];
            const FolderButtons buttons = i < row.folderButtons.size() ? row.folderButtons[i] : FolderButtons{};
            if (view.chosenOn) {
                const float h = row.compact ? 61.0f : 52.0f;
                const float x = row.left + 16.0f;
                // edge travels left as items claim the right end of the line: a button 80 wide
                // takes 100 with its gap, a following tag takes its width plus 20, and the two
                // text rows get what remains.
                float edge = right();
                divider(y);
                if (buttons.change != nullptr) {
                    const float w = std::ceil(textWidth(proseFont(2, labelSize()), text(Text::prefFoldersChange))) + 26.0f;
                    if (row.arranging) row.place(*buttons.change, {edge - w, y + (h - 32.0f) / 2.0f, w, 32.0f});
                    edge -= w + 20.0f;
                }
                if (folderRow.usual) {
                    const juce::Font font = proseFont(0, labelSize());
                    const juce::String tag = text(Text::prefFoldersUsual);
                    const float w = std::ceil(textWidth(font, tag)) + 2.0f;
                    const juce::Rectangle<float> box{edge - w, y + (h - 20.0f) / 2.0f, w, 20.0f};
                    if (g != nullptr) drawText(*g, tag, box, font, c.muted, juce::Justification::centredRight);
                    if (row.arranging) row.spoken.place(tag, box.translated(12.0f, 0.0f));
                    edge -= w + 20.0f;
                }
                const juce::String format = folderRow.format.toUpperCase();
                twoRows(y, h, x, edge - x, format, proseFont(1, row.compact ? 16.0f : 14.0f / 1.15f),
                        row.compact ? 22.0f : 19.6f, c.text, folderRow.folder,
                        proseFont(0, row.compact ? 14.5f : 12.8f / 1.15f), row.compact ? 21.0f : 17.92f,
                        folderRow.refused ? c.errorText : c.muted);
                if (row.arranging) row.spoken.place(format + ". " + folderRow.folder, {x + 12.0f, y, edge - x, h});
                y += h;
                // A refused folder outranks the reminder, so a row shows at most one of the two
                // paragraphs.
                if (folderRow.refused)
                    y += paragraph(text(Text::prefFoldersMissing), x, y, 12.8f, 1.45f, c.errorText, 0.0f) + 8.0f;
                else if (folderRow.remind)
                    y += paragraph(text(Text::prefFoldersRemind), x, y, 12.8f, 1.45f, appearance::readableAccent(), 0.0f) + 8.0f;
            }
            // The move button appears with chosen folders on or off, indented by 16 when it stands
            // under a listed folder. Its 44 are 2 above, 32 of button and 10 below.
            if (buttons.move != nullptr) {
                if (row.arranging) {
                    const float w = std::ceil(textWidth(proseFont(2, labelSize()), buttons.move->getName())) + 26.0f;
                    row.place(*buttons.move, {view.chosenOn ? row.left + 16.0f : row.left, y + 2.0f, w, 32.0f});
                }
                y += 44.0f;
                if (i < row.folderButtons.size()) {
                    // buttons is a copy, so the failure area has to be written to the element in
                    // row.folderButtons. The message is looked up by format, which keeps one
                    // format's failure from showing under another.
                    auto& failure = row.folderButtons[i].failure;
                    failure = failureLine(row.actions.failureOf(pressed::folderMove(folderRow.format)),
                                          view.chosenOn ? row.left + 16.0f : row.left, y);
                    if (!failure.isEmpty()) y = failure.getBottom() + 8.0f;
                }
            }
        }
        if (view.chosenOn) {
            y += 8.0f;
            y += paragraph(text(Text::prefFoldersFixedWin), row.left, y, 12.8f, 1.5f, c.muted, 0.0f);
        }
        return y + 12.0f;
    }

    float languageSection(float y) {
        line(y, text(Text::prefLanguage), nullptr, -1, false, row.contentWidth - 220.0f);
        // Without a getter the line falls back to the language in currentLanguage.
        const auto language = row.actions.language ? row.actions.language() : appearance::currentLanguage.load();
        const juce::String labels[2] = {text(Text::prefFrench), text(Text::prefEnglish)};
        // Order matters: French is 0 and English 1, both in the labels and in the constructor's
        // languageButtons.
        segments(y, row.languageButtons, labels, language == appearance::Language::english ? 1 : 0);
        return y + row.titleHeight();
    }
};

float AccountPreferencesRow::verticalInset() { return accountLayoutWidth >= 1500.0f ? 14.0f : 4.0f; }

// line, badge and segments all centre on this height, so a change here moves them together, and
// the sections advance y by it.
float AccountPreferencesRow::titleHeight() {
    if (compact) return 66.0f;
    return accountLayoutWidth >= 1500.0f ? 56.0f : 40.0f;
}

// Compact leaves out general, privacy and language. The result is the height used from top on,
// without the inset. The order here is the order on screen, and it decides which line goes without
// a rule.
float AccountPreferencesRow::body(juce::Graphics* g) {
    Sections p{*this, g};
    const float top = inset + 1.0f;
    float y = top;
    if (!compact) y = p.generalAndPrivacy(y);
    if (hasFormats) y = p.formatsSection(y);
    if (foldersSwitch != nullptr) y = p.foldersSection(y);
    if (!compact) y = p.languageSection(y);
    return y - top;
}

Clickable* AccountPreferencesRow::uninstallButton(const juce::String& label, const juce::String& count) {
    auto& a = actions;
    // The painter needs the button it belongs to, which does not exist yet. The shared holder is
    // filled once made exists; as a SafePointer it turns null if the button is deleted.
    auto holder = std::make_shared<juce::Component::SafePointer<juce::Component>>();
    auto made = std::make_unique<Clickable>(
        label,
        [&a, label, count, holder](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool down) {
            const auto& c = appearance::colours();
            // During removal the same button is painted as a progress bar, without its usual hover
            // or pressed look, and each such paint makes a new request to the motion clock for
            // this button.
            if (formatsBusy(a)) {
                const auto shown = removalShown(a, nowMs());
                const double value = motion("formats-removal", shown.fraction, holder->getComponent()).first;
                paintProgressButton(g, b, 13.0f, static_cast<float>(value), 0.0f, shown.label, {});
                MotionClock::instance().request(holder->getComponent());
                return;
            }
            const auto r = b.translated(0.0f, down ? 1.0f : 0.0f);
            g.setColour(hovered ? c.buttonHover : c.button);
            g.fillPath(cutCornerPath(r, 7.0f, appearance::metrics().cornerControl));
            const juce::Font bold = proseFont(2, 13.0f / 1.15f);
            const float w = textWidth(bold, label);
            drawText(g, label, {r.getX() + 14.0f, r.getY(), w + 1.0f, r.getHeight()}, bold, c.text2,
                     juce::Justification::centredLeft);
            drawText(g, count, {r.getX() + 14.0f + w + 10.0f, r.getY(), r.getWidth(), r.getHeight()},
                     proseFont(0, 12.5f / 1.15f), c.muted, juce::Justification::centredLeft);
        },
        nullptr);
    juce::Component::SafePointer<AccountPreferencesRow> self(this);
    made->onClick = [&a, self] {
        if (formatsBusy(a)) return;
        // The flag lives outside the row, so a row built anew while the question is open shows the
        // card again from its constructor.
        formats::current().confirming = true;
        if (self != nullptr) self->showConfirmation();
    };
    made->setCallbacks([&a, label] { return formatsBusy(a) ? removalShown(a, nowMs()).label : label; },
                       [&a, count] { return formatsBusy(a) ? juce::String() : count; });
    *holder = made.get();
    return add(std::move(made));
}

}  // namespace torva::nexory::ui
