#include "PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "state/ScalaFileIO.h"

void TessaronEditor::loadScalaFile()
{
    chooser = std::make_unique<juce::FileChooser> ("Scala-Datei laden",
                                                   juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                   "*.scl");

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = SafePointer<TessaronEditor> (this)] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr)
                                  safe->loadScalaFrom (fc.getResult());
                          });
}

void TessaronEditor::loadScalaFrom (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return;

    // An unreadable file would read as an empty text, which the reader calls no Scala file.
    if (! juce::FileInputStream (file).openedOk())
    {
        showWarning (file.getFileName() + ":\n" + juce::String ("Die Datei kann nicht gelesen werden")
                     + (file.hasReadAccess() ? "." : " (keine Leseberechtigung)."));
        return;
    }

    const auto message = processor.loadScala (readScalaText (file), file.getFileNameWithoutExtension());
    if (message.isNotEmpty())
        showWarning (file.getFileName() + ":\n" + message);
}

void TessaronEditor::saveScalaFile()
{
    const auto initialFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                 .getChildFile (scalaFileNameFor (processor.describeScale()));

    chooser = std::make_unique<juce::FileChooser> ("Als Scala-Datei sichern", initialFile, "*.scl");

    // JUCE's own browser (used where no native dialog exists) also needs canSelectFiles.
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safe = SafePointer<TessaronEditor> (this)] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr)
                                  safe->saveScalaTo (fc.getResult());
                          });
}

void TessaronEditor::saveScalaTo (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    const auto target = scalaSaveTarget (chosen);

    mt::Tuning tuning;
    processor.buildTuning (tuning, false);

    if (! writeScalaFile (target, processor.describeScale(), tuning.toScalaCents()))
        showWarning (target.getFullPathName() + "\nkonnte nicht geschrieben werden.");
}

void TessaronEditor::showWarning (const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Scala-Datei", message, {}, this);
}
