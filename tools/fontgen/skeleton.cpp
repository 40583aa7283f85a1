#include "skeleton.h"

#include <array>

namespace {

// Neighbours counter-clockwise from east (row 0 on top, so north is y - 1).
constexpr std::array<int, 8> kDx = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::array<int, 8> kDy = {0, -1, -1, -1, 0, 1, 1, 1};

// Whether removing (x, y) keeps the 8-connected topology (Yokoi's
// connectivity number is 1) and the pixel does not end a line.
bool removable(const Bitmap& img, int x, int y)
{
    std::array<int, 8> p;
    int count = 0;
    for (int k = 0; k < 8; ++k) {
        p[k] = img.at(x + kDx[k], y + kDy[k]);
        count += p[k];
    }
    if (count < 2 || count == 8) return false;
    int connectivity = 0;
    for (int k = 0; k < 8; k += 2) {
        int a = 1 - p[k], b = 1 - p[(k + 1) % 8], c = 1 - p[(k + 2) % 8];
        connectivity += a - a * b * c;
    }
    return connectivity == 1;
}

}  // namespace

void thinToSkeleton(Bitmap& image)
{
    // Sides in the order east, north, west, south: the neighbour that must be
    // background for a pixel to be peeled in that sub-pass.
    constexpr std::array<int, 4> kSide = {0, 2, 4, 6};
    std::vector<std::pair<int, int>> border;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int side : kSide) {
            border.clear();
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    if (image.at(x, y) && !image.at(x + kDx[side], y + kDy[side])) border.push_back({x, y});
            for (auto [x, y] : border) {
                if (removable(image, x, y)) {
                    image.set(x, y, 0);
                    changed = true;
                }
            }
        }
    }
}
