// The move of a format's installed plug-ins into the folder now in force:
// for each copy a fresh one placed from its own file, then the old one set
// aside into the account's reserve, where it can be given back.
#include "app/install/plugin_move.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "app/core/data_folders.h"
#include "app/core/gesture.h"
#include "app/core/program_log.h"
#include "app/core/updates_folder.h"
#include "app/install/delivery_archive.h"
#include "app/install/folder_checks.h"
#include "app/install/install_steps.h"
#include "app/install/installed_copies.h"
#include "app/install/placement_journal.h"
#include "app/install/plugin_installer.h"
#include "app/install/plugin_placement.h"
#include "app/install/updater_requests.h"
#include "app/install/updater_service.h"
#include "app/install/windows/daw_busy.h"
#include "app/install/windows/reserve.h"
#include "app/look/text_lookup.h"
#include "common/grants/pending_names.h"
#include "common/plugin_engine/plugin_engine.h"
#include "common/plugin_engine/plugin_places.h"
#include "common/plugins/plugin_identity.h"
#include "platform/base/win_error.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

using ui::Text;

// A file of the copy is held open: the move is done again once no DAW runs.
// Names the product whose copy the DAW held, which the move's button says.
class HeldByDaw : public std::runtime_error {
public:
    explicit HeldByDaw(juce::String product)
        : std::runtime_error(ui::text(Text::installerCloseDaw).toStdString()), productId(std::move(product)) {}
    juce::String productId;
};

std::string textOf(Text id) { return ui::text(id).toStdString(); }

void requireOr(bool condition, Text text) {
    if (!condition) throw std::runtime_error(textOf(text));
}

[[noreturn]] void moveFailed() { throw std::runtime_error(textOf(Text::installerMoveFailed)); }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string_view withoutTrailingSeparators(std::string_view address) {
    while (address.size() > 1 && isSeparator(address.back())) address.remove_suffix(1);
    return address;
}

// The last part of the address: the bundle folder's name, or the file's.
std::string entryNameOf(std::string_view address) {
    address = withoutTrailingSeparators(address);
    const auto cut = address.find_last_of("\\/");
    if (cut != std::string_view::npos) return std::string(address.substr(cut + 1));
    if (address.size() >= 2 && address[1] == ':') return std::string(address.substr(2));
    return std::string(address);
}

// One journal call for the copy the move takes out of its place.
bool journalMove(const ui::InstalledCopy& copy, const std::string& format, const std::string& dataFolder,
                 const std::string& operation, const char* state, const replace::StepResult& result) {
    replace::Copy journalled;
    journalled.kind = "harbelle";
    journalled.product = copy.productId.toStdString();
    journalled.format = format;
    journalled.path = copy.path.toStdString();
    replace::Request request;
    request.productId = journalled.product;
    request.version = copy.version.toStdString();
    request.from = "move";
    request.operation = operation;
    std::lock_guard lock(migration::journalLock());
    migration::Journal read = migration::readJournal(dataFolder);
    migration::journalEntry(read, journalled, request, state, result);
    return migration::writeJournal(dataFolder, read);
}

// The record of a copy about to get a new copy at `destination`, written
// before the placement: a move cut between the placement and the old copy's
// set-aside is finished at the next start, not left as two copies. Unless
// kept, it goes again when the placement did not come through.
class AnnouncedMove {
public:
    AnnouncedMove(const ui::InstalledCopy& copy, std::string format, std::string dataFolder, std::string operation)
        : copy_(copy), format_(std::move(format)), dataFolder_(std::move(dataFolder)),
          operation_(std::move(operation)) {}
    AnnouncedMove(const AnnouncedMove&) = delete;
    AnnouncedMove& operator=(const AnnouncedMove&) = delete;
    ~AnnouncedMove() {
        if (written_) (void)journalMove(copy_, format_, dataFolder_, operation_, "back", {});
    }
    bool write(const std::string& destination) {
        replace::StepResult planned;
        planned.where = "account";
        planned.placedAt = destination;
        written_ = journalMove(copy_, format_, dataFolder_, operation_, "started", planned);
        return written_;
    }
    void keep() { written_ = false; }

private:
    const ui::InstalledCopy& copy_;
    std::string format_, dataFolder_, operation_;
    bool written_ = false;
};

// The copy into the account's reserve with the journal told first, as an
// install's run does: a move cut short once the copy has left its place
// still leaves the record that finds it again.
ReserveEntry setAsideJournalled(const ui::InstalledCopy& copy, const std::string& format, const std::string& dataFolder,
                                const std::string& reserve, const std::string& operation) {
    const std::string address = copy.path.toStdString();
    ReserveEntry entry = makeReserveEntry(address, reserve, ReserveClock::now());
    if (entry.error) return entry;
    replace::StepResult planned;
    planned.where = "account";
    planned.stamp = entry.stamp;
    planned.reservePath = entry.path;
    const auto journal = [&](const char* state) {
        return journalMove(copy, format, dataFolder, operation, state, planned);
    };
    if (!journal("started")) {
        writeLogLine("installer: the journal could not be written, " + address + " not set aside");
        removeEmptyEntryFolders(entry.path);
        entry.done = false;
        entry.error = std::make_error_code(std::errc::io_error);
        return entry;
    }
    entry = moveIntoReserve(address, entry);
    (void)journal(entry.done ? "kept" : "back");
    return entry;
}

// What one copy's placement answered, by whichever road it went.
struct Placement {
    const plugins::PluginFormat& layout;
    std::optional<std::string> chosen;
    std::string temporaryFolder;
    updates::OfferRefresh* refresh;
    const std::atomic<bool>* cancelled;
};

std::string placeThroughService(const Placement& placement, updates::PluginBinary binary,
                                const std::string& expected) {
    const std::uint64_t stamp = lastResultStamp();
    const auto identity = plugins::parseIdentityRecord(plugins::readIdentitySection(binary.bytes));
    if (!identity) moveFailed();
    const std::string formatId(placement.layout.id);
    const GrantFacts facts{identity->productId, identity->buildId, identity->version, {}, false};
    std::vector<std::string> written;
    handInstallRequest(binary, formatId, facts, placement.refresh, placement.cancelled, written);
    const RequestsWithdrawn withdrawn{written};
    const auto answers = waitForAnswers({std::string(updates::pending::installPrefix) + formatId}, stamp);
    for (const auto& answer : answers)
        if (answer != expected && updaterTooOld()) throw std::runtime_error(textOf(Text::installerServiceTooOld));
    return answers.empty() ? std::string() : answers.front();
}

std::string place(const Placement& placement, updates::PluginBinary binary, const std::string& expected) {
    if (placement.chosen)
        return placeInChosenFolder(placement.layout, *placement.chosen, binary.fileName, binary.bytes,
                                   placement.temporaryFolder, false);
    const std::string usual = plugins::usualFolders(placement.layout.id);
    if (!usual.empty() && !plugins::isProtectedPlace(usual)) {
        // The account may write its usual folder here: no grant, no service.
        const PlacementContext context{placement.temporaryFolder, {}, nullptr, placement.cancelled};
        return placeBinary(context, placement.layout, usual, false, false, binary, false);
    }
    return placeThroughService(placement, std::move(binary), expected);
}

}  // namespace

bool existingTargets(std::string_view folder) {
    if (folder.empty() || platform::entryKind(folder) != platform::EntryKind::folder) return false;
    return !plugins::isProtectedPlace(folder);
}

std::string moveParentOf(std::string_view address) {
    address = withoutTrailingSeparators(address);
    const auto cut = address.find_last_of("\\/");
    if (cut == std::string_view::npos) return {};
    return std::string(address.substr(0, cut == 0 ? 1 : cut));
}

juce::String heldByDawOutcome(const std::string& answer) {
    const std::string reason = answer.starts_with("rejected ") ? answer.substr(9) : std::string();
    if (reason == "busy") return ui::text(Text::installerCloseDaw);
    if (reason == "foreign") return ui::text(Text::installerNameTaken);
    if (reason == "version") return ui::text(Text::installerNewerInstalled);
    if (reason == "publisher" || reason == "record" || reason == "archive" || reason == "name")
        return ui::text(Text::installerNotHarbelle);
    if (reason == "unauthorized") return ui::text(Text::installerNotAllowed);
    return ui::text(Text::installerFailedReinstall);
}

bool setAsideHeldByDaw(int error, const std::function<bool()>& dawRunning) {
    if (error == static_cast<int>(platform::winerr::sharingViolation) ||
        error == static_cast<int>(platform::winerr::lockViolation))
        return true;
    return error == static_cast<int>(platform::winerr::accessDenied) && dawRunning && dawRunning();
}

void PluginInstaller::moveGesture(const juce::String& format, const std::string& step, const std::string& result,
                                  const std::string& detail, int code) {
    folders::Settings folders;
    {
        std::lock_guard lock(mutex_);
        folders = folders_;
    }
    Gesture gesture;
    gesture.kind = "relocate";
    gesture.from = "preferences";
    gesture.formats = format.toStdString();
    gesture.place = folders::folderFor(folders, format.toStdString()) ? "to the chosen folder" : "back to the usual folder";
    gesture.step = step;
    gesture.result = result;
    gesture.detail = detail;
    gesture.code = code;
    gesture.write();
}

void PluginInstaller::finishMove(const juce::String& format, const juce::String& text, bool ok, bool dawRetry,
                                 const juce::String& heldBy) {
    moveGesture(format, "end", ok ? "done" : "failed", text.toStdString(), 0);
    std::lock_guard lock(mutex_);
    progress_.text = text;
    if (ok) progress_.percent = 100;
    progress_.busy = false;
    progress_.succeeded = ok;
    // In the same step as the end, so no copy of the record sees one without the other.
    progress_.dawRetry = dawRetry && !cancelled_.load();
    progress_.heldBy = progress_.dawRetry ? heldBy : juce::String();
}

void PluginInstaller::runMove(juce::String format) {
    LinkSource freshOffer;
    {
        std::lock_guard lock(mutex_);
        freshOffer = freshOffer_;
    }
    updates::OfferRefresh refresh = refreshOffer(freshOffer, &cancelled_);
    const std::string formatId = format.toStdString();
    try {
        try {
            moveGesture(format, "start", "started", {}, 0);
            const plugins::PluginFormat* layout = plugins::formatById(formatId);
            requireOr(layout != nullptr, Text::installerNoFormatWindows);

            folders::Settings folders;
            {
                std::lock_guard lock(mutex_);
                folders = folders_;
            }
            const std::optional<std::string> chosen = folders::folderFor(folders, formatId);
            const std::string usual = foldersByFormat(formatId);
            if (chosen) requireOr(folderWriteCheck(*chosen, true) == folders::Verdict::usable, Text::installerChosenFolderWin);

            const auto inventory = installedCopiesByFormat(&cancelled_, folders);
            std::vector<ui::InstalledCopy> toMove;
            for (const auto& copy : installFolderValidation(inventory, folders, format, usual))
                if (existingTargets(moveParentOf(copy.path.toStdString()))) toMove.push_back(copy);
            requireOr(!toMove.empty(), Text::installerNothingToMove);

            int moved = 0;
            const std::string operation = operationToken().toStdString();
            {
                // Gone before the end is published, whichever way the move ends.
                TempFolder temporary(makeTempFolder());
                const Placement placement{*layout, chosen, temporary.path(), &refresh, &cancelled_};
                for (const auto& copy : toMove) {
                    requireOr(!cancelled_.load(), Text::installerCancelled);
                    const std::string address = copy.path.toStdString();
                    const std::string productId = copy.productId.toStdString();
                    const auto file = installedPathsOf(address, *layout);
                    if (!file) moveFailed();
                    std::vector<std::uint8_t> bytes = readArchiveFile(*file);
                    if (bytes.size() > binaryLimit) moveFailed();

                    juce::String dataFolder;
                    {
                        std::lock_guard lock(mutex_);
                        dataFolder = dataFolder_;
                    }
                    // Until the shell gives one, the account's own data folder, as for an install.
                    if (dataFolder.isEmpty()) dataFolder = juce::String(userDataFolder());
                    if (dataFolder.isEmpty()) moveFailed();

                    const std::string name = entryNameOf(address);
                    AnnouncedMove announced(copy, formatId, dataFolder.toStdString(), operation);
                    if (!announced.write(platform::joinPath(chosen ? *chosen : plugins::usualFolders(formatId), name))) {
                        writeLogLine("installer: the journal could not be written, " + address + " not moved");
                        moveFailed();
                    }
                    const std::string expected = "installed " + productId + " " + copy.version.toStdString();
                    const std::string answer = place(placement, {name, std::move(bytes)}, expected);
                    moveGesture(format, "place", answer.empty() ? "no-answer" : answer, productId, 0);
                    if (answer == "rejected busy") throw HeldByDaw(copy.productId);
                    if (answer != expected) {
                        if (chosen && answer == "rejected protected")
                            throw std::runtime_error(textOf(Text::installerChosenFolderWrite));
                        throw std::runtime_error(heldByDawOutcome(answer).toStdString());
                    }

                    const std::string reserve =
                        platform::joinPath(platform::joinPath(dataFolder.toStdString(), "Anciennes versions"), "account");
                    const ReserveEntry entry =
                        setAsideJournalled(copy, formatId, dataFolder.toStdString(), reserve, operation);
                    // Set aside, its record is the reserve's; otherwise it goes.
                    if (entry.done) announced.keep();
                    moveGesture(format, "set-aside", entry.done ? "done" : "refused", productId, entry.error.value());
                    if (!entry.done) {
                        if (setAsideHeldByDaw(entry.error.value(), [] { return isDawRunning(); }))
                            throw HeldByDaw(copy.productId);
                        moveFailed();
                    }
                    ++moved;
                }
            }
            finishMove(format, ui::text(moved == 1 ? Text::installerMovedOne : Text::installerMovedMany), true);
        } catch (const HeldByDaw& e) {
            finishMove(format, juce::String::fromUTF8(e.what()), false, true, e.productId);
        } catch (const std::filesystem::filesystem_error& e) {
            const int value = e.code().value();
            writeLogLine("installer: file system refused (" + std::to_string(value) + ")");
            moveGesture(format, "files", "failed", {}, value);
            finishMove(format, ui::text(Text::installerFailedDisk), false);
        } catch (const std::system_error& e) {
            const int value = e.code().value();
            writeLogLine("installer: system refused (" + std::to_string(value) + ")");
            moveGesture(format, "system", "failed", {}, value);
            finishMove(format, ui::text(Text::installerMoveFailed), false);
        } catch (const std::runtime_error& e) {
            finishMove(format, juce::String::fromUTF8(e.what()), false);
        }
    } catch (...) {
        writeLogLine("installer: stopped by something that is not a standard exception");
        try {
            moveGesture(format, "not-a-standard-exception", "failed", {}, 0);
            finishMove(format, ui::text(Text::installerMoveFailed), false);
        } catch (...) {
        }
    }
}

}  // namespace torva::nexory
