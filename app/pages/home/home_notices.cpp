// The home page's notices: the bell's and the restored products', their rows
// and buttons (updates grouped under one), and the memory that lets a
// vanished row fade out and the rows below it slide.
#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/pages/home/notices.h"
#include "app/look/icons.h"
#include "app/look/look_and_feel.h"
#include "app/look/reduced_motion.h"
#include "app/look/shapes.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/ui_clock.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/home/home_page.h"
#include "app/pages/cards/update_buttons.h"
#include "app/store/catalogue/install_state.h"

namespace torva::nexory::ui {
namespace {

// The kind goes in front of the key, so notices of different kinds about the same product keep
// separate entries in the row and slide memories.
juce::String rowKey(const Notice& n) { return juce::String(n.kind) + ":" + n.key; }

// With no hook set, motion counts as allowed.
bool motionReduced() {
    const auto& hook = reducedMotionHook();
    return hook && hook();
}

}  // namespace

// Both memories sit in one static array for the rest of the run, so a page may hold the address of
// its own; index 1 is the public view.
HomeRowsMemory& homeState(bool publicView) {
    static HomeRowsMemory held[2];
    return held[publicView ? 1 : 0];
}

std::vector<Notice> homeNotices(const Session& session) {
    std::vector<Notice> list = collectNotices(session);
    for (const auto& entry : session.migration.restored) {
        // An entry whose product is not in this session or not in the library gives no row.
        const ProductState* product = migrationProduct(session, entry.productId);
        if (product == nullptr || !product->inLibrary) continue;
        const int state = installState(session.installed, product->installation()).state;
        // Not installed, older, partly installed or another build: going back makes sense.
        if (state != 1 && state != 3 && state != 4 && state != 6) continue;
        // The collected list may already hold this restored product. A second notice with the same
        // kind and identity would share its rowKey, and the two rows would overwrite each other's
        // remembered bounds.
        const bool announced = std::any_of(list.begin(), list.end(), [&](const Notice& n) {
            return n.kind == Notice::restored && n.key == entry.identity;
        });
        if (announced) continue;
        Notice n;
        n.kind = Notice::restored;
        n.key = entry.identity;
        n.title = product->name;
        n.picture = product->field("coverPath");
        n.detail = text(Text::migrationRestoredState);
        n.action = text(Text::migrationBackButton);
        // The flag makes buildNoticeRows title the button with the product's name as well as its
        // action.
        n.flag = true;
        list.push_back(n);
    }
    return list;
}

// Walks the notices once, giving each a button and each ungrouped one a row. It appends to rows
// and groupedUpdates without clearing them, so both must be empty on entry.
void HomePage::buildNoticeRows() {
    const int updates = static_cast<int>(
        std::count_if(notices.begin(), notices.end(), [](const Notice& n) { return n.kind == Notice::update; }));
    // A single update keeps a row of its own, and so do several when no action can install them
    // together.
    const bool grouping = updates > 1 && static_cast<bool>(actions.installAll);
    // Indexed like notices, not like rows: slideRows finds a row's button through row.index.
    noticeButtons.assign(notices.size(), nullptr);
    for (std::size_t i = 0; i < notices.size(); ++i) {
        const Notice& n = notices[i];
        const int index = static_cast<int>(i);
        if (grouping && n.kind == Notice::update) {
            // The first update opens the group's only row. With updates at notices 1, 3 and 4,
            // rows gets {true, 1} and groupedUpdates becomes 1, 3, 4.
            if (groupedUpdates.empty()) rows.push_back({true, index});
            groupedUpdates.push_back(index);
            Actions& a = actions;
            auto* button = add(std::make_unique<Clickable>(
                n.action + " " + n.title,
                [](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) {
                    const auto& c = appearance::colours();
                    if (down) b.translate(0, 1);
                    if (hover) {
                        g.setColour(c.text.withAlpha(0.08f));
                        g.fillPath(cutCornerPath(b, 5, 4));
                    }
                    drawIcon(g, icons::downloadArrow, b.reduced(5), hover ? c.text : c.text2, false, 1.8f);
                },
                [&a, n] { runAction(n, a, true); }));
            button->setEnabled(!(actions.queued(n.key) || actions.isChecking(n.key)));
            noticeButtons[i] = button;
            continue;
        }
        rows.push_back({false, index});
        if (n.kind == Notice::update) {
            noticeButtons[i] = add(updateButton(n, actions, 12.5f, true));
            continue;
        }
        // These three kinds get a quiet button; the others are filled with the accent colour.
        const bool filled = n.kind != Notice::appUpdate && n.kind != Notice::migrationWaiting &&
                            n.kind != Notice::pluginsMoved;
        const juce::String label = n.action;
        Actions& a = actions;
        auto* button = add(std::make_unique<Clickable>(
            label,
            [filled, label](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) {
                const auto& c = appearance::colours();
                if (down) b.translate(0, 1);
                g.setColour(filled ? (hover ? c.accentHover : c.accent) : c.text.withAlpha(hover ? 0.15f : 0.09f));
                g.fillPath(cutCornerPath(b, 7, 5));
                drawSqueezedText(g, label, b.reduced(5, 0), console::font(3, 12.5f), filled ? c.accentInk : c.text,
                                 juce::Justification::centred);
            },
            [&a, n] { runAction(n, a, false); }));
        // Labels of several rows can read the same, so where the notice concerns a named item the
        // title adds it to the action.
        const bool titled = !(n.kind == Notice::notifications || n.kind == Notice::appUpdate ||
                              n.kind == Notice::migrationWaiting || n.kind == Notice::pluginsMoved ||
                              (n.kind == Notice::restored && !n.flag) || (n.kind == Notice::reply && n.picture.isEmpty()));
        if (titled) {
            const juce::String title = n.action + " " + n.title;
            button->setCallbacks([title] { return title; }, {});
        }
        noticeButtons[i] = button;
    }
    if (!grouping) return;
    juce::StringArray keys;
    for (const int i : groupedUpdates) keys.add(notices[static_cast<std::size_t>(i)].key);
    // The ui:: is needed: inside the class the plain name means the member button, which hides the
    // function.
    updateAllButton = add(ui::updateAllButton(notices, actions));
    // On the home page it is a card button until the grouped updates run together.
    Clickable* button = updateAllButton;
    // The state is asked at each paint, so the button changes its look without the rows being
    // rebuilt.
    updateAllButton->paint = [this, keys, button](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) {
        const bool batch = actions.allQueued(keys);
        if (actions.updateAllBusy(keys)) {
            paintUpdateAllButton(g, b, hover, down, actions, button, batch);
            return;
        }
        paintCardButton(g, b, false, text(Text::updatesAll), icons::downloadArrow, hover, down, -1);
    };
}

// Forgets remembered rows whose notice is gone. It must run once notices holds the new list and
// before slideRows replaces the remembered rows, which still carry the old bounds.
void HomePage::rememberRows() {
    const bool still = motionReduced();
    juce::StringArray keys;
    for (const auto& n : notices) keys.add(rowKey(n));
    for (auto it = rowsMemory->rows.begin(); it != rowsMemory->rows.end();) {
        if (keys.contains(it->first)) {
            ++it;
            continue;
        }
        // Only a row that was busy at its last layout fades out; the others vanish at once, as all
        // do under reduced motion.
        if (it->second.busy && !still) {
            rowsMemory->leaving.push_back({it->second.notice, it->second.bounds, now()});
            rowsChanged = true;
        }
        it = rowsMemory->rows.erase(it);
    }
}

// Remembers the rows' new places, then moves buttons and spoken elements to where the slide has
// them now. The result says whether another frame is needed; timerCallback keeps it in
// rowsAnimating.
bool HomePage::slideRows() {
    const double t = now();
    const bool still = motionReduced();
    if (!rows.empty()) {
        std::map<juce::String, HomeRowsMemory::RowMemory> fresh;
        for (const auto& row : rows) {
            if (row.grouped || !row.shown) continue;
            const Notice& n = notices[static_cast<std::size_t>(row.index)];
            const juce::String key = rowKey(n);
            // Old tops must be compared before the memory is replaced below. A row that was at 200
            // and is now at 150 gets dy 50, so it starts where it last stood.
            if (rowsChanged) {
                const auto old = rowsMemory->rows.find(key);
                if (old != rowsMemory->rows.end() && old->second.bounds.getY() != row.rowBounds.getY())
                    rowsMemory->slides[key] = {old->second.bounds.getY() - row.rowBounds.getY(), t};
            }
            const bool busy = n.kind == Notice::update && (actions.isChecking(n.key) || actions.queued(n.key));
            fresh[key] = {n, row.rowBounds, busy};
        }
        rowsMemory->rows = std::move(fresh);
        rowsChanged = false;
    }
    bool moving = false;
    for (auto& row : rows) {
        row.slideOffset = 0;
        if (row.grouped || !row.shown) continue;
        const Notice& n = notices[static_cast<std::size_t>(row.index)];
        const auto slide = rowsMemory->slides.find(rowKey(n));
        if (slide != rowsMemory->slides.end()) {
            const double age = t - slide->second.since;
            // The row waits 160 ms while the vanished one fades, then eases out over 350 ms, hence
            // 510. With dy 50, at 335 ms e is 0.5 and the offset 50 × 0.125 = 6.25.
            if (!still && age < 510) {
                const double e = std::clamp((age - 160) / 350, 0.0, 1.0);
                row.slideOffset = static_cast<float>(slide->second.dy * std::pow(1 - e, 3));
                moving = true;
            } else {
                rowsMemory->slides.erase(slide);
            }
        }
        const int dy = static_cast<int>(std::lround(row.slideOffset));
        if (auto* button = noticeButtons[static_cast<std::size_t>(row.index)]; button != nullptr && button->isVisible())
            button->setBounds(row.buttonBounds.translated(0, dy));
        // The spoken elements may be fewer than the notices, so the index is checked first.
        if (static_cast<std::size_t>(row.index) < noticeSpokens.size())
            if (auto* spoken = noticeSpokens[static_cast<std::size_t>(row.index)])
                spoken->setBounds(row.rowBounds.translated(0, row.slideOffset).toNearestIntEdges());
    }
    // Dropped before the result is worked out, so a fade that has just ended does not ask for one
    // more frame.
    dropLeaving();
    return moving || !rowsMemory->leaving.empty();
}

void HomePage::dropLeaving() {
    const double t = now();
    const bool still = motionReduced();
    auto& leaving = rowsMemory->leaving;
    leaving.erase(std::remove_if(leaving.begin(), leaving.end(),
                                 [&](const HomeRowsMemory::LeavingRow& row) {
                                     // A fading row reaching below the top of the beta accesses
                                     // goes at once, or both would be drawn over each other: with
                                     // accessTop 300, a row ending at 320 goes and one ending at
                                     // 290 fades on. The 160 ms match the wait in slideRows and
                                     // must change with it.
                                     return (accessTop >= 0 && accessTop < row.bounds.getBottom()) || still ||
                                            t - row.leftAt >= 160;
                                 }),
                  leaving.end());
}

}  // namespace torva::nexory::ui
