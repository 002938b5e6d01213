// Where an XY density picture puts its counted pixels: one picture pixel per counted pixel, inside
// margins that hold the axes' numbers and names and the colour scale on top.
#pragma once

struct XYPictureLayout {
    static constexpr int kLeft = 96, kRight = 24, kTop = 40, kBottom = 52;
    static constexpr int PlotWidth(int width) { return width - kLeft - kRight; }
    static constexpr int PlotHeight(int height) { return height - kTop - kBottom; }
};
