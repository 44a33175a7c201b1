#pragma once

#include <QFrame>

namespace varomel::app {

// A framed box with rounded corners on the base colour, drawn from the palette at each paint.
// A style sheet would do the same but resolve the colours once, at polish time: the box and
// everything inside it would then keep the light palette under a dark theme chosen later.
class RoundedBox : public QFrame {
    Q_OBJECT
public:
    explicit RoundedBox(int radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int radius_;
};

}  // namespace varomel::app
