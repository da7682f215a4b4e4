/*
 * Shows support requests as a scrolling list of summaries beside one open thread with its reply
 * box; in a narrow layout the thread takes the list's place. The constructor makes the controls
 * from what the inbox holds, then walk() either places them (null graphics) or paints around them,
 * so both passes share one set of sums. The reply editor, scroll positions and last refusal live
 * in supportUi, because inbox events mostly end in actions.refresh and a new page must pick up
 * where the old one stopped. The destructor saves the scroll positions, and callbacks that may
 * outlive the page hold a SafePointer, or just the inbox and an id.
 */
#include "app/pages/help/requests_page.h"

#include <cmath>

#include "app/actions/actions.h"
#include "app/actions/support_ui.h"
#include "app/core/app_settings.h"
#include "app/look/colour_rules.h"
#include "app/look/announce.h"
#include "app/look/dates.h"
#include "app/look/help_widgets.h"
#include "app/look/icons.h"
#include "app/look/paragraph_cache.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "platform/base/known_folders.h"
#include "app/pages/account/account_row.h"
#include "app/store/catalogue/session.h"
#include "app/support/support_text.h"
#include "app/support/support_widgets.h"

namespace torva::nexory::ui {
namespace {

// One hour in milliseconds. minutesLeft() treats a longer wait as none at all.
constexpr std::int64_t waitShownWithin = 3600000;

// With no origin set the result is empty rather than a bare path, and that empty string is what
// the links pass to actions.openLink.
juce::String siteAddress(const juce::String& path) {
    const juce::String origin = appsettings::storeOrigin;
    return origin.isEmpty() ? juce::String() : origin + path;
}

// Gives whole minutes until a moment on the inbox's clock: 0 when there is no wait to show,
// otherwise 1 to 60.
int minutesLeft(inbox::Inbox& box, std::int64_t until) {
    const std::int64_t left = until - box.now();
    if (left <= 0 || left > waitShownWithin) return 0;
    // Rounds up, so a wait still running never reads as 0: 1 ms left gives 1, 60000 gives 1 and
    // 60001 gives 2. retryReply() depends on this when it takes 1 or more to mean "not yet".
    return static_cast<int>((left + 59999) / 60000);
}

juce::String authorOf(const inbox::Message& message) {
    if (message.from == inbox::you) return text(Text::requestsYou);
    // A studio message without a studio name falls through to the general label, as does a sender
    // that is neither you nor a studio.
    if (message.from == inbox::studio && message.studio.isNotEmpty()) return message.studio;
    return text(Text::requestsHarbelle);
}

void paintSendButton(juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool pressed, bool empty) {
    const auto& c = appearance::colours();
    const auto& m = appearance::metrics();
    juce::Path shape;
    shapePath(shape, appearance::options().shapePrimary, r, m.cutPrimary, m.cornerControl);
    // Starts from the empty look. The hover and pressed colours are reached only when there is
    // text, and pressed wins over hover.
    juce::Colour fill = c.button, ink = c.hint;
    if (!empty) {
        fill = pressed ? c.accent.brighter(0.15f) : highlighted ? c.accentHover : c.accent;
        ink = c.accentInk;
    }
    g.setColour(fill);
    g.fillPath(shape);
    drawText(g, text(Text::helpSendGo), r, support::designFont(2, 14.0f), ink, juce::Justification::centred);
}

}  // namespace

// In a wide layout the list takes 29% of the content, held between 356 and 420: a width of 1300
// gives 377, 1100 gives 319 raised to 356, and 1600 gives 464 cut to 420.
float RequestsPage::listWidth(float contentWidth, bool narrow) {
    return narrow ? contentWidth : juce::jlimit(356.0f, 420.0f, std::round(contentWidth * 0.29f));
}

// Without an inbox no control is made, and walk() returns early for the same reason. A control
// whose condition fails here stays null, so the layout code tests pointers instead of asking the
// inbox again whether the control is due.
RequestsPage::RequestsPage(Actions& a, const Session& s, const juce::String& arg)
    : SupportScreen(a, s), argument(arg) {
    auto* box = inbox();
    if (box == nullptr) return;
    auto* ui = supportUi;

    supportLink = add(help::back(text(Text::helpTitle), [this] {
        if (actions.show) actions.show(Page::help, {});
    }));
    requestsLink = add(help::back(text(Text::helpRequests), [this, ui] {
        // Ends the "new" mark that a click on a row left on the open request, so that back in the
        // list it shows its real state.
        ui->freshThreadId.clear();
        if (actions.show) actions.show(Page::requests, "list");
    }));
    writeButton = add(help::button(text(Text::helpWrite), false, [this] {
        if (actions.show) actions.show(Page::write, {});
    }, false, 14.0f, false));

    // The false leaves ownership with the page: the viewport must not delete a member of this
    // object.
    listViewport.setViewedComponent(&lines, false);
    listViewport.setScrollBarsShown(true, false);
    listViewport.setScrollBarThickness(8);
    addAndMakeVisible(listViewport);

    for (const auto& summary : box->summaries) {
        // This value only fixes the spoken description when the row is made. drawRow() asks
        // isFresh() again at each paint.
        const bool fresh = isFresh(summary.id);
        const juce::String label = requestLabel(summary.kind, summary.productId, summary.title, summary.subject);
        // The painter keeps a copy, so a row does not depend on box->summaries staying as it was
        // when the page was built.
        const auto copy = summary;
        auto row = std::make_unique<Clickable>(
            label,
            [this, copy](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
                drawRow(g, r, copy, highlighted);
            },
            [this, ui, box, id = summary.id] {
                // Opening a thread soon raises its read mark, so its id is remembered here and
                // isFresh() can go on showing the row as new while it is read. A second click on
                // the same row, no longer fresh in the inbox, clears the memory; a click on some
                // other request already read leaves it alone.
                if (box->fresh(id))
                    ui->freshThreadId = id;
                else if (ui->freshThreadId == id)
                    ui->freshThreadId.clear();
                // With no thread on record as scrolled, walk() opens this one at its end instead
                // of at a saved position.
                ui->scrolledThreadId.clear();
                if (actions.show) actions.show(Page::requests, id);
            });
        const juce::String describe =
            inbox::titleOf(summary, productName(summary.productId)) + ". " + stateText(summary, fresh) + ". " +
            when(summary.lastAt, false);
        row->setCallbacks([label] { return label; }, [describe] { return describe; });
        row->setCallback([this, id = summary.id] { return id == argument; });
        lines.addAndMakeVisible(*row);
        rows.push_back(std::move(row));
    }

    if (box->more)
        olderLink = add(support::iconLink(text(Text::requestsOlder), nullptr, icons::externalLink, [this] {
            if (actions.openLink) actions.openLink(siteAddress("/mon-compte/support"), "requests");
        }, 13.5f, appearance::colours().muted));
    if (box->listUnreadable())
        listRetry = add(help::button(text(Text::requestsRetry), true, [box] { box->openList(); }, false, 14.0f, false));

    if (threadOpen()) thread();
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

// The positions are read while the viewports still hold their content, and only then is the
// content detached. The next page for the same thread finds them in supportUi.
RequestsPage::~RequestsPage() {
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    if (supportUi == nullptr) return;
    supportUi->listScroll = listViewport.getViewPositionY();
    if (threadViewport != nullptr && argument.isNotEmpty())
        supportUi->threadScroll[argument] = threadViewport->getViewPositionY();
    // Unless a page built in this one's place has already taken the editor.
    if (isParentOf(&supportUi->replyEditor)) {
        // The editor and its key handler belong to supportUi and live on after the page, so the
        // page takes its own callbacks off them.
        supportUi->replyEditor.onTextChange = nullptr;
        supportUi->replyKeys.action = nullptr;
    }
    listViewport.setViewedComponent(nullptr, false);
    if (threadViewport != nullptr) threadViewport->setViewedComponent(nullptr, false);
}

// Null means the inbox has no record of this thread. A record may still come without messages,
// while loading or after a failure, so callers test entry->thread as well. The pointer leads into
// box->loads, which is why it is looked up again at each use and never stored.
const inbox::ThreadLoad* RequestsPage::load() const {
    auto* box = inbox();
    if (box == nullptr) return nullptr;
    const auto found = box->loads.find(argument);
    return found == box->loads.end() ? nullptr : &found->second;
}

// A request counts as new if the inbox says so or if it is the one remembered in supportUi, which
// covers the time after markRead() has raised its mark.
bool RequestsPage::isFresh(const juce::String& id) const {
    auto* box = inbox();
    return box != nullptr && (box->fresh(id) || (supportUi != nullptr && supportUi->freshThreadId == id));
}

// The first that is not empty wins: the title, then the subject, then a label made from the kind
// and the product.
juce::String RequestsPage::requestLabel(int kind, const juce::String& productId, const juce::String& title,
                                        const juce::String& subject) const {
    if (title.isNotEmpty()) return title;
    if (subject.isNotEmpty()) return subject;
    return inbox::kindLabel(kind, productId, productName(productId));
}

juce::String RequestsPage::productName(const juce::String& productId) const {
    // An empty id is never looked up, and an id that the session does not know also ends as an
    // empty name.
    const auto* product = productId.isNotEmpty() ? findProduct(session, productId) : nullptr;
    return product != nullptr ? product->name : juce::String();
}

// The order of the tests is the rule: a request that is both new and answered reads as new. A
// status not named here reads as open.
juce::String RequestsPage::stateText(const inbox::ThreadSummary& summary, bool fresh) const {
    if (fresh) return text(Text::requestsNew);
    if (summary.status == inbox::waitingCustomer) return text(Text::requestsAnswered);
    if (summary.status == inbox::resolved || summary.status == inbox::closedStatus) return text(Text::requestsSolved);
    return text(Text::requestsOpen);
}

// Adds the controls of the open thread. With messages loaded it builds the message view, takes
// over the shared reply editor and adds the send, picture and retry controls that apply; after a
// failed load it adds at most a retry button. While the load is still running it adds nothing, and
// walk() shows a checking line.
void RequestsPage::thread() {
    auto* box = inbox();
    auto* ui = supportUi;
    const auto* entry = load();
    if (entry != nullptr && entry->thread) {
        const auto& t = *entry->thread;
        // The viewport lets go of the old message view before the next line destroys it.
        if (threadViewport != nullptr) threadViewport->setViewedComponent(nullptr, false);
        messages = std::make_unique<Messages>(*this);
        threadViewport = std::make_unique<QuietViewport>();
        threadViewport->setViewedComponent(messages.get(), false);
        threadViewport->setScrollBarsShown(true, false);
        threadViewport->setScrollBarThickness(8);
        addAndMakeVisible(*threadViewport);
        const juce::String id = argument;
        const juce::String threadAddress = siteAddress("/mon-compte/support/" + id);
        // Messages::owned keeps these controls alive, and the raw pointers handed back serve for
        // placing them. They stay valid only as long as `messages` does.
        auto keep = [this](std::unique_ptr<Clickable> control) {
            auto* raw = control.get();
            messages->addAndMakeVisible(*raw);
            messages->owned.push_back(std::move(control));
            return raw;
        };
        if (t.cut)
            messages->olderMessagesLink = keep(support::iconLink(text(Text::requestsOlderMessages), nullptr,
                                                                 icons::externalLink, [this, threadAddress] {
                                                                     if (actions.openLink)
                                                                         actions.openLink(threadAddress, "request");
                                                                 },
                                                                 13.5f, appearance::colours().muted));
        // The chips go into one flat list, by message and then by file. Messages::walk() takes
        // them out again with a single running counter, so both loops must keep the same order:
        // with 2, 0 and 1 files, chips 0 and 1 belong to the first message and chip 2 to the
        // third.
        for (const auto& message : t.messages)
            for (const auto& file : message.files)
                messages->fileChips.push_back(keep(support::iconLink(
                    textWith(Text::requestsFile, {{"name", file.name}, {"size", support::sizeText(file.size)}}),
                    icons::paperClip, icons::externalLink,
                    [this, threadAddress] {
                        if (actions.openLink) actions.openLink(threadAddress, "request");
                    },
                    13.5f, appearance::colours().text2)));
        const auto* reply = box->outgoingFor(id);
        // Only a reply that has stopped gets the edit and retry controls. One still being sent is
        // drawn with a progress line instead.
        if (reply != nullptr && !reply->active) {
            messages->editLink = keep(support::iconLink(text(Text::requestsEdit), nullptr, nullptr, [box, ui, id] {
                box->editFailed(id);
                // With no thread on record for the editor, the next build of the page fills it
                // again from box->draft(id). Otherwise it would keep the text it shows now.
                ui->draftThreadId.clear();
            }, 14.0f, appearance::colours().text2));
            // A reply that may have gone asks to check first: sending again is
            // not the action to invite.
            const bool retryFirst = reply->failure != inbox::maybeSent;
            messages->retryButton = keep(help::button(text(Text::requestsRetry), retryFirst, [this] { retryReply(); },
                                                      false, 14.0f, false));
        }

        auto& editor = ui->replyEditor;
        // The editor outlives pages, so its text is replaced only when it belongs to another
        // thread; a rebuild for the same thread leaves what is being typed untouched. The change
        // is made without notice because the callback set further down is not yet in place: one
        // left by an earlier page would store this text under its own thread's id.
        if (ui->draftThreadId != id) {
            editor.setText(box->draft(id), juce::dontSendNotification);
            ui->draftThreadId = id;
        }
        support::styleEditor(editor, 15.0f, text(Text::requestsReply), text(Text::requestsReply), 10);
        addAndMakeVisible(editor);
        juce::Component::SafePointer<RequestsPage> self(this);
        // The draft is saved through the inbox, the holder and the id before the page is tested,
        // so typing is kept even if this page is gone. Resetting the refusal takes its notice
        // away, and resized() is needed because replyBox() sizes the editor by its text, which in
        // turn changes the room for the messages.
        editor.onTextChange = [self, box, ui, id] {
            box->setDraft(id, ui->replyEditor.getText());
            ui->replyRefusal = 0;
            if (self == nullptr) return;
            self->resized();
            self->repaint();
            if (self->sendButton != nullptr) self->sendButton->repaint();
        };
        ui->replyKeys.action = [self] {
            if (self != nullptr) self->sendReply();
        };

        // Failure 1 is the one walk() words as offline. The send button is then not made, so
        // sendButton stays null: replyBox() gives the editor the full width and adds a notice,
        // while typing still goes into the draft.
        offline = box->listFailure == 1 || entry->failure == 1;
        if (!offline) {
            sendButton = add(std::make_unique<Clickable>(
                text(Text::helpSendGo),
                [ui](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool pressed) {
                    paintSendButton(g, r, highlighted, pressed, ui->replyEditor.getText().trim().isEmpty());
                },
                [this] { sendReply(); }));
            sendButton->accentFill = [ui] { return ui->replyEditor.getText().trim().isNotEmpty(); };
        }
        // Pictures can be handled only while no reply is outstanding, whether being sent or
        // failed.
        if (!box->readBlocked() && box->imagesPerMessage > 0 && !offline && reply == nullptr) {
            const auto pictures = box->pictures(id);
            for (const auto& picture : pictures) {
                const int number = picture.number;
                pictureChips.push_back(add(support::pictureChip(picture, [box, id, number] {
                    box->removePicture(id, number);
                })));
            }
            // The attach link goes once the limit is reached: with three allowed, two pictures
            // leave it in place and a third leaves only the chips.
            if (static_cast<int>(pictures.size()) < box->imagesPerMessage)
                attachLink = add(support::iconLink(text(Text::requestsAttach), icons::paperClip, nullptr,
                                                   [this] { choosePicture(); }, 13.5f, appearance::colours().muted));
        }
        // Put off until the page is built and shown, since markRead() does nothing on a hidden
        // page. Raising the mark also reports a list change, and this page answers such a report
        // by asking for a refresh, which must not happen inside its own constructor.
        juce::MessageManager::callAsync([self] {
            if (self != nullptr) self->markRead();
        });
        return;
    }
    // State 3 is the one walk() words as a failure. Failure 7 gets its text but no retry button.
    if (entry != nullptr && entry->state == 3 && entry->failure != 7) {
        const juce::String id = argument;
        threadRetry = add(help::button(text(Text::requestsRetry), true, [box, id] { box->openThread(id); }, false, 14.0f,
                                       false));
    }
}

// Raises the read mark of the open thread to the highest message id that is not your own. With ids
// 4 from the studio and 7 from you the mark goes to 4; with only your messages `highest` stays 0
// and nothing is touched.
void RequestsPage::markRead() {
    auto* box = inbox();
    const auto* entry = load();
    if (box == nullptr || !isVisible() || entry == nullptr || !entry->thread) return;
    std::int64_t highest = 0;
    for (const auto& message : entry->thread->messages)
        if (message.from != inbox::you) highest = std::max(highest, message.id);
    // Saving and telling happen only when raise() returns true. The event leads to a refresh, and
    // the new page calls markRead() again, so this test is what ends the circle.
    if (highest > 0 && box->marks.raise(argument, highest)) {
        box->saveMarks();
        box->tell(inbox::listChanged, argument);
    }
}

// Reached from both the send button and the editor's key handler. A reply of nothing but spaces
// ends here without a notice.
void RequestsPage::sendReply() {
    auto* box = inbox();
    if (box == nullptr || supportUi->replyEditor.getText().trim().isEmpty()) return;
    // An inbox event may have asked for this page to be built again before
    // the send runs: the step keeps the inbox, the editors' holder and the
    // thread rather than the page, so a rebuild never drops the reply.
    juce::MessageManager::callAsync([box, ui = actions.support, id = argument, refresh = actions.refresh] {
        // By the time this runs the holder may have another inbox. The captured pointer is
        // compared before it is followed, and the step ends if they differ.
        if (ui->inbox != box) return;
        // reply() is given only the id, so the draft must be brought up to date first. The editor
        // is read only while it still holds this thread's text; otherwise the saved draft stands.
        if (ui->draftThreadId == id) box->setDraft(id, ui->replyEditor.getText());
        ui->replyRefusal = box->reply(id);
        // On a refusal the text stays in the editor, and replyRefusal picks the notice that
        // replyBox() shows. On acceptance the editor is emptied without notice, so onTextChange
        // does not run, and clearing the scroll record brings the view to the end, where the
        // outgoing reply is drawn.
        if (ui->replyRefusal == inbox::accepted && ui->draftThreadId == id) {
            ui->replyEditor.setText({}, juce::dontSendNotification);
            ui->scrolledThreadId.clear();
        }
        if (refresh) refresh();
    });
}

// Sends the failed reply again from its entry in box->outgoing, not from the editor, so anything
// typed since then is left alone.
void RequestsPage::retryReply() {
    auto* box = inbox();
    if (box == nullptr) return;
    const int wait = minutesLeft(*box, box->sendRetryAt);
    // While a wait is in force the press does nothing: with 30 seconds left minutesLeft() gives 1
    // and the method returns.
    if (wait >= 1) return;
    const auto found = box->outgoing.find(argument);
    if (found == box->outgoing.end()) return;
    auto& reply = found->second;
    // The entry is reset before the event goes out, so a page that reacts to it finds an active
    // reply and draws progress, not the old failure. inboxChanged() likewise announces a failure
    // only when the reply is not active.
    reply.active = true;
    reply.failure = 0;
    reply.minutes = 0;
    box->startReply(argument, reply);
    box->tell(inbox::replyChanged, argument);
}

void RequestsPage::choosePicture() {
    auto* box = inbox();
    if (box == nullptr) return;
    const juce::String id = argument;
    // The dialog is kept in supportUi because it may stay open longer than this page. Its callback
    // holds the inbox and the id, so the picture goes to the thread it was chosen for, whichever
    // one is on show by then. Without a choice nothing is added.
    supportUi->chooser = std::make_unique<OpenFileDialog>(text(Text::picturesChoose), platform::knownFolderPath(platform::KnownFolderId::desktop),
                                                          "*.png;*.jpg;*.jpeg");
    supportUi->chooser->launch([box, id](std::optional<std::string> picked) {
        if (picked) box->addPicture(id, *picked);
    });
}

void RequestsPage::focusFirst() {
    // In a narrow layout with a thread open walk() hides this link, and focus then stays where it
    // is.
    if (supportLink != nullptr && supportLink->isShowing()) supportLink->grabKeyboardFocus();
}

// Progress changes no control, so a repaint is enough. The other known kinds may change which
// controls exist and lead to a new build, while an unknown kind is ignored.
void RequestsPage::inboxChanged(int kind, const juce::String& key) {
    switch (kind) {
        case inbox::progress:
            repaint();
            if (messages != nullptr) messages->repaint();
            return;
        case inbox::picturesChanged:
            if (key == argument) {
                again();
                return;
            }
            break;
        case inbox::listChanged:
        case inbox::threadChanged:
        case inbox::gatesChanged: break;
        // The failure is announced before the refresh below, which may replace this page, and only
        // for the thread on show.
        case inbox::replyChanged: {
            auto* box = inbox();
            if (key == argument && box != nullptr)
                if (const auto* reply = box->outgoingFor(key); reply != nullptr && !reply->active)
                    announce(support::failureText(reply->failure, reply->minutes));
            break;
        }
        default: return;
    }
    if (actions.refresh) actions.refresh();
}

// Scrolls a control that gains focus into view, with 4 pixels to spare. Only direct children of a
// viewport's content count, which means the list rows and the controls inside the message view.
// For example, a view at 100 and 300 high that must show a control from 390 to 412 moves to 412 +
// 4 - 300 = 116.
void RequestsPage::globalFocusChanged(juce::Component* focused) {
    if (focused == nullptr) return;
    for (juce::Viewport* view : {static_cast<juce::Viewport*>(&listViewport), static_cast<juce::Viewport*>(threadViewport.get())}) {
        if (view == nullptr) continue;
        auto* inner = view->getViewedComponent();
        if (inner == nullptr || focused->getParentComponent() != inner) continue;
        const int top = focused->getY();
        const int bottom = focused->getBottom();
        const int viewY = view->getViewPositionY();
        const int viewH = view->getViewHeight();
        if (top - 4 < viewY)
            view->setViewPosition(0, std::max(top - 4, 0));
        else if (bottom + 4 > viewY + viewH)
            view->setViewPosition(0, bottom + 4 - viewH);
        return;
    }
}

// ---- painting and placing --------------------------------------------------------

void RequestsPage::drawRow(juce::Graphics& g, juce::Rectangle<float> r, const inbox::ThreadSummary& summary,
                           bool highlighted) {
    const auto& c = appearance::colours();
    const bool compact = layout.compact();
    const bool fresh = isFresh(summary.id);
    const bool open = summary.status != inbox::resolved && summary.status != inbox::closedStatus;
    // In a narrow layout the list is hidden while a thread is open, so there is no open row to
    // mark. Both backgrounds stop 2 pixels short of the row's end because walk() places the rows
    // without a gap.
    if (!layout.narrow() && summary.id == argument) {
        g.setColour(c.chipHover);
        g.fillPath(cutCornerPath(r.withHeight(r.getHeight() - 2.0f), 8.0f, 6.0f));
    } else if (highlighted) {
        g.setColour(c.chip);
        g.fillRoundedRectangle(r.withHeight(r.getHeight() - 2.0f), 6.0f);
    }
    const float p = compact ? 7.0f : 11.0f;
    const juce::Rectangle<float> visual{r.getX() + 14.0f, r.getY() + p + 3.0f, 52.0f, 28.0f};
    g.setColour(c.chipHover);
    g.fillRoundedRectangle(visual, 4.0f);
    const char* icon = summary.kind == inbox::machine ? icons::monitor
                       : summary.kind == inbox::billing ? icons::people
                                                        : icons::bubble;
    strokeIcon(g, icon, visual.withSizeKeepingCentre(18.0f, 18.0f), c.muted, 1.6f);

    const float x = r.getX() + 80.0f;
    const float w = std::max(0.0f, r.getRight() - 14.0f - x);
    float y = r.getY() + p;
    const juce::String time = when(summary.lastAt, false);
    const auto timeFont = support::designFont(0, 13.0f);
    // The time gets its room first and the label takes what is left, less a gap of 10. In a row
    // 350 wide w is 350 - 14 - 80 = 256, so a time 60 wide leaves 186 for the label. The limits
    // keep both widths from going below zero in a very narrow row.
    const float timeW = std::min(textWidth(timeFont, time) + 2.0f, w);
    drawText(g, time, {x + w - timeW, y, timeW, 20.25f}, timeFont, c.muted, juce::Justification::centredRight);
    drawFittedText(g, requestLabel(summary.kind, summary.productId, summary.title, summary.subject),
                   {x, y, std::max(0.0f, w - timeW - 10.0f), 20.25f},
                   support::designFont(fresh || open ? 2 : 1, 15.0f), fresh || open ? c.text : c.text2,
                   juce::Justification::centredLeft);
    y += 20.25f;
    // The second line takes the first of these that has text, with the excerpt as the last resort.
    juce::String second = summary.firstLine.trim();
    if (second.isEmpty()) second = summary.subject.trim();
    if (second.isEmpty()) second = summary.excerpt;
    drawFittedText(g, second, {x, y, w, 19.6f}, support::designFont(0, 14.0f), fresh ? c.text : c.muted,
                   juce::Justification::centredLeft);
    y += 21.6f;
    int weight = 1;
    juce::Colour ink = c.muted;
    // Tests fresh before the status, in the same order as stateText(), so the colour and weight
    // match the words.
    if (fresh) {
        weight = 2;
        ink = appearance::readableAccent();
    } else if (summary.status == inbox::waitingCustomer) {
        weight = 2;
        ink = c.text;
    }
    drawFittedText(g, stateText(summary, fresh), {x, y, w, 17.55f}, support::designFont(weight, 13.0f), ink,
                   juce::Justification::centredLeft);
}

// With null graphics it sets bounds and visibility; with graphics it only paints and leaves the
// controls where they are. Heights are worked out alike in both cases, so a change to one must
// hold for the other or the text and controls drift apart. It returns topUsable() on every path,
// because the long parts scroll inside their own viewports.
float RequestsPage::walk(juce::Graphics* g) {
    const auto& c = appearance::colours();
    const float top0 = topUsable();
    auto* box = inbox();
    if (box == nullptr) return top0;
    const bool placing = g == nullptr;
    const bool compact = layout.compact();
    const bool narrow = layout.narrow();
    const float margin = layout.margin;
    const float contentWidth = layout.contentWidth;
    const auto place = [placing](juce::Component* control, float x, float y, float w, float h) {
        if (placing && control != nullptr) control->setBounds(juce::Rectangle<float>(x, y, w, h).toNearestInt());
    };
    const auto show = [placing](juce::Component* control, bool visible) {
        if (placing && control != nullptr) control->setVisible(visible);
    };

    // An empty list has three meanings here: not read yet, failed to load, or read and really
    // empty.
    if (box->summaries.empty()) {
        show(&listViewport, false);
        show(threadRetry, false);
        show(requestsLink, false);
        show(olderLink, false);
        show(supportLink, true);
        if (supportLink != nullptr)
            place(supportLink, margin - 3.0f, compact ? 16.0f : 24.0f,
                  static_cast<float>(support::tagWidth(supportLink->getName())), 24.0f);
        const bool failed = box->listUnreadable();
        show(writeButton, box->listReadEmpty());
        // Neither failed nor read, so the first answer is still due. Just the checking line and
        // the link back are shown, the write button having been hidden above.
        if (!failed && !box->listReadEmpty()) {
            show(listRetry, false);
            if (g != nullptr) {
                g->setColour(c.muted);
                g->setFont(support::designFont(0, 15.0f));
                g->drawText(text(Text::commonChecking), juce::Rectangle<float>(margin, top0 / 2.0f - 12.0f, contentWidth, 24.0f),
                            juce::Justification::centredLeft, true);
            }
            if (measuring)
                spoken.place(text(Text::commonChecking), {margin, top0 / 2.0f - 12.0f, contentWidth, 24.0f});
            return top0;
        }
        const juce::String title = failed ? text(Text::requestsOfflineTitle) : text(Text::requestsEmptyTitle);
        // Kind 2: the store answered something that could not be read, which
        // no check of the Internet mends.
        const juce::String body = !failed                  ? text(Text::requestsEmpty)
                                  : box->listFailure == 1 ? text(Text::requestsOffline)
                                  : box->listFailure == 2 ? text(Text::requestsUnreadable)
                                                          : support::failureText(box->listFailure, box->listMinutes);
        Clickable* button = failed ? listRetry : writeButton;
        show(listRetry, failed);
        // Runs twice: a trial from 0 to learn the height, then the real one at its final place.
        // The trial switches `measuring` off so that its position is not recorded for speech, and
        // puts it back afterwards. The 44 for the button is added in both runs, so the height
        // found holds for the second.
        const auto block = [&](juce::Graphics* gg, float y, bool live) {
            const bool keep = measuring;
            if (!live) measuring = false;
            const float start = y;
            y += support::pageTitle(gg, speaking(), title, margin, y, contentWidth, layout.viewWidth,
                                    layout.windowHeight);
            y += 14.0f;
            y += paragraph(gg, body, margin, y, 0, contentWidth);
            y += 22.0f;
            if (live && button != nullptr)
                place(button, margin, y, static_cast<float>(buttonWidth(button->getName(), false, 14.0f)), 44.0f);
            y += 44.0f;
            measuring = keep;
            return y - start;
        };
        const float height = block(nullptr, 0.0f, false);
        // Centred, but never so high that it meets the link at the top. In a roomy layout the
        // least is 24 + 40 = 64: a block 200 high within 700 starts at 250, and within 300 the 50
        // is raised to 64.
        const float top = std::max((top0 - height) / 2.0f, (compact ? 16.0f : 24.0f) + 40.0f);
        block(g, top, true);
        return top0;
    }

    // A. The list and the thread.
    const float t = listWidth(contentWidth, narrow);
    listT = t;
    // A narrow layout has room for one of the two, so an open thread hides the list and its
    // buttons and shows the link back to the list instead.
    const bool listShown = !narrow || !threadOpen();
    show(&listViewport, listShown);
    show(supportLink, listShown);
    show(writeButton, listShown);
    show(olderLink, listShown);
    show(requestsLink, narrow && threadOpen());
    show(listRetry, false);
    if (listShown) {
        const float top = compact ? 16.0f : 24.0f;
        if (supportLink != nullptr)
            place(supportLink, margin - 3.0f, top, static_cast<float>(support::tagWidth(supportLink->getName())), 24.0f);
        const float titleY = top + 24.0f + (compact ? 6.0f : 10.0f);
        support::drawTitle(g, speaking(), text(Text::helpRequests), margin, titleY, t - 20.0f, 27.0f, 29.7f, c.text);
        const float listTop = titleY + (compact ? 39.7f : 47.7f);
        const float gap = compact ? 14.0f : 20.0f;
        // Placed from the bottom edge upwards, whereas the title is placed from the top down. The
        // list gets what remains between them.
        const float buttonY = top0 - gap - 44.0f;
        if (writeButton != nullptr)
            place(writeButton, margin, buttonY, static_cast<float>(buttonWidth(writeButton->getName(), false, 14.0f)),
                  44.0f);
        if (olderLink != nullptr)
            place(olderLink, margin, buttonY - 14.0f - 34.0f + 6.0f,
                  support::chipWidth(olderLink->getName(), false, true, 13.5f), 24.0f);
        // In a roomy layout with top0 at 700, buttonY is 636 and listTop 105.7, which leaves 516.3
        // for the list, or 482.3 with the link to older requests. The floor of 60 keeps a strip of
        // the list in a very low window.
        const float viewH = std::max(buttonY - (compact ? 10.0f : 14.0f) - (olderLink != nullptr ? 34.0f : 0.0f) - listTop,
                                     60.0f);
        if (placing) {
            // Starts 14 left of the margin because drawRow() insets its content by 14: the row
            // backgrounds reach outwards while the icons line up with the title.
            listViewport.setBounds(juce::Rectangle<float>(margin - 14.0f, listTop, t - 6.0f, viewH).toNearestInt());
            const float rowH = compact ? 66.0f : 82.0f;
            const float all = static_cast<float>(rows.size()) * rowH;
            // Room for the scroll bar is taken only when the rows overflow. At 82 each, 6 rows
            // need 492 and fit in 516.3, but 7 need 574 and lose 9 of their width.
            const float linesW = t - 6.0f - (all > viewH ? 9.0f : 0.0f);
            lines.setSize(static_cast<int>(linesW), static_cast<int>(std::ceil(all)));
            for (std::size_t i = 0; i < rows.size(); ++i)
                rows[i]->setBounds(juce::Rectangle<float>(0.0f, static_cast<float>(i) * rowH, linesW, rowH).toNearestInt());
            // Has to follow the sizing of `lines`, since the viewport limits the position to the
            // size of its content.
            if (supportUi != nullptr) listViewport.setViewPosition(0, supportUi->listScroll);
        }
        if (g != nullptr && !narrow) {
            g->setColour(c.divider);
            g->fillRect(margin + t, 0.0f, 1.0f, top0);
        }
    }

    if (threadOpen()) {
        const float x = narrow ? margin : margin + t + 32.0f;
        const float u = narrow ? contentWidth : contentWidth - t - 32.0f;
        // Text is held to a column of 760 while the dividing lines run the full width u. With 1300
        // of content the list takes 377, u is 891 and w is 760.
        const float w = std::min(760.0f, u);
        float headingY = 24.0f;
        if (narrow) {
            const float linkY = compact ? 12.0f : 16.0f;
            if (requestsLink != nullptr)
                place(requestsLink, margin - 3.0f, linkY, static_cast<float>(support::tagWidth(requestsLink->getName())),
                      24.0f);
            headingY = linkY + 24.0f + (compact ? 2.0f : 8.0f);
        }
        const auto* entry = load();
        if (entry != nullptr && entry->thread && messages != nullptr) {
            const auto& th = *entry->thread;
            float y = headingY;
            juce::String heading = th.firstLine.trim();
            bool labelled = true;
            if (heading.isEmpty()) heading = th.subject.trim();
            if (heading.isEmpty()) {
                heading = requestLabel(th.kind, th.productId, th.title, th.subject);
                // The heading is already the request label here, so the line of facts below leaves
                // it out.
                labelled = false;
            }
            if (g != nullptr)
                drawFittedText(*g, heading, {x, y, w, 24.7f}, support::designFont(2, 19.0f), c.text,
                               juce::Justification::centredLeft);
            if (measuring) spoken.place(heading, {x, y, w, 24.7f});
            y += 28.7f;
            const bool fresh = isFresh(argument);
            juce::StringArray parts;
            if (labelled) parts.add(requestLabel(th.kind, th.productId, th.title, th.subject));
            parts.add(textWith(Text::requestsNumber, {{"n", juce::String(th.number)}}));
            // stateText() reads nothing but the status, so a summary with only that filled in will
            // do.
            inbox::ThreadSummary as;
            as.status = th.status;
            // The state is left out in just one case: the request is answered and no longer new.
            const bool stateShown = !(th.status == inbox::waitingCustomer && !fresh);
            if (stateShown) parts.add(stateText(as, fresh));
            float px = x;
            const auto factsFont = support::designFont(0, 14.0f);
            for (int i = 0; i < parts.size(); ++i) {
                // Each part is cut to the width still left on the line, and gets none at all once
                // the line is full.
                const float pw = std::min(textWidth(factsFont, parts[i]) + 1.0f, std::max(0.0f, x + u - px));
                const bool statePart = stateShown && i == parts.size() - 1;
                if (g != nullptr)
                    drawText(*g, parts[i], {px, y, pw, 19.6f}, factsFont, statePart && fresh ? appearance::readableAccent() : c.muted,
                             juce::Justification::centredLeft);
                px += pw + 18.0f;
            }
            if (measuring) spoken.place(parts.joinIntoString(", "), {x, y, u, 19.6f});
            y += (compact ? 10.0f : 16.0f) + 19.6f;
            if (g != nullptr) {
                g->setColour(c.divider);
                g->fillRect(x, y, u, 1.0f);
            }
            y += 1.0f;
            const bool resolved = th.status == inbox::resolved || th.status == inbox::closedStatus;
            // A trial that places and paints nothing. The reply box grows with its draft, so its
            // height must be known before the messages can be given the rest.
            const float replyH = replyBox(nullptr, x, 0.0f, w, resolved, false);
            // Must be set before the call to messages->walk(), which wraps its text to this width.
            messages->width = w;
            messages->columnWidth = u;
            const float contentH = messages->walk(nullptr, false);
            // The messages get what the reply box leaves, at least 80 unless they need less. With
            // top0 at 800, y at 110 and a reply box of 90 there is room for 600; if the messages
            // are only 250 high the view is 250 too, and the reply box follows straight after
            // them.
            const float viewH = std::min(std::floor(std::max(top0 - replyH - y, 80.0f)), contentH);
            if (placing && threadViewport != nullptr) {
                // The extra 12 hold the scroll bar, 8 thick, beside the messages, whose own width
                // stays u.
                threadViewport->setBounds(juce::Rectangle<float>(std::round(x), std::round(y), std::round(u + 12.0f),
                                                                 viewH).toNearestInt());
                messages->setSize(static_cast<int>(u), static_cast<int>(std::ceil(contentH)));
                // The spoken entries are built anew: cleared, filled by a walk that has `speaking`
                // on for this one pass, and those not used again are hidden.
                messages->spoken.reset();
                messages->speaking = measuring;
                messages->walk(nullptr, true);
                messages->speaking = false;
                messages->spoken.hideRest();
                // The furthest the view can scroll: 900 of messages in a view of 600 gives 300.
                const int bottom = std::max(0, static_cast<int>(std::ceil(contentH - viewH)));
                auto* ui = supportUi;
                const auto saved = ui->threadScroll.find(argument);
                // A saved position counts only if this thread was the last one scrolled and an
                // earlier page stored one; otherwise the view goes to the end, where the newest
                // message is. The saved value is limited as well, so 400 becomes 300 if the thread
                // now needs less room.
                if (ui->scrolledThreadId == argument && saved != ui->threadScroll.end()) {
                    threadViewport->setViewPosition(0, std::min(saved->second, bottom));
                } else {
                    threadViewport->setViewPosition(0, bottom);
                    ui->scrolledThreadId = argument;
                }
            }
            if (g != nullptr) {
                g->setColour(c.divider);
                g->fillRect(x, y + viewH, u, 1.0f);
            }
            replyBox(g, x, y + viewH + 1.0f, w, resolved, placing);
        } else {
            // No messages to show: the load is still running, or it ended in state 3 and the text
            // says why.
            juce::String message = text(Text::commonChecking);
            if (entry != nullptr && entry->state == 3)
                message = entry->failure == 1   ? text(Text::requestsOffline)
                          : entry->failure == 2 ? text(Text::requestsThreadUnreadable)
                                                : support::failureText(entry->failure, entry->minutes);
            const float textH = support::drawText(nullptr, nullptr, message, x, 0.0f, w, 0, 15.0f, 1.5f, c.muted);
            // The 66 is the gap of 22 plus the button's 44, counted only when the button exists,
            // so that text and button are centred as one block but never above headingY.
            const float top = std::max((top0 - (textH + (threadRetry != nullptr ? 66.0f : 0.0f))) / 2.0f, headingY);
            words(g, message, x, top, w, 0, 15.0f, 1.5f, c.muted);
            if (threadRetry != nullptr)
                place(threadRetry, x, top + textH + 22.0f,
                      static_cast<float>(buttonWidth(threadRetry->getName(), false, 14.0f)), 44.0f);
        }
    } else if (!narrow && g != nullptr) {
        g->setColour(c.muted);
        g->setFont(support::designFont(0, 14.5f));
        g->drawText(text(Text::requestsChoose), juce::Rectangle<float>(margin + t, 0.0f, contentWidth - t, top0),
                    juce::Justification::centred, true);
    }
    return top0;
}

// Returns the height used below y0. walk() calls it first as a trial and then for real, so the
// result must not depend on the graphics, y0 or the placing flag.
float RequestsPage::replyBox(juce::Graphics* g, float x, float y0, float w, bool resolved, bool placing) {
    const auto& c = appearance::colours();
    auto* box = inbox();
    auto* ui = supportUi;
    const bool compact = layout.compact();
    const auto place = [placing](juce::Component* control, float px, float py, float pw, float ph) {
        if (placing && control != nullptr) control->setBounds(juce::Rectangle<float>(px, py, pw, ph).toNearestInt());
    };
    auto* speak = placing && measuring ? &spoken : nullptr;
    float y = y0 + (compact ? 12.0f : 14.0f);
    if (resolved) {
        y += support::drawText(g, speak, text(Text::requestsReopen), x, y, w, 0, 14.5f, 1.45f, c.text2);
        y += 12.0f;
    }
    const float sendW = sendButton != nullptr ? static_cast<float>(buttonWidth(text(Text::helpSendGo), false, 14.0f)) : 0.0f;
    // Without a send button the editor has the full width. With w at 760 and a button 90 wide it
    // gets 760 - 100 = 660.
    const float e = w - (sendButton != nullptr ? sendW + 10.0f : 0.0f);
    const auto font = support::designFont(0, 15.0f);
    juce::String typed = ui->replyEditor.getText();
    // Adds a letter to the measured copy, so that an empty reply or a line just begun after Enter
    // counts as a full line. The editor's own text is not changed.
    if (typed.isEmpty() || typed.endsWithChar('\n')) typed << "x";
    juce::AttributedString string;
    string.append(typed, font);
    string.setWordWrap(juce::AttributedString::byWord);
    juce::TextLayout measured;
    measured.createLayout(string, std::max(e - 38.0f, 40.0f));
    const float textH = std::max(font.getHeight(), measured.getHeight());
    // The box grows with its text between 44 and 132: text 60 high gives 84, and from 108 on it
    // stays at 132.
    const float editorH = juce::jlimit(44.0f, 132.0f, textH + 4.0f + 20.0f);
    place(&ui->replyEditor, x, y, e, editorH);
    // Kept level with the bottom of the editor as that grows: beside an editor 84 high it starts
    // 40 further down.
    if (sendButton != nullptr) place(sendButton, x + e + 10.0f, y + editorH - 44.0f, sendW, 44.0f);
    y += editorH;

    if (!pictureChips.empty()) {
        y += 10.0f;
        float cx = x;
        const auto pictures = box->pictures(argument);
        for (std::size_t i = 0; i < pictureChips.size(); ++i) {
            // The chips were made when the page was built, but the pictures are read now and may
            // be fewer, hence the test of the index. A picture not yet prepared is measured by the
            // waiting text.
            const juce::String label = i < pictures.size() && pictures[i].prepared ? pictures[i].name
                                                                                   : text(Text::picturesWait);
            const float cw = std::min(std::ceil(support::widthOf(label, 0, 13.5f)) + 101.0f, w);
            // Moves to a new row when the chip would pass the edge, but never for the first chip
            // of a row, since one as wide as w would leave an empty row above it. With w at 400
            // and chips of 180 the first two start at 0 and 188, and the third, which would end at
            // 556, goes 48 lower.
            if (cx > x && cx + cw > x + w) {
                cx = x;
                y += 48.0f;
            }
            place(pictureChips[i], cx, y, cw, 40.0f);
            cx += cw + 8.0f;
        }
        y += 40.0f;
    }

    // Gathers the draft's picture problem and the last refusal. The refusal is a single value, so
    // at most two notices appear, and an empty one is skipped along with its gap.
    juce::StringArray notices;
    if (const auto d = box->drafts.find(argument); d != box->drafts.end())
        notices.add(support::pictureProblemText(d->second.problem));
    if (ui->replyRefusal == inbox::picturePending) notices.add(text(Text::picturesWait));
    if (ui->replyRefusal == inbox::waitInForce) notices.add(support::failureText(3, minutesLeft(*box, box->sendRetryAt)));
    // The inbox could not send at that moment (its gate closed): said, and
    // the reply stays in the box.
    if (ui->replyRefusal == inbox::unavailable) notices.add(text(Text::requestsNotSent));
    for (const auto& notice : notices) {
        if (notice.isEmpty()) continue;
        y += 11.0f;
        y += support::drawText(g, speak, notice, x, y, w, 0, 14.0f, 1.45f, c.errorText);
    }
    if (attachLink != nullptr) {
        place(attachLink, x, y + 8.0f, support::chipWidth(attachLink->getName(), true, false, 13.5f), 24.0f);
        y += 32.0f;
    }
    if (offline) {
        y += 11.0f;
        y += support::drawText(g, speak, text(Text::requestsOfflineKept), x, y, w, 0, 14.5f, 1.45f, c.text2);
    }
    return y + (compact ? 14.0f : 16.0f) - y0;
}

// ---- the message view ------------------------------------------------------------

RequestsPage::Messages::Messages(RequestsPage& owner) : page(&owner), spoken(*this) {}

// Lays out the thread in its own coordinates and returns the full height. Unlike the page's walk()
// it takes placing as a flag of its own, because the page also calls it with null graphics just to
// learn the height, when nothing may move.
float RequestsPage::Messages::walk(juce::Graphics* g, bool placing) {
    const auto& c = appearance::colours();
    const auto* entry = page->load();
    if (entry == nullptr || !entry->thread) return 0.0f;
    const auto& th = *entry->thread;
    const float W = width;
    // No bubble is wider than 84% of the column or 600: a column of 500 allows 420, and one of 760
    // would allow 638 but is held to 600.
    const float m = std::min(600.0f, W * 0.84f);
    const bool compact = page->layout.compact();
    const float topGap = compact ? 14.0f : 20.0f;
    auto* speak = placing && speaking ? &spoken : nullptr;
    const auto place = [placing](juce::Component* control, float x, float y, float w, float h) {
        if (placing && control != nullptr) control->setBounds(juce::Rectangle<float>(x, y, w, h).toNearestInt());
    };
    float y = topGap;
    if (olderMessagesLink != nullptr) {
        place(olderMessagesLink, 0.0f, topGap, support::chipWidth(olderMessagesLink->getName(), false, true, 13.5f),
              24.0f);
        y = topGap + 42.0f;
    }
    // Draws or measures one message and moves the shared y past it. An empty time leaves its space
    // out of the header, as for the outgoing reply, and an empty body ends after the header with
    // no bubble.
    const auto bubble = [&](const juce::String& author, const juce::String& time, const juce::String& body, bool isYou,
                            juce::Colour bodyInk) {
        const auto authorFont = support::designFont(2, 13.5f);
        const auto timeFont = support::designFont(0, 13.0f);
        const float aw = textWidth(authorFont, author) + 2.0f;
        const float tw = time.isNotEmpty() ? textWidth(timeFont, time) + 2.0f : 0.0f;
        const float headerW = aw + (time.isNotEmpty() ? 10.0f + tw : 0.0f);
        const float hx = isYou ? W - headerW : 0.0f;
        if (g != nullptr) {
            drawText(*g, author, {hx, y, aw, 18.9f}, authorFont, c.text, juce::Justification::centredLeft);
            if (time.isNotEmpty())
                drawText(*g, time, {hx + aw + 10.0f, y, tw, 18.9f}, timeFont, c.muted, juce::Justification::centredLeft);
        }
        y += 18.9f;
        if (body.isEmpty()) return;
        const auto font = support::designFont(0, 15.0f);
        juce::AttributedString string;
        string.append(body, font, bodyInk);
        string.setWordWrap(juce::AttributedString::byWord);
        // Lines stand 22.5 apart whatever the font's height, with the gap making up the
        // difference: a height of 18 gives 4.5. Half of it goes above the first line when the text
        // is drawn, so the text sits evenly in the bubble.
        const float gap = std::max(0.0f, 22.5f - font.getHeight());
        const auto& layout = help::laidOut(string, m - 32.0f, gap, false);
        float longest = 0.0f;
        for (int i = 0; i < layout.getNumLines(); ++i)
            longest = std::max(longest, layout.getLine(i).getLineBoundsX().getLength());
        const int lines = std::max(1, layout.getNumLines());
        // The bubble shrinks to its longest line plus the inset of 16 on each side and 2 to spare,
        // so a line of 200 gives 234. Its height follows the line count: three lines give 67.5 +
        // 24 = 91.5.
        const float bw = std::min(longest + 34.0f, m);
        const float bh = static_cast<float>(lines) * 22.5f + 24.0f;
        const float by = y + 6.0f;
        const float bx = isYou ? W - bw : 0.0f;
        if (g != nullptr) {
            g->setColour(isYou ? c.chipHover : c.block);
            g->fillRoundedRectangle(bx, by, bw, bh, 8.0f);
            g->setColour(isYou ? c.chipHover : c.blockLine);
            g->drawRoundedRectangle(bx + 0.5f, by + 0.5f, bw - 1.0f, bh - 1.0f, 8.0f, 1.0f);
            layout.draw(*g, {bx + 16.0f, by + 12.0f + gap / 2.0f, m - 32.0f, bh});
        }
        if (speak != nullptr)
            speak->place(author + ", " + time + ". " + body, {bx, by, bw, bh});
        y = by + bh + 6.0f;
    };

    // Runs on across all messages and is not reset for each one, to match the flat order in which
    // thread() made the chips.
    std::size_t chip = 0;
    for (std::size_t i = 0; i < th.messages.size(); ++i) {
        const auto& message = th.messages[i];
        const bool isYou = message.from == inbox::you;
        bubble(authorOf(message), when(message.at, true), message.body, isYou, isYou ? c.body : c.text);
        // Said once, under the opening message, and only if that message is yours. The step of 27
        // is the gap of 8 plus the line's 19.
        if (i == 0 && th.diagnosticSent && isYou) {
            const juce::String line = text(Text::requestsDiagnostic);
            if (g != nullptr)
                drawText(*g, line, {0.0f, y + 8.0f, W, 19.0f}, support::designFont(0, 14.0f), c.muted,
                         juce::Justification::centredRight);
            if (speak != nullptr) speak->place(line, {0.0f, y + 8.0f, W, 19.0f});
            y += 27.0f;
        }
        if (!message.files.empty()) {
            y += 8.0f;
            // The second test stops the loop if the thread now lists more files than there were
            // when the chips were made.
            for (std::size_t f = 0; f < message.files.size() && chip < fileChips.size(); ++f, ++chip) {
                auto* control = fileChips[chip];
                const float cw = std::min(std::ceil(support::widthOf(control->getName(), 0, 13.5f)) + 44.0f, W);
                place(control, isYou ? W - cw : 0.0f, y, cw, 22.0f);
                y += 22.0f + 6.0f;
            }
            // Takes back the gap after the last chip: two files add 8 + 28 + 28 - 6 = 58.
            y -= 6.0f;
        }
        y += 18.0f;
    }

    auto* box = page->inbox();
    // A reply still on its way, or one that failed, is drawn last as a bubble of your own, in
    // muted ink and without a time.
    if (const auto* reply = box != nullptr ? box->outgoingFor(page->argument) : nullptr) {
        bubble(text(Text::requestsYou), {}, reply->text, true, c.muted);
        if (reply->active) {
            y += 10.0f;
            y += progressLine(g, text(Text::requestsSending), W - 200.0f, y, 200.0f, reply->progress);
        } else {
            const juce::String failure = support::failureText(reply->failure, reply->minutes);
            const float fw = std::min(W, m);
            y += 8.0f;
            const float fh = support::drawText(g, speak, failure, W - fw, y, fw, 0, 14.0f, 1.45f, c.errorText, false,
                                               juce::Justification::right);
            y += fh + 18.0f;
            if (retryButton != nullptr) {
                const float rw = static_cast<float>(buttonWidth(retryButton->getName(), false, 14.0f));
                place(retryButton, W - rw, y, rw, 44.0f);
                if (editLink != nullptr) {
                    const float ew = std::ceil(support::widthOf(editLink->getName(), 0, 14.0f)) + 2.0f;
                    place(editLink, W - rw - 18.0f - ew, y + 10.0f, ew, 24.0f);
                }
            }
            // The button's height is kept even when there is no button: a reply that fails after
            // the page was built has no controls until the next build.
            y += 44.0f;
        }
    }
    return y + 2.0f;
}

}  // namespace torva::nexory::ui
