#pragma once

namespace qunut {

// A borderless window moves by its picture: a press with the primary button on a form's bare
// part (its picture or its black margin, not a hotspot or a control) followed by a movement
// past the drag distance hands the move to the window system (its own move, as a title bar's,
// on X11 and Wayland alike; the window follows the pointer where the system has none). A press
// that does not move stays a click; the release that ends a move is none.
void enableWindowMoves();

} // namespace qunut
