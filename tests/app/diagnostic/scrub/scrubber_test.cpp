#include "app/diagnostic/scrub/scrubber.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/diagnostic/base/text_helpers.h"

namespace {

namespace d = torva::nexory::diagnostic;

struct Case {
    const char* in;
    const char* out;
    const char* key;  // the count key the replacements go to, or nullptr for none
    int count = 1;
};

// Each case on a fresh scrubber: the text it gives and the one count it adds.
void runCases(const Case* begin, const Case* end, const d::MaskedNames& masked, bool keepFileNames) {
    for (const Case* c = begin; c != end; ++c) {
        d::Scrubber scrubber(masked, keepFileNames);
        EXPECT_EQ(d::scrubText(scrubber, c->in), c->out) << "in: " << c->in;
        std::map<std::string, int> expected;
        if (c->key != nullptr) expected[c->key] = c->count;
        EXPECT_EQ(scrubber.counts, expected) << "in: " << c->in;
    }
}

template <std::size_t N>
void runCases(const Case (&cases)[N], const d::MaskedNames& masked = {}, bool keepFileNames = false) {
    runCases(cases, cases + N, masked, keepFileNames);
}

TEST(Scrubber, WebAddresses) {
    d::MaskedNames masked;
    masked.ownHost = "api.harbelle.test";
    const Case cases[] = {
        {"see https://API.Harbelle.Test/v1/health?x=1 now", "see https://api.harbelle.test/[url] now", "url"},
        {"see http://api.harbelle.test/v1 now", "see [url] now", "url"},
        {"https://api.harbelle.test", "https://api.harbelle.test", nullptr},
        {"https://api.harbelle.test/", "https://api.harbelle.test", nullptr},  // one byte after the host is dropped
        {"https://api.harbelle.test.evil.example/x", "[url]", "url"},
        {"(at www.example.com/page)", "(at [url])", "url"},
        {"mailto:someone@example.fr", "[url]", "url"},
        {"git+ssh://host/x and ftp://y", "[url] and [url]", "url", 2},
        {"C://Windows/System32/x.dll", "C://Windows/System32/x.dll", nullptr},  // a drive is no scheme
    };
    runCases(cases, masked);
}

TEST(Scrubber, ValuesAfterSecretWords) {
    const Case cases[] = {
        {"password=hunter2 next", "password=[secret] next", "secret"},
        {"Password: \"hunter2\"", "Password=[secret]\"", "secret"},
        {"api_key = 'k3y'", "api_key=[secret]'", "secret"},
        {"token=abc&user=me", "token=[secret]&user=me", "secret"},
        {"mot de passe : abc", "mot de passe=[secret]", "secret"},
        {"passwords=x", "passwords=x", nullptr},              // the word runs on
        {"signature: valid", "signature: valid", nullptr},  // ":" does not introduce a signature
        {"signature=abc123", "signature=[secret]", "secret"},
        {"serial number: AB12", "serial number=[secret]", "secret"},
        {"Authorization: Bearer abc.def ok", "Authorization=[secret] ok", "secret"},
        {"Authorization: basic dXNlcjpwdw== ok", "Authorization=[secret] ok", "secret"},
        {"bearer xyz.abc", "bearer=[secret]", "secret"},
        {"cookie=a; secret=b", "cookie=[secret]; secret=[secret]", "secret", 2},
        {"a::token", "a::token", nullptr},
    };
    runCases(cases);
}

TEST(Scrubber, EmailAddresses) {
    const Case cases[] = {
        {"write to jeanne.dupont+music@example.fr today", "write to [email] today", "email"},
        {"<jeanne%40example.fr>", "<[email]>", "email"},
        {"root@localhost", "root@localhost", nullptr},  // a domain without a dot
        {"a@.com b@com.", "a@.com b@com.", nullptr},
        {"@example.fr", "@example.fr", nullptr},         // no local part
    };
    runCases(cases);
}

TEST(Scrubber, IdentifiersAndNetworkAddresses) {
    const Case cases[] = {
        {"{01234567-89ab-cdef-0123-456789ABCDEF}", "{[id]}", "id"},
        {"01234567-89ab-cdef-0123-456789abcdefX", "01234567-89ab-cdef-0123-456789abcdefX", nullptr},
        {"owner S-1-5-21-1004336348-1177238915-682003330-1001 here", "owner [id] here", "id"},
        {"MAC 00:1A:2b:3C:4d:5E ok", "MAC [mac] ok", "ip"},
        {"00-1a-2b-3c-4d-5e", "[mac]", "ip"},
        {"from 10.0.0.12:8080", "from [ip]:8080", "ip"},
        {"1.2.3.4.5", "1.2.3.4.5", nullptr},
        {"256.1.1.1", "256.1.1.1", nullptr},
        {"at 10:30:00", "at 10:30:00", nullptr},
        {"loopback ::1 and fe80::1c2b:3d4e%eth0 up", "loopback [ip] and [ip] up", "ip", 2},
        {"2001:0db8:85a3:0000:0000:8a2e:0370:7334", "[ip]", "ip"},
        {"2001:db8::8a2e:370:7334", "[ip]", "ip"},
        {"dead:beef::", "dead:beef::", nullptr},  // compressed, but no usual prefix
    };
    runCases(cases);
}

// The programs' versions have four numbers, as IPv4 addresses do: after the
// product's name or a version label they stay, anywhere else they are masked.
TEST(Scrubber, FourNumberVersionsAreNoAddresses) {
    const Case cases[] = {
        {"Harbelle Nexory 1.0.64.0 is not the latest version (1.0.70.0): update it.",
         "Harbelle Nexory 1.0.64.0 is not the latest version (1.0.70.0): update it.", nullptr},
        {"Harbelle Nexory 1.0.64.0 n'est pas la dernière version (1.0.70.0) : à mettre à jour.",
         "Harbelle Nexory 1.0.64.0 n'est pas la dernière version (1.0.70.0) : à mettre à jour.", nullptr},
        {"2025-01-02T10:00:00Z TorvaNexory 1.0.64.0 started", "2025-01-02T10:00:00Z TorvaNexory 1.0.64.0 started",
         nullptr},
        {"nexoryVersion=1.0.64.0 build: 2.3.4.5", "nexoryVersion=1.0.64.0 build: 2.3.4.5", nullptr},
        {"Version : 1.0.64.0", "Version : 1.0.64.0", nullptr},
        // Real addresses, also beside the product's name.
        {"TorvaNexory connected to 192.168.1.20:443", "TorvaNexory connected to [ip]:443", "ip"},
        {"Nexory, 10.0.0.1", "Nexory, [ip]", "ip"},
        {"version of 10.0.0.1", "version of [ip]", "ip"},
        {"host 1.0.64.0 nexory", "host [ip] nexory", "ip"},
        {"Nexory 1.0.64.0 at 10.1.2.3", "Nexory 1.0.64.0 at [ip]", "ip"},
    };
    runCases(cases);
}

TEST(Scrubber, Tokens) {
    const Case cases[] = {
        {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig", "jwt [token]", "token"},
        {"0123456789abcdef0123456789abcdef", "[token]", "token"},
        {"ghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4", "[token]", "token"},
        {"key ABCD-EFGH-IJKL-MN12-3456 ok", "key [token] ok", "token"},
        {"9q/w+E/r+T/y+U/i+O/p end", "[token] end", "token"},
        {"_ZN4juce6String7toUTF8Ev", "_ZN4juce6String7toUTF8Ev", nullptr},  // a mangled name in a stack
        {"TorvaNexoryAgent.exe 1.0.64", "TorvaNexoryAgent.exe 1.0.64", nullptr},
        {"deadbeefdeadbeefdeadbeef", "deadbeefdeadbeefdeadbeef", nullptr},  // hex, but too few digits
    };
    runCases(cases);
}

TEST(Scrubber, HomeFolders) {
    d::MaskedNames masked;
    masked.homes = {"C:\\Users\\jdupont", "C:\\"};  // a home of one component is never used
    const Case cases[] = {
        {"C:\\Users\\jdupont\\AppData\\Roaming\\x.ini", "~\\AppData\\Roaming\\x.ini", "home"},
        {"c:/users/JDUPONT/AppData/Local", "~/AppData/Local", "home"},
        {"C:\\\\Users\\\\jdupont\\\\AppData", "~\\\\AppData", "home"},
        {"C:\\Windows\\System32", "C:\\Windows\\System32", nullptr},
    };
    runCases(cases, masked);

    d::MaskedNames mac;
    mac.homes = {"/Users/jeanne"};
    const Case macCases[] = {
        {"/Users/jeanne/Library/Audio/Plug-Ins/Components/X.component",
         "~/Library/Audio/Plug-Ins/Components/X.component", "home"},
        {"/Users/jeanne2/x", "/Users/[user]/[folder]", "home"},  // another account's folder
    };
    runCases(macCases, mac);
}

TEST(Scrubber, PrivatePathsOfWindowsAndMacOs) {
    const Case cases[] = {
        {"C:\\Users\\bob\\Documents\\song list.txt and more", "/Users/[user]/[folder]", "home"},
        {"\"C:\\Users\\bob\\x.txt\" then", "\"/Users/[user]/[folder]\" then", "home"},
        {"C:\\Users\\Public\\Documents\\Shared.dll", "C:\\[folder]\\Shared.dll", "folder"},
        {"/Users/Shared/Plugins", "/Users/Shared/Plugins", nullptr},
        {"/home/bob/.vst3/x", "/Users/[user]/[folder]", "home"},
        {"/Volumes/Music SSD/Plugins/Reverb.vst3", "/Volumes/[disk]/Reverb.vst3", "disk"},
        {"/Volumes/Reverb.vst3", "/Volumes/[disk]", "disk"},
        {"/private/var/folders/zz/T/AppTranslocation/12/d/Live.app", "[temp]/AppTranslocation/Live.app", "home"},
        {"/var/folders/zz/T/x.tmp", "[temp]", "home"},
        {"\\\\NAS\\share\\kick.wav", "\\\\[disk]", "disk"},
        {"D:\\Samples\\Kick.wav", "D:\\[folder]", "folder"},
        {"D:\\Plugins\\Reverb.dll", "D:\\[folder]\\Reverb.dll", "folder"},
        {"D:\\Reverb.dll", "D:\\[folder]", "folder"},
        {"C:\\Program Files\\Common Files\\VST3\\X.vst3", "C:\\Program Files\\Common Files\\VST3\\X.vst3", nullptr},
        {"C:\\PROGRA~1\\x C:\\ProgramData\\TORVA C:\\Windows\\x", "C:\\PROGRA~1\\x C:\\ProgramData\\TORVA C:\\Windows\\x",
         nullptr},
        {"~/Documents/Projects/Song.als", "~/Documents/[folder]", "folder"},
        {"~\\Music\\Plugins\\Reverb.vst3", "~/Music/Reverb.vst3", "folder"},
        {"~/Desktop", "~/Desktop", "folder"},
        {"~/Library/Audio/Plug-Ins/Components/X.component", "~/Library/Audio/Plug-Ins/Components/X.component", nullptr},
        {"~/Library/Mobile Documents/com~apple/x.txt", "~/[folder]/[folder]", "folder"},
        {"~/Projects/Beat.rpp", "~/[folder]/[folder]", "folder"},
    };
    runCases(cases);

    const Case kept[] = {
        {"~/Projects/Beat.rpp", "~/[folder]/Beat.rpp", "folder"},
    };
    runCases(kept, {}, true);
}

TEST(Scrubber, ProjectAudioAndDocumentNames) {
    const Case cases[] = {
        {"Opened: My Song v2.als", "Opened: [Projet 1].als", "project"},
        {"/Projects/Beat.flp", "/Projects/[Projet 1].flp", "project"},
        {"Song.rpp-bak", "[Projet 1].rpp-bak", "project"},
        {"loop.wav", "[audio file].wav", "file"},
        {"l'album.WAV", "[audio file].wav", "file"},
        {"\"Mix v3.als\" then \"Mix v3.als\"", "\"[Projet 1].als\" then \"[Projet 1].als\"", "project", 2},
        {"x.abcdefghijkl", "x.abcdefghijkl", nullptr},  // 12 letters are no extension
        {"readme.txt", "readme.txt", nullptr},
        {".als", ".als", nullptr},
    };
    runCases(cases);

    const Case kept[] = {
        {"Opened: My Song v2.als", "Opened: My Song v2.als", nullptr},
        {"loop.wav", "loop.wav", nullptr},
    };
    runCases(kept, {}, true);
}

TEST(Scrubber, ProjectsAreNumberedOnceAndDescribed) {
    d::Scrubber scrubber({}, false);
    EXPECT_EQ(d::scrubText(scrubber, "open \"Été 2024!.als\""), "open \"[Projet 1].als\"");
    EXPECT_EQ(d::scrubText(scrubber, "Opened: Beat.flp"), "Opened: [Projet 2].flp");
    EXPECT_EQ(d::scrubText(scrubber, "/x/Été 2024!.ALS"), "/x/[Projet 1].als");
    EXPECT_EQ(d::scrubText(scrubber, "sentence without separator Beat.flp"), "[Projet 3].flp");
    ASSERT_EQ(scrubber.projects.size(), 3u);
    EXPECT_EQ(scrubber.counts.at("project"), 4);
    const d::MaskedProject& first = scrubber.projects[0];
    EXPECT_EQ(first.length, 9);  // "Été 2024!" counted in characters
    EXPECT_TRUE(first.accents);
    EXPECT_TRUE(first.special);
    EXPECT_TRUE(first.sure);
    EXPECT_EQ(first.kind, "als");
    EXPECT_FALSE(scrubber.projects[1].sure);  // after ": "
    EXPECT_FALSE(scrubber.projects[1].accents);
    EXPECT_FALSE(scrubber.projects[1].special);
    EXPECT_FALSE(scrubber.projects[2].sure);  // no separator at all
    EXPECT_EQ(scrubber.projects[2].length, static_cast<int>(std::string("sentence without separator Beat").size()));
}

d::MaskedNames people() {
    d::MaskedNames masked;
    masked.userName = "jdupont";
    masked.people = {"Jeanne Dupont", "Studio Lumière"};
    masked.hosts = {"JEANNE-PC", "jeanne-pc.home.arpa"};
    masked.ids = {"4C4C4544-0031-3510-8052-B4C04F4D3732", "abcd"};
    return masked;
}

TEST(Scrubber, NameListOfTheAccountAndComputer) {
    const d::Scrubber scrubber(people(), false);
    const std::vector<std::string> expected = {
        "4c4c4544-0031-3510-8052-b4c04f4d3732", "jeanne-pc.home.arpa", "studio lumière", "jeanne dupont",
        "jeanne-pc", "lumière", "jdupont", "jeanne", "dupont",
    };
    EXPECT_EQ(scrubber.names, expected);

    d::MaskedNames common;
    common.userName = "Studio";     // a common word
    common.people = {"Le Studio", "jo", "ann@example.fr"};
    common.hosts = {"MacBook-Pro.local"};
    const std::vector<std::string> fromCommon = {"macbook-pro.local", "ann@example.fr", "macbook-pro", "le studio",
                                                 "ann"};
    EXPECT_EQ(d::Scrubber(common, false).names, fromCommon);
}

TEST(Scrubber, PersonalNamesAndDeviceOwners) {
    const Case names[] = {
        {"Jeanne Dupont signed in", "[name] signed in", "name"},
        {"by DUPONT. and jdupont", "by [name]. and [name]", "name", 2},
        {"jeannette and dupontel", "jeannette and dupontel", nullptr},  // inside longer words
        {"Studio Lumière mix", "[name] mix", "name"},
        {"studio mix", "studio mix", nullptr},
        {"on JEANNE-PC now", "on [name] now", "name"},
    };
    runCases(names, people());

    const Case devices[] = {
        {"iPhone de Jeanne-Marie", "iPhone de [name]", "name"},
        {"MacBook Pro d\xE2\x80\x99\xC3\x89lodie", "MacBook Pro d\xE2\x80\x99[name]", "name"},
        {"Paul's MacBook Air", "[name]'s MacBook Air", "name"},
        {"L\xC3\xA9" "a\xE2\x80\x99s AirPods Pro", "[name]\xE2\x80\x99s AirPods Pro", "name"},
        {"AIRPODS PRO DE LEA", "AIRPODS PRO DE [name]", "name"},
        {"[name]'s iPad", "[name]'s iPad", nullptr},
        {"'s iPad", "'s iPad", nullptr},
        {"iPhone de [name]", "iPhone de [name]", nullptr},
    };
    runCases(devices);
}

TEST(Scrubber, PathsAndVersions) {
    d::Scrubber scrubber(people(), false);
    EXPECT_EQ(d::scrubPath(scrubber, ""), "");
    EXPECT_EQ(d::scrubPath(scrubber, "C:\\Users\\bob\\My Music\\x.wav"), "/Users/[user]/[folder]");
    EXPECT_EQ(d::scrubPath(scrubber, "C:\\Program Files\\Common Files\\VST3\\Sonwick.vst3"),
              "C:\\Program Files\\Common Files\\VST3\\Sonwick.vst3");

    EXPECT_EQ(d::scrubVersion(scrubber, "12.0.3 (build 1234)"), "12.0.3 (build 1234)");
    const std::string plain48 = "10.0.0.1" + std::string(40, '-');
    EXPECT_EQ(d::scrubVersion(scrubber, plain48), plain48);
    EXPECT_EQ(d::scrubVersion(scrubber, plain48 + "-"), "[ip]" + std::string(41, '-'));
    EXPECT_EQ(d::scrubVersion(scrubber, "1.0 jdupont"), "1.0 [name]");
    EXPECT_EQ(d::scrubVersion(scrubber, "abcdefghij0123456789"), "[token]");
}

TEST(Scrubber, LongTextsAreCutFirst) {
    std::string text;
    while (text.size() < 9000) text += "x \xC3\xA9 ";
    d::Scrubber scrubber({}, false);
    const std::string out = d::scrubText(scrubber, text);
    EXPECT_EQ(out, d::shortened(text, 8192));
    EXPECT_TRUE(out.ends_with("\xE2\x80\xA6"));
    EXPECT_TRUE(d::isValidUtf8(out));
}

TEST(Scrubber, LabelsInBothLanguages) {
    EXPECT_EQ(d::scrubLabels("[name] [secret] [computer] [folder]", 1), "[name] [secret] [computer] [folder]");
    EXPECT_EQ(d::scrubLabels("[Projet 2].als, [audio file].wav, [email]", 1), "[Project 2].als, [file].wav, [e-mail]");
    EXPECT_EQ(d::scrubLabels("[Projet 2].als, [audio file].wav", 0), "[Projet 2].als, [fichier].wav");
    EXPECT_EQ(d::scrubLabels("[ip] [mac] [url] [user] [computer]", 0),
              "[adresse réseau] [adresse réseau] [adresse web] [autre compte] [ordinateur]");
    EXPECT_EQ(d::scrubLabels(juce::String::fromUTF8("[temp] [disk] [id] [token]"), 0),
              juce::String::fromUTF8("[dossier temporaire] [autre disque] [identifiant] [jeton]"));
}

}  // namespace
