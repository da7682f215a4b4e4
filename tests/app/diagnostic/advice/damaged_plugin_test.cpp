// A plug-in of the maker that the installer placed and whose bytes changed
// since it was signed: the inventory finds it damaged, the help state's
// facts say so, and a diagnostic run about that plug-in gives the client
// the "plugin-damaged" advice.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/diagnostic/report/run.h"
#include "app/install/installed_copies.h"
#include "app/diagnostic/base/agent_facts.h"
#include "common/plugin_engine/plugin_places.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/pe_image_writer.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"

namespace {

namespace d = torva::nexory::diagnostic;
namespace nx = torva::nexory;

// The order of calls matters: placeQuorvel has to come before adviceAboutQuorvel, which reads the
// installed copies from the machine's files while it builds the session.
class DamagedPlugin : public testing_support::MachineTest {
protected:
    // Without the test roots even the untouched copy's signature would lead to no trusted root,
    // and the two tests could not be told apart.
    void SetUp() override { testing_support::trustTestRoots(); }

    // The maker's VST3 of Quorvel in the system's VST3 folder, one byte of its
    // code changed after signing when `tamper` is set.
    void placeQuorvel(bool tamper) {
        const auto file = machine.root() / "signing.bin";
        const auto image = testing_support::pluginImage("quorvel", "2.0.0", "b2", "VST3");
        testing_support::writeHostFile(file, std::string(image.begin(), image.end()));
        // The image is signed in a scratch file, and its bytes are read back with the signature in
        // them, so the change below comes after signing. A failed ASSERT here ends only this
        // helper, not the test that called it.
        ASSERT_TRUE(testing_support::signWithTestSigner(file, "maker-signer"));
        std::string bytes = testing_support::readHostFile(file);
        if (tamper) {
            // The run of 32 equal bytes marks the image's code. One byte inside it is replaced, so
            // the file keeps its size, headers and signature, and only the signed content differs.
            const auto code = bytes.find(std::string(32, '\xC3'));
            ASSERT_NE(code, std::string::npos);
            bytes[code + 8] = '\x90';
        }
        const std::string binary = platform::joinPath(nx::plugins::usualFolders("vst3"),
                                                      "Quorvel.vst3\\Contents\\x86_64-win\\Quorvel.vst3");
        // The bundle's folders must exist before the file is written; both calls return 0 on
        // success.
        ASSERT_EQ(platform::createFolders(platform::parentPath(binary)), 0u);
        ASSERT_EQ(platform::writeFileReplacing(binary, bytes), 0u);
    }

    std::vector<d::ClientAdvice> adviceAboutQuorvel() {
        nx::ui::Session session;
        session.account = "alice@example.com";
        session.origin = "https://store.nexory.localtest";
        session.installed.known = true;
        session.installed.copies = nx::installedCopiesByFormat(nullptr, {});
        // The record has to agree with the image made in placeQuorvel: product quorvel, version
        // 2.0.0, build b2, format vst3. Otherwise the copy on disk would not count as this
        // installation.
        juce::var record(new juce::DynamicObject());
        record.getDynamicObject()->setProperty("version", "2.0.0");
        juce::var installation(new juce::DynamicObject());
        installation.getDynamicObject()->setProperty("productId", "quorvel");
        installation.getDynamicObject()->setProperty("buildId", "b2");
        installation.getDynamicObject()->setProperty("version", "2.0.0");
        juce::var artifact(new juce::DynamicObject());
        artifact.getDynamicObject()->setProperty("format", "vst3");
        installation.getDynamicObject()->setProperty("artifacts", juce::Array<juce::var>{artifact});
        record.getDynamicObject()->setProperty("installation", installation);
        session.products = {nx::ui::ProductState{"Quorvel", "quorvel", record, true}};

        d::Options options;
        options.productName = "Harbelle Nexory";
        options.agentPipe = "store.torva.nexory.localtest.agent";
        options.onlySections = {"plugins"};
        options.agentFacts = nx::agentFactsOf(session, true, true, {}, true, nullptr);
        // Choice 1 with the product set limits product advice to quorvel.
        options.choice = 1;
        options.product = "quorvel";
        options.productId = "quorvel";
        return d::run(options, nullptr).clientAdvice;
    }
};

// The name is wrapped in a std::string because comparing two C strings with == would compare their
// addresses.
bool has(const std::vector<d::ClientAdvice>& advice, const char* name) {
    return std::any_of(advice.begin(), advice.end(),
                       [name](const d::ClientAdvice& a) { return std::string(d::clientAdviceName(a.code)) == name; });
}

TEST_F(DamagedPlugin, ATamperedCopyGivesThePluginDamagedAdvice) {
    placeQuorvel(true);
    const auto advice = adviceAboutQuorvel();
    ASSERT_TRUE(has(advice, "plugin-damaged"));
    // front() is valid here because the ASSERT above has shown that the list is not empty. It also
    // requires quorvel's advice to come first.
    EXPECT_EQ(advice.front().productId, "quorvel");
}

// The same steps without the changed byte, which shows that the advice comes from the change and
// not from how the copy is signed, placed or recorded.
TEST_F(DamagedPlugin, ASoundCopyGivesNone) {
    placeQuorvel(false);
    EXPECT_FALSE(has(adviceAboutQuorvel(), "plugin-damaged"));
}

}  // namespace
