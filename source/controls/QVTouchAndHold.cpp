/*
 * Stops the repeating timer before calling back, so each hold fires once and the callback may
 * restart it.
 */
#include "controls/QVTouchAndHold.h"

void QVTouchAndHold::timerCallback()
{
    stopTimer();

    if (callback)
        callback (event.get());
}
