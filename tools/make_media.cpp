// Draws Nyra's tool-button images as 24-bit BMP files.
// usage: nyra-media OUTPUT_DIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Three 8-bit channels; writeBmp writes them to the file in blue, green, red order.
struct Rgb {
  uint8_t r, g, b;
};

// A square of n_ by n_ pixels stored row by row, with the top row first. Every drawing method goes
// through set, so a shape that runs past the edge is clipped instead of writing outside px_.
class Canvas {
 public:
  // Every pixel starts as the background colour; a size of 24 gives 576 pixels.
  explicit Canvas(int size, Rgb background) : n_(size), px_(size * size, background) {}
  int size() const { return n_; }
  void set(int x, int y, Rgb c) {
    // This bounds check lets the icon functions draw at the border: a width-2 line at x=23 also
    // stamps x=24, and that pixel is dropped.
    if (x >= 0 && y >= 0 && x < n_ && y < n_) px_[y * n_ + x] = c;
  }
  // Both corners are inclusive, so rect(2, 7, 21, 20) fills 20 by 14 pixels; if x0 > x1 or y0 >
  // y1, nothing is drawn.
  void rect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) set(x, y, c);
  }
  // Four one-pixel lines on the inclusive edges; each corner is drawn twice with the same colour.
  void frame(int x0, int y0, int x1, int y1, Rgb c) {
    line(x0, y0, x1, y0, c);
    line(x1, y0, x1, y1, c);
    line(x1, y1, x0, y1, c);
    line(x0, y1, x0, y0, c);
  }
  // Samples max(|dx|, |dy|) + 1 evenly spaced points and rounds each one, so every column or row
  // along the longer axis gets exactly one point; (1,12) to (13,12) takes 13 steps. width stamps a
  // width-by-width square that extends right and down from each point, so the line is not centred.
  void line(int x0, int y0, int x1, int y1, Rgb c, int width = 1) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
    for (int i = 0; i < steps; ++i) {
      // A one-point line would divide by zero here, so t stays 0 and the point is (x0, y0).
      const double t = steps == 1 ? 0.0 : static_cast<double>(i) / (steps - 1);
      const int x = static_cast<int>(std::lround(x0 + t * (x1 - x0)));
      const int y = static_cast<int>(std::lround(y0 + t * (y1 - y0)));
      for (int dy = 0; dy < width; ++dy)
        for (int dx = 0; dx < width; ++dx) set(x + dx, y + dy, c);
    }
  }
  // Sets the pixels whose squared distance from the centre is at most r*r; r=1 gives a plus shape
  // of 5 pixels.
  void disc(int cx, int cy, int r, Rgb c) {
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, c);
  }
  // The scan box is one pixel wider than r, because pixels up to r+0.7 from the centre qualify.
  // For r=7 around (10,10), pixel (17,10) at distance 7 is set and (18,10) at distance 8 is not.
  void ring(int cx, int cy, int r, Rgb c) {
    for (int y = cy - r - 1; y <= cy + r + 1; ++y)
      for (int x = cx - r - 1; x <= cx + r + 1; ++x) {
        const double d = std::sqrt(double((x - cx) * (x - cx) + (y - cy) * (y - cy)));
        if (std::fabs(d - r) < 0.7) set(x, y, c);
      }
  }
  // Draws a width-2 shaft and then two 6-pixel barbs that point back from the tip, 0.5 radians
  // either side of the shaft (s*0.2 with s=±2.5). For (12,18) to (12,9), the barbs end at about
  // (9,14) and (15,14).
  void arrow(int x0, int y0, int x1, int y1, Rgb c) {
    line(x0, y0, x1, y1, c, 2);
    const double a = std::atan2(double(y1 - y0), double(x1 - x0));
    for (double s : {2.5, -2.5}) {
      const int hx = x1 - static_cast<int>(std::lround(6 * std::cos(a + s * 0.2)));
      const int hy = y1 - static_cast<int>(std::lround(6 * std::sin(a + s * 0.2)));
      line(x1, y1, hx, hy, c, 2);
    }
  }
  // Faded copy for the disabled state, tinted copy for selected and hovered.
  Canvas mapped(const std::function<Rgb(Rgb)>& f) const {
    // Maps a copy, so one drawing can yield several state images while the source canvas stays
    // unchanged.
    Canvas out = *this;
    for (auto& p : out.px_) p = f(p);
    return out;
  }
  bool writeBmp(const std::string& path) const {
    // BMP rows are padded to a multiple of 4 bytes: 24 pixels give 72 bytes and need no padding,
    // while a width of 5 would give 15 bytes, rounded up to 16.
    const int rowBytes = (n_ * 3 + 3) & ~3;
    const uint32_t dataSize = rowBytes * n_;
    // The 54 bytes are a 14-byte file header and a 40-byte info header; fields left at zero mean
    // no compression, no resolution and no palette.
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int off, uint32_t v) {
      for (int i = 0; i < 4; ++i) header[off + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Little-endian fields: file size at offset 2, pixel offset at 10, info header size at 14,
    // width and height at 18 and 22, planes at 26, bits per pixel at 28, image size at 34.
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, n_);
    put32(22, n_);
    header[26] = 1;
    header[28] = 24;
    put32(34, dataSize);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(header, 1, 54, f) == 54;
    std::vector<uint8_t> row(rowBytes, 0);
    // A positive height means the rows are stored bottom-up, so the last canvas row is written
    // first; the loop stops after the first short write.
    for (int y = n_ - 1; y >= 0 && ok; --y) {
      for (int x = 0; x < n_; ++x) {
        const Rgb& p = px_[y * n_ + x];
        // Only the first 3*n_ bytes are overwritten, so the padding bytes at the end of each row
        // stay zero from when row was allocated.
        row[3 * x] = p.b;
        row[3 * x + 1] = p.g;
        row[3 * x + 2] = p.r;
      }
      ok = std::fwrite(row.data(), 1, rowBytes, f) == static_cast<size_t>(rowBytes);
    }
    // fclose runs even after a failed write, and its result also counts, so a failed flush still
    // reports failure.
    return std::fclose(f) == 0 && ok;
  }

 private:
  int n_;
  std::vector<Rgb> px_;
};

const Rgb kFace{236, 236, 236};
const Rgb kInk{40, 52, 70};
const Rgb kBlue{40, 110, 200};
const Rgb kRed{200, 50, 40};
const Rgb kGreen{50, 150, 70};
const Rgb kYellow{235, 190, 40};
const Rgb kSkin{225, 180, 150};

// A yellow folder with a tab at the top left; withArrow adds a blue arrow pointing up.
Canvas folder(bool withArrow) {
  Canvas c(24, kFace);
  c.rect(2, 7, 21, 20, kYellow);
  c.rect(2, 5, 9, 7, kYellow);
  c.frame(2, 7, 21, 20, kInk);
  if (withArrow) c.arrow(12, 18, 12, 9, kBlue);
  return c;
}

Canvas importIcon() {
  Canvas c(24, kFace);
  c.rect(5, 2, 18, 21, {255, 255, 255});
  c.frame(5, 2, 18, 21, kInk);
  // Five grey text lines, at y = 6, 9, 12, 15 and 18.
  for (int y = 6; y <= 18; y += 3) c.line(8, y, 15, y, {150, 150, 150});
  c.arrow(1, 12, 13, 12, kGreen);
  return c;
}

Canvas saveIcon() {
  Canvas c(24, kFace);
  c.rect(3, 3, 20, 20, kBlue);
  c.rect(7, 3, 16, 9, {255, 255, 255});
  c.rect(6, 13, 17, 20, {210, 210, 210});
  c.frame(3, 3, 20, 20, kInk);
  return c;
}

Canvas magnifier(bool plus) {
  Canvas c(24, kFace);
  c.ring(10, 10, 7, kInk);
  c.line(15, 15, 21, 21, kInk, 2);
  c.line(6, 10, 14, 10, kInk, 2);
  if (plus) c.line(10, 6, 10, 14, kInk, 2);
  return c;
}

Canvas eraser() {
  Canvas c(24, kFace);
  // Nine parallel strokes from (4+i, 16-i) to (11+i, 23-i), each one pixel right of and above the
  // last, form a slanted block: three light strokes, then six pink ones.
  for (int i = 0; i < 9; ++i) c.line(4 + i, 16 - i, 11 + i, 23 - i, i < 3 ? Rgb{240, 240, 240} : Rgb{230, 110, 140});
  c.line(3, 21, 21, 21, kInk);
  return c;
}

// A filled front face, plus edges offset by (+5, -5) to the back corners, which gives the box its
// depth.
Canvas cube(Rgb face) {
  Canvas c(24, kFace);
  c.rect(4, 8, 15, 19, face);
  c.frame(4, 8, 15, 19, kInk);
  c.line(4, 8, 9, 3, kInk);
  c.line(15, 8, 20, 3, kInk);
  c.line(15, 19, 20, 14, kInk);
  c.line(9, 3, 20, 3, kInk);
  c.line(20, 3, 20, 14, kInk);
  return c;
}

Canvas colorBar() {
  Canvas c(24, kFace);
  for (int x = 3; x <= 20; ++x) {
    // t runs from 0 to 1 across x = 3 to 20: x=3 is pure blue (0,0,255), x=20 is pure red
    // (255,0,0), and green peaks near the middle.
    const double t = (x - 3) / 17.0;
    c.line(x, 4, x, 19, {uint8_t(255 * t), uint8_t(255 * (1 - std::fabs(2 * t - 1))), uint8_t(255 * (1 - t))});
  }
  c.line(3, 17, 20, 6, kInk, 2);
  return c;
}

Canvas lens() {
  Canvas c(24, kFace);
  c.disc(10, 10, 7, {190, 220, 250});
  c.ring(10, 10, 7, kInk);
  c.line(15, 15, 21, 21, kInk, 3);
  return c;
}

// A head seen from one of the six sides; marks show where the face is.
Canvas head(const std::string& side) {
  Canvas c(24, kFace);
  c.disc(12, 12, 9, kSkin);
  c.ring(12, 12, 9, kInk);
  if (side == "front") {
    c.disc(8, 10, 1, kInk);
    c.disc(16, 10, 1, kInk);
    c.line(9, 16, 15, 16, kInk);
  } else if (side == "back") {
    c.line(5, 7, 19, 7, {90, 60, 40}, 2);
    c.line(4, 10, 20, 10, {90, 60, 40}, 2);
  } else if (side == "left" || side == "right") {
    // The nose is a width-2 stub on the outer edge: x from 2 to 5 on the left side, and from 21 to
    // 18 on the right.
    const int nose = side == "left" ? 2 : 21;
    c.line(nose, 12, side == "left" ? 5 : 18, 12, kInk, 2);
    c.disc(12, 12, 2, {180, 130, 110});
  } else if (side == "top") {
    c.line(12, 3, 12, 21, {90, 60, 40});
    c.arrow(12, 16, 12, 4, kBlue);
  } else if (side == "bottom") {
    c.arrow(12, 8, 12, 20, kBlue);
  }
  return c;
}

// The only 16-pixel icon.
Canvas maximize() {
  Canvas c(16, kFace);
  c.frame(2, 2, 13, 13, kInk);
  c.rect(2, 2, 13, 4, kBlue);
  return c;
}

Canvas arcball() {
  Canvas c(24, kFace);
  c.ring(12, 12, 9, kInk);
  c.line(3, 12, 21, 12, kBlue);
  c.line(12, 3, 12, 21, kBlue);
  return c;
}

Canvas curvref() {
  Canvas c(24, kFace);
  for (int x = 2; x < 22; ++x) {
    // (x-2)/19*pi runs from 0 to pi, so y rises from 14 to 8 in the middle and falls back. Each
    // column is filled below the curve down to row 21, and its top pixel is drawn in ink.
    const int y = 14 - static_cast<int>(std::lround(6 * std::sin((x - 2) / 19.0 * 3.14159)));
    c.line(x, y, x, 21, kSkin);
    c.set(x, y, kInk);
  }
  return c;
}

Canvas measure() {
  Canvas c(24, kFace);
  c.line(3, 18, 20, 5, kInk, 2);
  c.disc(3, 18, 2, kRed);
  c.disc(20, 5, 2, kRed);
  return c;
}

// Mixes each channel 1:2 with grey 200: 40 becomes (40+400)/3 = 146. Results stay between 133 and
// 218.
Rgb fade(Rgb p) { return {uint8_t((p.r + 2 * 200) / 3), uint8_t((p.g + 2 * 200) / 3), uint8_t((p.b + 2 * 200) / 3)}; }
// Scales each channel to 3/4: 236 becomes 177.
Rgb darken(Rgb p) { return {uint8_t(p.r * 3 / 4), uint8_t(p.g * 3 / 4), uint8_t(p.b * 3 / 4)}; }
// Adds 20 to red and green and 30 to blue, capped at 255: 236 + 30 gives 255.
Rgb lighten(Rgb p) {
  return {uint8_t(std::min(255, p.r + 20)), uint8_t(std::min(255, p.g + 20)), uint8_t(std::min(255, p.b + 30))};
}

}  // namespace

int main(int argc, char** argv) {
  // The exit code is 2 for a usage error, 1 if any image could not be written, and 0 otherwise.
  if (argc != 2) {
    std::fprintf(stderr, "usage: nyra-media OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  // A failure to create the directory is not reported here; it shows up as failed writes below.
  std::filesystem::create_directories(dir, ec);
  int failures = 0;
  // Writes DIR/name.bmp and counts each failure without stopping, so every other image is still
  // attempted.
  auto save = [&](const std::string& name, const Canvas& c) {
    if (!c.writeBmp(dir + "/" + name + ".bmp")) {
      std::fprintf(stderr, "nyra-media: cannot write %s/%s.bmp\n", dir.c_str(), name.c_str());
      ++failures;
    }
  };
  // Buttons with separate images for their states.
  auto withStates = [&](const std::string& base, const Canvas& c) {
    // Each call produces four files: base, base_disabled, base_selected and base_hover.
    save(base, c);
    save(base + "_disabled", c.mapped(fade));
    save(base + "_selected", c.mapped(darken));
    save(base + "_hover", c.mapped(lighten));
  };
  withStates("open_toolbar", folder(false));
  withStates("import_toolbar", importIcon());
  withStates("save_toolbar", saveIcon());
  withStates("maximize", maximize());
  save("zoom_in", magnifier(true));
  save("zoom_out", magnifier(false));
  save("eraser", eraser());
  save("arcball_toolbar", arcball());
  save("curvref_toolbar", curvref());
  save("measure_toolbar", measure());
  save("box", cube({200, 220, 240}));
  save("color", colorBar());
  save("lens", lens());
  // Each side name is passed to head and is also the output file name.
  for (const char* side : {"front", "back", "right", "left", "bottom", "top"}) save(side, head(side));
  return failures == 0 ? 0 : 1;
}
