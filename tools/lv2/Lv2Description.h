#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Corrections to the LV2 description that JUCE 7.0.5's LV2 helper writes into the
    bundle (dsp.ttl, manifest.ttl), taken from the processor itself:

    - parameters: JUCE gives each discrete parameter's scale points as normalised
      values, while its wrapper reads and writes the parameters in plain units (the
      lv2:minimum .. lv2:maximum it states). The scale points are written again in
      plain units; choices and integers are marked lv2:integer (choices also
      lv2:enumeration, switches lv2:toggled), and each gets its ID as lv2:symbol.
    - the maintainer: an empty foaf:mbox <> (no company e-mail) resolves to the
      description file's own path in hosts; it is left out.
    - the version: JUCE copies the last two parts of the version, so 1.1.0 became an
      odd minor version, which LV2 calls a development version. See lv2Version().
    - the project: the plug-in is also a doap:Project (the subject of its maintainer
      and release), with its licence and a description in English and German.
    - the UI: JUCE lists ui:noUserResize as extension data and the options interface
      as an optional feature; each is taken out of the list it does not belong to.
    - presets: JUCE numbers them preset1 .. presetN; the numbers are padded to one
      width (preset01 ..) so that hosts which order presets by URI show them in
      program order. Their state names the program under JUCE's key, which gets the
      property definition LV2 asks for.

    Every correction finds the text JUCE writes and fails (std::runtime_error) where it
    is missing, so a different JUCE shows up at build time. Applying the corrections to
    their own result changes nothing.

    @code
        TessaronProcessor processor;
        dsp = lv2description::correctPluginDescription (dsp, processor, JucePlugin_VersionString);
        manifest = lv2description::correctManifest (manifest, processor, JucePlugin_LV2URI);
        ui = lv2description::correctUiDescription (ui);
    @endcode
*/
namespace lv2description
{
    /** The licence, as the SPDX URI that LV2 descriptions name it by. */
    inline constexpr const char* licenseUri = "https://spdx.org/licenses/GPL-3.0-or-later";
    inline constexpr const char* descriptionEnglish =
        "Polyphonic synthesiser for micro- and macrotonal music: 25 tuning systems, Scala files and a free key map "
        "on an ordinary MIDI keyboard";
    inline constexpr const char* descriptionGerman =
        "Mikro- und makrotonaler Synthesizer: 25 Stimmungen, Scala-Dateien und eine freie Tastenbelegung "
        "auf einer gewöhnlichen MIDI-Tastatur";

    struct Lv2Version
    {
        int minor = 0, micro = 0;
    };

    /** The LV2 version of a release "major.minor.patch". LV2 keeps the major version in
        the URI and reads an odd minor or micro version, or minor 0, as a development
        version; so the major version goes into the minor one:
        minor = 100 × major + 2 × minor, micro = 2 × patch (1.1.0 → 102.0). The order
        of releases is kept for minor versions below 50. */
    Lv2Version lv2Version (const juce::String& releaseVersion);

    /** dsp.ttl with the parameters', the maintainer's and the version's corrections. */
    juce::String correctPluginDescription (const juce::String& dsp, juce::AudioProcessor& processor,
                                           const juce::String& releaseVersion);

    /** ui.ttl with the UI's features and extension data each in their own list. */
    juce::String correctUiDescription (const juce::String& ui);

    /** manifest.ttl with the presets' numbers padded to one width and the program key
        defined. */
    juce::String correctManifest (const juce::String& manifest, juce::AudioProcessor& processor,
                                  const juce::String& pluginUri);
}
