#pragma once

/*  The editor's own widgets: knobs, gain columns, meters, the delay field, value captions,
    overlays, panels and the image footswitch. Every animation advances from the editor's
    16 ms frame timer through the tick methods, so nothing moves while the window is hidden.
*/

#include "editor/widgets/EphemeralOverlay.h"
#include "editor/widgets/IOVerticalSlider.h"
#include "editor/widgets/InfoPanel.h"
#include "editor/widgets/InteractiveSlider.h"
#include "editor/widgets/MsDelayForPhaseControl.h"
#include "editor/widgets/SimpleVUMeter.h"
#include "editor/widgets/SmallKnobTextOverlay.h"
#include "editor/widgets/ToggleImageButton.h"
#include "editor/widgets/VyrDSPPanelToggleHitboxButton.h"
