#pragma once

#include <QLabel>

namespace varomel::app {

// A one-line plain-text label in the secondary style that shortens its text in the middle when it
// is too long, so both the start of a path and its end stay in sight. The whole text is its tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace varomel::app
