// libFuzzer target: TessaronProcessor::setStateInformation on arbitrary blocks.
//
// A custom mutator keeps most inputs well-formed "VC2!" blocks (magic, length,
// UTF-8 XML, terminating zero) whose XML, parameter values and "SCALES" texts are
// mutated, so the fuzzer gets past the envelope; the rest are mutated raw. Seeds
// are valid states written by tessaron_fuzz_seeds.
//
// Each input is checked as StateChecks.h describes.

#include "StateChecks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuce();
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    if (seed % 5 == 0 || ! isEnvelope (data, size) || maxSize <= headerSize + 1)
        return LLVMFuzzerMutate (data, size, maxSize);

    // Mutate the text only, then rebuild the envelope around it.
    size_t textSize = size - headerSize;
    if (textSize > 0 && data[headerSize + textSize - 1] == 0)
        --textSize;
    textSize = LLVMFuzzerMutate (data + headerSize, textSize, maxSize - headerSize - 1);
    data[headerSize + textSize] = 0;
    writeHeader (data, (uint32_t) textSize + 1);
    return headerSize + textSize + 1;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    checkRestoring (data, size);
    return 0;
}
