// velmora-icns-to-ico IN.icns OUT.ico: the Windows icon of the agent, made from its macOS icon
// (src/app/resources/velmora_logo.icns, which velmora-make-icon draws). Every PNG image of the
// icns up to 256 px, one per size, goes into the .ico as a PNG image (Windows Vista and later read
// those), smallest first. src/app/win32/velmora_logo.ico is its committed output.
//
// icns: "icns", the file length (big-endian), then entries of a four-letter type, the entry's
// length including its 8-byte header (big-endian) and the payload. ico: ICONDIR (reserved 0,
// type 1, count), one 16-byte ICONDIRENTRY per image (width and height, 0 meaning 256; colours 0;
// reserved 0; planes 1; bit count 32; size; offset), then the images (little-endian).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::uint32_t be32(const Bytes& d, std::size_t at) {
  return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) |
         (std::uint32_t{d[at + 2]} << 8) | std::uint32_t{d[at + 3]};
}

void le(Bytes& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}

// PNG images by their side (square ones only), the first of each size.
std::map<std::uint32_t, Bytes> png_images(const Bytes& icns) {
  std::map<std::uint32_t, Bytes> images;
  if (icns.size() < 8 || std::string(icns.begin(), icns.begin() + 4) != "icns") return images;
  const std::size_t end = std::min<std::size_t>(be32(icns, 4), icns.size());
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (std::size_t at = 8; at + 8 <= end;) {
    const std::uint32_t len = be32(icns, at + 4);
    if (len < 8 || at + len > end) break;
    const std::size_t payload = at + 8;
    // A PNG's IHDR follows its signature: length, "IHDR", width, height.
    if (len >= 8 + 24 && std::equal(kPng, kPng + 8, icns.begin() + static_cast<long>(payload))) {
      const std::uint32_t w = be32(icns, payload + 16);
      const std::uint32_t h = be32(icns, payload + 20);
      if (w == h && w >= 16 && w <= 256 && !images.contains(w)) {
        images.emplace(w, Bytes(icns.begin() + static_cast<long>(payload),
                                icns.begin() + static_cast<long>(at + len)));
      }
    }
    at += len;
  }
  return images;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velmora-icns-to-ico IN.icns OUT.ico\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes icns((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::map<std::uint32_t, Bytes> images = png_images(icns);
  if (images.empty()) {
    std::fprintf(stderr, "velmora-icns-to-ico: %s holds no PNG image of 16 to 256 px\n", argv[1]);
    return 1;
  }
  Bytes ico;
  le(ico, 0, 2);
  le(ico, 1, 2);
  le(ico, static_cast<std::uint32_t>(images.size()), 2);
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& [side, png] : images) {
    ico.push_back(static_cast<unsigned char>(side == 256 ? 0 : side));
    ico.push_back(static_cast<unsigned char>(side == 256 ? 0 : side));
    ico.push_back(0);
    ico.push_back(0);
    le(ico, 1, 2);
    le(ico, 32, 2);
    le(ico, static_cast<std::uint32_t>(png.size()), 4);
    le(ico, offset, 4);
    offset += static_cast<std::uint32_t>(png.size());
  }
  for (const auto& [side, png] : images) ico.insert(ico.end(), png.begin(), png.end());
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
  if (!out) {
    std::fprintf(stderr, "velmora-icns-to-ico: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
