#include "tuning/KeyMap.h"

namespace mt
{

bool isWhiteKey (int note)
{
    switch (((note % 12) + 12) % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return false;
        default: return true;
    }
}

KeyMap effectiveKeyMap (const Tuning& tuning)
{
    if (tuning.layout == keyMapLayout)
        return tuning.keyMap;

    KeyMap map {};
    for (int k = 0; k < 128; ++k)
        map[(size_t) k] = tuning.stepForNote (k) - tuning.transpose;
    return map;
}

KeyMap filledKeyMap (const Tuning& tuning, KeyMapFill mode)
{
    KeyMap map {};

    switch (mode)
    {
        case KeyMapFill::Continuous:
            for (int k = 0; k < 128; ++k)
                map[(size_t) k] = k - tuning.rootNote;
            break;

        case KeyMapFill::PianoFingering:
        {
            Tuning piano = tuning;
            piano.transpose = 0;
            piano.layout = pianoFingeringLayout;
            for (int k = 0; k < 128; ++k)
                map[(size_t) k] = piano.stepForNote (k);
            break;
        }

        case KeyMapFill::WhiteKeys:
        {
            int firstWhite = tuning.rootNote;
            while (! isWhiteKey (firstWhite))
                ++firstWhite;

            for (int k = 0; k < 128; ++k)
            {
                if (! isWhiteKey (k))
                {
                    map[(size_t) k] = mutedKey;
                    continue;
                }

                int count = 0;
                for (int x = k < firstWhite ? k : firstWhite; x < (k < firstWhite ? firstWhite : k); ++x)
                    count += isWhiteKey (x) ? 1 : 0;
                map[(size_t) k] = k < firstWhite ? -count : count;
            }
            break;
        }

        case KeyMapFill::MuteAll:
            map.fill (mutedKey);
            break;
    }

    return map;
}

} // namespace mt
