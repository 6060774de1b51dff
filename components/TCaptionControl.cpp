/*
 * Defines the caption setter out of line, so the template must be instantiated here for each
 * widget type that uses it.
 */
#include "components/TCaptionControl.h"

#include <QLabel>
#include <QPushButton>

#include "components/QtText.h"

template <typename QtWidget>
void TCaptionControl<QtWidget>::SetCaption(const AnsiString& caption) {
    this->QtControl()->setText(ToQString(caption));
}

template class TCaptionControl<QLabel>;
template class TCaptionControl<QPushButton>;
