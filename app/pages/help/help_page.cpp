// The help page's frame: the step chosen by the topic and phase, the
// layout values and the walk, the store-site addresses and the write
// routing, the focus order, and the account, before, running and sent steps.
#include "app/pages/help/help_page.h"

#include <cmath>

#include "app/actions/actions.h"
#include "app/actions/page_metrics.h"
#include "app/actions/support_ui.h"
#include "app/core/app_settings.h"
#include "app/core/system_facts.h"
#include "app/look/colour_rules.h"
#include "app/look/drawing.h"
#include "app/look/help_widgets.h"
#include "app/look/icons.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/store/catalogue/session.h"
#include "app/support/support_text.h"
#include "app/support/support_widgets.h"
#include "common/names/names.h"

namespace torva::nexory::ui {
namespace {

// Encodes a query value byte by byte from its UTF-8 form, keeping only letters, digits and the
// four marks tested below. A space becomes %20, and an é, being two bytes, becomes %C3%A9.
juce::String percentEncoded(const juce::String& value) {
    const std::string bytes = value.toStdString();
    juce::String out;
    for (const unsigned char ch : bytes) {
        if (std::isalnum(ch) != 0 || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            out << juce::String::charToString(static_cast<juce::juce_wchar>(ch));
        } else {
            // The padding keeps two digits for small bytes: a line feed gives "a", then "0a", then
            // %0A.
            out << "%" << juce::String::toHexString(static_cast<int>(ch)).paddedLeft('0', 2).toUpperCase();
        }
    }
    return out;
}

// Indexed by the kind number given to formUrl, so the order is part of the contract: writeTo is
// called with 2 for billing and 3 for other.
const char* const siteKinds[] = {"technical", "machine", "billing", "other"};

}  // namespace

namespace support {

// Builds the address of the site's request form, or returns an empty string when no store origin
// is set. The product, system and plug-in fields are left out when they are empty.
juce::String formUrl(int kind, const juce::String& productId, const juce::String& pluginVersion) {
    const juce::String origin = appsettings::storeOrigin;
    if (origin.isEmpty()) return {};
    juce::String url = origin + "/mon-compte/support/nouveau?source=nexory&kind=";
    // A kind outside 0 to 3 falls back to "other", so 7 and -1 both stay inside the array.
    url << siteKinds[kind >= 0 && kind <= 3 ? kind : 3];
    if (productId.isNotEmpty()) url << "&product=" << percentEncoded(productId);
    // Cut to 100 characters before the encoding, so that a percent sequence is never split. The
    // encoded value can therefore be longer than 100.
    const juce::String os = juce::String::fromUTF8(osName().c_str()).substring(0, 100);
    if (os.isNotEmpty()) url << "&os=" << percentEncoded(os);
    const juce::String plugin = pluginVersion.substring(0, 100);
    if (plugin.isNotEmpty()) url << "&plugin=" << percentEncoded(plugin);
    url << "&nexory=" << percentEncoded(names::version);
    return url;
}

}  // namespace support

// Chooses one step and creates its controls. The topic and phase are copied and stay fixed for the
// page's life, because walk() picks its layout from the same copies and must match the controls
// made here; a new phase needs a new page.
HelpPage::HelpPage(Actions& a, const Session& s, const juce::String& topic) : HelpScreen(a, s), spoken(*this) {
    help = actions.help.get();
    // Any topic other than these two counts as none and leads to the home step.
    topicShown = topic == "account" || topic == "plugin" ? topic : juce::String();
    phaseShown = help != nullptr ? help->phase : 0;
    setWantsKeyboardFocus(false);
    // Without the help state the other steps have nothing to work on, so even the account topic
    // falls back to home.
    if (help == nullptr) {
        topicShown.clear();
    }
    if (topicShown.isEmpty())
        home();
    else if (topicShown == "account")
        account();
    else if (phaseShown == HelpState::running)
        running();
    else if (phaseShown == HelpState::result)
        result();
    else if (phaseShown == HelpState::sent)
        sent();
    else
        before();
    // Lets globalFocusChanged() scroll to the focused control. The destructor must remove the
    // listener, or the desktop would call a deleted page.
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

HelpPage::~HelpPage() {
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    // Unless a page built in this one's place has already taken the editor.
    if (help != nullptr && editorShown && isParentOf(&help->message)) {
        // The editor belongs to help and outlives the page, so it is detached and not deleted. Its
        // return handler goes too, since one left behind could still be called after the page is
        // gone.
        help->message.onReturnKey = nullptr;
        removeChildComponent(&help->message);
    }
}

// True when there is an inbox with an account key and writing is not blocked. Reading has its own
// block in listsInApp(), so a user may be able to list requests in the app and yet have to write
// on the site, or the reverse.
bool HelpPage::writesInApp() const {
    auto* box = actions.support != nullptr ? actions.support->inbox : nullptr;
    return box != nullptr && box->accountKey.isNotEmpty() && !box->writeBlocked();
}

bool HelpPage::listsInApp() const {
    auto* box = actions.support != nullptr ? actions.support->inbox : nullptr;
    return box != nullptr && box->accountKey.isNotEmpty() && !box->readBlocked();
}

void HelpPage::openSite(const juce::String& path, const char* label) {
    const juce::String origin = appsettings::storeOrigin;
    // With no store origin, open() gets an empty address instead of a bare path.
    if (help != nullptr) help->open(origin.isEmpty() ? juce::String() : origin + path, label);
}

// The argument is used only by the write page in the app, and siteKind only by the site's form, so
// callers pass both and keep them in agreement. The form opened here carries neither product nor
// plug-in version.
void HelpPage::writeTo(const juce::String& argument, int siteKind) {
    if (writesInApp()) {
        if (actions.show) actions.show(Page::write, argument);
        return;
    }
    if (help != nullptr) help->open(support::formUrl(siteKind, {}, {}), "form");
}

Clickable* HelpPage::goBack() {
    backLink = add(help::back(text(Text::helpTitle), [this] {
        // Cleared before show(), because the next HelpPage reads the phase while it is being
        // built.
        if (help != nullptr) help->clear();
        if (actions.show) actions.show(Page::help, {});
    }));
    return backLink;
}

// ---- layout ------------------------------------------------------------------

int HelpPage::arrange(int width) {
    const auto frame = PageFrame::of(*this, width);
    viewHeight = frame.visibleHeight;
    viewWidth = frame.viewWidth;
    windowHeight = frame.windowHeight;
    margin = frame.margin;
    contentWidth = frame.contentWidth;
    // Widths between 1000 and 1500 are neither wide nor narrow. The walks read these flags, so
    // they must be set before the walk below, and painting reuses them unchanged.
    wide = viewWidth >= 1500.0f;
    narrow = viewWidth <= 1000.0f;
    small = narrow && windowHeight <= 640.0f;
    tall = viewHeight > 609;
    spoken.reset();
    // The flag is on for this one walk only: it lets place() move controls and the text helpers
    // feed the spoken texts. hideRest() must follow the walk, once the texts still in use have
    // been placed.
    collecting = true;
    const float height = walk(nullptr);
    collecting = false;
    spoken.hideRest();
    // Needs the bounds and the rightColumnX that the walk has just set.
    setFocusOrder();
    // Fills at least the visible area. A walk that ends at 800.2 in a view of 700 gives 801 + 14 =
    // 815.
    return std::max(viewHeight, static_cast<int>(std::ceil(height)) + 14);
}

// Here collecting is false, so the walk draws without moving controls or spoken texts.
void HelpPage::paint(juce::Graphics& g) { walk(&g); }

// Mirrors the constructor's choice of step, so a step added in one place must be added in the
// other. Returns the y of the content's end.
float HelpPage::walk(juce::Graphics* g) {
    // Minus one means a single column. It is reset on every walk, so that a second column from an
    // earlier, wider layout does not linger.
    rightColumnX = -1.0f;
    if (topicShown.isEmpty()) return walkHome(g);
    // The sent step has no back link and centres itself in the view, so it skips the padding
    // below.
    if (phaseShown == HelpState::sent && topicShown == "plugin") return walkSent(g);
    float y = topPadding();
    // Null in a step that made no back link, such as the running one, which then starts 24 pixels
    // higher.
    if (backLink != nullptr) {
        place(backLink, margin - 7.0f, y, static_cast<float>(support::tagWidth(backLink->getName())), 24.0f);
        y += 24.0f;
    }
    y += 12.0f;
    if (topicShown == "account") return walkAccount(g, y);
    if (phaseShown == HelpState::running) return walkRunning(g, y);
    if (phaseShown == HelpState::result) return walkResult(g, y);
    return walkBefore(g, y);
}

void HelpPage::place(juce::Component* control, float x, float y, float w, float h) {
    // Only the measuring pass places; painting repeats the arithmetic.
    if (control != nullptr && collecting) control->setBounds(juce::Rectangle<float>(x, y, w, h).toNearestInt());
}

float HelpPage::titleSize() const {
    // The tighter dimension decides: a window 900 high with a view 1400 wide gives the smaller of
    // 50.4 and 39.2. The result stays between 24 and 52.
    return juce::jlimit(24.0f, 52.0f, std::min(windowHeight * 0.056f, viewWidth * 0.028f));
}

float HelpPage::paragraphSize() const { return juce::jlimit(15.0f, 19.0f, viewWidth * 0.014f); }

float HelpPage::title(juce::Graphics* g, const juce::String& text, float x, float y, float column) {
    const float s = titleSize();
    // Limits the line to the width of 21 zeros in the title font, or to the column if that is
    // narrower, so long titles wrap early on wide pages.
    const float width = std::min(21.0f * textWidth(support::titleFont(s), "0"), column);
    return support::drawTitle(g, collecting ? &spoken : nullptr, text, x, y, width, s, 1.08f * s,
                              appearance::colours().text);
}

// The digits argument caps the line length in digit widths. At 74 digits of 9 pixels a paragraph
// wraps at 666 pixels, even in a column of 900.
float HelpPage::paragraph(juce::Graphics* g, const juce::String& text, float x, float y, float column, int digits) {
    const float s = paragraphSize();
    const float width = std::min(static_cast<float>(digits) * support::digitWidth(0, s), column);
    return support::drawText(g, collecting ? &spoken : nullptr, text, x, y, width, 0, s, 1.5f,
                             appearance::colours().text2);
}

float HelpPage::words(juce::Graphics* g, const juce::String& text, float x, float y, float width, int weight,
                      float size, float lineFactor, juce::Colour colour) {
    return support::drawText(g, collecting ? &spoken : nullptr, text, x, y, width, weight, size, lineFactor, colour);
}

// Places the buttons from left to right, wrapping at the right limit, and returns the height used:
// 44 for one row, 98 for two, 0 when there is no button. Null entries are skipped, so callers may
// pass optional buttons.
float HelpPage::buttonRow(const std::vector<Clickable*>& buttons, float x, float y, float right) {
    float cx = x;
    float rowY = y;
    bool any = false;
    for (auto* button : buttons) {
        if (button == nullptr) continue;
        const bool external = static_cast<bool>(button->getProperties().getWithDefault("external", false));
        const float w = static_cast<float>(buttonWidth(button->getName(), external, 14.0f));
        // The first button never wraps, even if it is wider than the space; otherwise it would
        // leave an empty row above it.
        if (any && cx + w > right) {
            cx = x;
            rowY += 54.0f;
        }
        place(button, cx, rowY, w, 44.0f);
        cx += w + 12.0f;
        any = true;
    }
    return any ? rowY + 44.0f - y : 0.0f;
}

// Gives the left column order 1 and the right one 2, so the keyboard goes down one column before
// the other. JUCE orders equal numbers by position. The 15 pixel tolerance keeps a control that
// starts slightly left of its column, for instance through rounding, in that column.
void HelpPage::setFocusOrder() {
    for (auto* child : getChildren()) {
        const bool right = rightColumnX > 0.0f && static_cast<float>(child->getX()) >= rightColumnX - 15.0f;
        child->setExplicitFocusOrder(right ? 2 : 1);
    }
    if (topicShown.isEmpty()) {
        // The main button can stand at the card's right end, where the column test above would
        // give it 2, and the usage link sits at the bottom right. They are fixed as first group
        // and last.
        if (primaryAction != nullptr) primaryAction->setExplicitFocusOrder(1);
        if (usageLink != nullptr) usageLink->setExplicitFocusOrder(3);
    }
}

void HelpPage::globalFocusChanged(juce::Component* focused) {
    // Called for focus changes anywhere in the application, so anything but a direct child of this
    // page is ignored.
    if (focused == nullptr || focused->getParentComponent() != this) return;
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    if (viewport == nullptr) return;
    const int top = focused->getY();
    const int height = focused->getHeight();
    const int viewY = viewport->getViewPositionY();
    const int viewH = viewport->getViewHeight();
    // Scrolls just enough to show the control with 10 pixels around it. In a view of 600 at
    // position 0, a control at 580 that is 44 high moves the view to 34. The top edge is tested
    // first, so it wins when the control is taller than the view.
    if (top - 10 < viewY)
        viewport->setViewPosition(viewport->getViewPositionX(), std::max(top - 10, 0));
    else if (top + height + 10 > viewY + viewH)
        viewport->setViewPosition(viewport->getViewPositionX(), top + height + 10 - viewH);
}

// ---- account -----------------------------------------------------------------

void HelpPage::account() {
    goBack();
    struct Row {
        Text label;
        std::function<void()> press;
        bool inApp;
    };
    // Decides only the icon of the purchase row. writeTo() checks again when the row is pressed,
    // so the action follows the state at that moment.
    const bool inApp = writesInApp();
    const std::vector<Row> rows{
        {Text::helpAccountPassword, [this] { openSite("/mon-compte/profil", "profile"); }, false},
        {Text::helpAccountInvoice, [this] { openSite("/mon-compte/facturation", "invoices"); }, false},
        {Text::helpAccountPurchase, [this] { writeTo("billing", 2); }, inApp},
    };
    for (const auto& row : rows) {
        const juce::String label = text(row.label);
        const bool opensPage = row.inApp;
        auto* made = add(std::make_unique<Clickable>(
            label,
            [this, label, opensPage](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
                const auto& c = appearance::colours();
                // The outer limit lifts the smallest size from 16 to 16.5. A view of 1200 gives
                // 15, then 16, then 16.5; one of 1440 gives 18.
                const float size = std::max(juce::jlimit(16.0f, 19.0f, viewWidth * 0.0125f), 16.5f);
                const auto font = support::designFont(1, size);
                g.setColour(c.text);
                g.setFont(font);
                g.drawText(label, r.withTrimmedLeft(14.0f).withTrimmedRight(40.0f), juce::Justification::centredLeft,
                           true);
                strokeIcon(g, opensPage ? icons::arrowRight : icons::externalLink,
                           {r.getRight() - 33.0f, r.getCentreY() - 9.5f, 19.0f, 19.0f}, highlighted ? appearance::readableAccent() : c.muted,
                           1.8f);
            },
            row.press));
        accountChoices.push_back(made);
        // Kept in parallel with accountChoices, one flag per row.
        accountInApp.push_back(opensPage);
    }
    // Safe to read because the fixed list above always yields three rows.
    defaultFocus = accountChoices.front();
}

float HelpPage::walkAccount(juce::Graphics* g, float y) {
    const auto& c = appearance::colours();
    y += title(g, text(Text::helpAccount), margin, y, contentWidth);
    y += 22.0f;
    const float rowH = juce::jlimit(58.0f, 72.0f, std::round(windowHeight * 0.062f));
    // The text width is 47.5 times the font size, capped by the content, plus the 14 pixels by
    // which a row reaches out on each side. A view of 1440 with enough room gives 18 × 47.5 + 28 =
    // 883.
    const float rowW = std::min(contentWidth, juce::jlimit(16.0f, 19.0f, viewWidth * 0.0125f) * 47.5f) + 28.0f;
    const float x = margin - 14.0f;
    for (std::size_t i = 0; i < accountChoices.size(); ++i) {
        if (i > 0) {
            if (g != nullptr) {
                g->setColour(c.divider);
                g->fillRect(x, y, rowW, 1.0f);
            }
            y += 1.0f;
        }
        place(accountChoices[i], x, y, rowW, rowH);
        y += rowH;
    }
    return y;
}

// ---- before --------------------------------------------------------------------

void HelpPage::before() {
    goBack();
    primaryAction = add(help::button(text(Text::helpStart), true, [this] {
        if (help != nullptr) help->startAllPlugins();
    }, false, 14.0f, false));
    const bool inApp = writesInApp();
    secondaryAction = add(help::button(text(Text::helpJustWrite), false, [this] { writeTo({}, 3); }, !inApp, 14.0f,
                                       false));
    defaultFocus = primaryAction;
}

// Puts the panel of what is looked at and never read beside the text from a content width of 900,
// and below it otherwise. At 1000 on a page that is not wide, the text column is 1000 - 320 - 48 =
// 632 pixels.
float HelpPage::walkBefore(juce::Graphics* g, float y) {
    const auto& c = appearance::colours();
    const bool side = contentWidth >= 900.0f;
    const float panelW = wide ? 410.0f : 320.0f;
    const float panelGap = wide ? 80.0f : 48.0f;
    const float column = side ? contentWidth - panelW - panelGap : contentWidth;
    const float top = y;
    y += title(g, text(Text::helpTestTitle), margin, y, column);
    y += 14.0f;
    y += paragraph(g, text(Text::helpBefore) + " " + text(Text::helpNothingSent), margin, y, column, 74);
    y += 22.0f;
    y += buttonRow({primaryAction, secondaryAction}, margin, y, margin + column);

    // What the diagnostic looks at and what it never reads.
    const float pad = wide ? 28.0f : 20.0f;
    const float itemSize = wide ? 16.0f : 14.5f;
    // Draws or measures a heading with its items and returns the y after the last one. That y
    // includes a trailing gap of 6, which the callers take off again when they work out the
    // panel's height.
    const auto list = [&](juce::Graphics* gg, float x, float ly, float w, Text heading, std::vector<Text> items,
                          const char* icon) {
        ly += words(gg, text(heading), x, ly, w, 2, itemSize + 2.0f, 1.4f, c.text);
        ly += 8.0f;
        for (const auto item : items) {
            // Centres the 14 pixel icon on the item's first line, so that it stays at the top when
            // the item wraps. At a size of 14.5 it sits about 3.5 pixels down.
            if (gg != nullptr) strokeIcon(*gg, icon, {x, ly + (itemSize * 1.45f - 14.0f) / 2.0f, 14.0f, 14.0f}, c.muted, 1.8f);
            ly += words(gg, text(item), x + 24.0f, ly, w - 24.0f, 0, itemSize, 1.45f, c.body);
            ly += 6.0f;
        }
        return ly;
    };
    const std::vector<Text> looked{Text::helpLooked1, Text::helpLooked2, Text::helpLooked3, Text::helpLooked4};
    const std::vector<Text> never{Text::helpNever1, Text::helpNever2, Text::helpNever3};
    float panelX, panelY, panelWidth;
    if (side) {
        panelX = margin + column + panelGap;
        panelY = top;
        panelWidth = panelW;
        rightColumnX = panelX;
    } else {
        panelX = margin;
        panelY = y + 24.0f;
        panelWidth = contentWidth;
    }
    // The card must be painted before its contents, but its height is known only after them, so
    // painting uses the height stored by the last measuring walk.
    if (g != nullptr && sidePanelHeight > 0.0f)
        paintCard(*g, {panelX, panelY, panelWidth, sidePanelHeight}, appearance::metrics().cornerPanel, false);
    float inner;
    if (side) {
        float ly = list(g, panelX + pad, panelY + pad, panelWidth - 2.0f * pad, Text::helpLooked, looked, icons::check);
        ly += 12.0f;
        if (g != nullptr) {
            g->setColour(c.divider);
            g->fillRect(panelX + pad, ly, panelWidth - 2.0f * pad, 1.0f);
        }
        ly += 20.0f;
        ly = list(g, panelX + pad, ly, panelWidth - 2.0f * pad, Text::helpNever, never, icons::cross);
        inner = ly - 6.0f + pad - panelY;
    } else {
        // Two lists side by side with a pad at each edge and one between them: a panel of 660 with
        // pads of 20 leaves 300 for each list.
        const float half = (panelWidth - 3.0f * pad) / 2.0f;
        const float a = list(g, panelX + pad, panelY + pad, half, Text::helpLooked, looked, icons::check);
        const float b = list(g, panelX + 2.0f * pad + half, panelY + pad, half, Text::helpNever, never, icons::cross);
        inner = std::max(a, b) - 6.0f + pad - panelY;
    }
    if (g == nullptr) sidePanelHeight = inner;
    // The panel can be taller than the text beside it, so the page ends at the lower of the two.
    return std::max(y, panelY + inner);
}

// ---- running -------------------------------------------------------------------

void HelpPage::running() {
    // Stops the run before show(), so that the help page built next does not find it still
    // running.
    secondaryAction = add(help::button(text(Text::helpStop), false, [this] {
        if (help != nullptr) help->stop();
        if (actions.show) actions.show(Page::help, {});
    }, false, 14.0f, false));
    defaultFocus = secondaryAction;
}

float HelpPage::walkRunning(juce::Graphics* g, float y) {
    const auto& c = appearance::colours();
    y += title(g, text(Text::helpRunningPc), margin, y, contentWidth);
    y += 14.0f;
    y += paragraph(g, text(Text::helpRunningHint), margin, y, contentWidth, 56);
    y += small ? 12.0f : 26.0f;
    const float rowsW = std::min(contentWidth, wide ? 760.0f : 620.0f);
    const float size = wide ? 20.0f : 17.0f;
    // A small window gets a fixed 12 pixels of padding; otherwise the padding grows with the
    // window. At a height of 900 and a font size of 17 the row is 2 × 12.6 + 22.95 = 48.15 pixels
    // high.
    const float rowH = small ? size * 1.35f + 12.0f
                             : juce::jlimit(8.0f, 15.0f, windowHeight * 0.014f) * 2.0f + size * 1.35f;
    bool first = true;
    for (const auto& part : nexory::help::sections()) {
        // Read anew on each walk, so a repaint is enough to show a new tick. The spoken text below
        // changes only in the measuring walk, so it also needs arrange().
        const bool done = help != nullptr && nexory::help::partDone(part, help->sectionsDone);
        const juce::String label = text(part.text);
        if (g != nullptr) {
            if (!first) {
                g->setColour(c.divider);
                g->fillRect(margin, y, rowsW, 1.0f);
            }
            if (done) strokeIcon(*g, icons::tick, {margin, y + rowH / 2.0f - 9.0f, 18.0f, 18.0f}, c.text, 2.2f);
            g->setColour(done ? c.text : c.hint);
            g->setFont(support::designFont(0, size));
            g->drawText(label, juce::Rectangle<float>(margin + 32.0f, y, rowsW - 32.0f, rowH),
                        juce::Justification::centredLeft, true);
        }
        if (collecting)
            spoken.place(label + ", " + text(done ? Text::helpPartDone : Text::helpPartWaiting),
                         {margin, y, rowsW, rowH});
        first = false;
        y += rowH;
    }
    y += 22.0f;
    y += buttonRow({secondaryAction}, margin, y, margin + contentWidth);
    return y;
}

// ---- sent ----------------------------------------------------------------------

void HelpPage::sent() {
    // As in the other steps, the state is changed before show(), because the next page reads it in
    // its constructor.
    secondaryAction = add(help::button(text(Text::helpSentBack), false, [this] {
        if (help != nullptr) help->finish();
        if (actions.show) actions.show(Page::help, {});
    }, false, 14.0f, false));
    defaultFocus = secondaryAction;
}

float HelpPage::walkSent(juce::Graphics* g) {
    const int number = help != nullptr ? help->requestNumber : 0;
    // Request numbers start at 1 here; zero, which also stands for a missing help state, selects
    // the text without a number.
    const juce::String body = number >= 1 ? textWith(Text::helpSentBody, {{"n", juce::String(number)}})
                                          : text(Text::helpSentNoNumber);
    // Runs once to measure and once for real. The first run switches collecting off, or the texts
    // would be placed as if the block began at 0, and counts 44 for the button, the height
    // buttonRow() returns for a single row.
    const auto block = [&](juce::Graphics* gg, float top, bool live) {
        const bool keep = collecting;
        if (!live) collecting = false;
        float y = top;
        y += title(gg, text(Text::helpSentTitle), margin, y, contentWidth);
        y += 14.0f;
        y += paragraph(gg, body, margin, y, contentWidth, 56);
        y += 22.0f;
        if (live)
            y += buttonRow({secondaryAction}, margin, y, margin + contentWidth);
        else
            y += 44.0f;
        collecting = keep;
        return y - top;
    };
    const float height = block(nullptr, 0.0f, false);
    // Centres the block in the view less the 14 pixels that arrange() adds below. A view of 700
    // and a block of 250 give a top of 218. The lower limit keeps a block taller than the view
    // from starting above the page.
    const float top = std::max((static_cast<float>(viewHeight) - 14.0f - height) / 2.0f, small ? 16.0f : 24.0f);
    return top + block(g, top, true);
}

}  // namespace torva::nexory::ui
