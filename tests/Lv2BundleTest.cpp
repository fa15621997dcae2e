// The built LV2 bundle's description as a lilv-based host reads it, checked against the
// processor's own parameters and programs (PluginBundles: the sanitizer builds leave the
// bundles out), and the LV2 version kept for each release.

#include "ChildProgram.h"
#include "Lv2Description.h"
#include "plugin/PluginProcessor.h"
#include "TempFolder.h"

#include <lilv/lilv.h>

#include <algorithm>
#include <map>
#include <memory>

namespace
{
    const juce::String pluginUri = JucePlugin_LV2URI;

    struct NodeDeleter { void operator() (LilvNode* node) const { lilv_node_free (node); } };
    using Node = std::unique_ptr<LilvNode, NodeDeleter>;

    /** The bundle loaded alone (no other installed plug-ins) into a lilv world. */
    class Bundle
    {
    public:
        explicit Bundle (const juce::File& folder = juce::File (TESSARON_LV2_BUNDLE_DIR))
            : world (lilv_world_new())
        {
            const Node bundleUri { lilv_new_file_uri (world, nullptr, (folder.getFullPathName() + "/").toRawUTF8()) };
            lilv_world_load_bundle (world, bundleUri.get());
            const Node uri = this->uri (pluginUri);
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());
            if (plugin != nullptr)
                lilv_plugin_get_num_ports (plugin);   // loads dsp.ttl
        }

        ~Bundle() { lilv_world_free (world); }

        Node uri (const juce::String& text) const { return Node { lilv_new_uri (world, text.toRawUTF8()) }; }

        /** The one object of (subject, predicate), or null. */
        Node get (const LilvNode* subject, const juce::String& predicate) const
        {
            return Node { lilv_world_get (world, subject, uri (predicate).get(), nullptr) };
        }

        bool ask (const LilvNode* subject, const juce::String& predicate, const juce::String& object) const
        {
            return lilv_world_ask (world, subject, uri (predicate).get(), uri (object).get());
        }

        std::vector<Node> all (const LilvNode* subject, const juce::String& predicate) const
        {
            std::vector<Node> nodes;
            LilvNodes* found = lilv_world_find_nodes (world, subject, uri (predicate).get(), nullptr);
            LILV_FOREACH (nodes, i, found)
                nodes.emplace_back (lilv_node_duplicate (lilv_nodes_get (found, i)));
            lilv_nodes_free (found);
            return nodes;
        }

        Node parameter (const juce::String& id) const { return uri (pluginUri + ":" + id); }

        LilvWorld* world;
        const LilvPlugin* plugin = nullptr;
    };

    const juce::String lv2 = "http://lv2plug.in/ns/lv2core#";
    const juce::String rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
    const juce::String rdfs = "http://www.w3.org/2000/01/rdf-schema#";
    const juce::String doap = "http://usefulinc.com/ns/doap#";
    const juce::String foaf = "http://xmlns.com/foaf/0.1/";

    juce::String text (const Node& node) { return node != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (node.get())) : juce::String(); }

    juce::String parameterId (const juce::AudioProcessorParameter* parameter)
    {
        return dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter)->paramID;
    }

    /** A parameter's scale points: label to value. */
    std::map<juce::String, float> scalePoints (const Bundle& bundle, const juce::String& id)
    {
        std::map<juce::String, float> points;
        for (const auto& point : bundle.all (bundle.parameter (id).get(), lv2 + "scalePoint"))
        {
            const auto value = bundle.get (point.get(), rdf + "value");
            points[text (bundle.get (point.get(), rdfs + "label"))] = value != nullptr ? lilv_node_as_float (value.get()) : -1.0f;
        }
        return points;
    }
}

TEST (PluginBundles, Lv2ChoiceScalePointsSelectTheChoiceTheyName)
{
    const Bundle bundle;
    ASSERT_NE (bundle.plugin, nullptr);
    TessaronProcessor processor;

    int choices = 0;
    for (auto* parameter : processor.getParameters())
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
        if (choice == nullptr)
            continue;
        ++choices;
        const auto id = parameterId (parameter);
        SCOPED_TRACE (id.toStdString());
        const auto property = bundle.parameter (id);
        const auto minimum = lilv_node_as_float (bundle.get (property.get(), lv2 + "minimum").get());
        const auto maximum = lilv_node_as_float (bundle.get (property.get(), lv2 + "maximum").get());
        EXPECT_EQ (minimum, 0.0f);
        EXPECT_EQ (maximum, (float) choice->choices.size() - 1);

        const auto points = scalePoints (bundle, id);
        EXPECT_EQ (points.size(), (size_t) choice->choices.size());
        for (const auto& [label, value] : points)
        {
            SCOPED_TRACE (label.toStdString());
            EXPECT_GE (value, minimum);
            EXPECT_LE (value, maximum);
            // What JUCE's LV2 wrapper does with a value a host sets.
            choice->setValueNotifyingHost (choice->convertTo0to1 (value));
            EXPECT_EQ (choice->getCurrentChoiceName(), label);
        }
    }
    EXPECT_EQ (choices, 7);
}

TEST (PluginBundles, Lv2ScalePointsOfTuningAndFilterChoices)
{
    const Bundle bundle;
    ASSERT_NE (bundle.plugin, nullptr);

    struct Case { const char* id; const char* label; float value; };
    const Case cases[] {
        { "system", "Gleichstufig (frei)", 0 },
        { "system", "Bohlen-Pierce (13 ED3)", 12 },
        { "system", "Eigene (bearbeitet)", 24 },
        { "root", "C4", 36 },
        { "ftype", "Tiefpass", 0 }, { "ftype", "Bandpass", 1 }, { "ftype", "Hochpass", 2 }, { "ftype", "Kerbe", 3 },
        { "glidemode", "Gleitend", 0 }, { "glidemode", "In Stufen", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.label);
        const auto points = scalePoints (bundle, c.id);
        const auto found = points.find (juce::String::fromUTF8 (c.label));
        ASSERT_NE (found, points.end());
        EXPECT_EQ (found->second, c.value);
    }
    EXPECT_EQ (scalePoints (bundle, "ftype").size(), 4u);
    EXPECT_EQ (scalePoints (bundle, "glidemode").size(), 2u);
}

TEST (PluginBundles, Lv2ParametersHaveSymbolsRangesAndChoicesButNoPortProperties)
{
    const Bundle bundle;
    ASSERT_NE (bundle.plugin, nullptr);
    TessaronProcessor processor;

    for (auto* parameter : processor.getParameters())
    {
        const auto id = parameterId (parameter);
        SCOPED_TRACE (id.toStdString());
        const auto isChoice = dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;
        const auto isInteger = dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr;
        const auto property = bundle.parameter (id);
        EXPECT_EQ (text (bundle.get (property.get(), lv2 + "symbol")), id) << "hosts name the control by its ID";
        // Port properties belong to ports; on a parameter they fail the LV2 schemas.
        EXPECT_EQ (bundle.get (property.get(), lv2 + "portProperty"), nullptr);
        EXPECT_EQ (scalePoints (bundle, id).empty(), ! isChoice) << (isInteger ? "an integer" : "");

        // The range and default in plain units, as the wrapper reads and reports values.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        EXPECT_FLOAT_EQ (lilv_node_as_float (bundle.get (property.get(), lv2 + "minimum").get()), ranged->getNormalisableRange().start);
        EXPECT_FLOAT_EQ (lilv_node_as_float (bundle.get (property.get(), lv2 + "maximum").get()), ranged->getNormalisableRange().end);
        EXPECT_NEAR (lilv_node_as_float (bundle.get (property.get(), lv2 + "default").get()),
                     ranged->convertFrom0to1 (ranged->getDefaultValue()), 1.0e-4f * (1.0f + std::abs (ranged->getNormalisableRange().end)));
    }
}

TEST (PluginBundles, Lv2MaintainerHasNoFileForAMailbox)
{
    const Bundle bundle;
    ASSERT_NE (bundle.plugin, nullptr);

    const Node email { lilv_plugin_get_author_email (bundle.plugin) };
    EXPECT_EQ (email, nullptr) << text (email);
    EXPECT_EQ (text (Node { lilv_plugin_get_author_name (bundle.plugin) }), JucePlugin_Manufacturer);
}

TEST (PluginBundles, Lv2VersionIsAReleaseOfTheProjectVersion)
{
    const Bundle bundle;
    ASSERT_NE (bundle.plugin, nullptr);
    const auto plugin = bundle.uri (pluginUri);

    const auto minor = bundle.get (plugin.get(), lv2 + "minorVersion");
    const auto micro = bundle.get (plugin.get(), lv2 + "microVersion");
    ASSERT_NE (minor, nullptr);
    ASSERT_NE (micro, nullptr);
    // LV2 takes an odd minor or micro version, or minor 0, for a development version.
    EXPECT_GT (lilv_node_as_int (minor.get()), 0);
    EXPECT_EQ (lilv_node_as_int (minor.get()) % 2, 0);
    EXPECT_EQ (lilv_node_as_int (micro.get()) % 2, 0);

    const auto release = bundle.get (plugin.get(), doap + "release");
    ASSERT_NE (release, nullptr);
    EXPECT_EQ (text (bundle.get (release.get(), doap + "revision")), JucePlugin_VersionString);
}

TEST (PluginBundles, Lv2PluginIsAProjectWithItsLicenceAndADescription)
{
    const Bundle bundle;
    ASSERT_NE (bundle.plugin, nullptr);
    const auto plugin = bundle.uri (pluginUri);

    EXPECT_TRUE (bundle.ask (plugin.get(), rdf + "type", doap + "Project"));
    EXPECT_EQ (text (bundle.get (plugin.get(), doap + "license")), "https://spdx.org/licenses/GPL-3.0-or-later");

    // Hosts read the text in their language (lilv chooses it from LANG), the untagged
    // English one where there is none.
    const auto description = text (bundle.get (plugin.get(), doap + "description"));
    const auto english = juce::String (juce::CharPointer_UTF8 (lv2description::descriptionEnglish));
    const auto german = juce::String (juce::CharPointer_UTF8 (lv2description::descriptionGerman));
    EXPECT_TRUE (description == english || description == german) << description;
    EXPECT_TRUE (english.startsWith ("Polyphonic synthesiser for micro- and macrotonal music"));
}

TEST (Lv2Description, LaterReleasesHaveLaterLv2Versions)
{
    const char* releases[] { "1.0.0", "1.0.1", "1.1.0", "1.1.9", "1.2.0", "1.49.3", "2.0.0", "10.3.1" };
    auto previous = std::make_pair (0, 0);
    for (const auto* release : releases)
    {
        SCOPED_TRACE (release);
        const auto version = lv2description::lv2Version (release);
        EXPECT_GT (version.minor, 0);
        EXPECT_EQ (version.minor % 2, 0);
        EXPECT_EQ (version.micro % 2, 0);
        EXPECT_GT (std::make_pair (version.minor, version.micro), previous);
        previous = { version.minor, version.micro };
    }
    for (const auto* unmappable : { "1.50.0", "0.9.0", "1.1", "1.1.0-beta" })
        EXPECT_THROW (lv2description::lv2Version (unmappable), std::runtime_error) << unmappable;
}

TEST (PluginBundles, Lv2PresetsInUriOrderAreTheProgramsInOrder)
{
    const Bundle bundle;
    ASSERT_NE (bundle.plugin, nullptr);
    TessaronProcessor processor;

    struct Preset { juce::String uri, label; int program; };
    std::vector<Preset> presets;
    const auto presetClass = bundle.uri ("http://lv2plug.in/ns/ext/presets#Preset");
    LilvNodes* related = lilv_plugin_get_related (bundle.plugin, presetClass.get());
    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        const auto state = bundle.get (preset, "http://lv2plug.in/ns/ext/state#state");
        const auto program = state != nullptr ? bundle.get (state.get(), pluginUri + ":Program") : Node();
        presets.push_back ({ lilv_node_as_uri (preset), text (bundle.get (preset, rdfs + "label")),
                             program != nullptr ? text (program).getIntValue() : -1 });
    }
    lilv_nodes_free (related);

    std::sort (presets.begin(), presets.end(), [] (const Preset& a, const Preset& b) { return a.uri < b.uri; });
    ASSERT_EQ ((int) presets.size(), processor.getNumPrograms());
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        SCOPED_TRACE (presets[(size_t) i].uri.toStdString());
        EXPECT_EQ (presets[(size_t) i].program, i);
        EXPECT_EQ (presets[(size_t) i].label, processor.getProgramName (i));
    }
}

// The bundle holds what JUCE's helper writes, corrected once: the correction ran after
// the helper, and a second run changes nothing.
TEST (PluginBundles, Lv2DescriptionIsTheHelpersCorrectedOnce)
{
    const juce::File bundle (TESSARON_LV2_BUNDLE_DIR);
    const TempFolder folder;
    const auto library = folder.dir.getChildFile ("libTessaron.so");
    ASSERT_TRUE (bundle.getChildFile ("libTessaron.so").copyFileTo (library));

    const auto helper = runProgram (TESSARON_LV2_HELPER_PATH, { library.getFullPathName() });
    ASSERT_EQ (helper.exitCode, 0) << helper.output;
    const auto names = { "dsp.ttl", "manifest.ttl", "ui.ttl" };
    for (const auto* name : names)
        EXPECT_NE (folder.dir.getChildFile (name).loadFileAsString(), bundle.getChildFile (name).loadFileAsString()) << name;

    for (int run = 1; run <= 2; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        const auto corrected = runProgram (TESSARON_LV2_DESCRIPTION_PATH, { folder.dir.getFullPathName() });
        ASSERT_EQ (corrected.exitCode, 0) << corrected.output;
        for (const auto* name : names)
            EXPECT_EQ (folder.dir.getChildFile (name).loadFileAsString(), bundle.getChildFile (name).loadFileAsString()) << name;
    }
}
