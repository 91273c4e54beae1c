#pragma once

#include <vector>

#include <QColor>
#include <QImage>
#include <QRect>

#include "formula/sparklines.h"

class QPainter;

namespace tabulon {

// How much a line covers each pixel of an area, 0 to 1. Plotting a pixel twice combines as
// blending the same colour over it twice would: 1 - (1 - a1)(1 - a2).
class LineCoverage {
public:
    LineCoverage(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    double at(int x, int y) const;
    // Pixels outside the area are skipped.
    void plot(int x, int y, double coverage);
    // Xiaolin Wu's anti-aliased line between two pixel centres: both ends are covered fully,
    // each pixel between them is shared by the two pixels across the line in proportion to their
    // distance from it, so that lines sharing an end join without a gap. Only the part over the
    // area is walked, however far the ends lie outside it.
    void wuLine(int x0, int y0, int x1, int y1);
    // The area in the colour, each pixel as opaque as it is covered (premultiplied alpha).
    QImage image(const QColor& color) const;

private:
    int width_;
    int height_;
    std::vector<double> coverage_;
};

// What a graph is drawn with besides its own points.
struct SparkLinePens {
    QColor lineColor;          // lines and bars
    QColor textColor;          // the percentage of a progress bar
    double scale = 1.0;        // display scale: the size of the point circles
};

// Draws the graph in the cell rectangle (viewport pixels) over what is drawn there: a line
// (circles round its points when they stand more than 4 pixels apart), bars, win/loss bars or a
// progress bar. Graphs with fewer than two points (a progress bar: not exactly three) draw nothing.
void DrawSparkLine(QPainter& painter, const QRect& cell, const TSparkLine& line, const SparkLinePens& pens);

}  // namespace tabulon
