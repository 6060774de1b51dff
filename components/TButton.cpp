/*
 * Runs the click handler, if bound, with the button as sender.
 */
#include "components/TButton.h"

#include "components/Dispatch.h"

void TButton::Click() {
    FireEvent(OnClick, this);
}
