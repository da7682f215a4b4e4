/*
 * Holds the table of known hosts and finds the row that belongs to a Windows program name.
 * dawByExe reduces a name or path to a lower-case stem and compares it with the exePrefix of the
 * rows in table order, so the first fitting row wins. The returned pointer refers to the static
 * table and stays valid for as long as the program runs.
 */
#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/text_helpers.h"

namespace torva::nexory::diagnostic {
namespace {

// Unlike std::isdigit, these comparisons are also defined for negative char values, which bytes
// outside ASCII can have.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Built once on the first call and not changed afterwards. The fifth column is the exePrefix and
// must be in lower case, because it is compared with a lower-cased name. Keys in the first column
// may repeat: the two "reason" rows differ in their third column, and dawByExe returns the first
// of them.
const std::vector<DawInfo>& dawTable() {
    static const std::vector<DawInfo> table = {
        {"live", "Ableton Live", "com.ableton.live", "Live", "ableton live", "ableton live"},
        {"logic", "Logic Pro", "com.apple.logic", "Logic Pro", "", ""},
        {"garageband", "GarageBand", "com.apple.garageband", "GarageBand", "", ""},
        {"mainstage", "MainStage", "com.apple.mainstage", "MainStage", "", ""},
        {"cubase", "Cubase", "com.steinberg.cubase", "Cubase", "cubase", "steinberg cubase"},
        {"nuendo", "Nuendo", "com.steinberg.nuendo", "Nuendo", "nuendo", "steinberg nuendo"},
        {"wavelab", "WaveLab", "com.steinberg.wavelab", "WaveLab", "wavelab", "steinberg wavelab"},
        {"protools", "Pro Tools", "com.avid.protools", "Pro Tools", "protools", "avid pro tools"},
        {"studioone", "Studio One", "com.presonus.studioone", "Studio One", "studio one", "presonus studio one"},
        {"fenderstudio", "Fender Studio Pro", "com.fender.studio", "Fender Studio", "fender studio", "fender studio"},
        {"reaper", "REAPER", "com.cockos.reaper", "REAPER", "reaper", "reaper"},
        {"flstudio", "FL Studio", "com.image-line.flstudio", "FL Studio", "fl", "fl studio"},
        {"bitwig", "Bitwig Studio", "com.bitwig.studio", "Bitwig", "bitwig studio", "bitwig studio"},
        {"reason", "Reason", "com.propellerheads.reason", "Reason", "reason", "reason"},
        {"reason", "Reason", "se.propellerheads.reason", "Reason", "reason", "reason"},
        {"dp", "Digital Performer", "com.motu.digitalperformer", "Digital Performer", "digital performer",
         "digital performer"},
        {"luna", "LUNA", "com.uaudio.luna", "LUNA", "luna", "luna"},
        {"mixbus", "Mixbus", "com.harrison.mixbus", "Mixbus", "mixbus", "mixbus"},
        {"ardour", "Ardour", "org.ardour", "Ardour", "ardour", "ardour"},
        {"waveform", "Waveform", "com.tracktion", "Waveform", "waveform", "waveform"},
        {"maschine", "Maschine", "com.native-instruments.maschine", "Maschine", "maschine",
         "native instruments maschine"},
        {"mpc", "MPC", "com.akaipro.mpc", "MPC", "mpc", "mpc"},
        {"cakewalk", "Cakewalk", "", "", "cakewalk", "cakewalk"},
        {"samplitude", "Samplitude", "", "", "samplitude", "samplitude"},
        {"mixcraft", "Mixcraft", "", "", "mixcraft", "acoustica mixcraft"},
        {"audacity", "Audacity", "org.audacityteam.audacity", "Audacity", "audacity", "audacity"},
        {"audition", "Adobe Audition", "com.adobe.audition", "Adobe Audition", "adobe audition", "adobe audition"},
        {"resolve", "DaVinci Resolve", "com.blackmagic-design.davinciresolve", "Resolve", "resolve",
         "davinci resolve"},
        {"finalcut", "Final Cut Pro", "com.apple.finalcut", "Final Cut Pro", "", ""},
        {"aceStudio", "ACE Studio", "com.timedomain.acestudio", "ACE Studio", "ace studio", "ace studio"},
    };
    return table;
}

const DawInfo* dawByExe(std::string_view nameOrPath) {
    const std::string name = lowerAscii(fileNameOf(nameOrPath));
    if (!name.ends_with(".exe")) return nullptr;
    // The stem is a view into `name`, so that string has to stay unchanged during the loop.
    const std::string_view stem = std::string_view(name).substr(0, name.size() - 4);
    for (const auto& row : dawTable()) {
        const std::string_view prefix = row.exePrefix;
        // Every stem starts with an empty prefix, so without this test the first row that has none
        // would match any program.
        if (prefix.empty() || !stem.starts_with(prefix)) continue;
        // Short prefixes ("fl", "mpc", "reaper") would catch other programs'
        // names: they must stand alone or be followed by a version.
        if (prefix.size() > 6) return &row;
        // Just three whole stems count for this prefix; any other stem goes on to the later rows.
        if (prefix == "fl") {
            if (stem == "fl" || stem == "fl64" || stem == "fl64 (scaled)") return &row;
            continue;
        }
        // Must come before the next line, which reads the character after the prefix and would run
        // past the end of an equally long stem.
        if (stem.size() == prefix.size()) return &row;
        const char after = stem[prefix.size()];
        // "cubase13.exe" and "reaper 7.exe" match here, while "reaperhelper.exe" has an "h" after
        // the prefix and moves on.
        if (after == ' ' || isDigit(after)) return &row;
    }
    return nullptr;
}

}  // namespace torva::nexory::diagnostic
