// velmora-make-icon OUT.icns [PREVIEW.png]: draws the Velmora logo and packs it as a macOS icon
// file (src/app/resources/velmora_logo.icns is its committed output).
//
// An icns file is the magic "icns" and the file length, then entries of a four-letter type, the
// entry length (header included) and a PNG payload; all lengths are big-endian 32-bit.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtGlobal>
#include <cstdio>

namespace {

struct IconEntry {
  const char* type;
  int pixels;
};

// The PNG-payload entry types, each with the pixel size it holds.
constexpr IconEntry ENTRIES[] = {{"icp4", 16},  {"icp5", 32},  {"ic11", 32},  {"ic12", 64},
                                 {"ic07", 128}, {"ic13", 256}, {"ic08", 256}, {"ic14", 512},
                                 {"ic09", 512}, {"ic10", 1024}};

// Drawn in a 1024-unit square and scaled, so every size comes from the same shapes.
QImage draw_logo(int pixels) {
  QImage img(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(pixels / 1024.0, pixels / 1024.0);

  // The macOS icon grid: an 824-unit rounded square in the middle of the canvas.
  const QRectF tile(100, 100, 824, 824);
  QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
  fill.setColorAt(0.0, QColor(0x3d, 0x92, 0xf0));
  fill.setColorAt(1.0, QColor(0x17, 0x5f, 0xb2));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(tile, 185, 185);

  // A bold "V" whose right arm rises into a green "live" dot.
  QPainterPath v;
  v.moveTo(300, 330);
  v.lineTo(512, 720);
  v.lineTo(690, 392);
  p.setPen(QPen(Qt::white, 112, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(v);
  p.setPen(QPen(Qt::white, 36));
  p.setBrush(QColor(0x3f, 0xb6, 0x18));
  p.drawEllipse(QPointF(730, 318), 78, 78);
  return img;
}

QByteArray png_bytes(const QImage& img) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes;
}

void append_be32(QByteArray& out, quint32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>((v >> shift) & 0xff));
}

QByteArray pack_icns() {
  QByteArray body;
  for (const IconEntry& e : ENTRIES) {
    const QByteArray png = png_bytes(draw_logo(e.pixels));
    body.append(e.type, 4);
    append_be32(body, static_cast<quint32>(png.size() + 8));
    body.append(png);
  }
  QByteArray file("icns");
  append_be32(file, static_cast<quint32>(body.size() + 8));
  return file + body;
}

bool write_file(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: velmora-make-icon OUT.icns [PREVIEW.png]\n");
    return 2;
  }
  // It draws into images only: no screen is needed, so none is looked for (without a display the
  // default platform would abort the program).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (!write_file(QString::fromLocal8Bit(argv[1]), pack_icns())) {
    std::fprintf(stderr, "velmora-make-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  if (argc == 3 && !draw_logo(256).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "velmora-make-icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
