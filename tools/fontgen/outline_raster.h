#pragma once
#include <string>

#include "bitmap.h"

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
