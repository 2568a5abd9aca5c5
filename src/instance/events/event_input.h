// What the mouse phase reads of the main window: mouse events run only while it is visible. The runner,
// which owns the window, installs the test; without one the window counts as hidden. The keyboard and
// mouse phases read the keys, buttons, wheel and mouse position from the input layer.
#pragma once

using EventWindowVisibleTest = bool (*)();
void Event_SetWindowVisibleTest(EventWindowVisibleTest test);
