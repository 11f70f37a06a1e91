#pragma once

#include "ui/toolkit/OneWaySlider.h"

namespace sonoveil::studio
{
    /** Greys a slider out (ignores the mouse, value not editable, value text dark grey) or makes
        it live again (editable on a single click, white text). Message thread. */
    inline void setGreyed (OneWaySlider& slider, bool greyed)
    {
        slider.disabled = greyed;
        slider.valueLabel.setEditable (! greyed, false, true);
        slider.updateLabelText();   // its colour follows the disabled flag
        slider.repaint();
    }
}
