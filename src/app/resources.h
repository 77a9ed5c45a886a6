#pragma once
// Where the agent finds its files (only the window icon).
#include <QString>

namespace velmora {

// The resource folder for a program in `exe_dir`: the bundle's Contents/Resources when the
// program runs from "X.app/Contents/MacOS", else the program's own folder.
QString resource_dir_for(const QString& exe_dir);

// The path of `relative` inside the running program's resource folder.
QString resource_path(const QString& relative);

}  // namespace velmora
