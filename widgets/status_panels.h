#pragma once

#include <vector>

#include <QStatusBar>

namespace tabulon {

// A status bar of fixed panels, each with its own width, text and alignment. The panels always
// fit the bar: when it is narrower than their widths, room a panel's text does not use goes
// first, then every panel gives in proportion; a text wider than its panel takes room that
// other panels' texts leave unused. A text that still does not fit ends with an ellipsis, and the
// panel's tooltip shows it whole.
class StatusPanels : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusPanels(int count, QWidget* parent = nullptr);

    int PanelCount() const { return int(panels_.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    int PanelWidth(int index) const;
    void SetPanelWidth(int index, int width);
    void SetPanelAlignment(int index, Qt::Alignment alignment);
    // The panel's area in the bar, as it is drawn; the last panel takes what is left.
    QRect PanelRect(int index) const;
    // The area of the panel's text within PanelRect.
    QRect PanelTextRect(int index) const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Panel {
        QString text;
        int width = 100;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };
    // The widths the panels are drawn with in the bar's present width.
    std::vector<int> shownWidths() const;
    std::vector<Panel> panels_;
};

}  // namespace tabulon
