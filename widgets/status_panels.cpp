#include "widgets/status_panels.h"

#include <algorithm>

#include <QPainter>

namespace tabulon {

StatusPanels::StatusPanels(int count, QWidget* parent) : QStatusBar(parent), panels_(std::size_t(std::max(count, 1))) {
    setSizeGripEnabled(false);
}

QString StatusPanels::PanelText(int index) const {
    return index >= 0 && index < PanelCount() ? panels_[std::size_t(index)].text : QString();
}

void StatusPanels::SetPanelText(int index, const QString& text) {
    if (index < 0 || index >= PanelCount() || panels_[std::size_t(index)].text == text) return;
    panels_[std::size_t(index)].text = text;
    update(PanelRect(index));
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

QRect StatusPanels::PanelRect(int index) const {
    int x = 0;
    for (int i = 0; i < index; ++i) x += panels_[std::size_t(i)].width;
    const int width = index == PanelCount() - 1 ? std::max(0, this->width() - x) : panels_[std::size_t(index)].width;
    return QRect(x, 0, width, height());
}

QSize StatusPanels::sizeHint() const { return QSize(400, fontMetrics().height() + 8); }

void StatusPanels::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect area = PanelRect(i).adjusted(1, 2, -2, -2);
        if (area.width() <= 0) continue;
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(area);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect textArea = area.adjusted(4, 0, -4, 0);
        const QString text = fontMetrics().elidedText(panels_[std::size_t(i)].text, Qt::ElideRight, textArea.width());
        painter.drawText(textArea, int(panels_[std::size_t(i)].alignment) | Qt::TextSingleLine, text);
    }
}

}  // namespace tabulon
