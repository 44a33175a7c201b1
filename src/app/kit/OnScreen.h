#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Every window opens whole on the screen it opens on, whatever that screen's size: a window that
// asks for more room than the screen has is made smaller, and one that would stand partly off it
// is moved on. Windows the user moved partly off the screen later are left where they are.
namespace varomel::app::OnScreen {

// `frame` moved, and shrunk where it is larger, to lie within `available`.
QRect within(QRect frame, const QRect& available);

// The window manager's decorations around `window`: its own once it has been shown, else those of
// another window of the application, which the same window manager decorates alike.
QMargins decorations(const QWidget* window);

// The decorations `window` has, or is about to get while the window manager is still framing it.
QMargins frameAround(const QWidget* window);

// The largest size `window` may take with its decorations inside the available area of its
// screen: what a layout's least size should not go beyond.
QSize room(const QWidget* window);

// The highest the top edge of `window` itself may stand with its title bar still on the screen.
int highestTop(const QWidget* window);

// Moves the window (and makes it smaller, if it must) so that its whole frame lies within the
// available area of the screen it is mostly on, or of the primary screen when it is on none.
// Nothing for a maximised or full-screen window.
void keep(QWidget* window);

// Centres the window on its screen, as large as it is if the screen has the room, else as large
// as the screen allows; once it is shown and its decorations are known, it is kept whole on the
// screen again, and whenever it grows by itself after that.
void centre(QWidget* window);

// Once shown, the window is kept whole on its screen (the decorations are known only then).
void keepWhenShown(QWidget* window);

// A window that grows by itself once shown (its options take a second row, a hint a second line)
// grows downwards, past the bottom of the screen when it stood near it: it is moved back whole
// onto the screen.
void keepWhenGrown(QWidget* window);

}  // namespace varomel::app::OnScreen
