/*
 * Lays out and paints a row of framed text panels in a status bar. shownWidths is the single
 * layout step: it starts from the set widths, fits the last panel to the bar, squeezes when the
 * bar is too narrow and lets cut texts borrow unused room. PanelRect recomputes it on every call,
 * and painting and tooltips both go through it.
 */
#include "widgets/status_panels.h"

#include <algorithm>
#include <numeric>

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace tabulon {

namespace {

// The frame and the text's margins inside a panel.
constexpr int kFrameLeft = 1;
constexpr int kFrameRight = 2;
constexpr int kTextMargin = 4;
// The width a text needs beyond its advance: the frame, a margin on each side and two pixels more,
// 1+2+8+2 = 13.
constexpr int kPadding = kFrameLeft + kFrameRight + 2 * kTextMargin + 2;

// Takes up to `amount` from the widths, each giving at most what `spare` says it can, the
// largest spare first; gives what was taken.
int takeSpare(std::vector<int>& widths, std::vector<int>& spare, int amount, std::size_t except) {
    int taken = 0;
    while (taken < amount) {
        std::size_t donor = widths.size();
        for (std::size_t i = 0; i < widths.size(); ++i) {
            // Picks the panel with the most spare, skipping `except`; ties keep the lower index.
            // Passing the panel count as except leaves no panel out.
            if (i != except && spare[i] > 0 && (donor == widths.size() || spare[i] > spare[donor])) donor = i;
        }
        if (donor == widths.size()) break;
        // For example, spare {5, 3} and amount 6 take 5 from the first panel, then 1 from the
        // second.
        const int part = std::min(spare[donor], amount - taken);
        widths[donor] -= part;
        spare[donor] -= part;
        taken += part;
    }
    return taken;
}

}  // namespace

// At least one panel is kept, so back() in shownWidths always exists.
StatusPanels::StatusPanels(int count, QWidget* parent) : QStatusBar(parent), panels_(std::size_t(std::max(count, 1))) {
    setSizeGripEnabled(false);
}

QString StatusPanels::PanelText(int index) const {
    return index >= 0 && index < PanelCount() ? panels_[std::size_t(index)].text : QString();
}

void StatusPanels::SetPanelText(int index, const QString& text) {
    if (index < 0 || index >= PanelCount() || panels_[std::size_t(index)].text == text) return;
    panels_[std::size_t(index)].text = text;
    // A longer or shorter text may move the panels' edges.
    update();
}

int StatusPanels::PanelWidth(int index) const {
    return index >= 0 && index < PanelCount() ? panels_[std::size_t(index)].width : 0;
}

void StatusPanels::SetPanelWidth(int index, int width) {
    if (index < 0 || index >= PanelCount()) return;
    panels_[std::size_t(index)].width = std::max(width, 0);
    update();
}

void StatusPanels::SetPanelAlignment(int index, Qt::Alignment alignment) {
    if (index < 0 || index >= PanelCount()) return;
    panels_[std::size_t(index)].alignment = alignment | Qt::AlignVCenter;
    update();
}

std::vector<int> StatusPanels::shownWidths() const {
    const std::size_t count = panels_.size();
    std::vector<int> widths(count);
    std::vector<int> needs(count);
    for (std::size_t i = 0; i < count; ++i) {
        widths[i] = panels_[i].width;
        // An empty text needs nothing, so its panel's whole width can be lent.
        needs[i] = panels_[i].text.isEmpty() ? 0 : fontMetrics().horizontalAdvance(panels_[i].text) + kPadding;
    }
    // The last panel takes what is left of the bar.
    const int others = std::accumulate(widths.begin(), widths.end() - 1, 0);
    widths.back() = std::max(width() - others, 0);
    std::vector<int> spare(count);
    for (std::size_t i = 0; i < count; ++i) spare[i] = std::max(widths[i] - needs[i], 0);
    // Too narrow a bar: unused room goes first, then every panel gives in proportion.
    int excess = others + panels_.back().width - width();
    // Puts the last panel back to its set width so that it shares the squeeze with the others.
    if (excess > 0 && widths.back() < panels_.back().width) {
        widths.back() = panels_.back().width;
        spare.back() = std::max(widths.back() - needs.back(), 0);
        // Unused room goes first, from any panel, the last included.
        excess -= takeSpare(widths, spare, excess, count);
        if (excess > 0) {
            const int total = std::accumulate(widths.begin(), widths.end(), 0);
            int left = excess;
            for (std::size_t i = 0; i < count && total > 0; ++i) {
                // Each panel gives the excess times its share of the total, rounded down, and the
                // last gives the remainder: excess 30 over widths 60, 40, 50 takes 12, 8, then 10.
                const int part = i + 1 == count ? left : int(std::int64_t(excess) * widths[i] / total);
                widths[i] -= std::min(part, widths[i]);
                left -= part;
            }
        }
        // Recomputed so that the borrowing below sees the squeezed widths.
        for (std::size_t i = 0; i < count; ++i) spare[i] = std::max(widths[i] - needs[i], 0);
    }
    // A text wider than its panel borrows what other texts leave unused.
    for (std::size_t i = 0; i < count; ++i) {
        // Earlier panels borrow first, so later ones may find the spare used up; a panel grows by
        // exactly what it was lent.
        if (needs[i] > widths[i]) widths[i] += takeSpare(widths, spare, needs[i] - widths[i], i);
    }
    return widths;
}

QRect StatusPanels::PanelRect(int index) const {
    if (index < 0 || index >= PanelCount()) return {};
    const std::vector<int> widths = shownWidths();
    // x is the sum of the widths before the index.
    const int x = std::accumulate(widths.begin(), widths.begin() + index, 0);
    return QRect(x, 0, widths[std::size_t(index)], height());
}

QRect StatusPanels::PanelTextRect(int index) const {
    // Inset by the frame and the text margin at the sides and 2 pixels top and bottom, as the
    // frame is in paintEvent.
    return PanelRect(index).adjusted(kFrameLeft + kTextMargin, 2, -kFrameRight - kTextMargin, -2);
}

QSize StatusPanels::sizeHint() const { return QSize(400, fontMetrics().height() + 8); }

bool StatusPanels::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole text of a panel that shows it cut.
        const auto* help = static_cast<QHelpEvent*>(event);
        for (int i = 0; i < PanelCount(); ++i) {
            if (!PanelRect(i).contains(help->pos())) continue;
            const QString& text = panels_[std::size_t(i)].text;
            // A tooltip only when the text is cut, as paintEvent elides it against the same width.
            if (fontMetrics().horizontalAdvance(text) > PanelTextRect(i).width()) {
                QToolTip::showText(help->globalPos(), text, this);
            } else {
                QToolTip::hideText();
            }
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QStatusBar::event(event);
}

void StatusPanels::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect area = PanelRect(i).adjusted(kFrameLeft, 2, -kFrameRight, -2);
        // Panels squeezed to nothing draw neither frame nor text.
        if (area.width() <= 0) continue;
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(area);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect textArea = PanelTextRect(i);
        const QString text = fontMetrics().elidedText(panels_[std::size_t(i)].text, Qt::ElideRight, textArea.width());
        painter.drawText(textArea, int(panels_[std::size_t(i)].alignment) | Qt::TextSingleLine, text);
    }
}

}  // namespace tabulon
