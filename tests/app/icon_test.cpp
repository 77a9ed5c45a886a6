// The window icon: an .icns is read image by image through the built-in PNG reader, and only the
// sizes a window can show are kept.
#include "app/icon.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <string>

namespace velmora {
namespace {

QByteArray be32(qsizetype v) {
  QByteArray out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
  return out;
}

QByteArray entry(const char* type, const QByteArray& payload) {
  return QByteArray(type, 4) + be32(payload.size() + 8) + payload;
}

// An icns container; `stated` replaces the total length written in its header.
QByteArray container(const QByteArray& entries, qsizetype stated = -1) {
  return QByteArray("icns") + be32(stated < 0 ? entries.size() + 8 : stated) + entries;
}

QByteArray png_of(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::darkCyan);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

QString write_temp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    ADD_FAILURE() << "cannot write " << path.toStdString();
  }
  return path;
}

#ifdef __linux__
std::string mapped_files() {
  std::ifstream maps("/proc/self/maps");
  return {std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
}
#endif

// First in this file, before anything else here has read an image: reading the logo must not load
// Qt's image-format plugins (each pulls in its own libraries), and must keep no 512 or 1024 px
// image (about 9 MB of pixels).
TEST(WindowIcon, LogoKeepsTheSmallSizesWithoutLoadingImagePlugins) {
  const std::optional<QIcon> icon = load_window_icon(QStringLiteral(VELMORA_LOGO_ICNS));
  ASSERT_TRUE(icon.has_value());
#ifdef __linux__
  EXPECT_EQ(mapped_files().find("/imageformats/"), std::string::npos);
#endif
  const QList<QSize> sizes = icon->availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(sizes.contains(QSize(256, 256)));
  for (const QSize& s : sizes) EXPECT_LE(std::max(s.width(), s.height()), 256);
}

TEST(WindowIcon, IcnsEntriesAreWalkedWithinTheirBounds) {
  const QByteArray png = png_of(16);
  const QByteArray other = entry("is32", "not a png");
  struct Case {
    const char* name;
    QByteArray data;
    std::vector<std::pair<qsizetype, qsizetype>> want;
  };
  const std::vector<Case> cases = {
      {"one png", container(entry("icp4", png)), {{16, png.size()}}},
      {"other entries are passed over",
       container(other + entry("icp4", png)),
       {{8 + other.size() + 8, png.size()}}},
      {"not an icns", QByteArray("PNGx") + be32(100) + png, {}},
      {"shorter than a header", QByteArray("icns"), {}},
      {"entry length below its header",
       container(entry("icp4", png) + "ic07" + be32(4)),
       {{16, png.size()}}},
      {"entry reaching past the end", container(entry("icp4", png)).chopped(1), {}},
      {"entries past the stated length are ignored",
       container(entry("icp4", png) + entry("icp5", png), 8 + 8 + png.size()),
       {{16, png.size()}}},
      {"stated length beyond the data", container(entry("icp4", png), 1 << 30), {{16, png.size()}}},
  };
  for (const auto& c : cases) EXPECT_EQ(icns_png_entries(c.data), c.want) << c.name;
}

TEST(WindowIcon, LargeOnlyFilesAreScaledDownAndBadFilesGiveNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto sizes_of = [](const std::optional<QIcon>& icon) {
    return icon ? icon->availableSizes() : QList<QSize>{QSize(-1, -1)};
  };
  // Only a 512 px image: kept, scaled to the largest size a window shows.
  EXPECT_EQ(sizes_of(load_window_icon(
                write_temp(dir, "big.icns", container(entry("ic09", png_of(512)))))),
            QList<QSize>{QSize(256, 256)});
  // Not an icns at all: Qt's own readers.
  EXPECT_EQ(sizes_of(load_window_icon(write_temp(dir, "plain.png", png_of(32)))),
            QList<QSize>{QSize(32, 32)});
  // Unusable: garbage, a PNG entry that does not decode, an empty file, no file.
  EXPECT_FALSE(
      load_window_icon(write_temp(dir, "garbage.icns", QByteArray("icns\0\0\0\x10garbage!", 16))));
  EXPECT_FALSE(load_window_icon(
      write_temp(dir, "broken.icns", container(entry("icp4", png_of(16).left(40))))));
  EXPECT_FALSE(load_window_icon(write_temp(dir, "empty.icns", {})));
  EXPECT_FALSE(load_window_icon(dir.filePath("missing.icns")));
}

}  // namespace
}  // namespace velmora
