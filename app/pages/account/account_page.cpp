#include "app/pages/account/account_page.h"

#include <algorithm>

#include "app/actions/page_metrics.h"
#include "app/look/tokens.h"
#include "app/pages/account/account_session_row.h"
#include "app/pages/account/preferences_row.h"

namespace torva::nexory::ui {

AccountPage::AccountPage(Actions& a, const Session& s, bool forMigration) : BlockScreen(a, s), migration(forMigration) {
    blocks.push_back(std::make_unique<AccountPreferencesRow>(a, s, false));
    blocks.push_back(std::make_unique<AccountSessionRow>(a, s));
    juce::Component::SafePointer<AccountPage> self(this);
    for (auto& row : blocks) {
        row->relayout = [self] {
            if (self == nullptr) return;
            if (self->relayout)
                self->relayout();
            else
                self->resized();
            self->repaint();
        };
        addAndMakeVisible(*row);
    }
}

int AccountPage::arrange(int width) {
    // A scroll bar may take up to 40 of the shell's width: the rows keep the
    // breakpoints of the whole page then.
    const int shellWidth = pageViewportWidth;
    accountLayoutWidth = static_cast<float>(shellWidth >= width && shellWidth <= width + 40 ? shellWidth : width);
    const int column = std::max(std::min(width - 2 * appearance::metrics().pagePadding, 880), 1);
    const int x = pageMargin(width);
    const int y = 8;
    std::vector<Block*> rows;
    for (auto& row : blocks) rows.push_back(row.get());
    const int bottom = arrangeChildren(rows, x, y, column);
    for (auto* row : rows)
        if (dynamic_cast<AccountRow*>(row) != nullptr) row->setBounds(row->getBounds().expanded(12, 0));
    return bottom + 6;
}

}  // namespace torva::nexory::ui
