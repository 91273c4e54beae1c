#pragma once

#include <vector>

#include <QStatusBar>

namespace tabulon {

// A status bar of fixed panels, each with its own width, text and alignment.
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
    // The panel's area in the bar; the last panel takes what is left.
    QRect PanelRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Panel {
        QString text;
        int width = 100;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };
    std::vector<Panel> panels_;
};

}  // namespace tabulon
