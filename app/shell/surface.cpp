// The page surface: the navigation wiring of the page actions, the page
// viewport with its overlays, page switching, page fitting, the keyboard
// hold while a card covers the window, and the shell's shortcuts.
#include "app/shell/shell.h"

#include "app/actions/page_metrics.h"
#include "app/actions/support_ui.h"
#include "app/look/actions_menu.h"
#include "app/look/text_lookup.h"

namespace torva::nexory::ui {

void Shell::bindNavigation() {
    if (parts.help) {
        actions.help = parts.help();
        if (actions.help != nullptr)
            actions.help->addListener(this);
    }
    actions.support = std::make_shared<SupportUi>();
    juce::Component::SafePointer<Shell> self(this);
    actions.refresh = [self] {
        juce::MessageManager::callAsync([self] {
            if (self != nullptr)
                self->refreshPage();
        });
    };
    actions.show = [self](Page target, const juce::String& argument) {
        juce::MessageManager::callAsync([self, target, argument] {
            if (self != nullptr)
                self->show(target, argument);
        });
    };
    actions.say = [this](const juce::String& message) {
        toast.show(message, 2800, 10.0f);
        placeToast();
    };
}

void Shell::placeToast() {
    toast.setTopLeftPosition((getWidth() - toast.getWidth()) / 2, toast.getY());
}

void Shell::buildSurface() {
    buildChrome();
    refreshNotices();

    juce::Component::SafePointer<Shell> self(this);
    search.onTextChange = [this] { applySearchText(); };
    search.onEscapeKey = [this] {
        searchOpen = false;
        search.setText({}, juce::dontSendNotification);
        applySearchText();
        resized();
        repaint();
        search.giveAwayKeyboardFocus();
    };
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

    addChildComponent(bell);
    addChildComponent(toast);
    previewLabel.setComponentID("nexory-read-only");
    addChildComponent(previewLabel);
    addChildComponent(adminLabel);

    show(Page::home, {});
}

std::unique_ptr<Screen> Shell::make(Page target, const juce::String& argument) {
    if (!parts.pages)
        return nullptr;
    juce::Component::SafePointer<Shell> self(this);
    PageHooks hooks;
    hooks.search = [self](const juce::String& query) {
        if (self != nullptr)
            self->pageSearched(query);
    };
    hooks.theme = [self](bool dark) {
        juce::MessageManager::callAsync([self, dark] {
            if (self != nullptr)
                self->switchTheme(dark);
        });
    };
    return parts.pages(target, argument, actions, session, hooks);
}

void Shell::show(Page target, const juce::String& argument) {
    if (!reshowing) {
        closeMenu();
        if (actions.support != nullptr) {
            auto& stack = actions.support->backStack;
            if (target != Page::write)
                stack.clear();
            else if (screen != nullptr && page != Page::write)
                stack.emplace_back(page, pageArgument);
        }
    }
    const bool wasHome = page == Page::home && screen != nullptr;
    const bool toHome = target == Page::home;
    bell.setVisible(false);
    if (bellButton != nullptr)
        bellButton->repaint();
    page = target;
    pageArgument = argument;

    viewport.setViewedComponent(nullptr, false);
    auto next = make(target, argument);
    screen = std::move(next);
    if (screen != nullptr) {
        juce::Component::SafePointer<Shell> self(this);
        screen->relayout = [self] {
            if (self != nullptr)
                self->layoutPage();
        };
        viewport.setViewedComponent(screen.get(), false);
    }
    if (wasHome != toHome || (!reshowing && search.getText().isNotEmpty()))
        resized();
    else
        layoutPage();
    if (!reshowing)
        viewport.setViewPosition(0, 0);
    holdKeyboardInCard();
    repaint();
    if (!reshowing && pageShown)
        pageShown();
}

void Shell::refreshPage() {
    const auto position = viewport.getViewPosition();
    const bool bellOpen = bell.isVisible();
    reshowing = true;
    show(page, pageArgument);
    reshowing = false;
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

void Shell::layoutPage() {
    if (screen == nullptr)
        return;
    pageViewportWidth = viewport.getWidth();
    chromeTop = topBarHeight + (adminBarShown() ? 38 : 0);
    int width = viewport.getWidth();
    int height = screen->arrange(width);
    if (height > viewport.getHeight()) {
        width -= viewport.getScrollBarThickness();
        height = screen->arrange(width);
    }
    screen->setSize(std::max(0, width), std::max(viewport.getHeight(), height));
    screen->repaint();
}

void Shell::closeMenu() {
    if (actions.openMenu != nullptr) {
        actions.openMenu->menu.reset();
        actions.openMenu->key = {};
    }
}

void Shell::holdKeyboardInCard() {
    const bool cardUp = migrationView != nullptr && migrationView->isVisible() && migrationView->mode() == 1;
    if (!cardUp) {
        for (auto& held : unfocusable)
            if (held != nullptr)
                held->setWantsKeyboardFocus(true);
        unfocusable.clear();
        return;
    }
    std::function<void(juce::Component&)> visit = [&](juce::Component& parent) {
        for (auto* child : parent.getChildren()) {
            if (child == migrationView.get() || child == question.get())
                continue;
            if (child->getWantsKeyboardFocus() && child->isEnabled()) {
                child->setWantsKeyboardFocus(false);
                unfocusable.emplace_back(child);
            }
            visit(*child);
        }
    };
    visit(*this);
}

void Shell::parentHierarchyChanged() {
    if (keyTarget != nullptr)
        keyTarget->removeKeyListener(this);
    keyTarget = getTopLevelComponent();
    if (keyTarget != nullptr)
        keyTarget->addKeyListener(this);
}

bool Shell::keyPressed(const juce::KeyPress& key, juce::Component*) {
    if (!isShowing())
        return false;
    if (migrationView != nullptr && migrationShown && (migrationAside || migrationView->mode() != 1))
        return false;
    const auto& topbar = appearance::layout().topbar;
    if (key == juce::KeyPress('k', juce::ModifierKeys::ctrlModifier, 0) && topbar.contains("search")) {
        openSearch();
        return true;
    }
    if (key == juce::KeyPress::escapeKey && bell.isVisible()) {
        bell.setVisible(false);
        if (bellButton != nullptr)
            bellButton->repaint();
        return true;
    }
    if (key == juce::KeyPress::escapeKey && owner != nullptr && !search.isVisible() &&
        dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()) == nullptr) {
        if (publicViewButton != nullptr)
            publicViewButton->triggerClick();
        return true;
    }
    if (key == juce::KeyPress('r', juce::ModifierKeys::ctrlModifier, 0) || key == juce::KeyPress::F5Key) {
        if (actions.sync && !session.reading)
            actions.sync();
        return true;
    }
    if (key == juce::KeyPress(',', juce::ModifierKeys::ctrlModifier, 0)) {
        show(Page::account, "general");
        return true;
    }
    return false;
}

}  // namespace torva::nexory::ui
