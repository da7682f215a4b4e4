#include "tests/app/install_sequence/sequence_world.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "agent/grants/grant_files.h"
#include "agent/service/agent_service.h"
#include "app/core/data_folders.h"
#include "app/core/gesture.h"
#include "app/core/program_log.h"
#include "app/install/delivery_archive.h"
#include "app/install/folder_checks.h"
#include "app/install/installed_copies.h"
#include "app/install/updater_requests.h"
#include "app/install/updater_service.h"
#include "app/install/windows/daw_busy.h"
#include "app/install/windows/places_scan.h"
#include "app/migration/win_engine.h"
#include "app/program/folder_parts.h"
#include "app/store/catalogue/format_view.h"
#include "app/store/folders/folder_choice.h"
#include "app/store/formats/builds.h"
#include "app/store/formats/plugin_formats_file.h"
#include "common/base/sha256_hex.h"
#include "common/catalogue/installation_block.h"
#include "common/plugin_engine/plugin_engine.h"
#include "platform/base/known_folders.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/former_releases.h"
#include "support/install_folders.h"
#include "support/pe_image_writer.h"
#include "support/test_pki.h"
#include "tests/agent/agent_test_support.h"

namespace install_sequence {

namespace ts = testing_support;
using namespace torva::nexory;

namespace {

const juce::String downloadOrigin = "https://x.example";
const char* formerVersion = "1.4.0";

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string lower(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Ignores ASCII case and separators at the end: "D:\Audio\VST3\" equals "d:\audio\vst3".
// Separators inside the path are not unified, so "D:/Audio" and "D:\Audio" differ. check() uses it
// for the paths of copies too.
bool sameFolder(const std::string& a, const std::string& b) {
    auto trimmed = [](std::string s) {
        while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
        return lower(s);
    };
    return trimmed(a) == trimmed(b);
}

const plugins::PluginFormat& formatRow(int format) {
    return *plugins::formatById(formatIds[static_cast<std::size_t>(format)]);
}

std::string fileName(int product, int format) {
    return std::string(productNames[static_cast<std::size_t>(product)]) + std::string(formatRow(format).extension);
}

// The archives the download server hands out, signed once per test
// program: signing runs the signing tool, the sequences share the results.
struct Archive {
    std::string binary;
    std::string file;  // host path of the zip, for the store double
    std::string sha256;
    std::size_t size = 0;
};

// The lock is held while an archive is made, so a second caller waits for it rather than signing
// the same one again. The returned reference stays valid because a std::map does not move its
// entries when others are added.
const Archive& archiveOf(int product, int format, int version) {
    static std::mutex mutex;
    static std::map<std::tuple<int, int, int>, Archive> made;
    static ts::TempFolder folder;
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::tuple{product, format, version};
    if (const auto found = made.find(key); found != made.end()) return found->second;
    const auto& row = formatRow(format);
    const std::string id = productIds[static_cast<std::size_t>(product)];
    const std::string number = versions[static_cast<std::size_t>(version)];
    const auto stem = folder.path() / (id + "-" + number + "-" + std::string(row.id));
    // The build id is "b" and the version index plus 20, b21 for 2.1.0. deliveryOf() writes the
    // same id into the installation block, so the two must change together.
    const auto image = ts::pluginImage(id, number, "b" + std::to_string(version + 20), std::string(row.displayName));
    ts::writeHostFile(stem.string() + ".bin", std::string(image.begin(), image.end()));
    if (!ts::signWithTestSigner(stem.string() + ".bin", "maker-signer")) throw std::runtime_error("signing failed");
    Archive archive;
    // Read back after signing, because the signature becomes part of the file and the zip must
    // hold the signed bytes.
    archive.binary = ts::readHostFile(stem.string() + ".bin");
    juce::ZipFile::Builder builder;
    // The stream keeps its own copy of the bytes and the builder takes ownership of the stream.
    // Level 0 stores the entry uncompressed.
    builder.addEntry(new juce::MemoryInputStream(archive.binary.data(), archive.binary.size(), true), 0,
                     juce::String(binaryPathInArchive(fileName(product, format), row)), juce::Time());
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    const std::string zip(static_cast<const char*>(out.getData()), out.getDataSize());
    archive.file = stem.string() + ".zip";
    ts::writeHostFile(archive.file, zip);
    // The hash and the size are those of the whole zip, which is what gets downloaded, not of the
    // binary inside it.
    archive.sha256 = sha256Hex(zip);
    archive.size = zip.size();
    return made.emplace(key, std::move(archive)).first->second;
}

// deliveryOf() announces this path and queueDownloads() answers on it, so both must get it from
// here. The dots of the version become hyphens: 2.1.0 of the first product as vst3 gives
// sonwick-2-1-0-vst3 before the fixed ending.
std::string downloadPath(int product, int format, int version) {
    std::string number = versions[static_cast<std::size_t>(version)];
    for (auto& c : number)
        if (c == '.') c = '-';
    return "/api/nexory/download/" + std::string(productIds[static_cast<std::size_t>(product)]) + "-" + number + "-" +
           std::string(formatRow(format).id) + "-0123456789abcdef0123456789abcdef0123";
}

// Built anew at each call. restore() and check() compare the result with the disk byte for byte,
// so the same product and format must give the same image each time.
std::string formerBinary(int product, int format) {
    const auto image = ts::formerReleaseImage(productIds[static_cast<std::size_t>(product)],
                                              formatIds[static_cast<std::size_t>(format)], formerVersion);
    return std::string(image.begin(), image.end());
}

std::string said(const InstallProgress& progress) {
    return "\"" + progress.text.toStdString() + "\" (" + progress.step.toStdString() + " " +
           progress.detail.toStdString() + ")";
}

}  // namespace

World::World(ts::TempMachine& machine)
    : machine_(machine), agent_(std::make_shared<DispatchContext>()), settings_(userDataFolder()) {
    // These seams belong to the process, not to this object. The destructor puts them back, so two
    // Worlds must not be alive at once.
    updaterSeams().programFolder = ts::installFolder;
    // No DAW runs on this computer, and the agent says so at once.
    dawRuleSeams().agentAnswer = [] { return AgentAnswer{0, 0}; };
    // The chosen folders lie on D:, so the drive has to exist before they are created.
    platform::addDrive('D');
    for (int f = 0; f < formatCount; ++f) {
        (void)platform::createFolders(plugins::usualFolders(formatIds[static_cast<std::size_t>(f)]));
        for (int c = 1; c < folderCount; ++c) (void)platform::createFolders(chosenFolder(f, c));
    }
    (void)platform::createFolders(settings_);
    Gesture::useFolder(settings_);

    // The agent's own grant handling, its catalogue the store's.
    AgentServiceSettings agentSettings;
    agentSettings.grantsFolder = [] { return grantsFolderOf(ts::installFolder + "\\TorvaNexoryAgent.exe"); };
    agentSettings.account = AccountView{};
    // The account always counts as signed in, so no step depends on a sign-in.
    agentSettings.account->signedIn = [] { return true; };
    agent_->service = std::make_shared<AgentService>(std::move(agentSettings));
    // Only now, since publish() writes into the catalogue of the service created just above.
    for (int p = 0; p < productCount; ++p) publish(p);
    // The hook holds its own share of the context, which therefore lives as long as the hook does.
    auto agent = agent_;
    // A grant request goes straight to the agent's dispatcher within this process, with the
    // program's executable in the install folder as its peer.
    grantAgent() = [agent](std::vector<std::uint8_t> payload) {
        return dispatchRequest(*agent, MessageType::deliveryGrant, payload, PeerRole::nexory,
                               agent_testing::peerOf(ts::installFolder + "\\TorvaNexory.exe"));
    };

    // As the program's composition and the shell wire them.
    fillFolderParts(folderParts_);
    formats_.ticked = ui::allFormats(true);
    installer_ = std::make_unique<PluginInstaller>();
    inventory_ = std::make_unique<InventoryShare>();
    // Looked up at the time of the call, so the installer gets the version published last rather
    // than the one current when it was wired.
    installer_->setLinkSource(
        [this](const juce::String& product, bool, const std::atomic<bool>*) { return deliveryNamed(product); });
    installer_->setDataFolder(juce::String(settings_));
    installer_->setPlaces([] { return scanPlaces(); });
    installer_->setFolders(folders_);
    installer_->setFormats(formats_);
    inventory_->setFolders(folders_);
    inventory_->setFormats(formats_);

    migration::Host host;
    host.catalogue = [this] { return juce::String(store_.origin()); };
    host.descriptor = [this](const juce::String& name) { return deliveryNamed(name); };
    host.links = [this](const juce::String& name, bool, const std::atomic<bool>*) { return deliveryNamed(name); };
    // The engine gets plain pointers to the installer and the inventory, so both must outlive it.
    // The folder choice is instead read through a call and is current each time.
    host.installer = installer_.get();
    host.inventory = inventory_.get();
    host.folders = [this] { return folders_; };
    host.dawBusy = [] { return dawBusy(""); };
    host.dawSilent = [] { return dawBusySilent(); };
    host.dataFolder = juce::String(settings_);
    engine_ = migration::makeEngine(std::move(host));
    // The first scan ends here, so that the first step does not meet a running one.
    engine_->refresh();
    settleEngine();
}

World::~World() {
    // The engine goes first because it points to the inventory and the installer. The process-wide
    // hooks are cleared after the parts that may still call them.
    engine_.reset();
    inventory_.reset();
    installer_.reset();
    grantAgent() = nullptr;
    dawRuleSeams() = {};
    updaterSeams() = UpdaterSeams{};
    Gesture::useFolder("");
}

// Takes the store id or the displayed name, "sonwick" or "Sonwick", and gives a void value for any
// other text.
juce::var World::deliveryNamed(const juce::String& name) const {
    for (int p = 0; p < productCount; ++p)
        if (name == productIds[static_cast<std::size_t>(p)] || name == productNames[static_cast<std::size_t>(p)])
            return deliveryOf(p);
    return juce::var();
}

// Describes the version now published, with all formats whether ticked or not; the choice among
// them is left to the installer. The block passes through the program's own parser, and a refusal
// throws, which ends the sequence as a failed test.
juce::var World::deliveryOf(int product) const {
    const int version = version_[static_cast<std::size_t>(product)];
    std::string artifacts;
    for (int f = 0; f < formatCount; ++f) {
        const Archive& archive = archiveOf(product, f, version);
        artifacts += std::string(artifacts.empty() ? "" : ", ") + R"({"format": ")" +
                     formatIds[static_cast<std::size_t>(f)] + R"(", "sha256": ")" + archive.sha256 + R"(", "size": )" +
                     std::to_string(archive.size) + R"(, "path": ")" + downloadPath(product, f, version) + "\"}";
    }
    const std::string id = productIds[static_cast<std::size_t>(product)];
    const std::string block = R"({"schemaVersion": 1, "productId": ")" + id + R"(", "buildId": "b)" +
                              std::to_string(version + 20) + R"(", "version": ")" +
                              versions[static_cast<std::size_t>(version)] + R"(", "artifacts": [)" + artifacts + "]}";
    juce::String issue;
    const juce::var delivery = parseInstallation(juce::JSON::parse(juce::String(block)), juce::String(id), downloadOrigin, issue);
    if (!delivery.isObject()) throw std::runtime_error("delivery refused: " + issue.toStdString());
    return delivery;
}

void World::publish(int product) {
    const std::string id = productIds[static_cast<std::size_t>(product)];
    CatalogueEntry entry{id, productNames[static_cast<std::size_t>(product)], juce::var(new juce::DynamicObject())};
    // Written to text and parsed again, the entry gets a plain JSON tree of its own; copying the
    // juce::var would only share the object.
    entry.product.getDynamicObject()->setProperty("installation", juce::JSON::parse(juce::JSON::toString(deliveryOf(product))));
    // A product already listed has its entry replaced, so repeated updates leave one entry for
    // each product, with the newest version.
    auto& list = agent_->service->catalogueState().normalList;
    for (auto& listed : list)
        if (listed.productId == id) {
            listed = entry;
            return;
        }
    list.push_back(entry);
}

void World::queueDownloads() {
    // Enough answers for any step; the paths name their version, so an
    // answer left over from one step is still the right archive later.
    store_.reset();
    // Queues three answers for each of the nine archives of the current versions. A version raised
    // later has other paths and needs another call.
    for (int p = 0; p < productCount; ++p)
        for (int f = 0; f < formatCount; ++f) {
            const Archive& archive = archiveOf(p, f, version_[static_cast<std::size_t>(p)]);
            const std::string answer = R"({"status": 200, "body_file": )" + ts::jsonString(archive.file) + "}";
            store_.queue(downloadPath(p, f, version_[static_cast<std::size_t>(p)]),
                         "[" + answer + ", " + answer + ", " + answer + "]");
        }
}

// Waits for at least a minute (12000 turns of 5 ms) if need be and then returns the progress as it
// stands, possibly still busy. install() reports that case apart from a failure.
InstallProgress World::finished() {
    for (int i = 0; i < 12000 && installer_->progress().busy; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return installer_->progress();
}

// False means a job was still running when the wait ran out, after a minute or more. With no
// engine, or one of another type, there is no job to ask about and the answer is true.
bool World::settleEngine() {
    auto* engine = dynamic_cast<migration::WinEngine*>(engine_.get());
    for (int i = 0; i < 12000 && engine != nullptr && engine->jobRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return engine == nullptr || !engine->jobRunning();
}

// The first wait lets a pass end that may have begun under older settings; the second waits for
// the pass asked for in between. Each gives up after 12000 turns of 2 ms, and the snapshot is then
// taken as it is.
ui::Installed World::reading() {
    // A pass started now sees the settings given last.
    for (int i = 0; i < 12000 && inventory_->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    inventory_->processLeftovers();
    for (int i = 0; i < 12000 && inventory_->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return inventory_->snapshot();
}

// The engine is refreshed last, so that its scan runs when the file, the inventory and the
// installer already have the new folders.
void World::saveFolders() {
    (void)folderParts_.write(platform::joinPath(settings_, "install-folders.json"), folders_);
    inventory_->setFolders(folders_);
    installer_->setFolders(folders_);
    engine_->refresh();
    settleEngine();
}

std::string World::run(const Step& step) {
    // The note belongs to one step; without this, the log would repeat the previous step's note.
    note_.clear();
    queueDownloads();
    switch (step.kind) {
        case Kind::install: return install(step.product, "queue");
        case Kind::update: return update(step.product);
        case Kind::uninstall: return uninstall(step.product);
        case Kind::moveTo:
        case Kind::moveBack: {
            // The new folder is saved first and the copies are moved after it. If the choice is
            // refused, nothing is moved.
            std::string failure = chooseFolder(step.format, step.folder);
            return failure.empty() ? applyFolders(step.format) : failure;
        }
        case Kind::untick: return untick(step.format);
        case Kind::migrate: return migrate(step.product);
        case Kind::restore: return restore(step.product);
    }
    return "no such step";
}

std::string World::install(int product, const juce::String& from) {
    PluginInstaller::Options options;
    options.from = from;
    if (!installer_->start(juce::String(store_.origin()), deliveryOf(product), options)) return "the install did not start";
    const InstallProgress done = finished();
    // Done before the outcome is judged, so formats the installer reports as added are kept even
    // when the install then counts as failed.
    keepBeyondTicked();
    if (done.busy) return "the install did not end";
    if (!done.succeeded) return "the install failed: " + said(done);
    // From here on check() accepts copies of the product again.
    uninstalled_.erase(product);
    return {};
}

std::string World::update(int product) {
    // planOf offers an update only while a next version exists, which keeps this index inside
    // versions.
    ++version_[static_cast<std::size_t>(product)];
    publish(product);
    // run() queued the downloads before the version rose, so those paths still name the old one.
    queueDownloads();
    // The newer version is offered only for what is installed.
    bool installed = false;
    for (const auto& copy : reading().copies)
        installed = installed || (copy.productId == productIds[static_cast<std::size_t>(product)] && !copy.excluded);
    // Not a failure: the plan offers updates for products that are not installed too, and the new
    // version then waits in the catalogue for a later install.
    if (!installed) note_ = "published only: nothing of it shows installed";
    return installed ? install(product, "queue") : std::string();
}

std::string World::uninstall(int product) {
    // The product page offers an uninstall only for what it shows installed.
    if (!reading().hasCopy(productIds[static_cast<std::size_t>(product)])) {
        note_ = "not offered: nothing of it shows installed";
        return {};
    }
    if (!installer_->remove(productIds[static_cast<std::size_t>(product)])) return "the uninstall did not start";
    const InstallProgress done = finished();
    if (!done.succeeded) return "the uninstall failed: " + said(done);
    // Until an install or a migration takes the product out again, check() reports any current
    // copy of it. A restore leaves it in, because what it puts back is the former edition, which
    // check() treats apart.
    uninstalled_.insert(product);
    return {};
}

std::string World::chooseFolder(int format, int folder) {
    const juce::String id = formatIds[static_cast<std::size_t>(format)];
    // Stays on for a move back as well: the usual folder is then saved as the choice.
    folders_.enabled = true;
    folders::ChoiceCalls calls;
    calls.usual = folderParts_.usual;
    calls.verdict = folderParts_.verdict;
    // Called by applyChoice when it takes the folder, so the new setting is written and handed on
    // before applyFolders() reads the copies.
    calls.save = [this] {
        saveFolders();
        return true;
    };
    std::string refusal;
    calls.say = [&refusal](const juce::String& message) { refusal = message.toStdString(); };
    const std::string path = folder == 0 ? folderParts_.usual(id).toStdString() : chosenFolder(format, folder);
    // planOf offers only a folder other than the one in its model, so any result but saved counts
    // as a failure.
    if (folders::applyChoice(folders_, id, path, calls) != folders::ChoiceResult::saved)
        return "the folder " + path + " was not taken: " + refusal;
    return {};
}

// What the shell does when the user confirms the move the preferences offer.
std::string World::applyFolders(int format) {
    const juce::String id = formatIds[static_cast<std::size_t>(format)];
    bool moveNeeded = false;
    std::vector<int> reinstalled;
    for (const auto& move : folderParts_.moves(id, reading(), folders_)) {
        // Moves whose folder exists are covered by one relocation of the format after the loop.
        // The others lead to a new install of the product, listed once each and only where the
        // format is still wanted for it.
        if (move.folderExists) {
            moveNeeded = true;
            continue;
        }
        for (int p = 0; p < productCount; ++p)
            if (move.product == productIds[static_cast<std::size_t>(p)] && formats::isWanted(formats_, move.product, id) &&
                std::find(reinstalled.begin(), reinstalled.end(), p) == reinstalled.end())
                reinstalled.push_back(p);
    }
    if (moveNeeded) {
        if (!installer_->relocate(id)) return "the move did not start";
        const InstallProgress done = finished();
        keepBeyondTicked();
        if (!done.succeeded) return "the move failed: " + said(done);
    }
    if (!moveNeeded && reinstalled.empty()) note_ = "nothing offered to move";
    // Ends at the first install that fails; the products after it are not tried.
    for (const int p : reinstalled)
        if (std::string failure = install(p, "preferences-folder"); !failure.empty()) return failure;
    return {};
}

// As the shell does once an operation ended: the formats an install put a
// product in beyond those ticked are kept for it from then on.
void World::keepBeyondTicked() {
    const auto added = installer_->takeAddedFormats();
    if (added.empty()) return;
    const auto settings = formats::withAddedKept(formats_, added);
    // Settings are written and handed on only when the kept formats really changed.
    if (settings.kept != formats_.kept) changeFormats(settings);
}

// After the constructor, formats_ is assigned only here, which keeps the file, the inventory and
// the installer in line with it.
void World::changeFormats(const formats::Settings& settings) {
    formats_ = settings;
    (void)formats::save(platform::joinPath(settings_, "plugin-formats.json"), formats_);
    inventory_->setFormats(formats_);
    installer_->setFormats(formats_);
}

std::string World::untick(int format) {
    const juce::String id = formatIds[static_cast<std::size_t>(format)];
    auto settings = formats_;
    // Until the first untick no choice is in force. It starts from all formats ticked, so
    // unticking one leaves the other two.
    if (!settings.choosing) {
        settings.choosing = true;
        settings.ticked = ui::allFormats(true);
    }
    // Must come before the reading, since that is what marks the copies of the format as unwanted.
    changeFormats(formats::switchFormat(settings, id, false, true));
    const auto unwanted = formats::unwantedInstalled(reading());
    if (unwanted.empty()) {
        note_ = "nothing of it to remove";
        return {};
    }
    if (!installer_->removeFormats(unwanted)) return "the removal of unticked formats did not start";
    const InstallProgress done = finished();
    if (!done.succeeded) return "the removal of unticked formats failed: " + said(done);
    return {};
}

std::string World::migrate(int product) {
    auto& former = former_[static_cast<std::size_t>(product)];
    // The former edition's setup ran (again): its copies in the computer's folders.
    for (const int f : formerFormats[static_cast<std::size_t>(product)]) {
        const auto& row = formatRow(f);
        const std::string place = platform::joinPath(plugins::usualFolders(row.id), fileName(product, f));
        const std::string binary = plugins::binaryPath(place, row);
        // Both editions use the same file names, so a current copy in the usual folder has its
        // binary overwritten here.
        ts::writeHostFile(machine_.host(binary), formerBinary(product, f));
        // restore() later compares the file at this path with the former edition.
        former.binaries[f] = binary;
    }
    former.placed = true;
    const juce::String identity = productIds[static_cast<std::size_t>(product)];
    // The engine has to scan again to see the files just written.
    engine_->refresh();
    if (!settleEngine()) return "the migration's scan did not end";
    // Put back earlier: its card offers the migration again.
    for (const auto& item : engine_->snapshot().items)
        if (item.identity == identity && item.status == 2) {
            engine_->retryCardSeen(identity);
            engine_->refresh();
            if (!settleEngine()) return "the migration's scan did not end";
        }
    const auto found = engine_->snapshot();
    bool ready = false;
    // Being listed is not enough: only status 0 for this very product counts as ready.
    for (const auto& item : found.items) ready = ready || (item.identity == identity && item.status == 0);
    if (!ready) return "the former edition is not offered for migration (state " + std::to_string(found.state) + ")";
    if (!engine_->start(false)) return "the migration did not start";
    if (!settleEngine()) return "the migration did not end";
    // The engine was given the same installer, so the formats a migration added are collected as
    // after an install.
    keepBeyondTicked();
    const auto done = engine_->snapshot();
    // State 6 is the only end taken as success; any other is reported with the engine's own
    // detail.
    if (done.state != 6)
        return "the migration ended in state " + std::string(migration::stateName(done.state)) + ": " +
               done.detail.toStdString();
    uninstalled_.erase(product);
    return {};
}

std::string World::restore(int product) {
    const juce::String identity = productIds[static_cast<std::size_t>(product)];
    const auto result = engine_->restore(identity, migration::RestoreReason::sound);
    if (result != migration::RestoreResult::started)
        return "the restore did not start (" + std::to_string(static_cast<int>(result)) + ")";
    if (!settleEngine()) return "the restore did not end";
    const auto done = engine_->snapshot();
    std::string failure;
    const ui::Installed installed = reading();
    int back = 0;
    // Result 0 means put back, 3 that the current copy stays, and anything else is a failure.
    // Failures are gathered, so that one report covers all the formats.
    for (const auto& format : done.restoreFormats) {
        const std::string id = format.format.toStdString();
        // Sonwick's former edition has VST3 alone, so a 3 for clap is right only if the reading
        // still shows a clap copy that is not excluded.
        if (format.result == 3) {
            // A format the former edition never had: the current copy stays, and is said to.
            bool stays = false;
            for (const auto& copy : installed.copies)
                stays = stays || (copy.productId == identity && copy.format == format.format && !copy.excluded);
            if (!stays) failure += "the restore said the current " + id + " stays, but none shows installed; ";
            continue;
        }
        if (format.result != 0) {
            failure += "the restore of " + id + " said " + std::to_string(format.result) + "; ";
            continue;
        }
        // What it says it put back is back, as the former edition's setup left it.
        ++back;
        bool former = false;
        for (const auto& [f, binary] : former_[static_cast<std::size_t>(product)].binaries)
            if (id == formatIds[static_cast<std::size_t>(f)]) {
                former = true;
                // Compared byte for byte, so a current copy left under the same name does not pass
                // for the former one.
                if (ts::readHostFile(machine_.host(binary)) != formerBinary(product, f))
                    failure += "the restore said " + id + " was back, but " + binary + " is not the former edition; ";
            }
        if (!former) failure += "the restore said " + id + " was back, which the former edition never had; ";
    }
    // Catches a restore that listed no formats, or only formats whose current copy stays.
    if (back == 0 && failure.empty()) failure = "the restore put back no format";
    return failure;
}

std::string World::logTails() const {
    const auto tail = [](const std::string& file, std::size_t count) {
        // Reads at most 8 MiB; a file that can't be read gives an empty tail, so the report is
        // still written.
        const auto text = platform::readTextFile(file, 8 << 20);
        if (!text) return std::string();
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text->size()) {
            const auto end = text->find('\n', start);
            // A last line without a line break is kept, and a break at the end of the file adds no
            // empty line.
            lines.push_back(text->substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        std::string kept;
        // The test comes before the subtraction because the sizes are unsigned: 5 lines with a
        // count of 12 start at 0 instead of wrapping round, and 20 lines start at 8.
        for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
            kept += "    " + lines[i] + "\n";
        return kept;
    };
    return "  the program's log ends:\n" + tail(programLogFile(), 12) + "  the service's log ends:\n" +
           tail(ts::updatesFolder + "\\service.log", 6);
}

std::string World::folderInForce(int format) const {
    const std::string id = formatIds[static_cast<std::size_t>(format)];
    if (const auto chosen = folders::folderFor(folders_, id)) return *chosen;
    return plugins::usualFolders(id);
}

// Lists the folders where a copy could lie, not just those in force, so that one left behind by a
// move is found. Folders that sameFolder() takes as equal appear once, or check() would report the
// same file twice.
std::vector<std::string> World::scannedFolders() const {
    std::vector<std::string> folders;
    const auto add = [&folders](const std::string& folder) {
        if (folder.empty()) return;
        for (const auto& known : folders)
            if (sameFolder(known, folder)) return;
        folders.push_back(folder);
    };
    const std::string local = platform::knownFolderPath(platform::KnownFolderId::localAppData);
    for (int f = 0; f < formatCount; ++f) {
        const std::string id = formatIds[static_cast<std::size_t>(f)];
        add(plugins::usualFolders(id));
        add(foldersByFormat(id));
        for (int c = 1; c < folderCount; ++c) add(chosenFolder(f, c));
    }
    add(local + "\\Programs\\Common\\VST3");
    add(local + "\\Programs\\Common\\CLAP");
    return folders;
}

std::string World::check() {
    std::string failures;
    // Disagreements are collected rather than ending the check, so one report shows them all.
    const auto fail = [&failures](const std::string& line) { failures += line + "\n"; };

    // The readings first: a pass of the inventory may ask the service too.
    const ui::Installed installed = reading();
    engine_->refresh();
    settleEngine();
    const auto migration = engine_->snapshot();

    // Nothing the step asked of the service waits for it any more.
    for (const std::string& folder : {ts::pendingFolder, ts::authorizedFolder})
        if (const auto entries = platform::listFolder(folder))
            for (const auto& entry : *entries)
                // The repair's marker that keeps the folder, not a request.
                if (entry.name != ".keep") fail("left in " + folder + ": " + entry.name);
    for (const std::string& folder : scannedFolders()) {
        const auto entries = platform::listFolder(folder);
        // A folder that can't be listed holds nothing to compare and is skipped.
        if (!entries) continue;
        for (const auto& entry : *entries)
            for (int p = 0; p < productCount; ++p)
                for (int f = 0; f < formatCount; ++f) {
                    // Files are matched by name, ignoring ASCII case; anything else in the folder
                    // is left out of the check.
                    if (lower(entry.name) != lower(fileName(p, f))) continue;
                    const std::string path = platform::joinPath(folder, entry.name);
                    // The entry found may be a bundle folder, so the bytes are read from the
                    // binary that belongs to it.
                    const std::string bytes = ts::readHostFile(machine_.host(plugins::binaryPath(path, formatRow(f))));
                    const std::string what = std::string(productNames[static_cast<std::size_t>(p)]) + " " +
                                             formatIds[static_cast<std::size_t>(f)] + " at " + path;
                    bool former = false;
                    // Counts as former only if that edition had this format and the bytes match: a
                    // clap file of Sonwick never does, whatever it holds.
                    for (const int ff : formerFormats[static_cast<std::size_t>(p)])
                        former = former || (ff == f && bytes == formerBinary(p, f));
                    if (former) {
                        // The former edition, where its setup left it: the migration sees it.
                        bool seen = false;
                        for (const auto& item : migration.items)
                            if (item.identity == productIds[static_cast<std::size_t>(p)])
                                for (const auto& copy : item.copies)
                                    seen = seen || (copy.format == formatIds[static_cast<std::size_t>(f)] &&
                                                    sameFolder(copy.folder.toStdString(), folder));
                        if (!seen) fail("the former edition of " + what + " is not one the migration sees");
                        // The rules below are for current copies. A former one may lie in the
                        // usual folder while the settings name another, or after the product was
                        // uninstalled.
                        continue;
                    }
                    bool shown = false;
                    // Unlike update(), this accepts excluded copies too: the reading need only
                    // list the file, not count it as wanted.
                    for (const auto& copy : installed.copies)
                        shown = shown || sameFolder(copy.path.toStdString(), path);
                    if (!shown) fail(what + " is not one the program's reading shows");
                    // With vst3 moved to D:\Audio\VST3, a current copy still in the usual folder
                    // fails here even if the reading shows it.
                    if (!sameFolder(folder, folderInForce(f)))
                        fail(what + " is not in the folder the settings name (" + folderInForce(f) + ")");
                    if (uninstalled_.count(p) != 0) fail(what + " is left although the product was uninstalled");
                }
    }
    return failures;
}

}  // namespace install_sequence
