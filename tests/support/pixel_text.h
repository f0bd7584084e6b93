// Pictures as text for drawing tests: each pixel one character from a legend
// of colours, so expected pixels can be written as rows in the test.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/image.h"

namespace zvktest {

// One string a row; colours missing from the legend show as '?'.
std::vector<std::string> pixelRows(const plat::Image& image, const std::map<plat::ColourRef, char>& legend);

// Rows joined with newlines, each row prefixed with a newline, for readable
// failure messages in EXPECT_EQ.
std::string pixelText(const std::vector<std::string>& rows);

// The smallest rectangle holding every pixel whose colour differs from
// background (empty when none does).
plat::Rect changedBox(const plat::Image& image, plat::ColourRef background);

// How many pixels have exactly this colour.
int countColour(const plat::Image& image, plat::ColourRef colour);

}  // namespace zvktest
