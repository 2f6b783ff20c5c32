// Where the annotation overlay's windows stand in the X stacking order, for
// tests that must click what stands above it. Kept apart from the tests so
// Xlib's macros stay out of GoogleTest's way.
#pragma once

// True when a shown top-level window with exactly this place lies above both
// of the overlay's windows (drawing and input), so the pointer's clicks there
// reach it; false while either overlay window is above it or missing, or no
// such window is shown.
bool ShownAboveOverlay(int x, int y, int width, int height);
