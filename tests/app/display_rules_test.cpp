// How cells look in the shown window: red negatives, conditional formats, bands, alignment by
// value, the hint over cells, and the graphs drawn in cells, checked on the painted pixels.

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "widgets/grid_view.h"

namespace tabulon::test {
namespace {

// Plain functions, so they can be passed to count() as its pixel test.
bool isRed(QColor c) { return IsRed(c); }
bool isDark(QColor c) { return IsDark(c); }

class DisplayRules : public FormTest {
protected:
    // Focus is given to the grid view and waited for, since typeInto sends its keys to the view.
    // The test stops here if the view never gets focus.
    void SetUp() override {
        FormTest::SetUp();
        view().setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(WaitUntil([this] { return QApplication::focusWidget() == &view(); }));
    }

    // Types a text into a cell as a user does: a click on it, the keys, Enter.
    void typeInto(int col, int row, const QString& text) {
        clickCell(col, row);
        QTest::keyClicks(form().windowHandle() ? static_cast<QWidget*>(&view()) : &view(), text);
        // Return ends the edit and stores the text in the cell.
        QTest::keyClick(&view(), Qt::Key_Return);
    }

    // The viewport as it is painted now, with the current cell moved out of the way.
    QImage painted() {
        // Cell (12, 20) lies outside every cell these tests examine, so the current-cell frame
        // paints over none of them.
        view().SetCurrentCell(12, 20);
        // grab() renders the viewport now, so settings changed just before show in the image.
        return view().viewport()->grab().toImage();
    }

    // Pixels of a cell (inside its grid lines) that pass the test.
    static int count(const QImage& image, const QRect& cell, const std::function<bool(QColor)>& test) {
        int n = 0;
        // QRect's right() and bottom() are the last pixels inside it, and these loops stop before
        // them. For a cell at x 100 with width 64, right() is 163 and x runs from 100 to 162.
        for (int y = cell.top(); y < cell.bottom(); ++y) {
            for (int x = cell.left(); x < cell.right(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
        }
        return n;
    }

    // The columns of a cell that hold ink (dark or red text), as a span.
    static std::pair<int, int> inkColumns(const QImage& image, const QRect& cell) { return InkColumns(image, cell); }

    QColor background(const QImage& image, int col, int row) {
        // Reads two pixels in from the top-left corner, past the grid line, where the cell's fill
        // shows.
        return image.pixelColor(view().CellRect(col, row).topLeft() + QPoint(2, 2));
    }
};

// =2-5 gives -3 and -7 is a number, so both are red. -abc stays text and =3-2 gives 1, so neither
// is red.
TEST_F(DisplayRules, NegativeNumbersShowRedTextsDoNot) {
    typeInto(1, 1, QStringLiteral("=2-5"));
    typeInto(2, 1, QStringLiteral("-abc"));
    typeInto(3, 1, QStringLiteral("-7"));
    typeInto(4, 1, QStringLiteral("=3-2"));
    // The text is kept as typed: -abc is not taken as a number.
    ASSERT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("=2-5"));
    ASSERT_EQ(grid().GetCellsEx(2, 1), QStringLiteral("-abc"));
    QImage image = painted();
    EXPECT_GT(count(image, view().CellRect(1, 1), isRed), 0) << "a negative result";
    EXPECT_GT(count(image, view().CellRect(3, 1), isRed), 0) << "a negative number";
    EXPECT_EQ(count(image, view().CellRect(2, 1), isRed), 0) << "the text -abc";
    EXPECT_GT(count(image, view().CellRect(2, 1), isDark), 0);
    EXPECT_EQ(count(image, view().CellRect(4, 1), isRed), 0) << "a positive result";

    // With the setting off, the same -3 is drawn dark. painted() repaints after the change.
    form().Settings.NegativeValuesRed = false;
    image = painted();
    EXPECT_EQ(count(image, view().CellRect(1, 1), isRed), 0);
    EXPECT_GT(count(image, view().CellRect(1, 1), isDark), 0);
}

TEST_F(DisplayRules, NumbersDatesAndTimesAlignRightTextsLeft) {
    // Column A at 120 pixels leaves room for the 12-pixel margins below to tell the two sides
    // apart.
    view().SetColWidths(1, 120);
    const char* right[] = {"123", "=2*3", "3/15/2024", "10:30", "-4.5"};
    // E5 and 12abc are shown as texts, and the formula gives a text, so all four start at the
    // left.
    const char* left[] = {"abc", "E5", "12abc", "=CONCAT(\"x\", \"y\")"};
    int row = 1;
    for (const char* text : right) grid().SetCellEx(1, row++, QString::fromUtf8(text));
    for (const char* text : left) grid().SetCellEx(1, row++, QString::fromUtf8(text));
    const QImage image = painted();
    row = 1;
    for (const char* text : right) {
        const QRect cell = view().CellRect(1, row++);
        const auto [first, last] = inkColumns(image, cell);
        ASSERT_GE(first, 0) << text;
        // Right-aligned ink starts more than 12 pixels in from the left and ends within 12 pixels
        // of the right edge.
        EXPECT_GT(first, cell.left() + 12) << text;
        EXPECT_GT(last, cell.right() - 12) << text << " ends at the right";
    }
    for (const char* text : left) {
        const QRect cell = view().CellRect(1, row++);
        const auto [first, last] = inkColumns(image, cell);
        ASSERT_GE(first, 0) << text;
        EXPECT_LT(first, cell.left() + 12) << text << " starts at the left";
        EXPECT_LT(last, cell.right() - 12) << text;
    }
}

TEST_F(DisplayRules, ConditionalFormatsColourAndAlignTheCellsTheyHoldFor) {
    view().SetColWidths(2, 120);
    for (int row = 1; row <= 4; ++row) grid().SetCellEx(2, row, QString::number((row - 2) * 10));  // -10 0 10 20
    TSavformatrec yellow;
    yellow.enabled = true;
    // Rule 1 means above 5, yellow background, left aligned. It holds for 10 and 20.
    yellow.condition = cdGreaterThan;
    yellow.conditval1 = QStringLiteral("5");
    // Colours are 0x00BBGGRR: 0x00FFFF has full red and green and no blue, which is yellow.
    yellow.cfbackcol = 0x00FFFF;
    yellow.cfalign = TAlignment::taLeftJustify;
    // Rule 3 copies rule 1 with the limit 15, so it holds only for 20. It gives a green background
    // and font 0x0000FF, which is red.
    TSavformatrec green = yellow;
    green.conditval1 = QStringLiteral("15");
    green.cfbackcol = 0x00FF00;
    green.cffontcolor = 0x0000FF;
    // Slots 0 and 2 are used. Where both hold (the 20 in row 4), the later slot's colours are
    // painted.
    form().ConditionalFormatsArray[0] = yellow;
    form().ConditionalFormatsArray[2] = green;

    // Rules do nothing until conditional formatting is active.
    QImage image = painted();
    EXPECT_EQ(background(image, 2, 3), QColor(Qt::white));

    form().ConditionalFormattingActive = true;
    image = painted();
    EXPECT_EQ(background(image, 2, 1), QColor(Qt::white));
    EXPECT_EQ(background(image, 2, 2), QColor(Qt::white));
    // 10 matches only rule 1; 20 matches both rules.
    EXPECT_EQ(background(image, 2, 3), QColor(Qt::yellow));
    EXPECT_EQ(background(image, 2, 4), QColor(Qt::green));  // rule 3 over rule 1
    EXPECT_GT(count(image, view().CellRect(2, 4), isRed), 0);
    // The rules' alignment is over the right alignment of numbers.
    const QRect matched = view().CellRect(2, 3);
    // The matched 10 ends left of the cell's centre. The 0 in row 2 matches no rule and keeps to
    // the right half.
    EXPECT_LT(inkColumns(image, matched).second, matched.center().x());
    const QRect unmatched = view().CellRect(2, 2);
    EXPECT_GT(inkColumns(image, unmatched).first, unmatched.center().x());
    // Header cells are never formatted.
    grid().SetCells(0, 3, QStringLiteral("50"));
    // An invalid background means no colour was given.
    CellStyle style{QColor(), Qt::black, view().font()};
    view().OnGetCellColor(0, 3, style);
    // OnGetCellColor leaves the header's background invalid.
    EXPECT_FALSE(style.background.isValid());
}

TEST_F(DisplayRules, BandsColourOddRowsAndHideConditionalBackgrounds) {
    // Both 7s match the rule in slot 1. Row 3 is odd and row 4 is even.
    grid().SetCellEx(1, 3, QStringLiteral("7"));
    grid().SetCellEx(1, 4, QStringLiteral("7"));
    TSavformatrec yellow;
    yellow.enabled = true;
    yellow.condition = cdEqualTo;
    yellow.conditval1 = QStringLiteral("7");
    yellow.cfbackcol = 0x00FFFF;
    form().ConditionalFormatsArray[1] = yellow;
    form().ConditionalFormattingActive = true;
    QImage image = painted();
    EXPECT_EQ(background(image, 1, 3), QColor(Qt::yellow));
    EXPECT_EQ(background(image, 1, 4), QColor(Qt::yellow));
    EXPECT_EQ(background(image, 2, 3), QColor(Qt::white));

    // With bands on, odd rows 3 and 5 take the band colour and even rows 4 and 6 show white. Row
    // 4's yellow is gone as well, so bands replace conditional backgrounds rather than sit under
    // them.
    form().Settings.ShowBands = true;
    image = painted();
    // The band colour as painted before BandColor is set.
    const QColor band(0xFF, 0xFF, 0xCC);
    EXPECT_EQ(background(image, 1, 3), band);
    EXPECT_EQ(background(image, 1, 4), QColor(Qt::white));
    EXPECT_EQ(background(image, 2, 3), band);
    EXPECT_EQ(background(image, 5, 5), band);
    EXPECT_EQ(background(image, 5, 6), QColor(Qt::white));

    form().Settings.BandColor = 0xFFCCCC;  // 0x00BBGGRR: a pale blue
    image = painted();
    // 0xFFCCCC read as BBGGRR gives red 0xCC, green 0xCC and blue 0xFF.
    EXPECT_EQ(background(image, 5, 5), QColor(0xCC, 0xCC, 0xFF));
}

TEST_F(DisplayRules, TheCellsOwnLookIsProposedAndTheRulesGoOverIt) {
    // Clicks a toolbar button by object name. It acts on the selection set just before the click.
    const auto click = [&](const char* button) {
        auto* tool = form().toolpanel->findChild<QToolButton*>(QString::fromLatin1(button));
        ASSERT_NE(tool, nullptr) << button;
        QTest::mouseClick(tool, Qt::LeftButton);
    };
    view().SetColWidths(1, 120);
    grid().SetCellEx(1, 3, QStringLiteral("text"));
    grid().SetCellEx(1, 4, QStringLiteral("12"));
    // =0-12 gives -12.
    grid().SetCellEx(1, 5, QStringLiteral("=0-12"));
    view().SetSelection({1, 3, 1, 4});
    click("highlightbtn");
    click("alignrightbtn");
    view().SetSelection({1, 5, 1, 5});
    // Centre alignment for the negative number, which numbers do not follow.
    click("aligncenterbtn");
    QImage image = painted();
    const QColor highlight(0xFF, 0xFF, 0x00);  // the quick highlight, 0x00FFFF
    EXPECT_EQ(background(image, 1, 3), highlight);
    EXPECT_EQ(background(image, 1, 4), highlight);
    const QRect text = view().CellRect(1, 3);
    // The text follows its cell's own right alignment.
    EXPECT_GT(inkColumns(image, text).second, text.right() - 12) << "a text aligned right by its cell";
    // A number is aligned right whatever its cell says; it is still red.
    const QRect number = view().CellRect(1, 5);
    EXPECT_GT(inkColumns(image, number).second, number.right() - 12);
    EXPECT_GT(count(image, number, isRed), 0);

    // Bands cover the cells' own backgrounds.
    form().Settings.ShowBands = true;
    image = painted();
    // Row 3 is odd, so the band covers its highlight. Row 4 is even and shows white, so its
    // highlight is hidden too.
    EXPECT_EQ(background(image, 1, 3), QColor(0xFF, 0xFF, 0xCC));
    EXPECT_EQ(background(image, 1, 4), QColor(Qt::white));
}

TEST_F(DisplayRules, DraggingASelectionHintsItsSize) {
    QWidget* port = view().viewport();
    // Press in (2, 2) and drag, without releasing, to (3, 4): two columns and three rows.
    QTest::mousePress(port, Qt::LeftButton, {}, view().CellRect(2, 2).center());
    QTest::mouseMove(port, view().CellRect(3, 3).center());
    QTest::mouseMove(port, view().CellRect(3, 4).center());
    EXPECT_EQ(view().Selection(), (GridRect{2, 2, 3, 4}));
    EXPECT_TRUE(QToolTip::isVisible());
    // The hint gives rows, then columns: rows 2-4 make 3 and columns 2-3 make 2.
    EXPECT_EQ(QToolTip::text(), QStringLiteral("3R x 2C"));
    QTest::mouseMove(port, view().CellRect(5, 4).center());
    // Dragging on to column 5 makes columns 2-5, which is four of them.
    EXPECT_EQ(QToolTip::text(), QStringLiteral("3R x 4C"));
    QTest::mouseRelease(port, Qt::LeftButton, {}, view().CellRect(5, 4).center());
    QToolTip::hideText();

    // With the button up, resting on a cell of the selection hints nothing of the kind.
    QHelpEvent rest(QEvent::ToolTip, view().CellRect(3, 3).center(), port->mapToGlobal(view().CellRect(3, 3).center()));
    QApplication::sendEvent(port, &rest);
    // Passes when no hint shows, or when the hint shown lacks the R of a size hint.
    EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text().contains(u'R'));
}

TEST_F(DisplayRules, RestingOnAFormulaCellHintsItsFormula) {
    // Two formulas, one of them holding <, a plain text, and a formula with a comment. Cell (7, 7)
    // stays empty.
    grid().SetCellEx(3, 3, QStringLiteral("=1+2"));
    grid().SetCellEx(4, 3, QStringLiteral("=A1<B2"));
    grid().SetCellEx(5, 3, QStringLiteral("plain"));
    grid().SetCellEx(6, 3, QStringLiteral("=4*4"));
    CellProperties props;
    props.Comment = QStringLiteral("a note");
    grid().SetCellProps(6, 3, props);
    QWidget* port = view().viewport();
    const auto rest = [&](int col, int row) {
        // The last hint is hidden and waited out, so a hint still up from the previous cell is not
        // read.
        QToolTip::hideText();
        EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }));
        const QPoint at = view().CellRect(col, row).center();
        // The mouse is put on the cell first, then the tool-tip event is sent at the same point.
        QTest::mouseMove(port, at);
        QHelpEvent event(QEvent::ToolTip, at, port->mapToGlobal(at));
        QApplication::sendEvent(port, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(rest(3, 3), QStringLiteral("=1+2"));
    EXPECT_EQ(rest(4, 3), QStringLiteral("=A1<B2"));
    EXPECT_EQ(rest(5, 3), QString());
    EXPECT_EQ(rest(6, 3), QString()) << "a cell with a comment";
    EXPECT_EQ(rest(7, 7), QString());
}

// ---- graphs in cells ----------------------------------------------------------------------

class CellGraphs : public DisplayRules {
protected:
    // Blue and green are accepted within ranges rather than as exact colours; pure red is matched
    // exactly.
    static bool isBlue(QColor c) { return c.blue() > 150 && c.red() < 120 && c.green() < 120; }
    static bool isGreen(QColor c) { return c.green() > 100 && c.red() < 60 && c.blue() < 60; }
    static bool isPureRed(QColor c) { return c == QColor(0xFF, 0, 0); }

    // Left, Top, Bottom (one past the cell) and size, as the drawing computes its positions.
    struct Box {
        int left, top, bottom, w, h;
    };
    Box box(int col, int row) {
        // bottom is top + height, one more than QRect::bottom(), giving the one-past-the-cell
        // bottom the drawing uses.
        const QRect r = view().CellRect(col, row);
        return {r.left(), r.top(), r.top() + r.height(), r.width(), r.height()};
    }
    // Green pixels of a cell that lie further than `reach` from every one of the points.
    static int greenAwayFrom(const QImage& image, const QRect& cell, const std::vector<QPoint>& points, int reach) {
        int n = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                if (!isGreen(image.pixelColor(x, y))) continue;
                bool near = false;
                // "Near" is a square, within reach on both axes, not a round distance.
                for (const QPoint& p : points) near = near || (std::abs(p.x() - x) <= reach && std::abs(p.y() - y) <= reach);
                n += near ? 0 : 1;
            }
        }
        return n;
    }
    static int greenNear(const QImage& image, QPoint p, int reach) {
        int n = 0;
        // Reads a (2 * reach + 1)-pixel square round p, so reach 3 covers 49 pixels.
        for (int y = p.y() - reach; y <= p.y() + reach; ++y) {
            for (int x = p.x() - reach; x <= p.x() + reach; ++x) n += isGreen(image.pixelColor(x, y)) ? 1 : 0;
        }
        return n;
    }
    // Counts blue pixels in one pixel column over the cell's full height, which tells whether a
    // line segment crosses x.
    static int blueInColumn(const QImage& image, int x, const QRect& cell) {
        int n = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) n += isBlue(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    }
};

TEST_F(CellGraphs, LinePointsGetCirclesOnlyWhenTheyStandApart) {
    // Two line graphs of the same five values, one in a narrow cell and one in a wide cell.
    const TSparkLinePointsArray points{20, 80, 20, 80, 20};
    grid().AddSparkLine(2, 2, TSparkLineGraphType::slline, points);
    grid().AddSparkLine(3, 2, TSparkLineGraphType::slline, points);
    view().SetColWidths(2, 15);  // 5 x 4 is not less than 15
    // At 30 pixels, 5 x 4 = 20 is less than the width, so the wide cell gets circles.
    view().SetColWidths(3, 30);
    const QImage image = painted();
    const QRect narrow = view().CellRect(2, 2);
    const QRect wide = view().CellRect(3, 2);
    EXPECT_GT(count(image, narrow, isBlue), 0);
    // The narrow cell has no green, only the blue line, so it has no circles.
    EXPECT_EQ(count(image, narrow, isGreen), 0);
    EXPECT_GT(count(image, wide, isBlue), 0);
    const Box b = box(3, 2);
    std::vector<QPoint> at;
    for (int i = 0; i < 5; ++i) {
        // Point i sits at x = round(i * 30 / 4) + Left - 1 and y = Bottom - round(h * value /
        // 100). For example, i = 2 gives Left + 14, and value 80 in a 20-pixel-high cell gives
        // Bottom - 16.
        at.emplace_back(int(std::nearbyint(i * 30.0 / 4)) + b.left - 1, b.bottom - int(std::nearbyint(b.h * points[i] / 100)));
    }
    // The circles of radius 2 round the points that lie in the cell (the first stands on its left edge).
    for (int i = 1; i < 5; ++i) EXPECT_GT(greenNear(image, at[std::size_t(i)], 3), 0) << "point " << i;
    // No green lies more than 3 pixels from a point, so circles appear only round the points.
    EXPECT_EQ(greenAwayFrom(image, wide, at, 3), 0);
}

TEST_F(CellGraphs, AMissingValueBreaksTheLineOnBothSides) {
    // Index 2 is missing, so segments 1-2 and 2-3 are not drawn while segments 0-1 and 3-4 are.
    const TSparkLinePointsArray points{20, 80, kMissingSparkPoint, 80, 20};
    grid().AddSparkLine(2, 3, TSparkLineGraphType::slline, points);
    view().SetColWidths(2, 80);
    const QImage image = painted();
    const QRect cell = view().CellRect(2, 3);
    const Box b = box(2, 3);
    // With width 80 and four gaps, x(i) is Left - 1 plus 0, 20, 40, 60 or 80.
    const auto x = [&](int i) { return int(std::nearbyint(i * 80.0 / 4)) + b.left - 1; };
    const auto y = [&](int i) { return b.bottom - int(std::nearbyint(b.h * points[std::size_t(i)] / 100)); };
    // The x midway between neighbouring points, for example (x(0) + x(1)) / 2 = Left + 9, tells
    // whether that segment is drawn.
    EXPECT_GT(blueInColumn(image, (x(0) + x(1)) / 2, cell), 0);
    EXPECT_EQ(blueInColumn(image, (x(1) + x(2)) / 2, cell), 0);
    EXPECT_EQ(blueInColumn(image, (x(2) + x(3)) / 2, cell), 0);
    EXPECT_GT(blueInColumn(image, (x(3) + x(4)) / 2, cell), 0);
    // Circles round the four values, none where the missing one would be.
    const std::vector<QPoint> drawn{{x(0), y(0)}, {x(1), y(1)}, {x(3), y(3)}, {x(4), y(4)}};
    // The first point lies on the left edge, as in the previous test, so it is not required to
    // show green.
    for (std::size_t i = 1; i < drawn.size(); ++i) EXPECT_GT(greenNear(image, drawn[i], 3), 0);
    EXPECT_EQ(greenAwayFrom(image, cell, drawn, 3), 0);
}

TEST_F(CellGraphs, BarsStandInTheSparkLineColour) {
    // Three bars, the middle one missing. Width 60 makes each slot 20 pixels wide.
    grid().AddSparkLine(2, 4, TSparkLineGraphType::slbar, {25, kMissingSparkPoint, 100});
    view().SetColWidths(2, 60);
    QImage image = painted();
    const Box b = box(2, 4);
    // Bar i spans x + 1 .. x + b - 3 with x = round(i * w / n) + Left + 1 and b = round(w / n).
    const auto barX = [&](int i) { return int(std::nearbyint(i * 60.0 / 3)) + b.left + 1; };
    const int full = b.top;                                      // 100 %: from the top
    // 25 % of the height measured from the bottom is the bar's top row; the row above it stays
    // clear.
    const int quarter = b.bottom - int(std::nearbyint(b.h * 0.25));
    // Bar 0 has barX(0) = Left + 1 and fills barX(0) + 1 to barX(0) + 17, that is Left + 2 to Left
    // + 18, down to the last row.
    EXPECT_EQ(image.pixelColor(barX(0) + 1, b.bottom - 1), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(barX(0) + 17, quarter), QColor(Qt::blue));
    EXPECT_NE(image.pixelColor(barX(0) + 18, quarter), QColor(Qt::blue));  // past x + b - 3
    EXPECT_NE(image.pixelColor(barX(0), b.bottom - 1), QColor(Qt::blue));   // before x + 1
    EXPECT_NE(image.pixelColor(barX(0) + 5, quarter - 1), QColor(Qt::blue));
    // The missing value's 20-pixel slot holds no blue.
    EXPECT_EQ(count(image, QRect(barX(1), b.top, 20, b.h - 1), isBlue), 0) << "the missing value";
    EXPECT_EQ(image.pixelColor(barX(2) + 5, full), QColor(Qt::blue));

    // 0x0000FF read as BBGGRR is red, and the bars take the new setting.
    form().Settings.SparkLinesColor = 0x0000FF;
    image = painted();
    EXPECT_EQ(image.pixelColor(barX(2) + 5, full), QColor(Qt::red));
}

TEST_F(CellGraphs, WinsAreGreenAboveLossesRedBelow) {
    // 1 is a win, -1 and 0 are losses, and the missing value draws nothing. Width 80 gives four
    // 20-pixel slots.
    grid().AddSparkLine(2, 5, TSparkLineGraphType::slbinary, {1, -1, 0, kMissingSparkPoint});
    view().SetColWidths(2, 80);
    const QImage image = painted();
    const Box b = box(2, 5);
    const auto barX = [&](int i) { return int(std::nearbyint(i * 80.0 / 4)) + b.left + 1; };
    // With h = 20, half is 10. A win is green from Top to Top + 9, a loss is red from Top + 11 to
    // Bottom - 1, and row Top + 10 is not red.
    const int half = b.h / 2;
    const QColor green(0x00, 0x80, 0x00);
    EXPECT_EQ(image.pixelColor(barX(0) + 5, b.top), green);
    EXPECT_EQ(image.pixelColor(barX(0) + 5, b.top + half - 1), green);
    EXPECT_NE(image.pixelColor(barX(0) + 5, b.top + half + 2), green);
    EXPECT_EQ(image.pixelColor(barX(1) + 5, b.top + half + 1), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(barX(1) + 5, b.bottom - 1), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(barX(1) + 5, b.top + half), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(barX(2) + 5, b.bottom - 1), QColor(Qt::red)) << "zero is a loss";
    // The missing slot shows neither the loss red nor the win green.
    const QRect missing(barX(3), b.top, 18, b.h - 1);
    EXPECT_EQ(count(image, missing, isPureRed), 0);
    EXPECT_EQ(count(image, missing, [&](QColor c) { return c == green; }), 0);
}

TEST_F(CellGraphs, ProgressFillsItsShareInItsOwnColourAndWritesThePercentage) {
    // The points are share, text flag and colour: 50 %, no text, green. The next graph writes its
    // share, and the third has only two points.
    grid().AddSparkLine(2, 6, TSparkLineGraphType::slprogress, {50, 0, 0x00FF00});
    grid().AddSparkLine(2, 7, TSparkLineGraphType::slprogress, {50, 1, 0x00FF00});
    grid().AddSparkLine(2, 8, TSparkLineGraphType::slprogress, {50, 1});  // not three points
    view().SetColWidths(2, 100);
    const QImage image = painted();
    const Box b = box(2, 6);
    // 50 % of 100 pixels fills columns Left to Left + 49 and rows Top + 1 to Bottom - 2. Column
    // Left + 50 and row Top stay unfilled.
    EXPECT_EQ(image.pixelColor(b.left + 10, b.top + 1), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(b.left + 49, b.bottom - 2), QColor(Qt::green));
    EXPECT_NE(image.pixelColor(b.left + 50, b.top + 5), QColor(Qt::green));
    EXPECT_NE(image.pixelColor(b.left + 10, b.top), QColor(Qt::green));
    EXPECT_EQ(count(image, view().CellRect(2, 6), isDark), 0) << "no text without the flag";
    EXPECT_GT(count(image, view().CellRect(2, 7), isDark), 0) << "50% written";
    // Without three points, nothing green is drawn.
    EXPECT_EQ(count(image, view().CellRect(2, 8), [](QColor c) { return c == QColor(Qt::green); }), 0);
}

TEST_F(CellGraphs, NothingIsDrawnWhileFormulasAreShown) {
    grid().AddSparkLine(2, 2, TSparkLineGraphType::slbar, {100, 100});
    view().SetColWidths(2, 60);
    EXPECT_GT(count(painted(), view().CellRect(2, 2), isBlue), 0);
    // Clicks the Show formulas box near its left edge, as a user would.
    QTest::mouseClick(form().showformulascb, Qt::LeftButton, {}, QPoint(5, form().showformulascb->height() / 2));
    ASSERT_TRUE(form().showformulascb->isChecked());
    // With formulas shown, the bar is gone.
    EXPECT_EQ(count(painted(), view().CellRect(2, 2), isBlue), 0);
}

}  // namespace
}  // namespace tabulon::test
