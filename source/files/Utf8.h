#pragma once

namespace olva
{
/** True when the bytes, up to maxBytes or a zero byte, are well-formed UTF-8: no truncated or
    overlong sequence, no surrogate, nothing above U+10FFFF. JUCE's strings trust their bytes and
    step over a sequence by its first byte alone, so text from outside is checked with this first. */
inline bool isWellFormedUtf8 (const char* text, int maxBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (int i = 0; i < maxBytes && bytes[i] != 0;)
    {
        const auto lead = bytes[i];
        const int extra = lead < 0x80 ? 0 : (lead >= 0xc2 && lead <= 0xdf) ? 1
                                        : (lead & 0xf0) == 0xe0            ? 2
                                        : (lead >= 0xf0 && lead <= 0xf4)   ? 3
                                                                           : -1;

        if (extra < 0 || i + extra >= maxBytes)
            return false;

        unsigned int codePoint = extra == 0 ? lead : (lead & (0x3fu >> extra));

        for (int k = 1; k <= extra; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }

        const unsigned int smallest[] = { 0, 0x80, 0x800, 0x10000 };

        if (codePoint < smallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}
}
