#include "PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "state/ScalaFileIO.h"

namespace
{
    /** The folder of the last file chosen in a Scala dialog, for as long as the program runs. */
    juce::File lastScalaFolder;

    juce::TextEditor* nameFieldIn (juce::Component& c)
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (&c))
            if (dynamic_cast<juce::FileBrowserComponent*> (c.getParentComponent()) != nullptr)
                return field;
        for (auto* child : c.getChildren())
            if (auto* field = nameFieldIn (*child))
                return field;
        return nullptr;
    }

    /** JUCE's browser opens with the keys nowhere: whenever its window gets them, they
        go to its file name field, so that a name can be typed at once. */
    void focusChooserNameField()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                if (auto* field = nameFieldIn (*box))
                {
                    box->setWantsKeyboardFocus (false);
                    field->setExplicitFocusOrder (1);
                    field->grabKeyboardFocus();
                    return;
                }
    }
}

juce::File TessaronEditor::scalaFolder (bool saving)
{
    if (lastScalaFolder.isDirectory())
        return lastScalaFolder;

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (saving && documents.isDirectory())
        return documents;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void TessaronEditor::rememberScalaFolder (const juce::File& chosen)
{
    if (chosen != juce::File() && chosen.getParentDirectory().isDirectory())
        lastScalaFolder = chosen.getParentDirectory();
}

// The choosers are JUCE's own browser, not the desktop's, so that they are drawn with
// the kit and speak German like the rest of the editor.
void TessaronEditor::loadScalaFile()
{
    chooser = std::make_unique<juce::FileChooser> ("Scala-Datei laden", scalaFolder (false), "*.scl;*.tun;*.syx", false);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = SafePointer<TessaronEditor> (this)] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr)
                                  safe->loadScalaFrom (fc.getResult());
                          });
    focusChooserNameField();
}

void TessaronEditor::loadScalaFrom (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return;

    rememberScalaFolder (file);
    // An unreadable file would read as an empty text, which the reader calls no Scala file.
    if (! juce::FileInputStream (file).openedOk())
    {
        showWarning (file.getFileName() + ":\n" + juce::String ("Die Datei kann nicht gelesen werden")
                     + (file.hasReadAccess() ? "." : " (keine Leseberechtigung)."));
        return;
    }

    // AnaMark and SysEx files become a key table; anything else is read as a Scala file.
    const auto name = file.getFileNameWithoutExtension();
    juce::String message;
    if (file.hasFileExtension ("syx"))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        message = processor.loadSyx (bytes, name);
    }
    else
    {
        const auto text = readScalaText (file);
        message = file.hasFileExtension ("tun") ? processor.loadAnaMark (text, name) : processor.loadScala (text, name);
    }
    if (message.isNotEmpty())
        showWarning (file.getFileName() + ":\n" + message);
}

void TessaronEditor::saveScalaFile()
{
    const auto initialFile = scalaFolder (true).getChildFile (scalaFileNameFor (processor.describeScale()));

    chooser = std::make_unique<juce::FileChooser> ("Als Scala-Datei sichern", initialFile, "*.scl", false);

    // JUCE's own browser (used where no native dialog exists) also needs canSelectFiles.
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safe = SafePointer<TessaronEditor> (this)] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr)
                                  safe->saveScalaTo (fc.getResult());
                          });
    focusChooserNameField();
}

void TessaronEditor::saveScalaTo (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    const auto target = scalaSaveTarget (chosen);
    rememberScalaFolder (target);

    mt::Tuning tuning;
    processor.buildTuning (tuning, false);

    if (! writeScalaFile (target, processor.describeScale(), tuning.toScalaCents()))
        showWarning (target.getFullPathName() + "\nkonnte nicht geschrieben werden.");
}

void TessaronEditor::showWarning (const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Scala-Datei", message, {}, this);
}
