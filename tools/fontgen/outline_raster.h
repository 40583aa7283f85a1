#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A binary image, row 0 at the top.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // 1 = ink
  uint8_t at(int x, int y) const {
    return (x < 0 || y < 0 || x >= width || y >= height) ? 0 : pixels[static_cast<size_t>(y) * width + x];
  }
  void set(int x, int y, uint8_t v) { pixels[static_cast<size_t>(y) * width + x] = v; }
};

// One glyph rendered on a fixed canvas. Pixel (px, py) covers the em-space
// point ((px + 0.5 - originX) / ppem, (originY - py - 0.5) / ppem), where
// em space has the pen origin at (0, 0) on the baseline and y up.
struct RenderedGlyph {
  Bitmap ink;
  double originX = 0;
  double originY = 0;
  double advance = 0;   // em units
  bool empty = true;    // no outline at all
};

struct FT_LibraryRec_;
struct FT_FaceRec_;

class OutlineRaster {
 public:
  OutlineRaster() = default;
  ~OutlineRaster();
  OutlineRaster(const OutlineRaster&) = delete;
  OutlineRaster& operator=(const OutlineRaster&) = delete;

  bool open(const std::string& path, int faceIndex, int ppem, std::string& error);
  bool hasGlyph(char32_t cp) const;
  // Renders cp unhinted and thresholds the coverage at half.
  bool render(char32_t cp, RenderedGlyph& out);
  std::string familyName() const;
  std::string styleName() const;
  int ppem() const { return m_ppem; }
  // Depth of the em square's bottom below the baseline, in em.
  void setDescent(double descent) { m_descent = descent; }

 private:
  FT_LibraryRec_* m_library = nullptr;
  FT_FaceRec_* m_face = nullptr;
  int m_ppem = 0;
  double m_descent = 0.12;
};
