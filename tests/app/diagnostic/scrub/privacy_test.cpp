// A run over sections full of personal data: nothing of it may reach any
// text or JSON the run gives back, in either variant.
#include <gtest/gtest.h>

#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/report/run.h"
#include "app/diagnostic/base/text_helpers.h"
#include "tests/app/diagnostic/report_test_support.h"
#include "tests/app/diagnostic/run_test_support.h"

namespace {

namespace d = torva::nexory::diagnostic;
using diagnostic_tests::tree;
using diagnostic_tests::writes;

d::SectionBody fills(const char* json) {
    const juce::var data = tree(json);
    return [data](d::Env&, d::Section& section) {
        for (const auto& property : data.getDynamicObject()->getProperties())
            section.set(property.name.toString().toRawUTF8(), property.value);
    };
}

d::RunParts personalParts() {
    d::RunParts parts;
    parts.maskedNames = [](const d::Env&) {
        d::MaskedNames names;
        names.homes = {"C:\\Users\\jdupont"};
        names.userName = "jdupont";
        names.people = {"Jeanne Dupont"};
        names.hosts = {"JEANNE-PC", "jeanne-pc.home.arpa"};
        names.ids = {"4c4c4544-0031-3510-8052-b4c04f4d3732"};
        names.ownHost = "api.harbelle.test";
        return names;
    };
    parts.computer = fills(R"({"model": "JEANNE-PC", "owner": "Jeanne Dupont",
        "devices": ["iPhone de Paul", "Jeanne's MacBook Pro"], "hostFqdn": "jeanne-pc.home.arpa",
        "machineGuid": "4C4C4544-0031-3510-8052-B4C04F4D3732", "userProfile": "C:\\Users\\jdupont"})");
    parts.network = fills(R"({"server": "api.harbelle.test", "lines": [
        "GET https://api.harbelle.test/v1/account?email=jeanne.dupont@example.fr",
        "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJqZHVwb250In0.c2lnbmF0dXJl",
        "token=9f8e7d6c5b4a39281706f5e4d3c2b1a0",
        "from 192.168.1.23 mac 3C:22:FB:11:22:33",
        "contact Jeanne.Dupont%40example.fr"]})");
    parts.nexory = fills(R"({"agentLog": [
        "2026-03-01T10:00:00Z sign-in role=desktop status=ok account=jeanne.dupont@example.fr host=JEANNE-PC"],
        "path": "C:\\Users\\jdupont\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log",
        "gestures": [{"kind": "install", "file": "C:\\Users\\jdupont\\Documents\\Projects\\Jeanne Dupont - Album.als"},
                     {"kind": "disk", "folder": "C:\\Users\\jdupont\\Music\\Jeanne"}]})");
    parts.plugins = fills(R"({"others": {"listAll": [
        {"brand": "Acme", "name": "Verb", "place": "desktop", "path": "C:\\Users\\jdupont\\Desktop\\Verb.vst3"},
        {"brand": "Jeanne Dupont Audio", "name": "Jeanne Comp", "place": "elsewhere", "version": "1.0 jdupont"}]}})");
    parts.daws = fills(R"({"installed": [{"name": "REAPER", "path": "C:\\Users\\jdupont\\AppData\\Roaming\\REAPER",
        "version": "7.0 jdupont build"}], "JEANNE-PC": "a key that names the computer"})");
    parts.crashes = fills(R"({"listed": [{"stack": ["frame in C:\\Users\\jdupont\\x.dll", "Paul Lenoir was here"]}],
        "from": "STUDIO-B", "module": "C:\\Users\\otheruser\\AppData\\Local\\x.dll"})");
    parts.dawLogs = fills(R"({"lines": ["scanning D:\\Users\\jdupont\\Samples\\kick.wav", "user jdupont on jeanne-pc",
        "serial: SERIAL-XYZ-998877", "licence key = ABCD-EFGH-IJKL-MNOP"]})");
    parts.audio = fills(R"({"output": "AirPods Pro de Jeanne", "input": "Léa’s AirPods"})");
    parts.systemLog = fills(R"({"events": [{"what": "crash", "detail": "C:\\Users\\otheruser\\AppData\\x"}]})");
    parts.advise = [](const juce::var&, const d::Options&) {
        return tree(R"([{"code": "x", "level": "important",
            "fr": "Écrire à jeanne.dupont@example.fr depuis JEANNE-PC", "en": "Write from JEANNE-PC, Jeanne"}])");
    };
    parts.clientFindings = [](const juce::var&, const d::Options&) {
        d::Findings findings;
        findings.dawChoices = {{"reaper", "REAPER"}};
        return findings;
    };
    return parts;
}

TEST(DiagnosticPrivacy, NoFixtureNameHostEmailOrTokenLeavesTheRun) {
    d::Options options;
    options.maskPeople = {"Paul Lenoir", "L\xC3\xA9" "a"};
    options.maskHosts = {"STUDIO-B"};
    options.maskHomes = {"D:\\Users\\jdupont"};
    options.maskId = "SERIAL-XYZ-998877";
    options.choice = 1;
    options.product = "sonwick";
    d::Result result = d::run(options, nullptr, personalParts());
    ASSERT_TRUE(result.render);

    const auto rendered = result.render(true, "REAPER", 0);
    const auto renderedMain = result.render(false, "REAPER", 0);
    const auto renderedEnglish = result.render(true, "REAPER", 1);
    const std::pair<const char*, juce::String> outputs[] = {
        {"textFr", result.textFr},
        {"textEn", result.textEn},
        {"json", result.json},
        {"fileNamesTextFr", result.fileNamesTextFr},
        {"fileNamesTextEn", result.fileNamesTextEn},
        {"rendered English text", renderedEnglish.first},
        {"fileNamesJson", result.fileNamesJson},
        {"adviceFr", result.adviceFr},
        {"adviceEn", result.adviceEn},
        {"otherBrandsFr", result.otherBrandsFr},
        {"rendered text", rendered.first},
        {"rendered json", rendered.second},
        {"rendered main text", renderedMain.first},
        {"rendered main json", renderedMain.second},
    };
    const char* forbidden[] = {
        "jdupont", "jeanne", "dupont", "paul", "lenoir", "l\xC3\xA9" "a", "jeanne-pc", "studio-b", "home.arpa",
        "example.fr", "eyjhbgci", "9f8e7d6c5b4a39281706f5e4d3c2b1a0", "4c4c4544", "192.168.1.23", "3c:22:fb",
        "serial-xyz", "abcd-efgh", "otheruser",
    };
    for (const auto& [name, text] : outputs) {
        ASSERT_TRUE(text.isNotEmpty()) << name;
        const std::string lower = d::lowerAscii(text.toStdString());
        for (const char* word : forbidden) EXPECT_EQ(lower.find(word), std::string::npos) << word << " in " << name;
    }
    // Project file names stay only in the variant made to keep them.
    EXPECT_FALSE(result.json.containsIgnoreCase("album"));
    EXPECT_FALSE(result.textEn.containsIgnoreCase("album"));
    EXPECT_TRUE(result.fileNamesJson.contains("[name] - Album.als"));
    // The masks are there instead, and counted.
    EXPECT_TRUE(result.json.contains("[name]"));
    EXPECT_TRUE(result.json.contains("[email]"));
    EXPECT_TRUE(result.json.contains("[secret]"));
    EXPECT_TRUE(result.textEn.contains("[another account]"));
    EXPECT_TRUE(result.json.contains("https://api.harbelle.test/[url]"));
    EXPECT_GT(static_cast<int>(result.report["masked"]["name"]), 5);
    EXPECT_TRUE(rendered.second.contains("\"inDaw\": \"REAPER\""));
}

}  // namespace
