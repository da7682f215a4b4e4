/*
 * Holds what the help and support pages share: page titles, a layout frame worked out from the
 * page width, and the base for pages that listen to the inbox. arrange sets the frame and runs
 * walk without a graphics context to measure and register spoken texts; painting runs the same
 * walk with one. The helpers serve both passes, so the heights they return must not depend on g.
 * The back link and the back step read the same stack.
 */
#include "app/support/support_screens.h"

#include <cmath>

#include "app/actions/actions.h"
#include "app/actions/page_metrics.h"
#include "app/actions/support_ui.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/store/catalogue/product_record.h"
#include "app/store/catalogue/session.h"
#include "app/support/support_text.h"

namespace torva::nexory::ui {
namespace {

// Finds a creator through the products in the session. Empty when no product carries both the id
// and a name; the caller then shows the general title.
juce::String creatorName(const Session& session, const juce::String& creatorId) {
    for (const auto& product : session.products)
        if (creatorField(product, "creatorId") == creatorId && creatorField(product, "name").isNotEmpty())
            return creatorField(product, "name");
    return {};
}

}  // namespace

juce::String screenTitle(Page page, const juce::String& argument, const Session& session) {
    switch (page) {
        case Page::plugins: return text(Text::catalogueTitle);
        case Page::product: {
            const auto* product = findProduct(session, argument);
            return product != nullptr && product->name.isNotEmpty() ? product->name : text(Text::catalogueTitle);
        }
        case Page::software: return text(Text::catalogueSoftwareTitle);
        case Page::creators: return text(Text::creatorsTitle);
        case Page::creator: {
            const auto name = creatorName(session, argument);
            return name.isNotEmpty() ? name : text(Text::creatorsTitle);
        }
        case Page::library: return text(Text::libraryTitle);
        case Page::account: return text(Text::accountTitle);
        case Page::help:
            if (argument == "plugin") return text(Text::helpPlugin);
            if (argument == "account") return text(Text::helpAccount);
            return text(Text::helpTitle);
        case Page::home: return text(Text::navHome);
        case Page::restore: return text(Text::migrationHelpEntry);
        case Page::requests: return text(Text::helpRequests);
        case Page::write: return text(Text::helpWrite);
    }
    return {};
}

PageFrame PageFrame::of(const juce::Component& component, int width) {
    PageFrame f;
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* viewport = dynamic_cast<juce::Viewport*>(parent)) {
            f.visibleHeight = viewport->getHeight();
            break;
        }
    const auto w = static_cast<float>(width);
    const auto shell = static_cast<float>(pageViewportWidth);
    // The page can be a little narrower than the shell's viewport, as when a scroll bar takes
    // room. Up to 40 pixels of difference the shell's width counts, so a page of 1185 in a
    // viewport of 1200 is laid out by the breakpoints for 1200.
    f.viewWidth = shell >= w && shell <= w + 40.0f ? shell : w;
    f.windowHeight = static_cast<float>(f.visibleHeight + chromeTop);
    const auto padding = static_cast<float>(appearance::metrics().pagePadding);
    f.margin = std::max(padding, (f.viewWidth - 1600.0f) / 2.0f);
    // The right edge keeps clear of both the view's margin and the page's padding. With a padding
    // of 40, a view of 1200 and a page of 1185 give 1145 - 40 = 1105.
    f.contentWidth = std::min(f.viewWidth - f.margin, w - padding) - f.margin;
    return f;
}

SupportScreen::SupportScreen(Actions& a, const Session& s) : Screen(a, s), spoken(*this) {
    supportUi = actions.support.get();
    if (auto* box = inbox()) box->addListener(this);
}

// Has to reach the inbox the constructor registered with, so supportUi and its inbox must outlive
// the screen and stay the same.
SupportScreen::~SupportScreen() {
    if (auto* box = inbox()) box->removeListener(this);
}

inbox::Inbox* SupportScreen::inbox() const { return supportUi != nullptr ? supportUi->inbox : nullptr; }

int SupportScreen::arrange(int width) {
    layout = PageFrame::of(*this, width);
    spoken.reset();
    // speaking() hands out the spoken layer only while this is set, so painting registers nothing.
    // hideRest has to wait until walk has placed the texts of this pass.
    measuring = true;
    const float height = walk(nullptr);
    measuring = false;
    spoken.hideRest();
    return std::max(layout.visibleHeight, static_cast<int>(std::ceil(height)) + 14);
}

void SupportScreen::again() {
    // The screen may be deleted before the message runs, hence the safe pointer. Calls are not
    // merged: each one queues its own layout.
    juce::Component::SafePointer<SupportScreen> self(this);
    juce::MessageManager::callAsync([self] {
        if (self == nullptr) return;
        self->resized();
        self->repaint();
    });
}

juce::String SupportScreen::backLabel() const {
    if (supportUi == nullptr || supportUi->backStack.empty()) return text(Text::helpTitle);
    const auto& last = supportUi->backStack.back();
    const juce::String title =
        last.page == Page::home ? text(Text::navHome) : screenTitle(last.page, last.argument, session);
    // A title that ends in a question mark loses it here, together with a space before it.
    return title.trimCharactersAtEnd(" ?");
}

// content gets the top left corner and the width beside the label column, and returns the height
// it used from that corner. The row ends one pad below the lower of note and content: at y 100
// with pad 14 and 60 used, 100 + 1 + 14 + 60 + 14 = 189.
float SupportScreen::formRow(juce::Graphics* g, float y, const juce::String& title, const juce::String& note,
                             const std::function<float(float& x, float& y, float& width)>& content) {
    const auto& c = appearance::colours();
    const float b = layout.narrow() ? 136.0f : layout.wide() ? 320.0f : 200.0f;
    const float pad = layout.compact() ? 10.0f : 14.0f;
    if (g != nullptr) {
        g->setColour(c.divider);
        g->fillRect(layout.margin, y, layout.contentWidth, 1.0f);
    }
    float cx = layout.margin + b;
    float cy = y + 1.0f + pad;
    float cw = layout.contentWidth - b;
    const float used = content(cx, cy, cw);
    const float titleSize = layout.wide() ? 17.0f : 14.5f;
    const float lead = layout.compact() ? 7.0f : 8.0f;
    const float titleY = y + 1.0f + pad + lead + (note.isNotEmpty() ? 5.0f : 0.0f);
    support::drawText(g, speaking(), title, layout.margin, titleY, b - 20.0f, 2, titleSize, 1.4f, c.muted);
    float noteBottom = titleY;
    if (note.isNotEmpty()) {
        const float noteY = titleY + titleSize * 1.4f + 5.0f;
        const float noteSize = layout.wide() ? 15.0f : 13.0f;
        noteBottom = noteY + support::drawText(g, speaking(), note, layout.margin, noteY, b - 20.0f, 0, noteSize,
                                               1.45f, c.muted);
    }
    return std::max(noteBottom, y + 1.0f + pad + used) + pad;
}

float SupportScreen::paragraph(juce::Graphics* g, const juce::String& text, float x, float y, int weight,
                               float maxWidth) {
    if (text.isEmpty()) return 0.0f;
    // A view of 1200 gives 16.8; the limits take over below about 1071 and above about 1357. The
    // line length is counted in regular digits whatever weight is drawn.
    const float size = juce::jlimit(15.0f, 19.0f, layout.viewWidth * 0.014f);
    const float width = std::min(56.0f * support::digitWidth(0, size), maxWidth);
    return support::drawText(g, speaking(), text, x, y, width, weight, size, 1.5f, appearance::colours().text2);
}

float SupportScreen::words(juce::Graphics* g, const juce::String& text, float x, float y, float width, int weight,
                           float size, float lineFactor, juce::Colour colour, bool balance) {
    return support::drawText(g, speaking(), text, x, y, width, weight, size, lineFactor, colour, balance);
}

namespace support {

void goBackOrClose(Actions& actions) {
    auto* ui = actions.support.get();
    if (ui == nullptr || ui->backStack.empty()) {
        if (actions.show) actions.show(Page::help, {});
        return;
    }
    // Copied because the pop destroys the entry, and popped before show so that a page built there
    // finds the stack without this step.
    const auto last = ui->backStack.back();
    ui->backStack.pop_back();
    if (actions.show) actions.show(last.page, last.argument);
}

}  // namespace support
}  // namespace torva::nexory::ui
