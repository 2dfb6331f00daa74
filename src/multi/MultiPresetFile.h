#pragma once
#include "settings/SettingsFolder.h"

#include <string>
#include <vector>

struct MultiWindowState;

// The ten settings presets of the multi-download windows: "MDLpref" + the
// preset number 0 to 9 in the settings folder, shared by every such window.
// 40 lines: the preset name, then the settings (MultiSettingsBlock). A file
// is rewritten whole through rt::SaveFile, readable by its owner only.
namespace MultiPresetFile {

constexpr int kLineCount = 40;

std::string FileName(int index);

// The file's text; every line ends with LF.
std::string Compose(const MultiWindowState& state, const std::string& name);

struct Loaded {
    std::string name;
    // The cookie entries of the preset, in order; p_SetCookie is left to the
    // caller.
    std::vector<std::string> cookies;
};
// Stores the settings of a preset's text into the properties; lines past the
// end of a short file read as empty (numbers 0, texts empty).
Loaded Apply(MultiWindowState& state, const std::string& text);

// False when the file could not be written (the old file then stays).
bool Save(const MultiWindowState& state, const std::string& name, int index,
          const SettingsFolder::Resolution& folder);

enum class ReadResult { Read, Missing, Failed };
// The preset's text into `text`; Missing when no such file exists, Failed
// when one exists but cannot be read.
ReadResult Load(int index, const SettingsFolder::Resolution& folder, std::string& text);

} // namespace MultiPresetFile
