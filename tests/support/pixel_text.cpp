/*
 * Renders pictures as text and counts for drawing tests: pixelRows maps each colour through a
 * legend into one string per row, pixelText joins those rows into one message, and changedBox and
 * countColour each scan every pixel against a single colour.
 */
#include "tests/support/pixel_text.h"

namespace zvktest {

std::vector<std::string> pixelRows(const plat::Image& image, const std::map<plat::ColourRef, char>& legend) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.height; ++y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) {
            auto it = legend.find(image.colourAt(x, y));
            // An unknown colour becomes '?' and is not skipped, so every row keeps the image's
            // width.
            row.push_back(it == legend.end() ? '?' : it->second);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string pixelText(const std::vector<std::string>& rows) {
    std::string text;
    for (const auto& r : rows) text += "\n" + r;
    return text;
}

plat::Rect changedBox(const plat::Image& image, plat::ColourRef background) {
    plat::Rect box;
    // Each differing pixel adds its own 1 x 1 rectangle, so (3, 5) adds {3, 5, 4, 6}, and the
    // right and bottom edges of the box are exclusive.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.colourAt(x, y) != background) box = box.united(plat::Rect{x, y, x + 1, y + 1});
    return box;
}

int countColour(const plat::Image& image, plat::ColourRef colour) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) n += image.colourAt(x, y) == colour;
    return n;
}

}  // namespace zvktest
