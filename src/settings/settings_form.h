#pragma once
// The settings file from the windows' side. TForm1::LoadSettings, SaveSettings and FormClose live in
// settings_form.cpp: they put each key's value into its control and take it back from there.
#include <optional>
#include <string>

// The settings file of this run, as the file system spells it: beside the executable when a file
// of its name is there, otherwise in the user's configuration folder; nothing for a user without a
// home folder.
std::optional<std::string> settingsFileLocation();
