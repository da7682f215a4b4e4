#pragma once
// The help and support pages over recording page actions: a real help state
// with the test's services, the support state with an inbox that does no
// work, and a viewport the page is shown in as the shell shows it.
#include <gtest/gtest.h>

#include <memory>

#include "app/actions/page_metrics.h"
#include "app/actions/support_ui.h"
#include "app/support/help_state.h"
#include "tests/app/pages/pages_rig.h"
#include "tests/app/support/help_test_support.h"
#include "tests/app/support/support_test_support.h"

namespace pages_testing {

struct SupportRig : Rig {
    help_testing::Services services;
    help_testing::QuietInbox box;
    std::shared_ptr<ui::HelpState> help;
    juce::Viewport viewport;
    int refreshes = 0;

    SupportRig() {
        help = std::make_shared<ui::HelpState>();
        help->pictureInbox = [this] { return static_cast<inbox::Inbox*>(&box); };
        actions.help = help;
        actions.support = std::make_shared<ui::SupportUi>();
        actions.support->inbox = &box;
        actions.refresh = [this] { ++refreshes; };
        box.accountKey = "ana@example.test";
        box.imagesPerMessage = 3;
        box.listState = 2;
        ui::chromeTop = 44;
    }
    ~SupportRig() {
        viewport.setViewedComponent(nullptr, false);
        ui::pageViewportWidth = 0;
    }

    // Lays the page out in a viewport of that size, as the shell does.
    template <typename Page>
    Page& show(Page& page, int width, int height) {
        viewport.setSize(width, height);
        viewport.setViewedComponent(&page, false);
        ui::pageViewportWidth = width;
        page.setSize(width, 10);
        page.setSize(width, page.arrange(width));
        return page;
    }

    // A thread summary of the inbox's list.
    inbox::ThreadSummary& thread(const juce::String& id, const juce::String& title, int status = inbox::waitingStudio) {
        inbox::ThreadSummary summary;
        summary.id = id;
        summary.number = 4100 + static_cast<int>(box.summaries.size());
        summary.title = title;
        summary.status = status;
        summary.lastAt = box.clock - 3600000;
        summary.firstLine = "First line of " + title;
        box.summaries.push_back(summary);
        box.marks.seed = false;
        return box.summaries.back();
    }

    // The thread loaded, with messages from Harbelle numbered 2, 4, … and the user's 1, 3, …
    inbox::Thread& loaded(const juce::String& id, int messages) {
        inbox::Thread t;
        t.id = id;
        t.number = 4100;
        t.status = inbox::waitingCustomer;
        t.firstLine = "Nothing installs";
        for (int i = 1; i <= messages; ++i) {
            inbox::Message m;
            m.id = i;
            m.at = box.clock - (messages - i) * 60000;
            m.from = i % 2 == 1 ? inbox::you : inbox::harbelle;
            m.body = "Message " + juce::String(i);
            t.messages.push_back(m);
        }
        auto& load = box.loads[id];
        load.state = 2;
        load.thread = t;
        return *load.thread;
    }
};

}  // namespace pages_testing
