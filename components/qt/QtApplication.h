#pragma once

class QWidget;

// The main form's window, or null before there is one: what boxes open over.
QWidget* QtMainWindow();
