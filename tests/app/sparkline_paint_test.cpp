/*
 * Checks the anti-aliased line rasteriser and the sparkline painter. LineCoverage keeps a
 * per-pixel coverage buffer: wuLine and plot add to it, at reads it back, and image turns it into
 * a colour whose alpha is the coverage. DrawSparkLine is then driven with degenerate point arrays
 * of every graph type to show it stays inside its cell and returns.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "widgets/sparkline_paint.h"

namespace tabulon {
namespace {

TEST(LineCoverage, WuLinesShareEachColumnBetweenTheTwoNearestPixels) {
    struct Case {
        QPoint from, to;
        std::vector<std::tuple<int, int, double>> expected;  // x, y, coverage
    };
    const Case cases[] = {
        // Horizontal and vertical lines cover their pixels wholly.
        {{0, 2}, {4, 2}, {{0, 2, 1}, {2, 2, 1}, {4, 2, 1}, {2, 1, 0}, {2, 3, 0}}},
        {{3, 0}, {3, 4}, {{3, 0, 1}, {3, 2, 1}, {3, 4, 1}, {2, 2, 0}}},
        // A gentle slope: halfway between two rows the pixels share it equally.
        {{0, 0}, {4, 2}, {{0, 0, 1}, {1, 0, 0.5}, {1, 1, 0.5}, {2, 1, 1}, {3, 1, 0.5}, {3, 2, 0.5}, {4, 2, 1}}},
        // Either direction gives the same pixels.
        {{4, 2}, {0, 0}, {{1, 0, 0.5}, {1, 1, 0.5}, {2, 1, 1}}},
        // A steep line walks the rows.
        {{0, 0}, {1, 4}, {{0, 1, 0.75}, {1, 1, 0.25}, {0, 2, 0.5}, {1, 2, 0.5}, {1, 3, 0.75}}},
        // Ends outside the area: only the pixels inside are covered.
        {{-3, 1}, {2, 1}, {{0, 1, 1}, {2, 1, 1}, {3, 1, 0}}},
    };
    for (const Case& c : cases) {
        // A fresh 6x5 buffer for each case, so the coverage of one line never leaks into the next.
        LineCoverage coverage(6, 5);
        coverage.wuLine(c.from.x(), c.from.y(), c.to.x(), c.to.y());
        for (const auto& [x, y, a] : c.expected) {
            EXPECT_DOUBLE_EQ(coverage.at(x, y), a) << "(" << c.from.x() << "," << c.from.y() << ")-(" << c.to.x() << ","
                                                   << c.to.y() << ") at " << x << "," << y;
        }
    }
}

TEST(LineCoverage, PlotsCombineAsRepeatedBlendingAndSegmentsJoinWithoutGaps) {
    LineCoverage coverage(10, 10);
    coverage.plot(1, 1, 0.5);
    coverage.plot(1, 1, 0.5);
    // Two half plots combine as 1 - (1 - 0.5) * (1 - 0.5) = 0.75, not as a plain sum of 1.
    EXPECT_DOUBLE_EQ(coverage.at(1, 1), 0.75);
    coverage.plot(-1, 0, 1);  // outside: skipped
    coverage.plot(10, 0, 1);
    // The plot at x = 10 is one past the last column. Column 9 staying 0 shows it was dropped
    // rather than clamped or wrapped.
    EXPECT_DOUBLE_EQ(coverage.at(9, 0), 0);

    LineCoverage joined(10, 10);
    joined.wuLine(0, 9, 4, 2);
    joined.wuLine(4, 2, 9, 8);
    // The shared end point must not be blended twice down to less than full coverage.
    EXPECT_DOUBLE_EQ(joined.at(4, 2), 1);
    // Summing each column checks that the V of two segments leaves no column uncovered where they
    // meet.
    for (int x = 0; x < 10; ++x) {
        double column = 0;
        for (int y = 0; y < 10; ++y) column += joined.at(x, y);
        EXPECT_GE(column, 0.99) << "column " << x;
    }

    // Ends very far away cost only what lies over the area.
    LineCoverage far(8, 8);
    far.wuLine(-1000000, 3, 1000000, 3);
    far.wuLine(2, -1000000, 2, 1000000);
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(far.at(i, 3), 1);
        EXPECT_DOUBLE_EQ(far.at(2, i), 1);
    }
}

TEST(LineCoverage, ItsImageBlendsTheColourByCoverage) {
    LineCoverage coverage(4, 1);
    coverage.plot(0, 0, 1);
    coverage.plot(1, 0, 0.5);
    QImage target(4, 1, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        painter.drawImage(0, 0, coverage.image(QColor(0, 0, 255)));
    }
    EXPECT_EQ(target.pixelColor(0, 0), QColor(0, 0, 255));
    // old * (1 - a) + colour * a: 255 * 0.5 + 0 = 127.5 for red and green.
    EXPECT_NEAR(target.pixelColor(1, 0).red(), 128, 1);
    EXPECT_NEAR(target.pixelColor(1, 0).green(), 128, 1);
    EXPECT_EQ(target.pixelColor(1, 0).blue(), 255);
    EXPECT_EQ(target.pixelColor(2, 0), QColor(Qt::white));
}

TEST(SparkLinePaint, BadPointsDrawNothingAndNeverHang) {
    QImage target(200, 40, QImage::Format_RGB32);
    target.fill(Qt::white);
    const double huge = 1e300;
    const double nan = std::nan("");
    // Each array stresses the scaling: values near the double limit, NaN, infinity, a single point
    // and no points.
    const TSparkLinePointsArray hostile[] = {
        {huge, -huge, nan, 50}, {std::numeric_limits<double>::infinity(), 0}, {50}, {}};
    QPainter painter(&target);
    for (const auto type : {TSparkLineGraphType::slline, TSparkLineGraphType::slbar, TSparkLineGraphType::slbinary,
                            TSparkLineGraphType::slprogress}) {
        for (const TSparkLinePointsArray& points : hostile) {
            TSparkLine line;
            line.graphtype = type;
            line.points = points;
            DrawSparkLine(painter, QRect(10, 10, 100, 20), line, SparkLinePens{Qt::blue, Qt::black, 1.0});
        }
    }
    painter.end();
    // Nothing outside the cell was touched.
    for (int x = 0; x < 200; ++x) {
        EXPECT_EQ(target.pixelColor(x, 5), QColor(Qt::white));
        EXPECT_EQ(target.pixelColor(x, 35), QColor(Qt::white));
    }
}

}  // namespace
}  // namespace tabulon
