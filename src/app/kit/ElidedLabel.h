#pragma once

#include "app/kit/ElidingLabel.h"

namespace varomel::app {

// A one-line plain-text label in the secondary style that shortens its text in the middle when it
// is too long, so both the start of a path and its end stay in sight. The whole text is its tooltip.
class ElidedLabel : public ElidingLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
};

}  // namespace varomel::app
