/*
 * Tests the comparison of a grant with an install manifest by itself, without a service or files.
 * Each case starts from a grant and a manifest that agree and then changes one of them, so a false
 * result can be traced to that change. A remove grant is held to its own form and not to the
 * manifest.
 */
#include "agent/grants/internal/grant_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace torva::nexory;
using namespace torva::nexory::updates::grant;

const std::string binary(64, 'b');
const std::string archive(64, 'a');

// Agrees with `manifest()` in build, version and vst3 digest. Changing one helper without the
// other would turn the matching case into a refusal.
Grant installGrant(std::string name = "install-vst3-Delay.vst3") {
    Grant g;
    g.kind = Kind::install;
    g.name = std::move(name);
    g.product = "dune-delay";
    g.build = "dune-delay-3.0.1-b1203";
    g.version = "3.0.1";
    g.format = "vst3";
    g.binary = binary;
    g.archive = archive;
    g.issued = 1;
    return g;
}

// Product, build, version and digests stay unset, since a remove grant is accepted without them.
Grant removeGrant(std::string name) {
    Grant g;
    g.kind = Kind::remove;
    g.name = std::move(name);
    g.issued = 1;
    return g;
}

// The clap digest is also the wrong value used in the "digest differs" case, which shows that a
// digest listed for another format does not count for vst3.
InstallManifest manifest(std::string version = "3.0.1") {
    InstallManifest m;
    m.buildId = "dune-delay-3.0.1-b1203";
    m.version = std::move(version);
    m.digests = {{"vst3", archive}, {"clap", std::string(64, 'c')}};
    m.present = true;
    return m;
}

TEST(GrantCheck, InstallGrantsAgainstTheManifest) {
    // The lambdas capture nothing, so they convert to this plain function pointer. The aax case
    // changes the name along with the format, to keep the two in step and leave the missing digest
    // as the difference.
    const struct {
        const char* what;
        void (*change)(Grant&, InstallManifest&);
        bool matches;
    } cases[] = {
        {"same build, version and digest", [](Grant&, InstallManifest&) {}, true},
        {"build differs", [](Grant& g, InstallManifest&) { g.build = "dune-delay-3.0.1-b1204"; }, false},
        {"version differs", [](Grant& g, InstallManifest&) { g.version = "3.0.2"; }, false},
        {"digest differs", [](Grant& g, InstallManifest&) { g.archive = std::string(64, 'c'); }, false},
        {"no digest for the format", [](Grant& g, InstallManifest&) { g.format = "aax"; g.name = "install-aax-D.aaxplugin"; }, false},
        {"manifest not present", [](Grant&, InstallManifest& m) { m.present = false; }, false},
        {"no archive, 1.2 against 1.2.0", [](Grant& g, InstallManifest& m) { g.archive.clear(); g.version = "1.2"; m.version = "1.2.0"; }, true},
        {"no archive, 1.1 against 1.2.0", [](Grant& g, InstallManifest& m) { g.archive.clear(); g.version = "1.1"; m.version = "1.2.0"; }, true},
        {"no archive, 1.3 against 1.2.0", [](Grant& g, InstallManifest& m) { g.archive.clear(); g.version = "1.3"; m.version = "1.2.0"; }, false},
        {"no archive, unparsable version", [](Grant& g, InstallManifest& m) { g.archive.clear(); g.version = "1.2-beta"; m.version = "1.2.0"; }, false},
        {"no archive, unparsable manifest", [](Grant& g, InstallManifest& m) { g.archive.clear(); m.version = "x"; }, false},
    };
    for (const auto& c : cases) {
        // Both are built afresh for each case, so no change carries over to the next.
        Grant g = installGrant();
        InstallManifest m = manifest();
        c.change(g, m);
        EXPECT_EQ(matchesManifest(g, m), c.matches) << c.what;
    }
    // Remove and legacy grants need no installation at all.
    EXPECT_TRUE(matchesManifest(removeGrant("remove-x.req"), InstallManifest{}));
    // An empty manifest is no obstacle, but the name has nothing between "remove-" and ".req", and
    // the grant's own form is still checked.
    EXPECT_FALSE(matchesManifest(removeGrant("remove-.req"), InstallManifest{}));
}

}  // namespace
