#include "x11_hints.h"

#include <QGuiApplication>
#include <QWidget>

// Xlib's macros (Status, Bool, None) break Qt's headers: it comes after them.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace quorvel {

namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr unsigned long kHintsFunctions = 1UL << 0;
constexpr unsigned long kFunctionResize = 1UL << 1;
constexpr unsigned long kDecorationResize = 1UL << 2;

}  // namespace

void ForbidResizing(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->display() == nullptr) return;
  Display* display = x11->display();
  const auto id = static_cast<::Window>(window->winId());
  const Atom hintsAtom = XInternAtom(display, "_MOTIF_WM_HINTS", False);

  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, id, hintsAtom, 0, 5, False, AnyPropertyType, &type, &format, &count, &after, &data) !=
      Success)
    return;
  long hints[5] = {};
  if (data != nullptr && format == 32)
    for (unsigned long i = 0; i < count && i < 5; ++i) hints[i] = reinterpret_cast<long*>(data)[i];
  if (data != nullptr) XFree(data);
  // Without a functions field every function is offered: name the window's own.
  if (!(hints[0] & kHintsFunctions)) hints[1] = 0x2c;  // move, minimize, close
  hints[0] |= kHintsFunctions;
  hints[1] &= ~long(kFunctionResize);
  hints[2] &= ~long(kDecorationResize);
  XChangeProperty(display, id, hintsAtom, hintsAtom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(display);
}

}  // namespace quorvel
