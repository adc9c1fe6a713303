#pragma once
// The settings file on this machine: where it is, and how a window is put at its stored place.
#include <optional>
#include <string>

#include "settings/settings_keys.h"

class QWidget;

// The settings file of this run, as the file system spells it: beside the executable when a file
// of its name is there, otherwise in the user's configuration folder; nothing for a user without a
// home folder.
std::optional<std::string> settingsFileLocation();

// Puts a window at the stored outer bounds, brought within reach on the screens there are now.
void placeWindow(QWidget& window, qav::WindowBounds stored);
