/*
 * Draws a cell's sparkline (a line, bars, win/loss bars or a progress bar) clipped to the cell.
 * DrawSparkLine needs at least two points and a nonempty cell, sets the clip and picks the drawing
 * by graph type. Point values are percentages of the cell height, 0 at the bottom and 100 at the
 * top. The line graph is anti-aliased in software: LineCoverage gathers per-pixel coverage from
 * each segment over the visible part of the cell and turns it into one tinted image drawn in a
 * single call.
 */
#include "widgets/sparkline_paint.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QPainter>

#include "widgets/windows_colors.h"

namespace tabulon {

namespace {

// The point circles and the win/loss bars use these fixed colours, whatever the pens hold.
const QColor kCircleGreen(0x00, 0x80, 0x00);  // 0x008000
const QColor kWinGreen(0x00, 0x80, 0x00);
const QColor kLossRed(0xFF, 0x00, 0x00);      // 0x0000FF
// Coordinates far outside any cell are held here, so that arithmetic on them cannot overflow.
constexpr double kCoordinateLimit = 1.0e6;

// Rounds half to even, as the graphs' positions are rounded.
int roundEven(double value) {
    // NaN gives 0. Other values are clamped to ±kCoordinateLimit before rounding, so the
    // conversion to int cannot overflow.
    if (std::isnan(value)) return 0;
    return int(std::nearbyint(std::clamp(value, -kCoordinateLimit, kCoordinateLimit)));
}

// The pixels a rectangle call with corners (x1, y1) and (x2, y2) fills: x1 to x2 - 1 and
// y1 to y2 - 1, the corners taken in either order.
void fillCorners(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    // A zero width or height fills nothing.
    if (x2 == x1 || y2 == y1) return;
    painter.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), color);
}

// A point's height in the cell: Bottom - round(h * point / 100).
int pointY(int bottom, int height, double point) { return bottom - roundEven(height * point / 100.0); }

bool drawable(double point) { return !IsMissingSparkPoint(point) && std::isfinite(point); }

void drawLine(QPainter& painter, const QRect& cell, const TSparkLinePointsArray& points, const SparkLinePens& pens) {
    const int n = int(points.size());
    const int left = cell.left();
    const int top = cell.top();
    const int w = cell.width();
    const int h = cell.height();
    const int bottom = top + h;
    // DrawSparkLine lets through only n of 2 or more, so n - 1 is never zero. For example, with w
    // 100 and n 5 the points sit 25 pixels apart, starting one pixel left of the cell.
    const double step = double(w) / (n - 1);
    // The line is blended over the part of the cell that can be seen: a very wide or high cell
    // costs what the screen shows of it.
    const QRect device(0, 0, painter.device()->width(), painter.device()->height());
    // The device rectangle is mapped back through the painter's transform, so area is the part of
    // the cell that can reach the screen.
    const QRect area = cell & painter.transform().inverted().mapRect(device);
    LineCoverage coverage(area.width(), area.height());
    std::vector<QPoint> at(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // A point that cannot be drawn sits at the bottom, and no segment is drawn to or from it,
        // leaving a gap.
        at[std::size_t(i)] = QPoint(roundEven(i * step) + left - 1, drawable(points[std::size_t(i)])
                                                                        ? pointY(bottom, h, points[std::size_t(i)])
                                                                        : bottom);
        if (i > 0 && drawable(points[std::size_t(i)]) && drawable(points[std::size_t(i - 1)]) && !area.isEmpty()) {
            // Segment ends are made relative to area; pixels outside it are dropped by plot.
            const QPoint from = at[std::size_t(i - 1)] - area.topLeft();
            const QPoint to = at[std::size_t(i)] - area.topLeft();
            coverage.wuLine(from.x(), from.y(), to.x(), to.y());
        }
    }
    if (!area.isEmpty()) painter.drawImage(area.topLeft(), coverage.image(pens.lineColor));
    // Circles are drawn only with more than four pixels per point. For example, with w 100, 24
    // points get circles and 25 do not. The 64-bit product cannot overflow.
    if (std::int64_t(n) * 4 >= w) return;
    // The radius follows the pens' scale: 2 at scale 1.
    const int radius = roundEven(2 * pens.scale);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kCircleGreen, 1));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < n; ++i) {
        if (drawable(points[std::size_t(i)])) painter.drawEllipse(at[std::size_t(i)], radius, radius);
    }
    painter.restore();
}

void drawBars(QPainter& painter, const QRect& cell, const TSparkLinePointsArray& points, const SparkLinePens& pens,
              bool winLoss) {
    const int n = int(points.size());
    const int left = cell.left();
    const int top = cell.top();
    const int w = cell.width();
    const int h = cell.height();
    const int bottom = top + h;
    // For example, with w 100 and n 4 each slot is 25 wide, and bar i fills from 25i + left + 2
    // for 22 pixels, leaving gaps between bars.
    const int barWidth = roundEven(double(w) / n);
    const double step = double(w) / n;
    for (int i = 0; i < n; ++i) {
        const double point = points[std::size_t(i)];
        if (!drawable(point)) continue;
        const int x = roundEven(i * step) + left + 1;
        if (!winLoss) {
            fillCorners(painter, x + 1, pointY(bottom, h, point), x + barWidth - 2, bottom, pens.lineColor);
        } else if (point > 0) {
            fillCorners(painter, x + 1, top, x + barWidth - 2, top + h / 2, kWinGreen);
        } else {
            fillCorners(painter, x + 1, top + h / 2 + 1, x + barWidth - 2, bottom, kLossRed);
        }
    }
}

void drawProgress(QPainter& painter, const QRect& cell, const TSparkLinePointsArray& points, const SparkLinePens& pens) {
    const double percent = points[0];
    // points[0] is the percentage, points[1] turns the text on and points[2] holds the colour. A
    // colour that is not finite or lies outside 0 to 0xFFFFFF gives black.
    const double colorValue = std::isfinite(points[2]) ? std::nearbyint(points[2]) : -1;
    const QColor color = colorValue >= 0 && colorValue <= 0xFFFFFF ? WindowsColorToQColor(ColorValue(colorValue))
                                                                   : QColor(Qt::black);
    const int left = cell.left();
    const int top = cell.top();
    const int w = cell.width();
    const int h = cell.height();
    // The bar leaves one pixel free at the top and bottom. A percentage over 100 reaches past the
    // cell and is clipped.
    if (percent > 0) fillCorners(painter, left, top + 1, left + roundEven(w * percent / 100.0), top + h - 1, color);
    if (points[1] > 0 && std::isfinite(percent)) {
        const QString text = QString::number(std::nearbyint(percent), 'f', 0) + u'%';
        const QFontMetrics metrics = painter.fontMetrics();
        const int x = left + (w - metrics.horizontalAdvance(text)) / 2;
        const int y = top + (h - metrics.height()) / 2;
        painter.setPen(pens.textColor);
        painter.setBrush(Qt::NoBrush);
        painter.drawText(QPoint(x, y + metrics.ascent()), text);
    }
}

}  // namespace

// Negative sizes become zero, giving an empty coverage grid and a null image.
LineCoverage::LineCoverage(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), coverage_(std::size_t(width_) * std::size_t(height_)) {}

double LineCoverage::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return coverage_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
}

void LineCoverage::plot(int x, int y, double coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) return;
    double& pixel = coverage_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    // Coverage combines as 1 - (1 - a)(1 - b), so two plots of 0.5 give 0.75 and a pixel never
    // passes full. This is how segments meeting at a shared point are handled.
    pixel = 1 - (1 - pixel) * (1 - std::min(coverage, 1.0));
}

void LineCoverage::wuLine(int x0, int y0, int x1, int y1) {
    // A steep line swaps its axes, so the walk always steps along the longer one; the 64-bit
    // differences cannot overflow.
    const bool steep = std::abs(std::int64_t(y1) - y0) > std::abs(std::int64_t(x1) - x0);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // put swaps the axes back for a steep line before plotting.
    const auto put = [&](int major, int minor, double c) { steep ? plot(minor, major, c) : plot(major, minor, c); };
    put(x0, y0, 1);
    put(x1, y1, 1);
    const int dx = x1 - x0;
    // Two neighbouring end points have no pixels between them.
    if (dx <= 1) return;
    const double gradient = double(y1 - y0) / dx;
    // Only the columns (rows, for a steep line) over the area are walked.
    const int extent = steep ? height_ : width_;
    const int from = std::max(x0 + 1, 0);
    const int to = std::min(x1 - 1, extent - 1);
    for (int x = from; x <= to; ++x) {
        // For example, with y0 10, gradient 0.25 and x two past x0, y is 10.5, and rows 10 and 11
        // each get 0.5.
        const double y = y0 + gradient * (x - x0);
        const double below = std::floor(y);
        const double fraction = y - below;
        put(x, int(below), 1 - fraction);
        put(x, int(below) + 1, fraction);
    }
}

QImage LineCoverage::image(const QColor& color) const {
    QImage out(width_, height_, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    for (int y = 0; y < height_; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width_; ++x) {
            // Each pixel's alpha comes from its coverage and is premultiplied into the line
            // colour.
            const int alpha = int(std::lround(at(x, y) * 255));
            line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), alpha));
        }
    }
    return out;
}

void DrawSparkLine(QPainter& painter, const QRect& cell, const TSparkLine& line, const SparkLinePens& pens) {
    const std::size_t n = line.points.size();
    if (n < 2 || cell.width() <= 0 || cell.height() <= 0) return;
    painter.save();
    // Points beyond 0..100 reach outside the cell; nothing is drawn there.
    painter.setClipRect(cell, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    switch (line.graphtype) {
    case TSparkLineGraphType::slline: drawLine(painter, cell, line.points, pens); break;
    case TSparkLineGraphType::slbar: drawBars(painter, cell, line.points, pens, false); break;
    case TSparkLineGraphType::slbinary: drawBars(painter, cell, line.points, pens, true); break;
    case TSparkLineGraphType::slprogress:
        // A progress bar needs exactly three points; any other count draws nothing.
        if (n == 3) drawProgress(painter, cell, line.points, pens);
        break;
    }
    painter.restore();
}

}  // namespace tabulon
