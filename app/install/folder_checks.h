#pragma once
// The Windows checks of a folder the user picks or the installer writes to,
// on this computer's drives: the usual plug-in folders, the protected
// folders, the write probe and the full verdict, and the installed copies a
// change of folder would move.
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/store/folder_choice.h"
#include "app/store/folder_settings.h"
#include "app/store/folder_verdicts.h"
#include "app/store/install_state.h"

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
// otherwise those left in the format's remembered chosen folder.
std::vector<ui::InstalledCopy> installFolderValidation(const std::vector<ui::InstalledCopy>& copies,
                                                       const folders::Settings& settings, const juce::String& format,
                                                       std::string_view usualFolder);

// The folder facts of this computer, for the preferences' view.
folders::Computer thisComputer();

}  // namespace torva::nexory
