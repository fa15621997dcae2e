#include "tuning/MtsMessages.h"

#include <cmath>

namespace mt
{

namespace
{
    constexpr double note0Frequency = 8.1757989156437073336;

    double equalFrequency (int key, double centsOffset) noexcept
    {
        return 440.0 * std::exp2 ((key - 69) / 12.0 + centsOffset / 1200.0);
    }

    bool isNoChange (const unsigned char* word) noexcept
    {
        return word[0] == 0x7f && word[1] == 0x7f && word[2] == 0x7f;
    }

    void setKey (KeyFrequencies& frequencies, int key, const unsigned char* word) noexcept
    {
        if (! isNoChange (word))
            frequencies[(std::size_t) key] = mtsWordFrequency (word[0], word[1], word[2]);
    }

    void readName (const unsigned char* bytes, MtsName* name) noexcept
    {
        if (name == nullptr)
            return;

        std::size_t length = 0;
        for (std::size_t i = 0; i < 16; ++i)
        {
            const auto c = bytes[i] >= 0x20 && bytes[i] < 0x7f ? (char) bytes[i] : ' ';
            name->text[i] = c;
            if (c != ' ')
                length = i + 1;
        }
        name->text[length] = '\0';
        name->present = true;
    }

    /** The expected length of a message body (from 7E/7F to the last data byte) of the
        given sub-ID, or 0 when the sub-ID is not a tuning change; `body` has at least 5 bytes. */
    std::size_t expectedSize (const unsigned char* body, std::size_t size) noexcept
    {
        switch (body[3])
        {
            case 0x01: return 406;                                       // prog, name, 128 words, checksum
            case 0x04: return 407;                                       // bank, prog, name, words, checksum
            case 0x02: return size >= 6 ? 6 + 4 * (std::size_t) body[5] : 0;  // prog, count, changes
            case 0x07: return size >= 7 ? 7 + 4 * (std::size_t) body[6] : 0;  // bank, prog, count, changes
            case 0x08: return 19;                                        // mask, 12 offsets
            case 0x09: return 31;                                        // mask, 12 two-byte offsets
            default:   return 0;
        }
    }
}

KeyFrequencies equalKeyFrequencies()
{
    KeyFrequencies keys {};
    for (int k = 0; k < 128; ++k)
        keys[(std::size_t) k] = equalFrequency (k, 0.0);
    return keys;
}

double mtsWordFrequency (unsigned char xx, unsigned char yy, unsigned char zz) noexcept
{
    const double semitones = xx + ((yy << 7) | zz) / 16384.0;
    return note0Frequency * std::exp2 (semitones / 12.0);
}

MtsKind applyMtsMessage (const unsigned char* data, std::size_t size, KeyFrequencies& frequencies, MtsName* name) noexcept
{
    if (data == nullptr)
        return MtsKind::none;

    if (size > 0 && data[0] == 0xf0) { ++data; --size; }
    if (size > 0 && data[size - 1] == 0xf7) --size;

    // Every byte of the body is a data byte; one status byte inside makes it malformed.
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] >= 0x80)
            return MtsKind::none;

    if (size < 5 || (data[0] != 0x7e && data[0] != 0x7f) || data[2] != 0x08 || expectedSize (data, size) != size)
        return MtsKind::none;

    const auto kind = data[0] == 0x7f ? MtsKind::realTime : MtsKind::nonRealTime;

    switch (data[3])
    {
        case 0x01:
        case 0x04:
        {
            const auto* nameBytes = data + (data[3] == 0x01 ? 5 : 6);
            readName (nameBytes, name);
            for (int k = 0; k < 128; ++k)
                setKey (frequencies, k, nameBytes + 16 + 3 * k);
            break;
        }
        case 0x02:
        case 0x07:
        {
            const std::size_t first = data[3] == 0x02 ? 6 : 7;
            for (std::size_t i = first; i < size; i += 4)
                setKey (frequencies, data[i], data + i + 1);
            break;
        }
        case 0x08:
        case 0x09:
        {
            if ((data[4] & 0x03) == 0 && data[5] == 0 && data[6] == 0)
                return MtsKind::none;

            std::array<double, 12> offsets {};
            for (std::size_t pc = 0; pc < 12; ++pc)
                offsets[pc] = data[3] == 0x08
                                  ? data[7 + pc] - 64.0
                                  : (((data[7 + 2 * pc] << 7) | data[8 + 2 * pc]) - 8192) * (100.0 / 8192.0);

            for (int k = 0; k < 128; ++k)
                frequencies[(std::size_t) k] = equalFrequency (k, offsets[(std::size_t) (k % 12)]);
            break;
        }
        default:
            return MtsKind::none;
    }

    return kind;
}

SyxResult parseSyx (const std::vector<unsigned char>& bytes, const KeyFrequencies& start)
{
    SyxResult result;
    result.frequencies = start;

    std::size_t pos = 0;
    int messages = 0;

    while (pos < bytes.size())
    {
        if (bytes[pos] != 0xf0)
        {
            result.error = "Byte " + std::to_string (pos) + ": hier beginnt keine SysEx-Nachricht (F0 erwartet)";
            return result;
        }

        std::size_t end = pos + 1;
        while (end < bytes.size() && bytes[end] != 0xf7 && bytes[end] != 0xf0)
            ++end;

        if (end == bytes.size() || bytes[end] != 0xf7)
        {
            result.error = "Byte " + std::to_string (pos) + ": die Nachricht endet nicht mit F7";
            return result;
        }

        MtsName name;
        if (applyMtsMessage (bytes.data() + pos, end + 1 - pos, result.frequencies, &name) == MtsKind::none)
        {
            result.error = "Byte " + std::to_string (pos) + ": keine gültige Stimmungsnachricht (MTS)";
            return result;
        }

        if (name.present)
            result.name = name.text.data();

        ++messages;
        pos = end + 1;
    }

    if (messages == 0)
    {
        result.error = "Keine SysEx-Datei: die Datei ist leer";
        return result;
    }

    result.ok = true;
    return result;
}

} // namespace mt
