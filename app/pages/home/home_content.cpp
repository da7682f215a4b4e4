// The home page's content: the release list and its memory, the featured
// product and its main button, the controls and what they do, the beta
// accesses and the greeting.
#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/pages/cards/pressed_twice.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/look/dates.h"
#include "app/look/drawing.h"
#include "app/look/look_and_feel.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/look/icons.h"
#include "app/look/reduced_motion.h"
#include "app/look/text_lookup.h"
#include "app/look/ui_clock.h"
#include "app/pages/cards/beta_question.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/cards/card_facts.h"
#include "app/pages/cards/card_buttons.h"
#include "app/pages/home/hero_renders.h"
#include "app/pages/home/home_page.h"
#include "app/pages/cards/offer_buttons.h"
#include "app/store/catalogue/beta_release.h"
#include "app/store/catalogue/product_record.h"
#include "common/names/names.h"

namespace torva::nexory::ui {

// One memory per view, the public one at index 1, both living as long as the program. A page takes
// a pointer to its own in its constructor, so what is written there (the order, the chosen key,
// the count of live pages) is found by the next page of that view.
HomeListMemory& homeTextsState(bool publicView) {
    static HomeListMemory held[2];
    return held[publicView ? 1 : 0];
}

void resetHomePublicView() {
    // A page of the public view may still be alive while it reopens.
    const int live = homeTextsState(true).livePages;
    // Cleared in place, as a living page still points at this very object. The count is put back
    // because that page's destructor will take one off: from a zeroed count it would reach -1, and
    // the destructor's test for a sum of 0 would go wrong.
    homeTextsState(true) = {};
    homeTextsState(true).livePages = live;
    homeState(true) = {};
}

// Keys in the session's own order, not the shelf's: releaseList compares two of these lists to
// tell whether the catalogue itself was reordered.
juce::StringArray catalogueKeys(const Session& session) {
    juce::StringArray keys;
    for (const auto& product : session.products) keys.add(product.key());
    return keys;
}

std::vector<const ProductState*> releaseList(const Session& session, HomeListMemory& memory, bool refresh) {
    return releaseList(session, memory, refresh, juce::Time::currentTimeMillis());
}

// Takes the shelf's list, then puts it back in the remembered order when that order still holds.
// Each call also rewrites the memory, so it is not a plain query: a second call compares with what
// the first one left.
std::vector<const ProductState*> releaseList(const Session& session, HomeListMemory& memory, bool refresh,
                                             std::int64_t now) {
    // Kept in catalogue order and compared whole with the remembered list further down, so a
    // promotion that starts or ends is enough to give up the old order.
    juce::StringArray promoted;
    for (const auto& product : session.products)
        if (promotionState(session, product, now).active) promoted.add(product.key());
    std::vector<const ProductState*> list = homeShelf(session, promoted);
    const juce::StringArray catalogue = catalogueKeys(session);

    bool reorderedCatalogue = false;
    // Only the keys present both then and now are compared, once in each order, so a product added
    // or removed is no reordering. From A, B, C to B, D, C both lists are B, C: nothing changed.
    // From A, B, C to C, A they are A, C and C, A: reordered. Another account's memory is not
    // compared at all.
    if (memory.accountKey == session.account) {
        juce::StringArray known, present;
        for (const auto& key : memory.catalogueKeys)
            if (catalogue.contains(key)) known.add(key);
        for (const auto& key : catalogue)
            if (memory.catalogueKeys.contains(key)) present.add(key);
        if (known != present) {
            // The slide chosen earlier is forgotten with the old order; featuredIndex then falls
            // back to the first released product.
            memory.currentKey = {};
            reorderedCatalogue = true;
        }
    }
    // A stamp of 0 means no order was ever kept. The age is in milliseconds and the limit one
    // short of half an hour: 1799999 still reuses the order, 1800000 does not.
    bool reuse = refresh && !reorderedCatalogue && memory.orderStamp != 0 && now - memory.orderStamp <= 1799999 &&
                 memory.accountKey == session.account && memory.promoted == promoted &&
                 memory.order.size() == static_cast<int>(list.size());
    // Equal sizes do not prove equal lists: one product may have gone and another come. An unknown
    // key would have index -1 in the sort below and jump to the front, so a single one cancels the
    // reuse.
    if (reuse)
        for (const auto* product : list)
            if (!memory.order.contains(product->key())) reuse = false;
    if (reuse)
        std::stable_sort(list.begin(), list.end(), [&](const ProductState* a, const ProductState* b) {
            return memory.order.indexOf(a->key()) < memory.order.indexOf(b->key());
        });

    memory.accountKey = session.account;
    memory.order.clear();
    for (const auto* product : list) memory.order.add(product->key());
    memory.promoted = promoted;
    memory.catalogueKeys = catalogue;
    // The stamp moves only when a fresh order is taken, so refreshes do not prolong an old one.
    // Stamped at minute 0 and reused at minute 20, the order is still given up at minute 31.
    if (!reuse) memory.orderStamp = now;
    return list;
}

// The chosen product's index if it is in the list and released, else the first released one's,
// else -1. A chosen product at another stage is passed over like the rest: with stages 1, 0, 0 and
// the first one chosen, the result is 1.
int featuredIndex(const std::vector<const ProductState*>& list, const juce::String& chosenKey) {
    const auto released = [&](std::size_t i) { return stageOf(*list[i]) == 0; };
    int first = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!released(i)) continue;
        if (chosenKey.isNotEmpty() && list[i]->key() == chosenKey) return static_cast<int>(i);
        if (first < 0) first = static_cast<int>(i);
    }
    return first;
}

std::vector<HomeCard> homeAccesses(const Session& session) {
    std::vector<HomeCard> list;
    for (const auto& product : session.products)
        if (auto access = homeCardState(session, product)) list.push_back(*access);
    return list;
}

juce::String pickGreeting() {
    // Drawn once for the whole run, so that repaints and new pages keep the same greeting. The
    // words are read anew on each call and the number wrapped to how many there are: with 4 drawn
    // and three greetings, 4 % 3 gives index 1, the second.
    static const int n = juce::Random::getSystemRandom().nextInt(5);
    juce::StringArray parts;
    parts.addTokens(text(Text::homeGreetings), ",", "");
    parts.trim();
    parts.removeEmptyStrings();
    if (parts.isEmpty()) return "Hey";
    return parts[n % parts.size()];
}

// Empty until someone sets it; the page's active sense then takes the window to be in front.
std::function<bool()>& windowInFrontHook() {
    static std::function<bool()> hook;
    return hook;
}

namespace {

// Home pages built or gone so far: a wait for the hero's pictures to go ends
// in nothing when another home page came meanwhile.
int homePageChanges = 0;

}  // namespace

HomePage::HomePage(Actions& a, const Session& s) : Screen(a, s) {
    listMemory = &homeTextsState(session.publicView);
    rowsMemory = &homeState(session.publicView);
    ++homePageChanges;
    // Read before this page adds itself to the count, or it would be true for every page. A page
    // built while another of its view is alive may keep the remembered order; one opened with none
    // alive takes a fresh order from the shelf.
    const bool refresh = listMemory->livePages > 0;
    ++listMemory->livePages;
    readingAtStart = session.reading;

    senses.showing = [this] { return isShowing(); };
    senses.active = [this] {
        if (!isShowing()) return false;
        const auto& inFront = windowInFrontHook();
        return !inFront || inFront();
    };
    senses.mouse = [this]() -> std::optional<juce::Point<int>> {
        // Children count here, so the pointer over a card or button is still over the page; the
        // position is relative to the page, whichever child is under it.
        if (!isMouseOver(true)) return std::nullopt;
        return getMouseXYRelative();
    };
    senses.hoveredCard = [this] {
        for (std::size_t i = 0; i < cards.size(); ++i)
            if (cards[i]->isMouseOver(false)) return static_cast<int>(i);
        return -1;
    };

    products = releaseList(session, *listMemory, refresh);
    current = featuredIndex(products, listMemory->currentKey);
    // With nothing released the whole list is emptied, even if it held products at other stages.
    // So a list that is not empty has at least one released product, and current starts on it.
    if (current < 0) {
        products.clear();
        current = 0;
    }

    // Must come before the prefetch, which reads the notices' pictures, and before the early
    // return, so that a home without products has its notices too.
    notices = homeNotices(session);
    rememberRows();
    // What the first paint shows, decoded from disk side by side meanwhile.
    if (session.images != nullptr)
        for (const auto& path : firstPaintPictures()) session.images->prefetch(path);
    if (products.empty()) return;

    addMouseListener(this, true);
    buildControls();
    lastTurn = now();
    // With a single released product a turn would only come back to it, so neither the timer nor
    // the focus listener is set up.
    if (releasedCount() > 1) {
        rotation.tick = [this] { rotate(); };
        armRotation(false);
        juce::Desktop::getInstance().addFocusChangeListener(&rotation);
    }
}

// Each path once, in the order the pictures are wanted. With covers A, B, C and current at 2 the
// result starts C, A, B: the loop over all products meets C again and the helper drops it. The
// notices' own pictures follow, each with the cover of the product it names.
std::vector<juce::String> HomePage::firstPaintPictures() const {
    std::vector<juce::String> paths;
    const auto add = [&paths](const juce::String& path) {
        if (path.isNotEmpty() && std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    };
    // The featured cover first: the hero's renders are made from it.
    if (!products.empty()) add(products[static_cast<std::size_t>(current)]->field("coverPath"));
    for (const auto* product : products) add(product->field("coverPath"));
    for (const auto& notice : notices) {
        add(notice.picture);
        for (const auto& product : session.products)
            if (notice.key.isNotEmpty() && product.key() == notice.key) add(product.field("coverPath"));
    }
    return paths;
}

HomePage::~HomePage() {
    // The desktop keeps a bare pointer to the rotation, a member of this page, so it must be taken
    // off before the page goes. Removing it when it was never added does nothing.
    juce::Desktop::getInstance().removeFocusChangeListener(&rotation);
    rotation.stopTimer();
    stopTimer();
    removeMouseListener(this);
    --listMemory->livePages;
    // What was made ahead for slides to come goes with the page.
    dropSlidesAhead();
    forgetGlowTint();
    // The hero's pictures outlive the page (one is built on every visit).
    // Once no home page has shown for the loader's minimum age, only those
    // of the slide it showed stay: what a switch back paints first.
    const int change = ++homePageChanges;
    // Pages of both views count, so one still alive in either means no wait is started. The
    // callback holds only the number, as the page is gone by then: if this page leaves it at 2 and
    // another is built, it is 3 when the delay ends and nothing is dropped.
    if (homeTextsState(false).livePages + homeTextsState(true).livePages == 0)
        juce::Timer::callAfterDelay(static_cast<int>(CatalogueImages::minimumAgeMs), [change] {
            if (change == homePageChanges) keepShownSlideOnly();
        });
}

const ProductState* HomePage::featured() const {
    if (products.empty()) return nullptr;
    // The index is clamped, as in the cards' selected test, so both agree on the slide shown. Null
    // comes back only for an empty list, which callers must expect.
    return products[static_cast<std::size_t>(std::clamp(current, 0, static_cast<int>(products.size()) - 1))];
}

bool HomePage::isReleasedAt(int index) const {
    return index >= 0 && index < static_cast<int>(products.size()) && stageOf(*products[static_cast<std::size_t>(index)]) == 0;
}

int HomePage::releasedCount() const {
    int n = 0;
    for (std::size_t i = 0; i < products.size(); ++i) n += isReleasedAt(static_cast<int>(i)) ? 1 : 0;
    return n;
}

// Counts released slides only, so the result is a place among those the rotation stops at, not an
// index in the list: with stages 0, 1, 0 and current at 2 it is 1.
int HomePage::releasedBefore() const {
    int n = 0;
    for (int i = 0; i < std::min(current, static_cast<int>(products.size())); ++i) n += isReleasedAt(i) ? 1 : 0;
    return n;
}

// Worked out afresh on each call, for the painter as for pressHero. The offer gives the label,
// style and icon first; a check under way then replaces them, a running install replaces the label
// and percent, and an idle install button has its label passed through the actions.
HeroAction HomePage::heroAction() const {
    HeroAction state;
    const ProductState* product = featured();
    if (product == nullptr) return state;
    const offer::Offer o = offerState(session, *product, static_cast<bool>(actions.install), true);
    if (o.primary == offer::Do::none) return state;
    state.installs = offer::installs(o.primary);
    state.label = offerLabel(session, *product, o, o.primary);
    state.style = offer::styleOf(o.primary);
    // Only the actions that install carry the download arrow; buying opens a page.
    state.icon = offer::iconOf(o.primary);
    const juce::String key = product->key();
    if (actions.isChecking(key)) {
        state.busy = true;
        state.label = text(Text::installChecking);
        state.style = 2;
        state.icon = nullptr;
        // A percent of 0 or more is what pressHero reads as work under way, so a check blocks the
        // press even before any progress is known.
        state.percent = 0;
        return state;
    }
    const InstallProgress p = actions.progressNow();
    // Progress is reported for one subject at a time: another product's install, or an uninstall
    // of this one, leaves the button as the offer made it.
    if (p.busy && !p.uninstalling && p.subject == key) {
        state.percent = p.percent;
        state.label = actions.runningLabel(key, p.percent, o.install.state == 3);
    } else if (state.installs) {
        state.label = actions.idleLabel(key, state.label);
    }
    return state;
}

juce::String HomePage::greetingLine() const {
    if (session.publicView) return text(Text::adminPublic);
    const juce::String name = session.displayName.trim();
    return name.isNotEmpty() ? pickGreeting() + " " + name : pickGreeting();
}

// Waiting wins over a percent, and an uninstall counts as neither. A percent left negative means
// idle: the access buttons show their install label and accept a press.
AccessProgress HomePage::accessProgress(const juce::String& key) const {
    AccessProgress p;
    if (actions.isChecking(key)) {
        p.waiting = true;
        return p;
    }
    const InstallProgress now = actions.progressNow();
    if (now.busy && !now.uninstalling && now.subject == key) p.percent = now.percent;
    return p;
}

bool HomePage::reduced() const {
    const auto& hook = reducedMotionHook();
    return hook && hook();
}

double HomePage::now() const { return nowMs(); }

void HomePage::buildControls() {
    accountButton = add(std::make_unique<Clickable>(
        text(Text::accountTitle),
        [this](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool) { paintAccountCard(g, b, hover); },
        [this] {
            if (actions.show) actions.show(Page::account, {});
        }));
    const bool dark = appearance::darkTheme();
    const int role = session.creatorStatus;
    // Status 2 has the accent fill in both themes, status 0 in the light one only, and other
    // values never. Role and theme are copied as the controls are built, while the painters ask
    // for the colours at each paint.
    accountButton->accentFill = [role, dark] { return role == 2 || (role == 0 && !dark); };

    heroButton = add(std::make_unique<Clickable>(
        text(Text::heroViewProduct),
        [this](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) { paintHeroButton(g, b, hover, down); },
        [this] { pressHero(); }));
    heroButton->accentFill = [dark] { return dark; };

    heroViewLink = add(std::make_unique<Clickable>(
        text(Text::heroViewProduct),
        [this](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool) {
            linkArrowPaint(g, b, text(Text::heroViewProduct), m.baseSize, hover);
        },
        [this] {
            // The product is looked up at the press, not when the link is built: the same link
            // serves every slide.
            if (const auto* p = featured(); p != nullptr && actions.show) actions.show(Page::product, p->key());
        }));

    creatorLink = add(std::make_unique<Clickable>(
        featured() != nullptr ? creatorField(*featured(), "name") : juce::String(),
        [](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool) {
            if (hover) {
                g.setColour(appearance::colours().text);
                g.fillRect(b.withTop(b.getBottom() - 1));
            }
        },
        [this] {
            const auto* p = featured();
            if (p == nullptr || !actions.show) return;
            const juce::String id = creatorField(*p, "creatorId");
            if (id.isNotEmpty()) actions.show(Page::creator, id);
        }));

    auto arrow = [](bool next) {
        return [next](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool) {
            const auto& c = appearance::colours();
            g.setColour(c.text.withAlpha(hover ? 0.18f : 0.085f));
            g.fillPath(cutCornerPath(b, 6, 4));
            // The sign of k mirrors the chevron: its tip lies at cx + 2.5 for the next arrow and
            // at cx - 2.5 for the previous one.
            const float cx = b.getCentreX(), cy = b.getCentreY(), k = next ? 2.5f : -2.5f;
            juce::Path chevron;
            chevron.startNewSubPath(cx - k, cy - 5);
            chevron.lineTo(cx + k, cy);
            chevron.lineTo(cx - k, cy + 5);
            g.setColour(hover ? c.text : c.text2);
            g.strokePath(chevron, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };
    };
    previousButton = add(std::make_unique<Clickable>(text(Text::homePrevious), arrow(false), [this] { moveFeatured(false); }));
    nextButton = add(std::make_unique<Clickable>(text(Text::homeNext), arrow(true), [this] { moveFeatured(true); }));

    // Only the first five products get a card; those after them are still reached by the arrows,
    // which step through the whole list.
    const std::size_t shown = std::min<std::size_t>(5, products.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const ProductState& product = *products[i];
        const int index = static_cast<int>(i);
        auto* card = add(std::make_unique<Clickable>(
            product.name,
            [this, index](juce::Graphics& g, juce::Rectangle<float> b, bool, bool) { paintCard(g, index, b); },
            [this, index] { selectProduct(index); }));
        const auto show = actions.show;
        const juce::String key = product.key();
        card->onDoubleClick = [show, key](const juce::MouseEvent&) {
            if (!show) return;
            // Run after the mouse event has returned, with its own copies of the function and the
            // key: showing another page may delete this card, and the page with it, while the card
            // is still handling the click.
            juce::MessageManager::callAsync([show, key] { show(Page::product, key); });
        };
        card->isSelected = [this, index] { return index == std::clamp(current, 0, static_cast<int>(products.size()) - 1); };
        const Session& seen = session;
        // A pointer to the product releaseList handed out, not a copy, so the product must stay in
        // place for as long as the card can be asked for its summary.
        const ProductState* held = &product;
        card->setCallbacks({}, [&seen, held] { return cardSpokenSummary(seen, *held, true); });
        cards.push_back(card);

        auto button = cardButton(actions, session, product, 10.8f, 6.0f, true);
        // A product without a button still gets a null entry, so that one index finds the card,
        // its button and its view link. Whoever reads this list must test for null.
        cardButtons.push_back(button != nullptr ? add(std::move(button)) : nullptr);

        viewLinks.push_back(add(std::make_unique<Clickable>(
            product.name + " " + text(Text::heroViewProduct),
            [](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool) {
                const auto& c = appearance::colours();
                drawIcon(g, "M5 19L19 5M6 5H19V18", b.expanded(b.getHeight() * 0.18f), hover ? c.muted : c.text, false,
                         1.8f);
            },
            [this, key] {
                if (actions.show) actions.show(Page::product, key);
            })));
    }

    seeAllButton = add(std::make_unique<Clickable>(
        text(Text::homeSeeAll),
        [this](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool) { paintSeeAll(g, b, hover); },
        [this] {
            if (actions.show) actions.show(Page::plugins, {});
        }));
    helpButton = add(std::make_unique<Clickable>(
        text(Text::homeNeedHelp),
        [this](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool) { paintHelpLink(g, b, hover); },
        [this] {
            if (actions.show) actions.show(Page::help, {});
        }));
    helpButton->setComponentID("nexory-home-help");

    auto version = std::make_unique<Spoken>(juce::AccessibilityRole::staticText, [] {
        return textWith(Text::statusVersion, {{"version", juce::String(names::version)}});
    });
    // The plain pointer is taken before ownership moves into the owned list; the component itself
    // stays where it is, so the pointer remains good while that list holds it.
    versionLine = version.get();
    versionLine->setComponentID("nexory-version");
    addAndMakeVisible(*versionLine);
    owned.push_back(std::move(version));

    buildNoticeRows();

    accesses = homeAccesses(session);
    const float installWidth = textWidth(console::font(2, 11.5f), text(Text::betaAccessInstall));
    const float percentWidth = textWidth(console::font(2, 11.5f), "100 %");
    // One width for every access button, fitting the wider of the install label and the longest
    // percent, so a button keeps its size as its text changes. Texts of 40.3 and 35 give 67 and
    // 61, hence 67.
    const int width = static_cast<int>(std::max(std::ceil(installWidth + 26), std::ceil(percentWidth + 26)));
    for (const auto& access : accesses) {
        const juce::String name = textWith(access.alpha ? Text::betaAccessNameAlpha : Text::betaAccessNameBeta,
                                           {{"version", access.version}, {"name", access.name}});
        const juce::String key = access.key;
        const bool askFirst = access.offersBeta;
        // The press needs the button itself, which does not exist yet when its callback is
        // written. This shared cell is filled right after the button is added, and read only at a
        // press.
        auto holder = std::make_shared<Clickable*>(nullptr);
        auto* button = add(std::make_unique<Clickable>(
            name,
            [this, key](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) {
                const AccessProgress p = accessProgress(key);
                // Three states: at 42 percent the label reads "42 %"; while waiting it stays the
                // install label but the bar is given 0; idle has neither. Hover and pressed looks
                // are for idle only, as a press does nothing in the other two.
                const bool known = p.percent >= 0 && !p.waiting;
                const bool idle = p.percent < 0 && !p.waiting;
                const juce::String label = known ? juce::String(p.percent) + " %" : text(Text::betaAccessInstall);
                paintActionButton(g, b, 2, label, nullptr, idle && hover, idle && down, 11.5f, 6.0f,
                                  p.waiting ? 0 : p.percent, isEnabled());
            },
            [this, key, askFirst, holder] { pressAccess(key, askFirst, *holder); }));
        *holder = button;
        button->getProperties().set("width", width);
        button->setEnabled(!readingAtStart);
        button->setCallbacks(
            [this, key, name, access] {
                const AccessProgress p = accessProgress(key);
                if (p.waiting || p.percent < 0) return name;
                return juce::String(p.percent) + " % " + access.name;
            },
            [this, key] {
                const AccessProgress p = accessProgress(key);
                if (p.percent >= 0 && !p.waiting) return juce::String(p.percent) + " %";
                return text(Text::betaAccessInstall);
            });
        accessButtons.push_back(button);
    }
    speakPage();
}

void HomePage::pressHero() {
    const HeroAction state = heroAction();
    if (state.percent >= 0 || state.busy) return;
    const ProductState* product = featured();
    if (product == nullptr) return;
    // Asked with the same arguments as in heroAction, so that the press does what the label
    // offers. A beta goes through its question first; for the rest, an empty call means there is
    // nothing to do.
    const offer::Offer o = offerState(session, *product, static_cast<bool>(actions.install), true);
    if (o.primary == offer::Do::beta) {
        askBeta(actions, juce::Component::SafePointer<Clickable>(heroButton), session, *product);
        return;
    }
    if (auto call = offer::press(actions, o, o.primary, product->key())) call();
}

void HomePage::pressAccess(const juce::String& key, bool askFirst, Clickable* button) {
    const AccessProgress p = accessProgress(key);
    if (p.percent >= 0 || p.waiting) return;
    // The product's key is part of the name asked about, so quick presses on two different
    // accesses are told apart.
    if (pressedTwice("access:" + key, nowMs())) return;
    if (askFirst) {
        // Looked up again by key, since the product may have left the session after the button was
        // built; nothing happens then. The return below applies either way, so an access that must
        // ask first never installs directly.
        if (const ProductState* product = findProduct(session, key))
            askBeta(actions, juce::Component::SafePointer<Clickable>(button), session, *product);
        return;
    }
    if (actions.install) actions.install(key);
}

void HomePage::selectProduct(int index) {
    if (index < 0 || index >= static_cast<int>(products.size())) return;
    // An unreleased product is never featured: its card opens the product's page and leaves the
    // slide and the remembered choice as they were.
    if (!isReleasedAt(index)) {
        if (actions.show) actions.show(Page::product, products[static_cast<std::size_t>(index)]->key());
        return;
    }
    // Choosing the slide already shown starts no fade, but still goes on to wake the rotation and
    // restart the time since the last turn.
    if (index != current && senses.showing && senses.showing() && !reduced() && !rowsMemory->slow) {
        switchProgress = 0.55f;
        switchStart = now();
        startAnimation();
    }
    current = index;
    wakeRotation();
    lastTurn = now();
    // Remembered by key rather than index, as the next page may list the products in another
    // order; its constructor finds the slide again from this.
    listMemory->currentKey = products[static_cast<std::size_t>(index)]->key();
    // Every slide shares one frame: the page keeps its height and only the
    // hero changes, so only the hero is drawn again. A height that changed
    // all the same has the shell measure the page again.
    const juce::Rectangle<int> before = heroArea();
    const int height = arrangedHeight;
    if (arrange(getWidth()) != height && relayout) {
        relayout();
        return;
    }
    repaint(before.getUnion(heroArea()));
}

void HomePage::moveFeatured(bool forward) {
    if (products.empty() || releasedCount() == 0) return;
    const int n = static_cast<int>(products.size());
    const int start = std::clamp(current, 0, n - 1);
    int b = start;
    do {
        // The added n keeps a step back from going negative: from 0 of 4, -1 % 4 is -1 in C++, and
        // 4 - 1 gives 3. The loop steps before it tests, and with one released product it comes
        // round to the start, which is then selected again.
        b = forward ? (n + (b + 1) % n) % n : (n + (b - 1) % n) % n;
    } while (!isReleasedAt(b) && b != start);
    selectProduct(b);
}

}  // namespace torva::nexory::ui
