#include "GermanNumbers.h"

juce::String germanNumber (double value, int decimals) { return withDecimalComma (juce::String (value, decimals)); }

juce::String withDecimalComma (const juce::String& number) { return number.replaceCharacter ('.', ','); }
