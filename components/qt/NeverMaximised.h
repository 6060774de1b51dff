#pragma once

class QWidget;

// Keeps a top-level window from staying maximised. Its hints already ask for
// no maximise button, but some window managers (openbox) offer one anyway and
// maximise on a double click of the title bar: the window is then put back at
// once to the size and place it had.
void KeepNeverMaximised(QWidget* window);
