// Questions the shell asks before an operation goes on, the folder menu of a
// format with its chooser, the install-folder actions and the help page's
// refresh after the help flow moves on.
#include "app/shell/shell.h"

#include "app/actions/pressed_failures.h"
#include "app/core/gesture.h"
#include "app/core/program_log.h"
#include "app/install/copy_questions.h"
#include "app/look/announce.h"
#include "app/look/text_lookup.h"
#include "app/store/formats/builds.h"
#include "app/store/folders/folder_choice.h"
#include "app/store/catalogue/install_state.h"
#include "platform/base/win_path.h"

namespace torva::nexory::ui {
namespace {

// Candidates take the menu ids from 1 upward and 0 means the menu was closed without a choice, so
// this id has to stay above any possible number of candidates.
constexpr int otherFolderItem = 10000;

// Searches depth first below the root, without testing the root itself. A hidden component with
// the same ID is passed over, so an old copy of a page cannot take the focus from the visible one.
juce::Component* showingWithID(juce::Component& root, const juce::String& id) {
    for (auto* child : root.getChildren()) {
        if (child->getComponentID() == id && child->isShowing())
            return child;
        if (auto* found = showingWithID(*child, id))
            return found;
    }
    return nullptr;
}

// Gives the keyboard focus back to what opened a menu or a dialog, or to the
// control of its name when the page was rebuilt meanwhile.
std::function<void()> focusBackTo(juce::Component& opener) {
    juce::Component::SafePointer<juce::Component> held(&opener);
    // The window is taken now, because once the opener is deleted it can no longer be asked for
    // it. Both are weak pointers, so the returned function may be called at any later time and
    // does nothing when no target is left.
    juce::Component::SafePointer<juce::Component> top(opener.getTopLevelComponent());
    const juce::String id = opener.getComponentID();
    return [held, top, id] {
        juce::Component* target = held != nullptr && held->isShowing() ? held.getComponent() : nullptr;
        if (target == nullptr && top != nullptr && id.isNotEmpty())
            target = showingWithID(*top, id);
        if (target != nullptr)
            target->grabKeyboardFocus();
    };
}

// Used for the text of the saved setting: a folder kept for another format is listed there as
// remembered, not used.
bool usedFormat(const juce::String& format) { return format == "vst3" || format == "vst2" || format == "clap"; }

}  // namespace

// Shows one question at a time. If one is open already, or there are no copies, it returns without
// calling `yes` or `no`, so a caller must not count on an answer.
void Shell::openQuestion(const std::vector<replace::Copy>& copies, std::function<void()> yes,
                         std::function<void()> no) {
    if (question != nullptr || copies.empty())
        return;
    tickSoon();
    juce::Component::SafePointer<Shell> self(this);
    // The name is looked up in the session when asked for; an unlisted or unnamed product goes by
    // its id.
    const auto nameOf = [self](const juce::String& productId) {
        if (self != nullptr)
            if (const auto* product = findProduct(self->session, productId); product != nullptr && product->name.isNotEmpty())
                return product->name;
        return productId;
    };
    const auto texts = copyQuestionTexts(copies, nameOf);
    const juce::String products = texts.products.joinIntoString(" ");
    // A local copy, so the answer can be written down even if the shell is gone when a button is
    // pressed.
    const auto journal = installerQuestionJournal;
    const int count = static_cast<int>(copies.size());
    journal(products, "asked",
            juce::String(count) + " cop" + (count == 1 ? "y" : "ies") + " nothing proves ours");

    // Wraps an answer so that it closes the dialog, is journalled and then carried out. The dialog
    // is destroyed in a later message because this code runs from one of its own buttons, and
    // deleting it here would free the function being run. Until that message arrives `question` is
    // still set, so another question opened directly from `then` would be turned away.
    const auto wrap = [self, products, journal](const char* word, std::function<void()> then) {
        return [self, products, journal, word, then = std::move(then)] {
            juce::MessageManager::callAsync([self] {
                if (self == nullptr)
                    return;
                self->question.reset();
                self->repaint();
            });
            journal(products, word, {});
            if (then)
                then();
        };
    };
    question = makeReplaceConfirmation(texts.title, texts.lines, wrap("yes", std::move(yes)), wrap("no", std::move(no)));
    addAndMakeVisible(*question);
    question->setBounds(getLocalBounds());
    question->toFront(true);
    question->grabKeyboardFocus();
}

// Asks about the unknown copies an install stopped at and tries the install again with the answer.
// The values needed are copied out of `progress`, since the answer comes long after this call has
// returned.
void Shell::askUnknown(const InstallProgress& progress) {
    const juce::String productId = progress.subject;
    const juce::String key = progress.operation;
    const bool wayBack = progress.wayBack;
    questionKey = key;
    juce::Component::SafePointer<Shell> self(this);
    const auto answer = [self, productId, key, wayBack](replace::Answer given) {
        if (self == nullptr)
            return;
        // The answer is stored before the new attempt and taken out again if that does not start,
        // so it cannot decide a later install the user was not asked about.
        self->answers[productId] = given;
        self->afterFreshRead(
            false,
            [self, productId, key, wayBack] {
                if (self == nullptr)
                    return;
                const auto current = self->installerProgress();
                // The installed state was read again in between, and another operation may have
                // taken over. The answer counts only if the installer still reports the operation
                // that asked; an empty key never matches.
                const bool stillAsked = key.isNotEmpty() && key == current.operation;
                bool started = false;
                // The install starts directly, not through the queue, so nothing else may be at
                // work: no migration, no busy installer and no running queue. A queue holding
                // products is accepted only when it is marked to resume.
                if (findProduct(self->session, productId) != nullptr && stillAsked && !self->migrationBusy() &&
                    !current.busy && !self->queueRunning && (self->queue.products.isEmpty() || self->queueResume)) {
                    auto options = self->optionsFor(productId, "answer-unknown-version");
                    options.wayBack = wayBack;
                    started = self->startInstall(productId, options);
                }
                if (!started) {
                    self->answers.erase(productId);
                    self->failOnRow(productId, text(Text::installRetry));
                }
                self->refreshNotices();
                self->refreshPage();
            },
            false);
    };
    // "No" is not a cancel: both answers go on to try the install, one replacing the copies and
    // the other keeping them.
    openQuestion(progress.unknown, [answer] { answer(replace::Answer::replace); },
                 [answer] { answer(replace::Answer::keep); });
}

// Fills in the folder actions this shell can carry out. An action whose part is missing stays
// unset, and the functions behind it rely on that.
void Shell::fillFolderActions() {
    if (parts.folders.view)
        actions.folders = [this] { return parts.folders.view(folders, session.installed); };
    actions.setCustomFolders = [this](bool on) {
        folders.enabled = on;
        saveFolders();
    };
    if (parts.folders.candidates)
        actions.chooseFolder = [this](const juce::String& format, juce::Component& anchor) {
            chooseFolder(format, anchor);
        };
    // `applyFolders` uses the installer and `moves` without testing them, so this condition is
    // what keeps it from a null pointer or an empty function.
    if (installer != nullptr && parts.folders.moves)
        actions.applyFolders = [this](const juce::String& format) { applyFolders(format); };
}

// Writes the folder choice and then hands it to the running parts. The result tells only whether
// the file was written: after a failed write the choice still takes effect for this run, and the
// user is told.
bool Shell::saveFolders() {
    // Without a settings folder there is no file to write, which counts as not saved and takes the
    // same path as a failed write.
    const std::string file = parts.settingsFolder.empty()
                                 ? std::string()
                                 : platform::joinPath(parts.settingsFolder, "install-folders.json");
    const bool saved = !file.empty() && parts.folders.write && parts.folders.write(file, folders);

    juce::String detail = juce::String("choosing where plug-ins go: ") + (folders.enabled ? "on" : "off");
    for (const auto& [format, folder] : folders.folders) {
        // A folder is in use when custom folders are on, the format is one of the three known ones
        // and the path is not empty. With the switch off, each stored folder is logged as
        // remembered.
        const bool used = folders.enabled && usedFormat(format) && folder.isNotEmpty();
        detail << "; " << format << " " << folder << (used ? " (used)" : " (remembered, not used)");
    }
    Gesture gesture;
    gesture.kind = "setting";
    gesture.from = "preferences";
    gesture.step = "install-folders";
    gesture.result = saved ? "saved" : "not-saved";
    gesture.detail = detail.toStdString();
    gesture.write();
    if (!saved) {
        log("Harbelle Nexory: install-folders.json not saved (the choice holds until Nexory closes)");
        actions.say(text(Text::installRetry));
    }
    // Inventory and installer both get the new folders before the descriptors are shared and the
    // migration engine refreshes, so these later steps do not run against the old choice. The page
    // comes last and shows the result.
    if (inventory != nullptr) {
        inventory->setFolders(folders);
        inventory->processLeftovers();
    }
    if (installer != nullptr)
        installer->setFolders(folders);
    shareInstallationDescriptors(false);
    if (migrationEngine != nullptr)
        migrationEngine->refresh();
    refreshPage();
    return saved;
}

// Gathers what the folder rules need from the shell. `save` holds a plain `this`, so the calls
// must be used while the shell lives; the dialog's check makes them anew after testing its weak
// pointer.
folders::ChoiceCalls Shell::folderChoiceCalls() {
    folders::ChoiceCalls calls;
    calls.usual = parts.folders.usual;
    calls.verdict = parts.folders.verdict;
    calls.save = [this] { return saveFolders(); };
    calls.say = actions.say;
    return calls;
}

// Both the menu and the folder dialog end here, so a folder picked either way passes through the
// same rules and the same saving.
void Shell::applyFolderChoice(const juce::String& format, const juce::String& path) {
    folders::applyChoice(folders, format, path.toStdString(), folderChoiceCalls());
}

// Opens the menu of known folders for a format and returns at once; the choice arrives later in
// the callback. The folder in use is ticked, and the last item leads to the folder dialog.
void Shell::chooseFolder(const juce::String& format, juce::Component& anchor) {
    const auto candidates = parts.folders.candidates ? parts.folders.candidates(format, session.installed)
                                                     : std::vector<FolderCandidate>{};
    const juce::String usual = parts.folders.usual ? parts.folders.usual(format) : juce::String();
    const auto chosen = folders.folders.find(format);
    // A stored but empty folder counts as none, so the usual folder is ticked then.
    const juce::String current =
        chosen != folders.folders.end() && chosen->second.isNotEmpty() ? chosen->second : usual;

    // Given as UTF-8 bytes and converted explicitly, because a JUCE string made from a plain
    // literal expects ASCII.
    const juce::String dot = juce::String::fromUTF8("  \xc2\xb7  ");
    juce::PopupMenu menu;
    int id = 1;
    for (const auto& candidate : candidates) {
        juce::String label = candidate.path;
        if (usual.isNotEmpty() && sameFolder(candidate.path, usual))
            label << dot << text(Text::prefFoldersUsual);
        // A folder with no plug-ins found gets no count, one gets the singular text, and more get
        // the number.
        if (candidate.plugins == 1)
            label << dot << text(Text::prefFoldersFoundOne);
        else if (candidate.plugins > 1)
            label << dot << textWith(Text::prefFoldersFound, {{"n", juce::String(candidate.plugins)}});
        menu.addItem(id++, label, true,
                     current.isNotEmpty() && sameFolder(candidate.path, current));
    }
    if (!candidates.empty())
        menu.addSeparator();
    menu.addItem(otherFolderItem, text(Text::prefFoldersOther));

    juce::Component::SafePointer<Shell> self(this);
    const auto focusBack = focusBackTo(anchor);
    // The callback holds its own copy of the candidates, so the number chosen still means the line
    // the user saw even if the installed products change while the menu is open.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&anchor),
                       [self, focusBack, format, candidates, current](int result) {
                           // The keys go on from the button that opened the menu.
                           focusBack();
                           if (self == nullptr || result == 0)
                               return;
                           // Ids start at 1 and the vector at 0: result 2 picks candidates[1].
                           if (result >= 1 && result <= static_cast<int>(candidates.size())) {
                               self->applyFolderChoice(format, candidates[static_cast<std::size_t>(result - 1)].path);
                               return;
                           }
                           if (result != otherFolderItem)
                               return;
                           // The focus function goes along, so closing the dialog also leads back
                           // to the button that opened the menu.
                           self->openFolderChooser(format, current, focusBack);
                       });
}

void Shell::openFolderChooser(const juce::String& format, const juce::String& startFolder,
                              std::function<void()> focusBack) {
    // A second try starts where the last one left off.
    const juce::String start = lastChooserFolder.isNotEmpty() ? lastChooserFolder : startFolder;
    // The dialog is kept in a member because `launch` returns before the user has chosen; a local
    // one would be destroyed at the end of this function.
    folderChooser = OpenFileDialog::forFolder(text(Text::prefFolders), start.toStdString());
    juce::Component::SafePointer<Shell> self(this);
    // A refused folder keeps the dialog open with the reason.
    folderChooser->check = [self, format](const std::string& path) {
        // An empty text means no objection, which is also the answer once the shell is gone.
        return self != nullptr ? folders::refusalOf(format, path, self->folderChoiceCalls()) : juce::String();
    };
    folderChooser->launch([self, format, focusBack](std::optional<std::string> picked) {
        if (focusBack) focusBack();
        if (self == nullptr) return;
        // The folder last shown is remembered after a cancel too, so the next try opens there.
        // This comes before the choice is applied and does not depend on it.
        if (self->folderChooser != nullptr) {
            const std::string shown = self->folderChooser->folder();
            if (!shown.empty()) self->lastChooserFolder = juce::String::fromUTF8(shown.c_str());
        }
        if (picked && !picked->empty()) self->applyFolderChoice(format, juce::String::fromUTF8(picked->c_str()));
    });
}

// Moves the installed plug-ins of one format to the chosen folder in two ways: the installer
// relocates what it can in one operation, and the rest is reinstalled through the queue. Say A's
// folder exists, B's does not and C is blocked by failures: one relocation starts for A, B is
// queued, and C's reason stays on the button.
void Shell::applyFolders(const juce::String& format) {
    if (migrationBusy()) {
        actions.say(text(Text::migrationBusy));
        return;
    }
    // Even a queue that is not running stops the move, since the reinstalls below would be mixed
    // in with products waiting for another reason.
    if (!queue.products.isEmpty()) {
        actions.say(text(Text::installQueueBusy));
        return;
    }
    // A failure left on the button goes with the next press.
    const juce::String key = pressed::folderMove(format);
    rowFailures.erase(key);
    notMovedBy.erase(key);
    // While the session is being read its installed list may be incomplete, and moves worked out
    // from it could miss copies.
    if (session.reading) {
        failOnRow(key, text(Text::installRetry));
        return;
    }
    bool moveNeeded = false;
    juce::StringArray kept;
    // Each copy that goes neither with the move nor with a reinstall, and why.
    juce::StringArray notMoved;
    const auto leftBehind = [&notMoved](const juce::String& name, const juce::String& why) {
        notMoved.add(textWith(Text::foldersNotMoved, {{"name", name}, {"why", why}}));
    };
    for (const auto& move : parts.folders.moves(format, session.installed, folders)) {
        // Only a flag is set, as one relocation covers the whole format however many of its copies
        // have a folder.
        if (move.folderExists) {
            moveNeeded = true;
            continue;
        }
        const ProductState* found = copyProduct(session, move.product);
        if (found == nullptr) {
            leftBehind(move.product, text(Text::foldersWhyNotListed));
            continue;
        }
        const ProductState& product = *found;
        // A reinstall places only the wanted formats: with this one
        // unticked it would say "Installed" and move nothing.
        if (!formats::isWanted(formats, product.key(), format) &&
            !formats::isWanted(formats, product.field("productId"), format)) {
            leftBehind(product.name, textWith(Text::foldersWhyUnticked, {{"format", format.toUpperCase()}}));
            continue;
        }
        // What would drop it from the queue without a word.
        if (blockedByFailures(product.key())) {
            leftBehind(product.name, text(Text::foldersWhyBlocked));
            continue;
        }
        if (installState(session.installed, product.installation()).state == 5) {
            leftBehind(product.name, text(Text::installerNewerInstalled));
            continue;
        }
        // Two copies of one product lead to a single reinstall.
        kept.addIfNotAlreadyThere(product.key());
    }
    const juce::String notMovedText = notMoved.joinIntoString(" ");
    if (notMovedText.isNotEmpty()) {
        // Said at once, and kept on the button past the others' success.
        notMovedBy[key] = notMovedText;
        failOnRow(key, notMovedText);
    }
    if (moveNeeded) {
        // The relocation goes first. If it does not start, the function returns before anything is
        // queued, so no reinstalls run for a move that was reported as failed.
        if (!startedHere(installer->relocate(format))) {
            failOnRow(key, text(Text::installRetry));
            return;
        }
        lastMove = format;
    }
    if (!kept.isEmpty()) {
        // Each product's origin and format are noted before the queue can start, so they are in
        // place when its turn comes.
        for (const auto& id : kept) {
            folderQueued.insert(id);
            movedBy[id] = format;
            origins[id] = "preferences-folder";
            queue.add(id);
        }
        // If the installer is busy, for example with the relocation just started, the products
        // stay in the queue and are not started from here.
        if (!queueRunning && !installerProgress().busy)
            runQueue([this, key] { failOnRow(key, text(Text::installRetry)); });
        refreshNotices();
        refreshPage();
    }
    // Said only when there was nothing to do at all; when copies were left behind, the button
    // already shows why.
    if (!moveNeeded && kept.isEmpty() && notMovedText.isEmpty())
        failOnRow(key, text(Text::installerNothingToMove));
}

}  // namespace torva::nexory::ui
