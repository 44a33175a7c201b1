#pragma once

#include <QLabel>

namespace varomel::app {

// A label that shortens its text with "…" where it does not fit, at the end, in the middle or at
// the start, so that it gives way before the buttons beside it do. A text of several lines has
// each line shortened on its own.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    // Lines past `count` are left out (0: none is).
    void setMaximumLines(int count);
    // The whole text as the tooltip, for a label whose text is often cut.
    void setFullTextAsToolTip(bool on);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();
    Qt::TextElideMode mode_;
    QString full_;
    int maximumLines_ = 0;
    bool fullTextAsToolTip_ = false;
};

}  // namespace varomel::app
