#pragma once

#include "plugin/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

/**
    A processor with its editor open in a real window on the X display, as a host
    shows it. The editor is destroyed before the processor.
*/
struct EditorHarness
{
    static bool hasDisplay()
    {
        const char* display = std::getenv ("DISPLAY");
        return display != nullptr && *display != 0;
    }

    /** Opens an editor; the processor's editorPage is set to `page` first. */
    void open (int page = 0)
    {
        processor.editorPage = page;
        editor.reset (dynamic_cast<TessaronEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr) << "createEditor does not return a TessaronEditor";
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void close() { editor.reset(); }

    /** Runs the message loop, so asynchronous work (clicks, message boxes) happens. */
    static void pump (int milliseconds = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** The bounds of a component of the editor in the editor's own coordinates. */
    juce::Rectangle<int> boundsInEditor (juce::Component& component) const
    {
        return editor->getLocalArea (&component, component.getLocalBounds());
    }

    ~EditorHarness() { close(); }

    TessaronProcessor processor;
    std::unique_ptr<TessaronEditor> editor;
};

#define REQUIRE_DISPLAY()                                                       \
    if (! EditorHarness::hasDisplay())                                          \
        GTEST_SKIP() << "no X display (run the suite through xvfb-run)"
