#pragma once
// The usual plug-in folders of this PC: the folder each format goes to when
// the user chose none, the per-account folders some hosts also scan, and the
// VST2 folders other installers and hosts use.
#include <string>
#include <string_view>
#include <vector>

namespace torva::nexory {

// The registry's VST2 folder (HKLM "SOFTWARE\VST" "VSTPluginsPath"), empty
// when absent.
std::string readVst2Folder();

// The folders offered when the user chooses a folder for a format, the usual
// folder first (even when empty), duplicates kept:
// vst3/clap also <LocalAppData>\Programs\Common\VST3 or CLAP; vst2 also the
// registry's folder (even when empty), <Program Files>\VSTPlugins,
// <Common Files>\VST2, <Common Files>\Steinberg\VST2 and "C:\VSTPlugins".
std::vector<std::string> candidateFolders(std::string_view format);

}  // namespace torva::nexory
