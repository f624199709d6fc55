/*
 * Paints one shadowed card across the component's whole local bounds.
 */
#include "editor/widgets/InfoPanel.h"

#include "toolkit/widgets/CardPainter.h"

void InfoPanel::paint (juce::Graphics& g)
{
    drawShadowedCard (g, CardStyle::panel(), getLocalBounds().toFloat());
}
