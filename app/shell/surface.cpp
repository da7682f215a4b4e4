// The page surface: the navigation wiring of the page actions, the page
// viewport with its overlays, page switching and the page factory's
// requests, page fitting, and the keyboard hold while a card covers the
// window.
#include "app/shell/shell.h"

#include <algorithm>

#include "app/actions/page_metrics.h"
#include "app/actions/support_ui.h"
#include "app/core/service_hooks.h"
#include "app/look/actions_menu.h"
#include "app/look/paint_ahead.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/shell/help_notice.h"
#include "app/diagnostic/base/agent_facts.h"
#include "app/store/catalogue/product_record.h"
#include "app/store/catalogue/public_view.h"
#include "app/support/help_tips.h"
#include "app/support/support_screens.h"

namespace torva::nexory::ui {
namespace {

// Wires the page actions to the shell, builds the window's components, and keeps one page at a
// time in the viewport. A navigation runs through `show`, which has `make` and `requestFor` build
// the page, then has it arranged and gives the keyboard focus back. `refreshPage` takes the same
// road with `reshowing` set, so that the steps belonging to a user's own navigation are left out.
// `page`, `pageArgument` and `screen` are the state they share. `bindNavigation` has to run before
// `buildSurface`, which makes the help notice only when `actions.help` exists.
bool creatorListed(const Session& session, const juce::String& creatorId) {
    for (const auto& product : session.products)
        if (creatorField(product, "creatorId") == creatorId)
            return true;
    return false;
}

}  // namespace

juce::String pageTitle(Page page, const juce::String& argument, const Session& session) {
    return screenTitle(page, argument, session);
}


void Shell::bindNavigation() {
    actions.help = std::make_shared<HelpState>(parts.helpClock);
    actions.help->addListener(this);
    actions.help->helpPlugins = [this] { return productsForHelp(session); };
    actions.help->agentFacts = [this] {
        BlockedInstalls blocked;
        // Only failures with a cause are passed on; they are read at the time of the call, so the
        // facts follow what the tick has recorded by then.
        for (const auto& [product, failure] : failures)
            if (failure.cause.isNotEmpty()) blocked[product] = {failure.cause, failure.count, failure.said};
        return agentFactsOf(session, actions.help->agentPresent, actions.help->agentKnown, actions.help->latestVersion,
                            installer != nullptr && !session.publicView, &blocked);
    };
    if (parts.services.adviceCheck)
        actions.help->adviceHook = parts.services.adviceCheck;
    if (parts.services.usageOutcome)
        actions.help->usageAction = parts.services.usageOutcome;
    actions.support = std::make_shared<SupportUi>();
    juce::Component::SafePointer<Shell> self(this);
    // Posted rather than run at once: the caller may be a control of the page, and a refresh
    // destroys that page. The SafePointer covers a shell closed before the message arrives.
    actions.refresh = [self] {
        juce::MessageManager::callAsync([self] {
            if (self != nullptr)
                self->refreshPage();
        });
    };
    // The argument is captured by value, because the caller's string may be gone when the posted
    // call runs.
    actions.show = [self](Page target, const juce::String& argument) {
        juce::MessageManager::callAsync([self, target, argument] {
            if (self != nullptr)
                self->show(target, argument);
        });
    };
    // Runs at once, unlike the two above, since no page is replaced. The toast is placed after
    // `show`, so the centring uses the width it has then.
    actions.say = [this](const juce::String& message) {
        toast.show(message, 2800, 10.0f);
        placeToast();
    };
}

// Centres horizontally and keeps the height: a 300 wide toast in a 1200 wide window starts at 450.
void Shell::placeToast() {
    toast.setTopLeftPosition((getWidth() - toast.getWidth()) / 2, toast.getY());
}

void Shell::buildSurface() {
    buildChrome();
    refreshNotices();

    juce::Component::SafePointer<Shell> self(this);
    search.onTextChange = [this] { applySearchText(); };
    // The text is cleared without a notification, so `applySearchText` is called by hand, once.
    // `searchOpen` is already false when the focus goes, which makes the posted `onFocusLost`
    // check return early.
    search.onEscapeKey = [this] {
        searchOpen = false;
        search.setText({}, juce::dontSendNotification);
        applySearchText();
        resized();
        repaint();
        search.giveAwayKeyboardFocus();
    };
    // Checked a message later, when the focus has settled. The field closes only if it holds
    // nothing but spaces and the focus has not come back to it.
    search.onFocusLost = [self] {
        juce::MessageManager::callAsync([self] {
            if (self == nullptr || !self->searchOpen)
                return;
            if (self->search.getText().trim().isEmpty() && !self->search.hasKeyboardFocus(true)) {
                self->searchOpen = false;
                self->resized();
                self->repaint();
            }
        });
    };
    addAndMakeVisible(search);

    viewport.setScrollBarsShown(true, false, false, false);
    viewport.setScrollBarThickness(10);
    addAndMakeVisible(viewport);

    // These start hidden, and being added after the viewport they lie above the page.
    addChildComponent(bell);
    addChildComponent(toast);
    readNotice = std::make_unique<ReadNotice>();
    addChildComponent(*readNotice);
    previewLabel.setComponentID("nexory-read-only");
    addChildComponent(previewLabel);
    addChildComponent(adminLabel);
    if (actions.help != nullptr) {
        helpNotice = std::make_unique<HelpNotice>(*actions.help);
        addChildComponent(*helpNotice);
    }

    // Last, because showing a page uses the viewport, the bell and the help notice set up above.
    show(Page::home, {});
}

// Gathers what the factory needs for one page. It is not a pure query: for the requests page it
// may open a thread in the inbox.
PageRequest Shell::requestFor(Page target, const juce::String& argument) {
    PageRequest request;
    request.page = target;
    request.argument = argument;
    if (target == Page::product)
        request.product = findProduct(session, argument);
    if (target == Page::creators)
        request.search = session.search;
    if (target == Page::account)
        request.accountPage = argument == "migration";
    auto* box = actions.support != nullptr ? actions.support->inbox : nullptr;
    // Exactly 1000 wide still shows the list alone. Only the request's argument is changed below;
    // `pageArgument` stays empty or "list", so a later refresh picks whichever thread is first by
    // then.
    if (target == Page::requests && (argument.isEmpty() || argument == "list") && box != nullptr &&
        viewport.getWidth() > 1000 && !box->summaries.empty()) {
        // A wide window shows the list beside the first thread.
        const juce::String first = box->summaries.front().id;
        if (box->fresh(first))
            actions.support->freshThreadId = first;
        // A load already in state 2 is not opened again, so that each refresh of the page does not
        // repeat it.
        const auto load = box->loads.find(first);
        if (load == box->loads.end() || load->second.state != 2)
            box->openThread(first);
        request.argument = first;
    }
    juce::Component::SafePointer<Shell> self(this);
    request.hooks.search = [self](const juce::String& query) {
        if (self != nullptr)
            self->pageSearched(query);
    };
    // Posted, so `switchTheme` runs after the page control that asked for it has returned.
    request.hooks.theme = [self](bool dark) {
        juce::MessageManager::callAsync([self, dark] {
            if (self != nullptr)
                self->switchTheme(dark);
        });
    };
    return request;
}

// Without a factory the result is null, and `show` then leaves the viewport empty.
std::unique_ptr<Screen> Shell::make(Page target, const juce::String& argument) {
    if (!parts.pages)
        return nullptr;
    return parts.pages(requestFor(target, argument), actions, session);
}

// Replaces the page. In the public view a refused target returns before any state changes, so the
// current page stays. While `reshowing`, the menu, the back stack, the inbox, `pageShown` and the
// drawing ahead are left alone.
void Shell::show(Page target, const juce::String& argument) {
    const int value = static_cast<int>(target);
    if (session.publicView) {
        // The read-only preview shows what a new member may see, nothing more.
        if (target == Page::account || target == Page::help || value > 8) {
            if (actions.blocked)
                actions.blocked();
            return;
        }
        if (target == Page::product && findProduct(session, argument) == nullptr)
            return;
        if (target == Page::creator && (argument.isEmpty() || !creatorListed(session, argument)))
            return;
    }
    if (!reshowing) {
        if (const auto& note = incidentHooks().event) {
            if (target == Page::product)
                note("open-product");
            else if (target == Page::plugins)
                note("catalog");
        }
        closeMenu();
        if (actions.support != nullptr) {
            // Opening the write page from requests pushes requests with its argument; going from
            // write to write pushes nothing; any other target empties the stack. `activeNavPage`
            // reads it.
            auto& stack = actions.support->backStack;
            if (target != Page::write)
                stack.clear();
            else if (screen != nullptr && page != Page::write)
                stack.push_back({page, pageArgument});
        }
    }
    // Read before `page` is overwritten; the choice of layout further down needs the old value.
    const bool wasHome = page == Page::home && screen != nullptr;
    const bool toHome = target == Page::home;
    bell.setVisible(false);
    if (bellButton != nullptr)
        bellButton->repaint();
    // Set before `placeHelpNotice`, which decides by `page`.
    page = target;
    pageArgument = argument;
    placeHelpNotice();

    // Where the keyboard focus was, to give it back on the new page.
    juce::Component::SafePointer<juce::TextEditor> focusedEditor;
    if (actions.support != nullptr)
        for (auto* editor : actions.support->editors())
            if (editor->hasKeyboardFocus(false))
                focusedEditor = editor;
    juce::Component* helpControl = actions.help != nullptr ? &actions.help->message : nullptr;
    const bool helpHadFocus = helpControl != nullptr && helpControl->hasKeyboardFocus(false);
    // All three focus facts are taken while the old page is still attached, since detaching it
    // loses the focus.
    const bool pageHadFocus = screen != nullptr && screen->hasKeyboardFocus(true);

    if (auto* box = readableInbox(); box != nullptr && !reshowing) {
        if (target == Page::account || target == Page::requests || (target == Page::help && argument.isEmpty()))
            box->openList();
        if (target == Page::requests && argument.isNotEmpty() && argument != "list")
            box->openThread(argument);
    }

    // False means the viewport does not own the page: `screen` does. The old page is therefore
    // detached before the assignment below destroys it.
    viewport.setViewedComponent(nullptr, false);
    // The pictures kept for the page going let go once this one has rested.
    if (pictures != nullptr)
        pictures->pageShown(PagesAhead::drawsAhead(target));
    auto next = make(target, argument);
    screen = std::move(next);
    if (screen != nullptr) {
        juce::Component::SafePointer<Shell> self(this);
        screen->relayout = [self] {
            if (self != nullptr)
                self->layoutPage();
        };
        screen->setTitle(pageTitle(target, argument, session));
        viewport.setViewedComponent(screen.get(), false);
    }
    // Entering or leaving home goes through `resized`. A refresh makes do with `layoutPage`,
    // because `refreshPage` calls `resized` itself afterwards.
    if (wasHome != toHome)
        resized();
    else if (reshowing)
        layoutPage();
    else if (search.getText().isNotEmpty())
        resized();
    else
        layoutPage();
    viewport.setViewPosition(0, 0);
    // The new page's controls have not been held yet, so a card that is up must take them in as
    // well.
    holdKeyboardInCard();

    if (auto* help = dynamic_cast<HelpScreen*>(screen.get())) {
        if (helpHadFocus && helpControl != nullptr && helpControl->isShowing()) {
            helpControl->grabKeyboardFocus();
        } else if (pageHadFocus) {
            // This `target` is a component and hides the page parameter inside the loop. The first
            // one showing gets the focus.
            for (auto* target : help->focusTargets())
                if (target != nullptr && target->isShowing()) {
                    target->grabKeyboardFocus();
                    break;
                }
        }
    }
    if (auto* support = dynamic_cast<SupportScreen*>(screen.get())) {
        if (focusedEditor != nullptr && focusedEditor->isShowing())
            focusedEditor->grabKeyboardFocus();
        else if (pageHadFocus && !reshowing)
            support->focusFirst();
    }
    repaint();
    if (!reshowing && pageShown)
        pageShown();
    // The page asked for is drawn now, not at the window's next display tick.
    if (!reshowing)
        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();
    if (!reshowing && pagesAhead != nullptr)
        pagesAhead->shown(target, pagesPlace());
}

// Uses the same width as `layoutPage`, so pages drawn ahead fit. The last part reads "dark|12" for
// the dark theme with 12 products.
PagesAhead::Place Shell::pagesPlace() const {
    return {std::max(0, viewport.getWidth() - viewport.getScrollBarThickness()), viewport.getHeight(),
            paintScaleOf(*this),
            juce::String(appearance::darkTheme() ? "dark" : "light") + "|" + juce::String(session.products.size())};
}

void Shell::refreshPage() {
    // `show` scrolls to the top and hides the bell, so both are noted here and put back after it.
    const auto position = viewport.getViewPosition();
    const bool bellOpen = bell.isVisible();
    {
        // Set back even when the page's constructor throws.
        struct Reshow {
            bool& flag;
            bool before;
            // Restores the earlier value, not plain false, so a refresh inside another leaves the
            // outer one's flag set.
            ~Reshow() { flag = before; }
        } reshow{reshowing, reshowing};
        reshowing = true;
        show(page, pageArgument);
    }
    viewport.setViewPosition(position);
    if (bellOpen) {
        bell.setVisible(true);
        bell.toFront(false);
    }
    if (bellButton != nullptr)
        bellButton->repaint();
    resized();
    repaint();
}

// Derives the preview's session afresh from this one, keeping the preview's own search. Its page
// is settled before the refresh, because `show` refuses pages the public view may not open.
void Shell::refreshPublicView() {
    if (publicView == nullptr)
        return;
    auto& preview = *publicView;
    preview.session = catalogue::publicViewSession(session, preview.session.search);
    preview.session.images = pictures;
    const auto shown = catalogue::publicViewPage(preview.session, static_cast<int>(preview.page), preview.pageArgument);
    preview.page = static_cast<Page>(shown.page);
    preview.pageArgument = shown.argument;
    preview.refreshPage();
    preview.refreshNotices();
}

// Null when there is no inbox, no account key or reading is blocked, so callers need only one
// test.
inbox::Inbox* Shell::readableInbox() const {
    auto* box = actions.support != nullptr ? actions.support->inbox : nullptr;
    if (box == nullptr || box->accountKey.isEmpty() || box->readBlocked())
        return nullptr;
    return box;
}

// Moves the listener from the old inbox to the new one, so the old one must still exist here. Null
// just detaches.
void Shell::setInbox(inbox::Inbox* box) {
    if (actions.support == nullptr)
        return;
    if (auto* previous = actions.support->inbox)
        previous->removeListener(this);
    actions.support->inbox = box;
    if (box != nullptr)
        box->addListener(this);
}

// The navigation entry to mark: a product counts as plugins. The write page takes the newest other
// page on the back stack, so write opened from requests marks help.
Page Shell::activeNavPage() const {
    const auto mapped = [](Page p) {
        switch (p) {
            case Page::product: return Page::plugins;
            case Page::creator: return Page::creators;
            case Page::restore:
            case Page::requests: return Page::help;
            default: return p;
        }
    };
    if (page != Page::write)
        return mapped(page);
    if (actions.support != nullptr) {
        const auto& stack = actions.support->backStack;
        for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry)
            if (entry->page != Page::write)
                return mapped(entry->page);
    }
    return Page::help;
}

void Shell::layoutPage() {
    if (screen == nullptr)
        return;
    pageViewportWidth = viewport.getWidth();
    chromeTop = topBarHeight + (adminBarShown() ? 38 : 0);
    // The scroll bar's place is kept whether it shows or not, so a page does
    // not move sideways when it grows past the viewport's height.
    const int width = std::max(0, viewport.getWidth() - viewport.getScrollBarThickness());
    if (paintedArea.isEmpty() && width > 0) widthsBeforePaint.push_back(width);
    const int height = screen->arrange(width);
    // At least the viewport's height: in an 800 high viewport a 500 high page becomes 800, while a
    // 1500 high one stays 1500 and scrolls.
    screen->setSize(std::max(0, width), std::max(viewport.getHeight(), height));
    screen->repaint();
}

void Shell::placeHelpNotice() {
    auto* notice = dynamic_cast<HelpNotice*>(helpNotice.get());
    if (notice == nullptr)
        return;
    // The pages that open the store's and the system's pages take it; a
    // link that fails elsewhere brings the help page (`openLink`). An overlay
    // over the page hides it (a migration screen set aside leaves the page,
    // and its failed link, in view).
    const bool covered = (migrationView != nullptr && migrationView->isVisible()) || usageQuestion != nullptr;
    const bool pageTakesIt = holdsHelpNotice(page);
    // The admin bar takes the bottom 38, so an 800 high window leaves 762 for the notice.
    const int height = adminBarShown() ? getHeight() - 38 : getHeight();
    notice->place(pageTakesIt && !covered, getWidth(), height);
}

void Shell::closeMenu() {
    if (actions.openMenu != nullptr) {
        actions.openMenu->menu.reset();
        actions.openMenu->key = {};
    }
}

// May be called repeatedly while the card is up: controls already held no longer want the focus,
// so only new ones are added. Once it is down, exactly what was changed is put back; null entries
// are components destroyed meanwhile.
void Shell::holdKeyboardInCard() {
    const bool cardUp = migrationView != nullptr && migrationView->isVisible() && migrationView->mode() == 1;
    if (!cardUp) {
        for (auto& held : unfocusable)
            if (held != nullptr)
                held->setWantsKeyboardFocus(true);
        unfocusable.clear();
        for (auto& held : silenced)
            if (held != nullptr)
                held->setAccessible(true);
        silenced.clear();
        return;
    }
    std::function<void(juce::Component&)> visit = [&](juce::Component& parent) {
        for (auto* child : parent.getChildren()) {
            // The card and the question are skipped with all their children, so they keep the
            // keyboard.
            if (child == migrationView.get() || child == question.get())
                continue;
            if (child->getWantsKeyboardFocus()) {
                child->setWantsKeyboardFocus(false);
                unfocusable.emplace_back(child);
            }
            visit(*child);
        }
    };
    visit(*this);
    // The admin bar stays in the screen reader's tree: the creator may leave
    // the preview from there.
    const int adminTop = adminBarShown() ? getHeight() - 38 : getHeight();
    // Direct children are enough, as JUCE treats everything inside an inaccessible component as
    // inaccessible too. Those already inaccessible are not noted, so the release does not switch
    // them on.
    for (auto* child : getChildren()) {
        if (child == migrationView.get() || child == &toast || child == question.get())
            continue;
        if (!child->isAccessible() || child->getY() >= adminTop)
            continue;
        child->setAccessible(false);
        silenced.emplace_back(child);
    }
}

}  // namespace torva::nexory::ui
