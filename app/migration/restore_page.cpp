/*
 * Builds, lays out and paints one step of the restore flow. The constructor reads the step, the
 * former product and the reason from its argument, settles the names and versions, and makes just
 * the buttons this step needs. A press changes no step in place: it asks the shell for the same
 * page with a new argument, so the choices made so far travel in that text. Measuring and painting
 * share one layout routine, run without a graphics context to measure, so arrange must set the
 * column before paint uses it. What the last step says comes from the session's migration
 * snapshot.
 */
#include "app/migration/restore_page.h"

#include "app/actions/pressed_failures.h"
#include "app/look/colour_rules.h"
#include "app/look/controls.h"
#include "app/look/dates.h"
#include "app/look/help_widgets.h"
#include "app/look/look_and_feel.h"
#include "app/look/shapes.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/migration/migration_finale.h"
#include "common/legacy/legacy_tables.h"

namespace torva::nexory::ui {

// The position in this table is what the page argument carries: in "confirm:abc:2" the 2 means
// crash. Reordering the rows changes what an argument already built stands for.
const std::array<RestoreReasonRow, 5> restoreReasons = {{
    {migration::RestoreReason::project, Text::migrationReasonProject},
    {migration::RestoreReason::sound, Text::migrationReasonSound},
    {migration::RestoreReason::crash, Text::migrationReasonCrash},
    {migration::RestoreReason::missing, Text::migrationReasonMissing},
    {migration::RestoreReason::other, Text::migrationReasonOther},
}};

namespace {

constexpr const char* arrowPath = "M5 12h14M13 6l6 6-6 6";

// Sizes are given before the division by 1.15, so 17.2 asks for about 14.96. Without a current
// look the default font is used and the text zoom is applied here.
juce::Font weighted(int weight, float size) {
    if (auto* look = console::LookAndFeel::current()) return look->font(weight, size / 1.15f);
    return juce::Font(size / 1.15f * appearance::textZoom());
}

// The height is settled first, so it stays the same whether or not the look has typeface 5; the
// tighter kerning applies to both.
juce::Font titleFace(float size) {
    juce::Font font(size / 1.15f * appearance::textZoom());
    if (auto* look = console::LookAndFeel::current())
        if (auto face = look->typeface(5)) font = juce::Font(face).withHeight(font.getHeight());
    return font.withExtraKerningFactor(-0.035f);
}

// Wrapped text from (x, y) in that width; the height it takes.
float paragraph(juce::Graphics* g, const juce::String& text, const juce::Font& font, juce::Colour colour, float x,
                float y, float width, float pitch) {
    juce::AttributedString attributed;
    // JUCE takes the spacing as an extra on top of the font's height, so just the difference to
    // the pitch is passed, and never less than zero.
    attributed.setLineSpacing(std::max(0.0f, pitch - font.getHeight()));
    attributed.append(text, font, colour);
    attributed.setWordWrap(juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout(attributed, width);
    // Without a graphics context the text is laid out but not drawn, which gives the measuring
    // pass the same height as the painting pass.
    if (g != nullptr) layout.draw(*g, {x, y, width, layout.getHeight() + 2.0f});
    // The last line carries no extra spacing: three lines at pitch 24 with a font 18 high take 3 ×
    // 24 - 6 = 66. Empty text still counts as one line.
    return std::max(layout.getHeight(), pitch * static_cast<float>(std::max(1, layout.getNumLines())) -
                                            std::max(0.0f, pitch - font.getHeight()));
}

juce::String firstLower(const juce::String& text) {
    return text.isEmpty() ? text : text.substring(0, 1).toLowerCase() + text.substring(1);
}

}  // namespace

// The order matters: the step is checked against the session first, then the name is settled, then
// the versions are looked up with that name, and the widgets come last because their labels and
// callbacks use all of these.
RestorePage::RestorePage(Actions& a, const Session& s, const juce::String& argument, CoverPictures covers)
    : Screen(a, s), pictures(std::move(covers)) {
    // "confirm:abc:2" gives step confirm, product abc and reason 2. An empty argument gives pick
    // with no product, and "reason:abc" leaves the reason at -1, which means none chosen yet.
    juce::StringArray parts;
    parts.addTokens(argument, ":", "");
    stepWord = parts.size() > 0 && parts[0].isNotEmpty() ? parts[0] : juce::String("pick");
    product = parts.size() > 1 ? parts[1] : juce::String();
    reason = parts.size() > 2 ? parts[2].getIntValue() : -1;

    const migration::Snapshot::Restorable* entry = nullptr;
    // There is no break, so the last entry with this id wins; the pointer stays null when none
    // matches.
    for (const auto& restorable : session.migration.restorables)
        if (restorable.productId == product) entry = &restorable;
    // The steps reason and confirm need a product that can be restored now, else the page falls
    // back to the list. The step done is exempt, since a restore may have used up the very entry
    // that allowed it.
    if (stepWord != "pick" && stepWord != "done" && (entry == nullptr || !entry->canRestore)) stepWord = "pick";
    name = entry != nullptr && entry->name.isNotEmpty() ? entry->name : product;
    if (stepWord == "done") {
        // A restored entry has precedence over the restorable one here; its productId becomes the
        // name used for the title and the version lookup.
        if (const auto* card = restoredEntry())
            name = card->productId;
        else if (entry == nullptr)
            // Asked again from its retry card, the product has neither entry
            // any more: the page still names it, not its identifier.
            if (const auto* row = legacywin::productById(product.toStdString()))
                name = juce::String(row->familyName.data(), row->familyName.size());
    }
    // Needs the final name, because the fallback for the current version searches the installed
    // copies by it.
    std::tie(currentVersion, formerVersion) = versions(product, name);

    if (stepWord == "pick") {
        backLink = add(ui::backLink(text(Text::helpTitle), [this] { showHelp(); }));
        for (const auto& restorable : session.migration.restorables) {
            if (!restorable.canRestore) continue;
            const auto [current, former] = versions(restorable.productId, restorable.name);
            const juce::String label =
                restorable.beta ? textWith(Text::migrationBetaName, {{"product", restorable.name}}) : restorable.name;
            // A version that is not known is left out together with its separator, so the line
            // holds two facts, one or none.
            juce::StringArray facts;
            if (current.isNotEmpty()) facts.add(textWith(Text::migrationHarbelleVersion, {{"version", current}}));
            if (former.isNotEmpty()) facts.add(textWith(Text::migrationBefore, {{"version", former}}));
            const juce::String line = facts.joinIntoString("  \xc2\xb7  ");
            // Just two parts, so the next page starts with no reason chosen.
            const juce::String target = "reason:" + restorable.productId;
            // The painter outlives this loop turn, so label, line and target are captured by
            // value. The cover is looked up with the plain name, because the beta label would not
            // match a catalogue product.
            cards.push_back(add(std::make_unique<Clickable>(
                label,
                [this, label, line, cover = restorable.name](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted,
                                                             bool) {
                    const auto& palette = appearance::colours();
                    const auto shape = cutCornerPath(r.reduced(0.5f), 12.0f, 8.0f);
                    g.setColour(highlighted ? palette.chipHover : palette.block);
                    g.fillPath(shape);
                    g.setColour(palette.blockLine);
                    g.strokePath(shape, juce::PathStrokeType(1.0f));
                    productCover(g, session, pictures, cover, {r.getX() + 18.0f, r.getCentreY() - 23.0f, 84.0f, 46.0f});
                    // The text starts at 120 = 18 margin + 84 cover + 18 gap. Taking 190 off the
                    // width leaves 70 at the right, where the arrow begins 42 from the edge.
                    const float textX = r.getX() + 120.0f, textWidth = r.getWidth() - 190.0f;
                    g.setColour(palette.text);
                    g.setFont(weighted(3, 16.6f).withExtraKerningFactor(-0.01f));
                    g.drawText(label, juce::Rectangle<float>(textX, r.getCentreY() - 21.5f - 11.0f, textWidth, 22.0f),
                               juce::Justification::centredLeft, true);
                    g.setColour(palette.muted);
                    g.setFont(weighted(0, 12.6f));
                    g.drawText(line, juce::Rectangle<float>(textX, r.getCentreY() + 3.5f, textWidth, 18.0f),
                               juce::Justification::centredLeft, true);
                    strokeIcon(g, arrowPath, {r.getRight() - 42.0f, r.getCentreY() - 10.0f, 20.0f, 20.0f},
                               highlighted ? appearance::readableAccent() : palette.text2, 1.6f);
                },
                [this, target] { go(target); })));
        }
    } else if (stepWord == "reason") {
        backLink = add(ui::backLink(text(Text::migrationHelpEntry), [this] { go({}); }));
        // Pressing an option shows this step again with its position in the argument, so which one
        // is chosen is fixed for the life of the page.
        for (int i = 0; i < static_cast<int>(restoreReasons.size()); ++i) {
            const juce::String label = text(restoreReasons[static_cast<std::size_t>(i)].label);
            const bool chosen = i == reason;
            options.push_back(add(std::make_unique<Clickable>(
                label,
                [label, chosen](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
                    const auto& palette = appearance::colours();
                    const auto shape = cutCornerPath(r.reduced(0.5f), 10.0f, 6.0f);
                    g.setColour(chosen ? palette.accentSoft : highlighted ? palette.chipHover : palette.block);
                    g.fillPath(shape);
                    g.setColour(chosen ? palette.accentLine : palette.blockLine);
                    g.strokePath(shape, juce::PathStrokeType(1.0f));
                    g.setColour(chosen ? appearance::readableAccent() : palette.text2);
                    g.setFont(weighted(chosen ? 2 : 1, 16.0f));
                    g.drawText(label, r.withTrimmedLeft(22.0f), juce::Justification::centredLeft, true);
                },
                [this, i] { go("reason:" + product + ":" + juce::String(i)); })));
            options.back()->setCallback([chosen] { return chosen; });
        }
        // Continue carries the chosen position on to the next step; its callback tests the reason
        // again besides the disabled state set below.
        primary = add(help::button(text(Text::migrationContinue), true, [this] {
            if (reason >= 0) go("confirm:" + product + ":" + juce::String(reason));
        }, false, 16.6f, false));
        primary->setEnabled(reason >= 0);
    } else if (stepWord == "confirm") {
        // The title may hold a line break, which is turned into a space because the back link is a
        // single line.
        const juce::String back = textWith(Text::migrationReasonTitle, {{"product", name}}).replace("\n", " ");
        backLink = add(ui::backLink(back, [this] { go("reason:" + product + ":" + juce::String(reason)); }));
        primary = add(help::button(text(Text::migrationRestore), true, [this] { restoreNow(); }, false, 16.6f, false));
        secondary = add(help::button(text(Text::commonCancel), false, [this] { showHelp(); }, false, 16.6f, false));
    } else {
        primary = add(help::button(text(Text::migrationRestoredDone), true, [this] { showHelp(); }, false, 16.6f, false));
        // Decided once, when the page is built: while the restore still runs the button stays
        // hidden, and nothing in this class shows it later. A new page has to be built for it to
        // appear.
        primary->setVisible(finishedRestore() != nullptr || restoredEntry() != nullptr);
    }
}

// An empty argument leads back to the product list, as the constructor reads it as pick.
void RestorePage::go(const juce::String& argument) {
    if (actions.show) actions.show(Page::restore, argument);
}

void RestorePage::showHelp() {
    if (actions.show) actions.show(Page::help, {});
}

// The first item with this identity decides both versions, the former one being that of its first
// copy with a version. Either may come back empty, and the callers then choose a wording without
// it.
std::pair<juce::String, juce::String> RestorePage::versions(const juce::String& of, const juce::String& label) const {
    juce::String current, former;
    for (const auto& item : session.migration.items) {
        if (item.identity != of) continue;
        current = item.version;
        for (const auto& copy : item.copies)
            if (copy.version.isNotEmpty()) {
                former = copy.version;
                break;
            }
        break;
    }
    // The installed copies are compared with the product's name, not with the former identity, and
    // excluded copies or copies without a version do not count.
    if (current.isEmpty())
        for (const auto& copy : session.installed.copies)
            if (!copy.excluded && copy.version.isNotEmpty() && copy.productId.equalsIgnoreCase(label)) {
                current = copy.version;
                break;
            }
    return {current, former};
}

// The pointer leads into the session's own list and is null when the product has no restored
// entry; it must not be kept past a change of the session.
const migration::Snapshot::Restored* RestorePage::restoredEntry() const {
    for (const auto& card : session.migration.restored)
        if (card.identity == product) return &card;
    return nullptr;
}

const migration::Snapshot* RestorePage::finishedRestore() const {
    const auto& s = session.migration;
    // The snapshot describes a single restore, so a finished one counts here just when it was for
    // this product.
    return s.restoreProduct == product && s.restoreFinished ? &s : nullptr;
}

juce::String RestorePage::failureShown() const {
    // The other steps have no place for the message, so they report none even when one is still
    // recorded.
    return stepWord == "confirm" ? actions.failureOf(pressed::restore(product)) : juce::String();
}

void RestorePage::restoreNow() {
    // The reason comes from the argument text and may be any number; one outside the table asks
    // for nothing.
    if (!actions.restore || reason < 0 || reason >= static_cast<int>(restoreReasons.size())) return;
    const juce::String key = pressed::restore(product);
    // The old message is withdrawn before the new attempt, so it cannot be taken for the answer to
    // this press.
    if (actions.leaveFailure) actions.leaveFailure(key, {});
    const auto result = actions.restore(product, restoreReasons[static_cast<std::size_t>(reason)].reason);
    if (result == migration::RestoreResult::started) {
        // This asks the shell to show another page, so nothing of this one is touched afterwards.
        go("done:" + product);
        return;
    }
    // Every refusal other than the three named here, such as a product that can no longer be
    // restored, gets the last text.
    const juce::String why = text(result == migration::RestoreResult::busy          ? Text::migrationRestoreBusy
                                  : result == migration::RestoreResult::dawOpen     ? Text::installerCloseDawRetry
                                  : result == migration::RestoreResult::agentSilent ? Text::statusTimeout
                                                                                    : Text::migrationRestoreGone);
    // Left under the button as well; the page is built again to show it.
    if (actions.leaveFailure)
        actions.leaveFailure(key, why);
    else if (actions.say)
        actions.say(why);
}

juce::String RestorePage::title() const {
    if (stepWord == "pick") return text(Text::migrationPickTitle);
    if (stepWord == "reason") return textWith(Text::migrationReasonTitle, {{"product", name}});
    if (stepWord == "confirm")
        return formerVersion.isNotEmpty()
                   ? textWith(Text::migrationRestoreTitle, {{"product", name}, {"version", formerVersion}})
                   : textWith(Text::migrationRestoreTitleAny, {{"product", name}});
    // A finished restore counts as restored as soon as one format has result 0: results 1 and 0
    // give the restored title, results 1 and 2 the failed one. A finished restore with no formats
    // at all is also titled as failed.
    if (const auto* finished = finishedRestore()) {
        bool anyBack = false;
        for (const auto& format : finished->restoreFormats) anyBack = anyBack || format.result == 0;
        if (!anyBack) return textWith(Text::migrationRestoreFailedTitle, {{"product", name}});
    } else if (restoredEntry() == nullptr) {
        // Still running: the outcome may yet be a failure, so nothing is called restored.
        return formerVersion.isNotEmpty()
                   ? textWith(Text::migrationRestoringTitle, {{"product", name}, {"version", formerVersion}})
                   : textWith(Text::migrationRestoringTitleAny, {{"product", name}});
    }
    return formerVersion.isNotEmpty()
               ? textWith(Text::migrationRestoredTitle, {{"product", name}, {"version", formerVersion}})
               : textWith(Text::migrationRestoredTitleAny, {{"product", name}});
}

// Results 0 and 2 give three lines: the format that is back, the lost one marked as an error, and
// the closing lead.
std::vector<std::pair<juce::String, bool>> RestorePage::doneLines() const {
    std::vector<std::pair<juce::String, bool>> lines;
    const auto* finished = finishedRestore();
    bool anyBack = false;
    if (finished != nullptr)
        for (const auto& entry : finished->restoreFormats) {
            const Text key = entry.result == 0   ? Text::migrationRestoreFormatBack
                             : entry.result == 1 ? Text::migrationRestoreFormatKept
                             : entry.result == 3 ? Text::migrationRestoreFormatNone
                                                 : Text::migrationRestoreFormatLost;
            // Only result 2 is an error; a format that was kept or never had a former edition is
            // plain information.
            lines.emplace_back(textWith(key, {{"format", entry.format.toUpperCase()}}), entry.result == 2);
            anyBack = anyBack || entry.result == 0;
        }
    // The lead needs something that came back, or a restored entry when no finished restore is
    // held for this product. A finished restore with nothing back adds no closing line, and one
    // still running says so instead.
    if ((finished != nullptr && anyBack) || (finished == nullptr && restoredEntry() != nullptr))
        lines.emplace_back(text(Text::migrationRestoredLead), false);
    else if (finished == nullptr)
        lines.emplace_back(text(Text::migrationRestoring), false);
    return lines;
}

int RestorePage::arrange(int viewWidth) {
    // A view of 1000 gives the full 760 with x at 120; a view of 700 gives 636 with x at 32, so 32
    // stay free at each side.
    width = static_cast<float>(std::min(viewWidth - 64, 760));
    x = static_cast<float>(juce::roundToInt((static_cast<float>(viewWidth) - width) / 2.0f));
    // The measuring pass returns the bottom of the last element, and 56 of space is added below
    // it.
    return juce::roundToInt(layOut(nullptr)) + 56;
}

void RestorePage::paint(juce::Graphics& g) { layOut(&g); }

// Returns the y below the last element. With a null context it measures and places the widgets,
// with one it also paints; y must advance alike in both passes, or the page height and the button
// places would not fit the text.
float RestorePage::layOut(juce::Graphics* g) {
    const auto& palette = appearance::colours();
    const float zoom = appearance::textZoom();
    if (backLink != nullptr)
        backLink->setBounds(juce::roundToInt(x), 32, labelWidth(backLink->getName()) + 28, 20);

    // The first three steps have a back link above the title; the last has none and starts lower.
    float y = stepWord == "pick" || stepWord == "reason" || stepWord == "confirm" ? 90.0f : 170.0f;
    const juce::Font big = titleFace(44.0f);
    // 38.26087 is 44 / 1.15, the size titleFace works out, so the line step grows with the font
    // and the zoom.
    const float pitch = 38.26087f * 1.06f * zoom;
    // The title breaks just where its text has line breaks; it is not wrapped to the width.
    for (const auto& line : juce::StringArray::fromLines(title())) {
        if (g != nullptr) {
            g->setColour(palette.text);
            g->setFont(big);
            g->drawText(line, juce::Rectangle<float>(x, y, width, pitch), juce::Justification::centredLeft, false);
        }
        y += pitch;
    }

    const juce::Font bodyFont = weighted(0, 17.2f);
    // 14.956523 is the body size 17.2 / 1.15; a change of one needs the other.
    const float bodyPitch = 14.956523f * 1.5f * zoom;
    const auto buttonWidth = [](Clickable* button) { return static_cast<int>(largeButtonWidth(button->getName())); };

    if (stepWord == "pick") {
        y += 20.0f;
        // Spaces inside the date become non-breaking ones, so word wrap cannot split it over two
        // lines.
        const juce::String lead =
            textWith(Text::migrationPickLead,
                     {{"date", dateText(juce::Time(keptUntilOf(session.migration))).replace(" ", juce::String::fromUTF8("\xc2\xa0"))}});
        // At least 52 is reserved, so a short lead does not pull the cards up.
        y += std::max(52.0f, paragraph(g, lead, bodyFont, palette.body, x, y, std::min(width, 700.0f), bodyPitch));
        y += 20.0f + 32.0f;
        for (auto* card : cards) {
            card->setBounds(juce::roundToInt(x), juce::roundToInt(y), juce::roundToInt(width), 84);
            // A card is 84 high, which leaves 10 between two of them.
            y += 94.0f;
        }
    } else if (stepWord == "reason") {
        y += 30.0f;
        for (auto* option : options) {
            option->setBounds(juce::roundToInt(x), juce::roundToInt(y), 640, 54);
            y += 64.0f;
        }
        y += 20.0f;
        primary->setBounds(juce::roundToInt(x), juce::roundToInt(y), buttonWidth(primary), 52);
        y += 52.0f;
    } else if (stepWord == "confirm") {
        y += 30.0f;
        // The row is 76 high: the cover of 46 with 15 above and 15 below, between two divider
        // lines.
        const float top = y;
        if (g != nullptr) {
            g->setColour(palette.divider);
            g->fillRect(x, top, width, 1.0f);
            g->fillRect(x, top + 76.0f, width, 1.0f);
            productCover(*g, session, pictures, name, {x, top + 15.0f, 84.0f, 46.0f});
            g->setColour(palette.text);
            g->setFont(weighted(3, 16.6f).withExtraKerningFactor(-0.01f));
            g->drawText(name, juce::Rectangle<float>(x + 102.0f, top + 16.5f, width - 102.0f, 22.0f),
                        juce::Justification::centredLeft, true);
            juce::AttributedString versionLine;
            const juce::Font small = weighted(0, 12.6f);
            // A current version that is not known shows as a question mark, while an unknown
            // former one is dropped together with its arrow.
            versionLine.append(textWith(Text::migrationHarbelleVersion,
                                        {{"version", currentVersion.isNotEmpty() ? currentVersion : juce::String("?")}}),
                               small, palette.muted);
            if (formerVersion.isNotEmpty()) {
                versionLine.append(juce::String::fromUTF8(" \xe2\x86\x92 "), small, palette.muted);
                versionLine.append(formerVersion, small, appearance::readableAccent());
            }
            versionLine.draw(*g, {x + 102.0f, top + 41.5f, width - 102.0f, 18.0f});
        }
        // Set outside the painting block, so the measuring pass skips the same 99.
        y = top + 99.0f;
        y += paragraph(g, text(Text::migrationRestoreWarning), weighted(2, 16.0f), palette.text, x, y, width,
                       16.0f / 1.15f * 1.5f * zoom);
        // The same range test as in restoreNow: without a valid reason the line is left out and
        // takes no height.
        if (reason >= 0 && reason < static_cast<int>(restoreReasons.size())) {
            y += 8.0f;
            const juce::String why = textWith(
                Text::migrationRestoreReason,
                {{"reason", firstLower(text(restoreReasons[static_cast<std::size_t>(reason)].label))}});
            y += paragraph(g, why, weighted(0, 14.3f), palette.muted, x, y, width, 14.3f / 1.15f * 1.5f * zoom);
        }
        y += 30.0f;
        primary->setBounds(juce::roundToInt(x), juce::roundToInt(y), buttonWidth(primary), 52);
        secondary->setBounds(primary->getRight() + 22, juce::roundToInt(y), buttonWidth(secondary), 52);
        y += 52.0f;
        // Emptied in every pass, so no old area remains once the message is gone.
        failureBox = {};
        if (const juce::String failure = failureShown(); failure.isNotEmpty()) {
            y += 14.0f;
            const float h = paragraph(g, failure, weighted(0, 14.3f), palette.errorText, x, y, width,
                                      14.3f / 1.15f * 1.5f * zoom);
            // The measured height is part of y, so a shown failure makes the page longer by it and
            // the gap above.
            failureBox = {x, y, width, h};
            y += h;
        }
    } else {
        y += 20.0f;
        const auto lines = doneLines();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) y += 6.0f;
            y += paragraph(g, lines[i].first, bodyFont, lines[i].second ? palette.errorText : palette.body, x, y, width,
                           bodyPitch);
        }
        // Fills one body line up to 52 before the gap of 34. At zoom 1 the body pitch is about
        // 22.4, so about 29.6 + 34 = 63.6 is added; at a large zoom the first part stops at zero.
        y += std::max(52.0f - bodyPitch, 0.0f) + 34.0f;
        primary->setBounds(juce::roundToInt(x), juce::roundToInt(y), buttonWidth(primary), 52);
        y += 52.0f;
    }
    return y;
}

}  // namespace torva::nexory::ui
