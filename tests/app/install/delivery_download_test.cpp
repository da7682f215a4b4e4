// The download road against the store double over HTTPS: every answer of
// the download server, the link refresh and busy waits, the address rule,
// and the digest and size checks of what arrives.
#include "app/install/delivery_download.h"

#include <gtest/gtest.h>

#include "app/core/program_log.h"
#include "app/install/delivery_archive.h"
#include "app/install/outcome_texts.h"
#include "app/look/language.h"
#include "common/base/sha256_hex.h"
#include "platform/files/files.h"
#include "support/pe_image_writer.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "tests/app/install/sonwick_archive.h"

namespace {

using namespace torva::nexory;

// Each test queues answers on a local store double and lets the real download code ask for them,
// then compares the French sentence it ended with, the file written, the log and the requests
// received. `download` calls `downloadDelivery` directly and covers one request; `fetchFor` builds
// a `DeliveryFetch`, which adds the address check, the link refresh, the busy waits and the digest
// check around it. The stall limit and the pause are replaced through a shared set of seams, so no
// test waits for real minutes, and these must be put back after each test.
const std::string token = "sonwick-2-0-0-vst3-0123456789abcdef0123456789abcdef01234567";
const std::string downloadPath = "/api/nexory/download/" + token;
// The name `DeliveryFetch` also gives its file when it is handed `C:\Downloads` and the format
// vst3, so both ways of downloading end at the same path.
const std::string target = "C:\\Downloads\\vst3.zip";

using install_testing::hexOf;

// The store's descriptor of one VST3 archive, read as the installer reads it.
catalogue::Build deliveryWith(const std::string& link, std::int64_t size, const std::string& sha256,
                       const char* build = "b2") {
    auto* root = new juce::DynamicObject();
    root->setProperty("productId", "Sonwick");
    root->setProperty("buildId", build);
    root->setProperty("version", "2.0.0");
    auto* artifact = new juce::DynamicObject();
    artifact->setProperty("format", "vst3");
    // A link that starts with a slash is a path on the store's own origin, anything else a full
    // address. The address rule treats the two differently, so the property name matters.
    artifact->setProperty(juce::String(link).startsWithChar('/') ? "path" : "url", juce::String(link));
    artifact->setProperty("size", static_cast<juce::int64>(size));
    artifact->setProperty("sha256", juce::String(sha256));
    root->setProperty("artifacts", juce::Array<juce::var>{juce::var(artifact)});
    return catalogue::readBuild(juce::var(root)).value();
}

class DeliveryDownload : public testing_support::MachineTest {
protected:
    // The stall limit of 500 ms lets the slow answer, dripping at 6000 ms, fail quickly. The pause
    // only counts its calls, so the number of waits can be checked without sleeping.
    void SetUp() override {
        ASSERT_EQ(platform::createFolders("C:\\Downloads"), 0u);
        const auto image = testing_support::pluginImage("Sonwick", "2.0.0", "b2", "VST3");
        archive = install_testing::vst3ArchiveOf(std::string(image.begin(), image.end()));
        downloadSeams().stallLimit = std::chrono::milliseconds(500);
        downloadSeams().pause = [this](std::chrono::milliseconds) { ++pauses; };
    }
    // The seams are shared by the whole program and the pause holds a pointer to this fixture:
    // left in place, it would be called after the fixture is gone.
    void TearDown() override { downloadSeams() = DownloadSeams{}; }

    // The text the download ended with; empty when it went through.
    std::string download(const std::string& answers, std::int64_t expected = -1) {
        store.queue(downloadPath, answers);
        try {
            digest = downloadDelivery(juce::String(store.origin() + downloadPath), target,
                                      expected < 0 ? static_cast<std::int64_t>(archive.size()) : expected, &cancelled,
                                      nullptr, false);
            return {};
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    // `extra` is pasted in just before the closing brace, so it must start with its own comma.
    std::string answer(const std::string& extra) const {
        return "{\"status\": 200, \"body_hex\": \"" + hexOf(archive) + "\"" + extra + "}";
    }
    // A log that cannot be read gives an empty text, which makes a search for a line fail in the
    // test instead of throwing.
    std::string logText() const {
        const auto text = platform::readTextFile(programLogFile(), 1 << 20);
        return text ? *text : std::string();
    }
    // Whatever the caller set in `extra` for the fields below is replaced; `refresh` is the one
    // the tests pass in. The progress function and the cancel flag point into the fixture, so the
    // returned object must not outlive it.
    DeliveryFetch fetchFor(const catalogue::Build& delivery, DeliveryFetch::Context extra = {}) {
        extra.fetchList = {{plugins::formatById("vst3"), delivery.artifacts.at(0)}};
        extra.progress = [this](const juce::String& text, int percent) {
            progress.push_back(text.toStdString() + " " + std::to_string(percent));
        };
        extra.cancelled = &cancelled;
        extra.downloadFolder = "C:\\Downloads";
        extra.build = delivery;
        extra.apiOrigin = store.origin();
        return DeliveryFetch(std::move(extra));
    }

    testing_support::StoreDouble store;
    std::string archive, digest;
    std::atomic<bool> cancelled{false};
    int pauses = 0;
    std::vector<std::string> progress;
};

TEST_F(DeliveryDownload, EveryAnswerOfTheServer) {
    const std::string size = std::to_string(archive.size());
    // Each row queues one answer and expects one sentence, so each cause keeps its own advice to
    // the user. The size rows differ in what the server admits: a false length is refused from the
    // header, while a body without a length must be caught by counting the bytes, too many or too
    // few.
    const struct {
        std::string answers;
        const char* text;  // "" when the archive arrived whole
    } rows[] = {
        {"[" + answer("") + "]", ""},
        {"[{\"status\": 404, \"body\": \"gone\"}]", "Lien expiré ou accès retiré. Actualisez le catalogue puis réessayez."},
        {"[{\"status\": 429}]", "Le serveur Harbelle reçoit trop de téléchargements. Réessayez dans quelques minutes."},
        {"[{\"status\": 503}]", "Ce plugin est momentanément indisponible sur le serveur Harbelle. Réessayez plus tard."},
        {"[{\"status\": 302, \"headers\": {\"Location\": \"https://elsewhere.test/x\"}}]",
         "Le serveur Harbelle a déplacé ce téléchargement et Harbelle Nexory ne le suit pas. Mettez à jour Harbelle "
         "Nexory, ou réessayez plus tard."},
        {"[{\"status\": 500}]", "Le serveur Harbelle n’a pas donné ce plugin. Réessayez plus tard."},
        // Another length announced than the catalogue's.
        {"[" + answer(", \"content_length\": " + std::to_string(archive.size() + 7)) + "]",
         "La taille de l’archive a changé. Actualisez le catalogue."},
        // More bytes than announced, without a length.
        {"[{\"status\": 200, \"close_delimited\": true, \"body_hex\": \"" + hexOf(archive + "extra") + "\"}]",
         "Archive plus volumineuse qu’annoncé."},
        // The connection ends early.
        {"[{\"status\": 200, \"close_delimited\": true, \"body_hex\": \"" + hexOf(archive.substr(0, 100)) + "\"}]",
         "Téléchargement interrompu. Aucun plugin remplacé."},
        // A body that stops flowing.
        {"[" + answer(", \"drip_ms\": 6000") + "]",
         "Le téléchargement ne progresse plus. Vérifiez votre connexion puis réessayez."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Read before the download, since the counter runs on over the rows: an equal value
        // afterwards means that the archive was written without a forced flush to disk.
        const int syncs = platform::diskSyncsMade();
        EXPECT_EQ(download(row.answers), row.text);
        if (*row.text == '\0') {
            EXPECT_EQ(platform::diskSyncsMade(), syncs) << "the download waited for the disk";
            EXPECT_EQ(digest, sha256Hex(archive));
            // Checks the file as well as the digest, because the digest alone would not show that
            // the bytes reached the disk.
            const auto written = platform::readFile(target, 1 << 20);
            ASSERT_TRUE(written);
            EXPECT_EQ(std::string(written->begin(), written->end()), archive);
        }
    }
    const std::string log = logText();
    // The line break right after the bracket is part of the search: a 404 must not carry the
    // remark about a redirection that the 302 line has.
    EXPECT_NE(log.find("installer: download refused, HTTP 404 (origin of the API)\n"), std::string::npos);
    EXPECT_NE(log.find("installer: download refused, HTTP 302 (origin of the API), redirection not followed\n"),
              std::string::npos);

    // Sizes outside 1 byte to 256 MiB are refused before anything is asked.
    const auto before = store.requests().size();
    // One below the smallest size allowed and one above the largest. The answer list is empty, and
    // the request count compared afterwards shows that the server was not asked.
    for (const std::int64_t expected : {std::int64_t{0}, deliveryArchiveLimit + 1})
        EXPECT_EQ(download("[]", expected), "Archive illisible ou trop volumineuse.");
    EXPECT_EQ(store.requests().size(), before);
    const auto request = store.requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Accept").value_or(""), "application/zip");
    EXPECT_EQ(request.header("Cache-Control").value_or(""), "no-store");
}

TEST_F(DeliveryDownload, RefusalsAreRetriedOnceAndBusyServersWaitedFor) {
    const catalogue::Build delivery = deliveryWith(downloadPath, static_cast<std::int64_t>(archive.size()), sha256Hex(archive));
    std::vector<bool> refreshes;
    DeliveryFetch::Context context;
    // Returns the same build each time, so the fetch goes on with it; the flag it receives records
    // why it was asked.
    context.refresh = [&](const juce::String& product, bool afterRefusal) {
        EXPECT_EQ(product, "Sonwick");
        refreshes.push_back(afterRefusal);
        return delivery;
    };
    const DeliveryFetch fetch = fetchFor(delivery, context);

    // The refusal is followed by a good answer, so the fetch succeeds only if it tries a second
    // time.
    store.queue(downloadPath, "[{\"status\": 404}, " + answer("") + "]");
    const FetchedArchive fetched = fetch("vst3", 0, 1);
    EXPECT_EQ(fetched.path, target);
    // The bytes written are kept as they were hashed: nothing is read back.
    ASSERT_TRUE(fetched.bytes);
    EXPECT_EQ(std::string(fetched.bytes->begin(), fetched.bytes->end()), archive);
    EXPECT_EQ(fetched.digest, sha256Hex(archive));
    // The link is refreshed once before the first request, with `false`, and once after the 404,
    // with `true`.
    EXPECT_EQ(refreshes, (std::vector<bool>{false, true}));
    EXPECT_EQ(progress.back(), "Vérification VST3… 80");
    EXPECT_EQ(progress.front(), "Téléchargement VST3… 0");

    // A second refusal in a row is final: one retry, then `Refused`.
    store.queue(downloadPath, "[{\"status\": 404}, {\"status\": 404}]");
    EXPECT_THROW(fetch("vst3", 0, 1), links::Refused);

    // Three waits of a minute each, then the busy text.
    store.queue(downloadPath, "[{\"status\": 429}, {\"status\": 429}, {\"status\": 429}, {\"status\": 429}]");
    progress.clear();
    EXPECT_THROW(fetch("vst3", 0, 1), links::Busy);
    // Each wait is cut into 600 pauses, 100 ms each for a minute, which is what lets a cancel be
    // noticed during it. The counter was never reset in this test, so the total of 1800 also shows
    // that the retries after a 404 did not pause at all.
    EXPECT_EQ(pauses, 3 * 600);
    // The -1 goes with a text that has no percentage to show.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "Serveur occupé : le téléchargement reprend dans une minute… -1"),
              3);

    // A cancel ends the wait at once and the next attempt at its check.
    downloadSeams().pause = [this](std::chrono::milliseconds) { cancelled = true; };
    store.queue(downloadPath, "[{\"status\": 429}]");
    try {
        (void)fetch("vst3", 0, 1);
        ADD_FAILURE() << "went through";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Installation annulée. Aucun plugin remplacé.");
    }
}

TEST_F(DeliveryDownload, WithoutRefreshTheFirstRefusalFailsAndANewBuildRestarts) {
    const catalogue::Build delivery = deliveryWith(downloadPath, static_cast<std::int64_t>(archive.size()), sha256Hex(archive));
    // The good answer after the refusal would make a retry succeed, so the throw below shows that
    // without a `refresh` function none is made.
    store.queue(downloadPath, "[{\"status\": 404}, " + answer("") + "]");
    EXPECT_THROW(fetchFor(delivery)("vst3", 0, 1), links::Refused);

    DeliveryFetch::Context context;
    // Only the build needs to differ. Its size and digest match no archive, which does no harm
    // because the fetch must stop before downloading it.
    const catalogue::Build newer = deliveryWith(downloadPath, 10, std::string(64, 'a'), "b3");
    context.refresh = [&](const juce::String&, bool) { return newer; };
    try {
        (void)fetchFor(delivery, context)("vst3", 0, 1);
        ADD_FAILURE() << "no new build";
    } catch (const links::NewBuild& e) {
        // The exception carries the new build, so the caller can start again with it without
        // asking the catalogue a second time.
        EXPECT_EQ(e.build, newer);
    }
}

TEST_F(DeliveryDownload, TheAddressRuleAndTheDigest) {
    const auto size = static_cast<std::int64_t>(archive.size());
    // A path whose token holds a "." is no download path.
    const std::string dotted = "/api/nexory/download/sonwick.2-0-0-vst3-0123456789abcdef0123456789abcdef0123";
    const std::string refusedText =
        "Adresse de téléchargement refusée par Harbelle Nexory. Actualisez le catalogue, ou mettez à jour Harbelle Nexory.";
    // Both addresses give the user the same sentence; only the log tells a bad path from a bad
    // host.
    for (const auto& [link, logLine] :
         {std::pair{dotted, "installer: download address refused (path)\n"},
          std::pair{std::string("https://elsewhere.test") + downloadPath, "installer: download address refused (files host)\n"}}) {
        try {
            (void)fetchFor(deliveryWith(link, size, sha256Hex(archive)))("vst3", 0, 1);
            ADD_FAILURE() << link;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), refusedText);
        }
        EXPECT_NE(logText().find(logLine), std::string::npos);
    }
    // Neither refused address led to a request: the rule is applied before any connection is made.
    EXPECT_TRUE(store.requests().empty());

    // A digest in capitals never matches; neither does one changed byte.
    std::string upper = sha256Hex(archive);
    // The cast to `unsigned char` is required, since `toupper` is undefined for a negative `char`.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string changed = archive;
    // Flipping one bit keeps the length, so the size check passes and only the digest can refuse
    // the archive.
    changed[changed.size() / 2] ^= 1;
    for (const std::string& digestText : {upper, sha256Hex(changed)}) {
        store.queue(downloadPath, "[" + answer("") + "]");
        try {
            (void)fetchFor(deliveryWith(downloadPath, size, digestText))("vst3", 0, 1);
            ADD_FAILURE() << digestText;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "L’archive téléchargée est altérée. Aucun plugin installé.");
        }
    }
}

TEST_F(DeliveryDownload, TheSampleCataloguesArchivesPassEveryCheck) {
    const auto folder = testing_support::catalogueArchivesFolder();
    // Maps the last part of each download path to the digest of the archive made for it; the
    // catalogue itself is completed from this below.
    const juce::var digests =
        juce::JSON::parse(juce::File((folder / "archives.json").string()).loadFileAsString());
    int checked = 0;
    // The sample catalogue and the products a manual run adds to it.
    for (const char* file : {"sample-catalogue.json", "former-edition-products.json"})
    for (const char* list : {"products", "beta"}) {
        const juce::var catalogue = juce::JSON::parse(
            juce::File((testing_support::sourceDir() / "tests/servers/store/catalogue" / file).string()));
        // A file may have only one of the two lists.
        if (!catalogue[list].isArray()) continue;
        for (const auto& product : *catalogue[list].getArray()) {
            const juce::var delivery = product["installation"];
            const auto* artifacts = delivery["artifacts"].getArray();
            if (artifacts == nullptr) continue;  // a product the store does not deliver
            for (const auto& artifact : *artifacts) {
                const std::string format = artifact["format"].toString().toStdString();
                const juce::String token = artifact["path"].toString().fromLastOccurrenceOf("/", false, false);
                // A `juce::var` shares its object, so this also changes the artifact inside
                // `delivery`. It has to come before `readBuild`, which reads the digest from
                // there.
                artifact.getDynamicObject()->setProperty("sha256", digests[juce::Identifier(token)]);
                SCOPED_TRACE(token.toStdString());
                const catalogue::Build build = catalogue::readBuild(delivery).value();
                const auto typed = std::find_if(build.artifacts.begin(), build.artifacts.end(),
                                                [&](const auto& a) { return a.format == juce::String(format); });
                ASSERT_NE(typed, build.artifacts.end());
                // Filled by hand because `fetchFor` takes the first artifact and always calls it
                // vst3, while this loop goes through every format. Nothing is queued either: the
                // double serves these archives by itself.
                DeliveryFetch::Context context;
                context.fetchList = {{plugins::formatById(format), *typed}};
                context.cancelled = &cancelled;
                context.downloadFolder = "C:\\Downloads";
                context.build = build;
                context.apiOrigin = store.origin();
                const std::string path = DeliveryFetch(context)(format, 0, 1).path;
                const auto bytes = platform::readFile(path, 1 << 24);
                ASSERT_TRUE(bytes);
                EXPECT_EQ(static_cast<juce::int64>(bytes->size()), static_cast<juce::int64>(artifact["size"]));
                std::string reason;
                // The file read back is checked again the way the installer does it, against the
                // digest and the build, so an archive that downloads well but holds the wrong
                // plug-in fails here.
                const DeliveryArchive opened = checkArchive(*plugins::formatById(format),
                                                            std::make_shared<const std::vector<std::uint8_t>>(*bytes),
                                                            typed->sha256.toStdString(), build, reason);
                EXPECT_TRUE(opened.ok) << reason;
                // A remark in brackets after the product's name is not part of the file name:
                // `Name (remark)` must give `Name` and the extension. A name without brackets is
                // used whole.
                EXPECT_EQ(opened.name, product["name"].toString().upToFirstOccurrenceOf(" (", false, false).toStdString() +
                                           std::string(plugins::formatById(format)->extension));
                ++checked;
            }
        }
    }
    // Every archive made for the catalogue was downloaded and checked.
    EXPECT_GT(checked, 0);
    // Equal counts mean that no archive in the digest file is left without a catalogue entry. The
    // check above keeps two empty sets from passing as equal.
    EXPECT_EQ(checked, digests.getDynamicObject()->getProperties().size());
}

// The downloaded archive read back for its checks: its refusals are the
// interface's own sentences, and the disk one is recognised as "disk-full"
// in either language.
TEST_F(DeliveryDownload, TheArchiveReadRefusesInTheInterfaceLanguage) {
    // Exists but has no bytes, which must give the unreadable sentence. `gone.zip` is never
    // written, and a file that cannot be opened gives the disk sentence.
    testing_support::writeHostFile(machine.host("C:\\Downloads\\empty.zip"), "");
    // The French text is split after `\x99` because the `e` that follows is a hexadecimal digit
    // and would be taken into the escape. The `t` in the English one is not, so it needs no split.
    const struct {
        appearance::Language language;
        const char* disk;
        const char* unreadable;
    } rows[] = {
        {appearance::Language::french, "Installation impossible. V\xC3\xA9rifiez l\xE2\x80\x99" "espace disque.",
         "Archive illisible ou trop volumineuse."},
        {appearance::Language::english, "Couldn\xE2\x80\x99t install. Check the disk space.",
         "The archive can\xE2\x80\x99t be read or is too large."},
    };
    // An empty result means that the file was read, which fails both comparisons below.
    const auto refusal = [](const std::string& path) {
        try {
            (void)readArchiveFile(path);
            return std::string();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
    };
    for (const auto& row : rows) {
        // The language is a global that is read when the sentence is made, so it must be set
        // before each refusal.
        appearance::currentLanguage = row.language;
        const std::string disk = refusal("C:\\Downloads\\gone.zip");
        EXPECT_EQ(disk, row.disk);
        EXPECT_EQ(refusal("C:\\Downloads\\empty.zip"), row.unreadable);
        bool recognised = false;
        // The detail is found from the sentence itself, so a change to the wording in either
        // language has to reach this recognition as well.
        EXPECT_EQ(refusalDetail(disk, recognised), "disk-full") << disk;
        EXPECT_TRUE(recognised);
    }
    // Puts French back for the tests that follow, which compare French sentences.
    appearance::currentLanguage = appearance::Language::french;
}

}  // namespace
