#pragma once

// How assistive technology (over AT-SPI on Linux) meets the component
// library's widgets where Qt's own presentation does not fit:
//  - an edit field that serves as a colour swatch is a picture (Qt's graphic
//    role), named by its accessible name and described by the text its
//    control gives, read when asked;
//  - a form's client area lists only the controls that can be seen, so a
//    control that is never shown (a form's hidden refresh button) is not met;
//  - a form's window is a window.
// Installed once; every form installs it. Qt decides a widget's presentation
// the first time anything (a text change included) refers to it, and keeps it.
void InstallAccessibleFactory();
