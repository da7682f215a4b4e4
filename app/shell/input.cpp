// The shell's keyboard: the shortcuts of the whole main window, wherever
// the focus is, and the search shortcut's choice between a page's own
// search field and the top bar's.
#include "app/shell/shell.h"

#include "app/actions/support_ui.h"
#include "app/look/page_layout.h"

namespace torva::nexory::ui {

// Searches depth first and returns the first visible text editor that carries the page search
// property, or null. A hidden component ends the search of its whole branch. An editor without the
// property is passed over.
juce::TextEditor* findSearch(juce::Component& component) {
    if (!component.isVisible())
        return nullptr;
    if (auto* editor = dynamic_cast<juce::TextEditor*>(&component);
        editor != nullptr && static_cast<bool>(editor->getProperties()[pageSearchProperty]))
        return editor;
    for (auto* child : component.getChildren())
        if (auto* found = findSearch(*child))
            return found;
    return nullptr;
}

void Shell::parentHierarchyChanged() {
    // The listener leaves the old top-level component before joining the new one; otherwise a
    // window the shell has left would still send it keys.
    if (keyTarget != nullptr)
        keyTarget->removeKeyListener(this);
    keyTarget = getTopLevelComponent();
    if (keyTarget != nullptr)
        keyTarget->addKeyListener(this);
}

// Prefers the page's own search field to the top bar's. The result tells whether the whole text
// ended up selected, which holds for an empty field too, since 0 equals 0.
bool Shell::openSearch() {
    if (screen != nullptr && screen->isVisible()) {
        if (auto* own = findSearch(*screen)) {
            searchOpen = false;
            resized();
            repaint();
            viewport.setViewPosition(0, 0);
            own->grabKeyboardFocus();
            own->selectAll();
            return own->getHighlightedRegion().getLength() == own->getTotalNumChars();
        }
    }
    searchOpen = true;
    // The layout makes the field visible, and a hidden component cannot take the keyboard focus,
    // so this comes before the grab.
    resized();
    repaint();
    search.grabKeyboardFocus();
    search.selectAll();
    return search.getHighlightedRegion().getLength() == search.getTotalNumChars();
}

void Shell::focusOfChildComponentChanged(FocusChangeType) { shortcutsBeforeTyping.follow(); }

bool Shell::keyPressed(const juce::KeyPress& key, juce::Component*) {
    // Hidden while the preview is open: the preview takes the keys then.
    return isShowing() && handleKey(key);
}

// The first match wins, so the order of the checks decides which layer Escape closes. True means
// the key is used up; false lets it travel on.
bool Shell::handleKey(const juce::KeyPress& key) {
    const bool escape = key == juce::KeyPress::escapeKey;
    // The usage question covers the page: Escape is its "no", wherever the
    // keyboard focus went since it was shown.
    if (escape && usageQuestion != nullptr) {
        answerUsageQuestion(false);
        return true;
    }
    if (escape && migrationView != nullptr && migrationView->isVisible() && migrationView->questionShown()) {
        closeMigrationCard();
        return true;
    }
    // While the migration holds the chrome in its reduced form, the shortcuts below are off and
    // the key is passed on.
    if (migrationShown && migrationView != nullptr && (migrationAside || migrationView->mode() != 1))
        return false;
    const auto& topbar = appearance::layout().topbar;
    if (key == juce::KeyPress('k', juce::ModifierKeys::ctrlModifier, 0) && topbar.contains("search")) {
        openSearch();
        return true;
    }
    if (escape && bell.isVisible()) {
        bell.setVisible(false);
        if (bellButton != nullptr)
            bellButton->repaint();
        return true;
    }
    // Escape inside a text editor is left to the other checks, so typing does not end in the click
    // that follows here.
    if (escape && owner != nullptr && !search.isVisible() &&
        dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()) == nullptr) {
        if (publicViewButton != nullptr)
            publicViewButton->triggerClick();
        return true;
    }
    if (escape && page == Page::help && pageArgument.isNotEmpty()) {
        // The first Escape stops a running diagnostic and stays on the page; once none is running,
        // the next returns to the front of the help.
        if (pageArgument == "plugin" && actions.help != nullptr && actions.help->diagnosticRunning())
            actions.help->stop();
        else
            show(Page::help, {});
        return true;
    }
    if (escape && page == Page::requests) {
        // Both an empty argument and "list" mean that no thread is open. At a width of 1000 or
        // less an open thread goes back to the list; at 1001 it goes straight to the help page.
        const bool threadOpen = pageArgument.isNotEmpty() && pageArgument != "list";
        if (threadOpen && getWidth() <= 1000)
            show(Page::requests, "list");
        else
            show(Page::help, {});
        return true;
    }
    if (escape && page == Page::write) {
        auto* stack = actions.support != nullptr ? &actions.support->backStack : nullptr;
        if (stack != nullptr && !stack->empty()) {
            // Copied before the pop, since a reference into the stack would no longer be valid
            // when show reads it.
            const auto back = stack->back();
            stack->pop_back();
            show(back.page, back.argument);
        } else {
            show(Page::help, {});
        }
        return true;
    }
    if (key == juce::KeyPress('r', juce::ModifierKeys::ctrlModifier, 0) || key == juce::KeyPress::F5Key) {
        // While a reading runs, the key is used up without starting another.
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
