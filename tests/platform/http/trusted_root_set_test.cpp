// The machine's trusted roots as HTTPS exchanges use them: decoded once per
// set of roots, yet every exchange trusts the store as it stands then.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/http.h"
#include "support/scripted_server.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using platform::http::Request;

constexpr const char* storeHost = "store.nexory.localtest";

class HttpsTrustedRoots : public ts::MachineTest {
protected:
    HttpsTrustedRoots() {
        server.setRoutes(R"({"/a": [{"status": 200, "body": "{}"}]})");
        serverRoot = ts::readHostFile(store() / serverRootFile);
    }

    static Request get() {
        Request r;
        r.host = storeHost;
        r.method = "GET";
        r.path = "/a";
        return r;
    }
    fs::path store() const { return machine.root() / "certificates" / "root"; }
    // Makes the store hold exactly these files.
    void storeHolds(const std::vector<std::pair<std::string, std::string>>& files) const {
        fs::remove_all(store());
        fs::create_directories(store());
        for (const auto& [name, text] : files) ts::writeHostFile(store() / name, text);
    }
    platform::WinCode exchanged() const { return platform::http::exchange(get()).error; }

    const std::string serverRootFile = std::string("test-") + storeHost + ".pem";
    ts::ScriptedServer server{storeHost};
    std::string serverRoot;
    const std::string foreignRoot = ts::readHostFile(ts::buildDir() / "test-pki" / "foreign-root.cert.pem");
};

// A session made under roots that trusted the server is never resumed under
// roots that do not: the server would not be asked for its certificate.
TEST_F(HttpsTrustedRoots, AChangeOfRootsCountsAtTheNextExchangeThoughASessionCouldResume) {
    ASSERT_EQ(exchanged(), 0u);
    ASSERT_EQ(exchanged(), 0u);
    ASSERT_NE(server.requestLog().find("\"resumed\": true"), std::string::npos) << server.requestLog();

    storeHolds({{"foreign.pem", foreignRoot}});
    EXPECT_EQ(exchanged(), platform::http::error::secureFailure);
    storeHolds({{"foreign.pem", foreignRoot}, {"server.crt", serverRoot}});
    EXPECT_EQ(exchanged(), 0u);
    storeHolds({});
    EXPECT_EQ(exchanged(), platform::http::error::secureFailure);
}

// The store's text decides as curl decides over a CA file: any certificate
// block may be the anchor, other text is skipped, a damaged block spoils all.
TEST_F(HttpsTrustedRoots, WhatTheStoreHoldsDecidesTrust) {
    const std::string damaged = "-----BEGIN CERTIFICATE-----\nAAAAnot a certificate\n-----END CERTIFICATE-----\n";
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        platform::WinCode expected;
    } cases[] = {
        {"the server's root alone", {{"a.pem", serverRoot}}, 0},
        {"the server's root after another's in one file", {{"both.cer", foreignRoot + serverRoot}}, 0},
        {"the server's root among text that is none", {{"a.pem", "notes\n" + serverRoot + "more notes\n"}}, 0},
        {"another authority's root alone", {{"a.pem", foreignRoot}}, platform::http::error::secureFailure},
        {"no root", {}, platform::http::error::secureFailure},
        {"text without a certificate", {{"a.pem", "no certificate here\n"}}, platform::http::error::secureFailure},
        {"a damaged block beside the server's root", {{"a.pem", serverRoot}, {"b.pem", damaged}},
         platform::http::error::secureFailure},
    };
    for (const auto& c : cases) {
        storeHolds(c.files);
        EXPECT_EQ(exchanged(), c.expected) << c.what;
        // The same text again, now that its set is made.
        EXPECT_EQ(exchanged(), c.expected) << c.what << ", again";
    }
}

// The store's own rule, as code signing keeps it: a root another account
// could have written, or one reached through a link, is trusted by no one.
TEST_F(HttpsTrustedRoots, ARootAnotherAccountCouldHaveWrittenIsNone) {
    const fs::path root = store() / serverRootFile;
    const auto perms = fs::status(root).permissions();
    ASSERT_EQ(exchanged(), 0u);
    for (const fs::perms write : {fs::perms::group_write, fs::perms::others_write}) {
        fs::permissions(root, perms | write);
        EXPECT_EQ(exchanged(), platform::http::error::secureFailure);
        fs::permissions(root, perms);
        EXPECT_EQ(exchanged(), 0u);
    }
    fs::permissions(store(), fs::status(store()).permissions() | fs::perms::others_write);
    EXPECT_EQ(exchanged(), platform::http::error::secureFailure) << "a store others may write holds no root";
    fs::permissions(store(), fs::status(store()).permissions() & ~fs::perms::others_write);

    const fs::path aside = machine.root() / "server-root.pem";
    fs::rename(root, aside);
    fs::create_symlink(aside, root);
    EXPECT_EQ(exchanged(), platform::http::error::secureFailure) << "a link in the store";
}

// Exchanges on several threads while the roots change under them: each keeps
// the set it started with until it is done, whatever replaced it.
TEST_F(HttpsTrustedRoots, ExchangesOnSeveralThreadsKeepTheirSetWhileTheRootsChange) {
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 8; ++i)
                if (exchanged() != 0) ++failed;
        });
    // Each file comes whole (written aside, then renamed) and the server's root stays.
    for (int i = 0; i < 20; ++i) {
        const fs::path added = store() / ("foreign-" + std::to_string(i % 2) + ".pem");
        ts::writeHostFile(added.string() + ".tmp", foreignRoot);
        fs::rename(added.string() + ".tmp", added);
        fs::remove(store() / ("foreign-" + std::to_string((i + 1) % 2) + ".pem"));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 0);
}

}  // namespace
