#pragma once

class QWidget;

// How assistive technology (over AT-SPI on Linux) meets the component
// library's widgets where Qt's own presentation does not fit:
//  - an edit field that serves as a colour swatch is a picture (Qt's graphic
//    role), named by its accessible name and described by the text its
//    control gives, read when asked;
//  - a form's client area lists only the controls that can be seen, so a
//    control that is never shown (a form's hidden refresh button) is not met;
//  - a form's window is a window.
// Installed once; every form installs it.
void InstallAccessibleFactory();

// Drops what Qt made of `widget` for assistive technology so far, so that the
// next query sees what the widget has become. Qt makes that presentation the
// first time anything (a text change included) refers to the widget, and
// keeps it for the widget's life.
void ForgetAccessiblePresentation(QWidget* widget);
