#pragma once
// The window icon, read from a file.
#include <QByteArray>
#include <QIcon>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace velmora {

// Largest image side kept for the window icon. Title bars, task switchers and the Dock's window
// menu never show more; the 512 and 1024 px images of an .icns would hold about 9 MB of pixels.
inline constexpr int kMaxIconSide = 256;

// The icon in the file at `path`, with its images up to kMaxIconSide (or, when it has none that
// small, its first image scaled down to that size). nullopt when the file cannot be read or holds
// no image.
std::optional<QIcon> load_window_icon(const QString& path);

// Where the PNG images of an Apple icon container (.icns) lie in `data`: offset and length of
// each entry whose payload is a PNG stream. Empty when `data` is not such a container; the walk
// stops at the first entry that is cut short or reaches past the container's stated length.
std::vector<std::pair<qsizetype, qsizetype>> icns_png_entries(const QByteArray& data);

}  // namespace velmora
