// What the X11 window manager is told about the main window beyond Qt's own
// hints.
#pragma once

class QWidget;

namespace quorvel {

// On X11, takes resizing out of the window's Motif hints (the functions the
// window manager offers and the resize handles it draws), which Qt always
// sets, so that the window is fixed-size there as in its size hints. Does
// nothing on other platforms. Call it when the window is about to be shown.
void ForbidResizing(QWidget* window);

}  // namespace quorvel
