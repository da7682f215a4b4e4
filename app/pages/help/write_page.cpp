/*
 * Builds and draws the form for a new support request, or a sent notice once the inbox's write
 * state is 3. The choices, error flags and text editor live in supportUi, and the draft, pictures
 * and write state in the inbox, so a page built later picks them up again. The constructor decides
 * which controls exist and walk() reads the same state to place and draw them, so the two must
 * branch alike. send() checks the form and hands it to the inbox; inboxChanged() later announces
 * the outcome and asks for a refresh.
 */
#include "app/pages/help/write_page.h"

#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/actions/support_ui.h"
#include "app/look/announce.h"
#include "app/look/help_widgets.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/pages/account/account_row.h"
#include "app/store/catalogue/session.h"
#include "app/support/support_text.h"
#include "app/support/support_widgets.h"
#include "app/support/text_cleaning.h"
#include "platform/base/known_folders.h"

namespace torva::nexory::ui {
namespace {

// Milliseconds, so one hour; a wait longer than this is not given in minutes.
constexpr std::int64_t waitShownWithin = 3600000;

// Indexed by the kind number kept in writeKind and passed to the inbox, so the order matters:
// kinds 0 and 1 are the ones that also need a plug-in.
const Text kindTexts[] = {Text::writeTechnical, Text::writeLicence, Text::writeMachine, Text::writeBilling,
                          Text::writeOther};

// Whole minutes left until a time, rounded up so that a running wait never reads as 0: 1 ms gives
// 1, 61000 ms gives 2 and 3600000 ms gives 60. A time already past, or more than an hour away,
// gives 0.
int minutesUntil(inbox::Inbox& box, std::int64_t until) {
    const std::int64_t left = until - box.now();
    if (left <= 0 || left > waitShownWithin) return 0;
    return static_cast<int>((left + 59999) / 60000);
}

// The first copy that matches, is not excluded and has a version wins. An empty product id gives
// an empty version, which is what send() relies on for requests about no single plug-in.
juce::String installedVersion(const Session& session, const juce::String& productId) {
    if (productId.isEmpty()) return {};
    for (const auto& copy : session.installed.copies)
        if (copy.productId == productId && !copy.excluded && copy.version.isNotEmpty()) return copy.version;
    return {};
}

}  // namespace

// Only these three arguments preset a kind; with another one the choice already in supportUi
// stays. Without an inbox the page gets no controls at all, and walk() returns 0.
WritePage::WritePage(Actions& a, const Session& s, const juce::String& argument) : SupportScreen(a, s) {
    auto* box = inbox();
    if (box == nullptr) return;
    auto* ui = supportUi;
    if (argument == "technical") ui->writeKind = 0;
    if (argument == "machine") ui->writeKind = 2;
    if (argument == "billing") ui->writeKind = 3;

    backLink = add(help::back(backLabel(), [this, box] {
        box->clearWrite();
        support::goBackOrClose(actions);
    }));

    // After a successful send only the back link and this button are made. The early return leaves
    // the chip lists empty and the editor with no place on this page, which walk() and
    // focusFirst() allow for.
    if (box->writeState.state == 3) {
        backToSupport = add(help::button(text(Text::helpSentBack), true, [this, box, ui] {
            box->clearWrite();
            ui->writeKind.reset();
            ui->writePlugin.clear();
            if (actions.show) actions.show(Page::help, {});
        }, false, 14.0f, false));
        return;
    }

    // The chips read writeKind whenever they are asked, so they hold no selection of their own. A
    // new kind also clears the inbox's write state but leaves writePlugin alone; send() ignores
    // the plug-in for kinds that take none.
    for (int kind = 0; kind < 5; ++kind)
        kindChips.push_back(chip(text(kindTexts[kind]), [ui, kind] { return ui->writeKind == kind; }, [this, box, ui, kind] {
            ui->writeKind = kind;
            ui->chooseKindError = false;
            box->clearWrite();
            if (actions.refresh) actions.refresh();
        }));

    struct Choice {
        juce::String label, id;
    };
    // Offers only products with an installed copy, labelled by the catalogue's "name" field or, if
    // that is empty, by the product's own name.
    std::vector<Choice> products;
    for (const auto& product : session.products) {
        if (!session.installed.hasCopy(product.key())) continue;
        juce::String label = product.field("name");
        if (label.isEmpty()) label = product.name;
        products.push_back({label, product.key()});
    }
    // Natural order ignores case and puts "Name 2" before "Name 10". The entry for all plug-ins is
    // appended after the sort so that it stays last.
    std::stable_sort(products.begin(), products.end(),
                     [](const Choice& x, const Choice& y) { return x.label.compareNatural(y.label, false) < 0; });
    products.push_back({text(Text::helpWhichAll), "all"});
    for (const auto& product : products) {
        const juce::String id = product.id;
        pluginChips.push_back(chip(product.label, [ui, id] { return ui->writePlugin == id; }, [this, ui, id] {
            ui->writePlugin = id;
            ui->choosePluginError = false;
            if (actions.refresh) actions.refresh();
        }));
    }

    // The editor belongs to supportUi and is only borrowed here. The draft is put back without a
    // notification, because a callback set by an earlier page may still be attached at this point.
    auto& editor = ui->requestEditor;
    editor.setText(box->draft(inbox::newRequestKey), juce::dontSendNotification);
    support::styleEditor(editor, 15.0f, text(Text::writeHint), text(Text::writeMessage), 11);
    // State 1 means a send is under way, so the text can't change until it ends.
    editor.setReadOnly(box->writeState.state == 1);
    addAndMakeVisible(editor);
    // The callbacks sit in objects that can outlive this page, so they reach it through a
    // SafePointer. The draft is saved even when the page is gone; only the layout work needs it.
    juce::Component::SafePointer<WritePage> self(this);
    editor.onTextChange = [self, box, ui] {
        box->setDraft(inbox::newRequestKey, ui->requestEditor.getText());
        // The notice takes up height in walk(), so dropping it needs a new layout as well as a
        // repaint.
        if (ui->tooShortError) {
            ui->tooShortError = false;
            if (self != nullptr) {
                self->resized();
                self->repaint();
            }
        }
    };
    ui->requestKeys.action = [self] {
        if (self != nullptr) self->send();
    };

    // There is no send button during a send or while listFailure is 1; walk() shows a progress
    // line or a text in its place. After a failed send (state 2) the same button reads as a retry.
    if (box->writeState.state != 1 && box->listFailure != 1) {
        sendButton = add(help::button(text(box->writeState.state == 2 ? Text::requestsRetry : Text::helpSendGo), true,
                                      [this] { send(); }, false, 14.0f, false));
        // The chips are made in the order of the inbox's pictures, which walk() relies on to pair
        // them by index. Each removes its picture by number, not by position, and the attach link
        // appears only below the limit per message.
        if (!box->readBlocked() && box->imagesPerMessage > 0) {
            const auto pictures = box->pictures(inbox::newRequestKey);
            for (const auto& picture : pictures) {
                const int number = picture.number;
                pictureChips.push_back(add(support::pictureChip(picture, [box, number] {
                    box->removePicture(inbox::newRequestKey, number);
                })));
            }
            if (static_cast<int>(pictures.size()) < box->imagesPerMessage)
                attachLink = add(support::iconLink(text(Text::requestsAttach), icons::paperClip, nullptr,
                                                   [this] { choosePicture(); }, 13.5f, appearance::colours().muted));
        }
    }
}

// The callbacks must not stay behind on the shared editor. If the editor is not a child of this
// page, as after a sent notice, there is nothing here to undo.
WritePage::~WritePage() {
    // A page built in this one's place has already taken the editor and set
    // its own callbacks.
    if (supportUi == nullptr || !isParentOf(&supportUi->requestEditor)) return;
    supportUi->requestEditor.onTextChange = nullptr;
    supportUi->requestKeys.action = nullptr;
}

// The selected test runs at each paint, so the colours follow the shared state without the chip
// being rebuilt. Selection wins over hover. The bolder selected text does not alter the width,
// since placeChips() measures at weight 1.
Clickable* WritePage::chip(const juce::String& label, std::function<bool()> selected, std::function<void()> press) {
    auto* made = add(std::make_unique<Clickable>(
        label,
        [this, label, selected](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
            const auto& c = appearance::colours();
            const bool on = selected && selected();
            g.setColour(on ? c.accent : highlighted ? c.chipHover : c.chip);
            g.fillPath(cutCornerPath(r, 6.0f, appearance::metrics().cornerControl));
            drawText(g, label, r, support::designFont(on ? 2 : 1, chipTextSize()), on ? c.accentInk : c.text2,
                     juce::Justification::centred);
        },
        std::move(press)));
    made->isSelected = selected;
    made->accentFill = selected;
    return made;
}

// Runs for both the button and the editor's key action. All three error flags are worked out anew
// on each try, so every problem shows at once and solved ones disappear.
void WritePage::send() {
    auto* box = inbox();
    if (box == nullptr) return;
    auto* ui = supportUi;
    ui->chooseKindError = !ui->writeKind.has_value();
    ui->choosePluginError = ui->writeKind && (*ui->writeKind == 0 || *ui->writeKind == 1) && ui->writePlugin.isEmpty();
    const juce::String typed = ui->requestEditor.getText();
    // Saved before the checks, so a refused try still keeps the text.
    box->setDraft(inbox::newRequestKey, typed);
    // The length counts after cleaning: 4 characters are too short, 5 are enough.
    ui->tooShortError = supportsend::cleanMessage(typed).length() < 5;
    if (ui->chooseKindError || ui->choosePluginError || ui->tooShortError) {
        if (actions.refresh) actions.refresh();
        return;
    }
    const int kind = *ui->writeKind;
    // "all" satisfies the check above but is sent as an empty id, and so with an empty version. A
    // plug-in left over from an earlier kind is dropped too: kind 3 sends an empty id whatever
    // writePlugin holds.
    const juce::String productId = (kind == 0 || kind == 1) && ui->writePlugin != "all" ? ui->writePlugin : juce::String();
    refusal = box->write(kind, productId, installedVersion(session, productId));
    if (refusal != 0 && actions.refresh) actions.refresh();
}

// The dialog is kept in supportUi and its callback holds the inbox, not the page, so the page may
// be replaced while the dialog is open. When nothing is picked, nothing is added.
void WritePage::choosePicture() {
    auto* box = inbox();
    if (box == nullptr) return;
    supportUi->chooser = std::make_unique<OpenFileDialog>(
        text(Text::picturesChoose), platform::knownFolderPath(platform::KnownFolderId::desktop), "*.png;*.jpg;*.jpeg");
    supportUi->chooser->launch([box](std::optional<std::string> picked) {
        if (picked) box->addPicture(inbox::newRequestKey, *picked);
    });
}

// The sent notice has no kind chips, so focus goes to its button instead.
void WritePage::focusFirst() {
    if (!kindChips.empty() && kindChips.front()->isShowing())
        kindChips.front()->grabKeyboardFocus();
    else if (backToSupport != nullptr && backToSupport->isShowing())
        backToSupport->grabKeyboardFocus();
}

// Shared by the drawn notice and the spoken one so that they agree. A number below 1 counts as
// none and selects the wording without it.
juce::String WritePage::sentBody() const {
    auto* box = inbox();
    const int number = box != nullptr ? box->writeState.number : 0;
    return number >= 1 ? textWith(Text::helpSentBody, {{"n", juce::String(number)}}) : text(Text::helpSentNoNumber);
}

void WritePage::inboxChanged(int event, const juce::String& key) {
    auto* box = inbox();
    if (box == nullptr) return;
    // Progress changes only what is drawn, so a repaint is enough and the controls stay as they
    // are.
    if (event == inbox::progress) {
        repaint();
        return;
    }
    // The outcome is spoken before the refresh is asked for, while this page still stands. A
    // failure without a text is not announced.
    if (event == inbox::writeChanged) {
        if (box->writeState.state == 3) {
            juce::AccessibilityHandler::postAnnouncement(text(Text::helpSentTitle) + ". " + sentBody(),
                                                         juce::AccessibilityHandler::AnnouncementPriority::high);
        } else if (box->writeState.state == 2) {
            const auto failure = support::failureText(box->writeState.failure, box->writeState.minutes);
            if (failure.isNotEmpty()) announce(failure);
        }
        if (actions.refresh) actions.refresh();
        return;
    }
    // Picture changes in other threads' drafts don't concern this form, hence the check on the
    // key.
    if (event == inbox::gatesChanged || (event == inbox::picturesChanged && key == inbox::newRequestKey))
        if (actions.refresh) actions.refresh();
}

// Sets chips in rows from left to right and returns the height used, 0 for none. With width 300,
// height 36 and gap 8, chips of 120, 140 and 100 put two in the first row; the third would end at
// 376, so it starts a second row and the result is 80.
float WritePage::placeChips(const std::vector<Clickable*>& chips, float x, float y, float width) {
    const bool wide = layout.wide();
    const float height = wide ? 42.0f : layout.compact() ? 34.0f : 36.0f;
    const float gap = wide || (layout.compact() && layout.windowHeight <= 640.0f) ? 6.0f : 8.0f;
    const float size = chipTextSize();
    float cx = x, cy = y;
    for (auto* control : chips) {
        const float w = std::min(std::ceil(support::widthOf(control->getName(), 1, size)) + (size <= 14.0f ? 28.0f : 36.0f),
                                 width);
        // The first chip of a row never wraps, and its width is capped at the row's, so an
        // overlong label can't leave an empty row.
        if (cx > x && cx + w > x + width) {
            cx = x;
            cy += gap + height;
        }
        if (measuring) control->setBounds(juce::Rectangle<float>(cx, cy, w, height).toNearestInt());
        cx += w + gap;
    }
    return chips.empty() ? 0.0f : cy + height - y;
}

// One pass serves both layout and painting, so text and controls agree on y. Bounds and visibility
// are set only while measuring; any change in height must happen the same way in both uses.
// Returns the y below the last item.
float WritePage::walk(juce::Graphics* g) {
    const auto& c = appearance::colours();
    auto* box = inbox();
    if (box == nullptr) return 0.0f;
    auto* ui = supportUi;
    const float margin = layout.margin;
    const float contentWidth = layout.contentWidth;
    const float top = layout.compact() ? 16.0f : 24.0f;
    if (backLink != nullptr && measuring)
        backLink->setBounds(juce::Rectangle<float>(margin - 3.0f, top, static_cast<float>(support::tagWidth(backLink->getName())), 24.0f)
                                .toNearestInt());
    float y = top + 36.0f;

    if (box->writeState.state == 3) {
        y += support::pageTitle(g, speaking(), text(Text::helpSentTitle), margin, y, contentWidth, layout.viewWidth,
                                layout.windowHeight);
        y += 14.0f;
        y += paragraph(g, sentBody(), margin, y, 0, contentWidth);
        y += 22.0f;
        if (backToSupport != nullptr && measuring)
            backToSupport->setBounds(juce::Rectangle<float>(margin, y, static_cast<float>(buttonWidth(backToSupport->getName(), false, 14.0f)), 44.0f)
                                         .toNearestInt());
        return y + 44.0f;
    }

    y += support::pageTitle(g, speaking(), text(Text::helpWrite), margin, y, contentWidth, layout.viewWidth,
                            layout.windowHeight);
    y += 10.0f;
    y += words(g, text(Text::helpSendMessageHint), margin, y, contentWidth, 0, layout.wide() ? 17.0f : 15.0f, 1.4f,
               c.text2);
    y += 18.0f;

    // The callback given to formRow() returns the height of its content, so error lines are added
    // to h and drawn at ry + h.
    y = formRow(g, y, text(Text::writeKind), {}, [&](float& x, float& ry, float& w) {
        float h = placeChips(kindChips, x, ry, w);
        if (ui->chooseKindError) {
            h += 9.0f;
            h += words(g, text(Text::writeChooseKind), x, ry + h, w, 0, 14.0f, 1.45f, c.errorText);
        }
        return h;
    });

    // The same condition as in send(), so the plug-in question shows exactly when an answer is
    // required. For other kinds the chips are hidden, as no row places them.
    const bool pluginKind = ui->writeKind && (*ui->writeKind == 0 || *ui->writeKind == 1);
    if (measuring)
        for (auto* control : pluginChips) control->setVisible(pluginKind);
    if (pluginKind)
        y = formRow(g, y, text(Text::helpWhich), {}, [&](float& x, float& ry, float& w) {
            float h = placeChips(pluginChips, x, ry, w);
            if (ui->choosePluginError) {
                h += 9.0f;
                h += words(g, text(Text::writeChoosePlugin), x, ry + h, w, 0, 14.0f, 1.45f, c.errorText);
            }
            return h;
        });

    y = formRow(g, y, text(Text::writeMessage), text(Text::writeWhere), [&](float& x, float& ry, float& w) {
        const float editorW = std::min(layout.wide() ? 980.0f : 760.0f, w);
        const float editorH = layout.compact() ? 72.0f : layout.wide() ? 150.0f : 110.0f;
        float h = 0.0f;
        if (measuring) ui->requestEditor.setBounds(juce::Rectangle<float>(x, ry, editorW, editorH).toNearestInt());
        h += editorH;
        if (!pictureChips.empty()) {
            h += 10.0f;
            const auto pictures = box->pictures(inbox::newRequestKey);
            float cx = x, cy = ry + h;
            // The pictures are read afresh while the chips date from the constructor, so the index
            // is checked against the list. A picture still being prepared is measured with the
            // waiting text instead of its name.
            for (std::size_t i = 0; i < pictureChips.size(); ++i) {
                const juce::String label = i < pictures.size() && pictures[i].prepared ? pictures[i].name
                                                                                       : text(Text::picturesWait);
                const float cw = std::min(std::ceil(support::widthOf(label, 0, 13.5f)) + 101.0f, editorW);
                if (cx > x && cx + cw > x + editorW) {
                    cx = x;
                    cy += 48.0f;
                }
                if (measuring) pictureChips[i]->setBounds(juce::Rectangle<float>(cx, cy, cw, 40.0f).toNearestInt());
                cx += cw + 8.0f;
            }
            // Turns the absolute cy back into a height within the row. With a 110 high editor, one
            // row of chips ends at 110 + 10 + 40 = 160, and a second adds 48 to make 208.
            h = cy + 40.0f - ry;
        }
        // Several notices can apply together and are stacked in this order; empty texts are
        // skipped so that they leave no gap.
        juce::StringArray notices;
        if (const auto d = box->drafts.find(inbox::newRequestKey); d != box->drafts.end())
            notices.add(support::pictureProblemText(d->second.problem));
        if (ui->tooShortError) notices.add(text(Text::helpSendTooShort));
        if (box->writeState.state == 2) notices.add(support::failureText(box->writeState.failure, box->writeState.minutes));
        if (refusal == inbox::picturePending) notices.add(text(Text::picturesWait));
        if (refusal == inbox::waitInForce) notices.add(support::failureText(3, minutesUntil(*box, box->sendRetryAt)));
        for (const auto& notice : notices) {
            if (notice.isEmpty()) continue;
            h += 9.0f;
            h += words(g, notice, x, ry + h, editorW, 0, 14.0f, 1.45f, c.errorText);
        }
        h += layout.compact() ? 10.0f : 14.0f;
        if (box->writeState.state == 1) {
            // A new request reports no progress of its own: the bar shows it is under way.
            h += progressLine(g, text(Text::requestsSending), x, ry + h, editorW, 0.4f);
        } else if (box->listFailure == 1) {
            h += words(g, text(Text::requestsOfflineKept), x, ry + h, editorW, 0, 14.0f, 1.45f, c.text2);
        } else if (sendButton != nullptr) {
            const float bw = static_cast<float>(buttonWidth(sendButton->getName(), false, 14.0f));
            if (measuring) sendButton->setBounds(juce::Rectangle<float>(x, ry + h, bw, 44.0f).toNearestInt());
            // The link sits 20 to the right of the button, and the offset of 10 centres its height
            // of 24 on the button's 44.
            if (attachLink != nullptr && measuring)
                attachLink->setBounds(juce::Rectangle<float>(x + bw + 20.0f, ry + h + 10.0f,
                                                             std::ceil(support::widthOf(attachLink->getName(), 0, chipTextSize())) + 22.0f,
                                                             24.0f)
                                          .toNearestInt());
            h += 44.0f;
        }
        return h;
    });
    return y;
}

}  // namespace torva::nexory::ui
