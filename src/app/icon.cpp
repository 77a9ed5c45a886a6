#include "app/icon.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>

namespace velmora {
namespace {

// Icon files are small; a larger one is not read at all.
constexpr qint64 kMaxIconFileBytes = qint64{16} << 20;
// An .icns holds at most a dozen or so sizes; a reader that claims more is not followed further.
constexpr int kMaxImagesRead = 64;

qsizetype be32(const char* p) {
  const auto b = [p](int i) { return static_cast<qsizetype>(static_cast<unsigned char>(p[i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

bool fits(const QSize& s) { return std::max(s.width(), s.height()) <= kMaxIconSide; }

// Adds the reader's current image when it is small enough; otherwise keeps the first large one in
// `large`, in case the file has nothing smaller. The size is asked before decoding, so a large
// image is decoded only while the icon has no image and no fallback is held.
void add_image(QImageReader& reader, QIcon& icon, QImage& large) {
  const QSize size = reader.size();
  if (size.isValid() && !fits(size) && (!icon.isNull() || !large.isNull())) return;
  const QImage image = reader.read();
  if (image.isNull()) return;
  if (fits(image.size())) {
    icon.addPixmap(QPixmap::fromImage(image));
  } else if (large.isNull()) {
    large = image;
  }
}

}  // namespace

std::vector<std::pair<qsizetype, qsizetype>> icns_png_entries(const QByteArray& data) {
  static const QByteArray png_signature("\x89PNG\r\n\x1a\n", 8);
  std::vector<std::pair<qsizetype, qsizetype>> out;
  if (data.size() < 8 || !data.startsWith("icns")) return out;
  const qsizetype end = std::min(data.size(), be32(data.constData() + 4));
  qsizetype at = 8;
  while (end - at >= 8) {
    const qsizetype length = be32(data.constData() + at + 4);  // header included
    if (length < 8 || length > end - at) break;
    const QByteArrayView payload(data.constData() + at + 8, length - 8);
    if (payload.startsWith(png_signature)) out.emplace_back(at + 8, length - 8);
    at += length;
  }
  return out;
}

std::optional<QIcon> load_window_icon(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxIconFileBytes) return std::nullopt;
  const QByteArray data = file.read(kMaxIconFileBytes);
  QIcon icon;
  QImage large;
  // The PNG images of an .icns go straight to Qt's built-in PNG reader. Qt's icns plugin would
  // sniff each with format detection, which loads every image-format plugin (about 2.5 MB here).
  for (const auto& [offset, length] : icns_png_entries(data)) {
    QBuffer buffer;
    buffer.setData(data.mid(offset, length));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    add_image(reader, icon, large);
  }
  if (icon.isNull() && large.isNull()) {
    // Any other layout or format: Qt's own readers, one image after another.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLatin1());
    int images = 0;
    do {
      add_image(reader, icon, large);
    } while (++images < kMaxImagesRead && reader.jumpToNextImage());
  }
  if (icon.isNull() && !large.isNull()) {
    icon.addPixmap(QPixmap::fromImage(
        large.scaled(kMaxIconSide, kMaxIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
  if (icon.isNull()) return std::nullopt;
  return icon;
}

}  // namespace velmora
