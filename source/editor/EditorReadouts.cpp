#include "PluginEditor.h"

#include "PluginProcessor.h"

void TessaronEditor::timerCallback()
{
    updateTuningInfo();
    updateEnabledStates();

    if (content.page == 1)
        mappingPanel.refresh (false);
    else
        stepKeyboard.refresh();

    tuningWheel.repaint();
    scope.repaint();
    ampEnvelopeView.repaint();
    filterEnvelopeView.repaint();
}

void TessaronEditor::updateTuningInfo() {}

void TessaronEditor::updateEnabledStates() {}
