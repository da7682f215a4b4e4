#pragma once
// The Windows checks of a folder the user picks or the installer writes to,
// on this computer's drives: the usual plug-in folders, the protected
// folders, the write probe and the full verdict, and the installed copies a
// change of folder would move.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/store/folders/folder_choice.h"
#include "app/store/folders/folder_settings.h"
#include "app/store/folders/folder_verdicts.h"
#include "app/store/catalogue/install_state.h"

namespace torva::nexory {

// The usual folder of "vst3", "vst2" or "clap" here; empty for any other
// format. Never looks at the disk or at the chosen folders.
std::string foldersByFormat(std::string_view format);

// Hosts look there for the format by default: its usual folder, the
// per-user CLAP folder for "clap", the registry's VST2 folder for "vst2".
bool isUsualFolder(const juce::String& format, std::string_view path);

// This computer's folders of the system (Windows, the program's own folder,
// Microsoft's and the temporary folders) and its personal roots (program
// files, program data, the profiles, the home and application-data folders),
// made afresh for each check.
folders::SystemLists protectedFolders();

// The disk's half of the check: the drive's type, each part of the path
// (missing, a link, a file), the folder's final path, and with `probe` a
// hidden file created and deleted at once.
folders::Verdict writeProbe(std::string_view path, bool probe);

// The full verdict: the text against the protected folders, then the probe.
folders::Verdict folderWriteCheck(std::string_view path, bool probe);

// The maker's copies of the format (not excluded) whose folder is not the
// folder in force: with a chosen folder in force, every one outside it;
// otherwise those left in the format's remembered or earlier folders.
std::vector<ui::InstalledCopy> installFolderValidation(const std::vector<ui::InstalledCopy>& copies,
                                                       const folders::Settings& settings, const juce::String& format,
                                                       std::string_view usualFolder);

// The folder facts of this computer, for the preferences' view.
folders::Computer thisComputer();

// A folder offered when the user picks one for a format, with the number of
// the format's plug-ins already in it.
struct CandidateFolder {
    std::string folder;
    int count = 0;
};

// For "vst3", "vst2" or "clap": the usable candidate folders (the usual
// ones, then the folders of the installed copies), at most 8; the first
// usable one always, the others only when they hold plug-ins of the format.
std::vector<CandidateFolder> checkChosenFolder(std::string_view format, const std::vector<ui::InstalledCopy>& copies);

// Whether the reason stored with a blocked installation ("<name>[ <argument>]")
// still holds on this computer.
bool heroTargetCheck(std::string_view reason, const folders::Settings& settings);

// Free space below 1 GiB, or not known, keeps a "disk-full" block.
bool diskStillFull(std::optional<std::uint64_t> freeBytes);

// The user's temporary folder: <LocalAppData>\Temp.
std::string userTemporaryFolder();

}  // namespace torva::nexory
