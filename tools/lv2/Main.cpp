// tessaron-lv2-description BUNDLE: corrects the description JUCE's LV2 helper wrote
// into the bundle folder (see Lv2Description.h). Runs after that helper on every build.

#include "Lv2Description.h"
#include "plugin/PluginProcessor.h"

#include <iostream>
#include <stdexcept>

namespace
{
    void rewrite (const juce::File& file, const std::function<juce::String (const juce::String&)>& correct)
    {
        if (! file.existsAsFile())
            throw std::runtime_error ((file.getFullPathName() + " is missing").toStdString());

        const auto before = file.loadFileAsString();
        const auto after = correct (before);
        if (after != before && ! file.replaceWithText (after, false, false, "\n"))
            throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tessaron-lv2-description BUNDLE_FOLDER\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    try
    {
        TessaronProcessor processor;
        rewrite (bundle.getChildFile ("dsp.ttl"), [&] (const juce::String& text)
        {
            return lv2description::correctPluginDescription (text, processor, JucePlugin_VersionString);
        });
        rewrite (bundle.getChildFile ("manifest.ttl"), [&] (const juce::String& text)
        {
            return lv2description::correctManifest (text, processor, JucePlugin_LV2URI);
        });
        rewrite (bundle.getChildFile ("ui.ttl"), lv2description::correctUiDescription);
    }
    catch (const std::exception& error)
    {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}
