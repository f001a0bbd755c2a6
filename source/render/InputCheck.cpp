#include "InputCheck.h"
#include "engine/DelayBuffer.h"

#include <FLAC/stream_decoder.h>

#include <cstring>
#include <string_view>

namespace olva
{
namespace
{
    constexpr double lowestRate = 8000.0, highestRate = DelayBuffer::highestSampleRate;

    juce::String bitDepthName (int bits) { return juce::String (bits) + "-bit"; }

    /** The frames a FLAC file really decodes to: a file cut short still announces its whole length,
    and JUCE's reader fills what it cannot decode with silence. */
    juce::int64 decodableFlacFrames (const juce::File& file)
    {
        struct Count
        {
            juce::int64 frames = 0;
            bool failed = false;
        } count;

        auto* decoder = FLAC__stream_decoder_new();

        const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data) {
            static_cast<Count*> (data)->frames += frame->header.blocksize;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        };

        const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
            static_cast<Count*> (data)->failed = true;
        };

        if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), write, nullptr, error, &count)
            == FLAC__STREAM_DECODER_INIT_STATUS_OK)
            FLAC__stream_decoder_process_until_end_of_stream (decoder);

        FLAC__stream_decoder_delete (decoder);
        return count.frames;
    }

    /** Walks the chunks of a RIFF or IFF file from the stream's position: calls
    visit (id, size, start) with the stream at each chunk's body until it returns false or the file
    ends. The sizes are little-endian in RIFF, big-endian in IFF; a chunk of odd size is padded. */
    template <typename Visit>
    void forEachChunk (juce::FileInputStream& in, bool bigEndian, Visit&& visit)
    {
        const auto fileSize = in.getTotalLength();

        while (in.getPosition() + 8 <= fileSize)
        {
            char id[4] {};
            in.read (id, 4);
            const auto size = (juce::int64) (juce::uint32) (bigEndian ? in.readIntBigEndian() : in.readInt());
            const auto start = in.getPosition();

            if (! visit (std::string_view (id, 4), size, start) || ! in.setPosition (start + size + (size & 1)))
                return;
        }
    }

    /** A WAV file's chunks, read after "RIFF", its size and "WAVE": the sample format, the channels,
    the rate, and how much of the data chunk is there. */
    InputCheck::Header inspectWav (juce::FileInputStream& in)
    {
        InputCheck::Header header;
        bool formatSeen = false, dataSeen = false;
        int blockAlign = 0;

        forEachChunk (in, false, [&] (std::string_view id, juce::int64 size, juce::int64 start) {
            if (id == "fmt ")
            {
                const auto tag = (juce::uint16) in.readShort();
                const auto channels = (juce::uint16) in.readShort();
                const auto rate = (juce::uint32) in.readInt();
                in.readInt();
                blockAlign = (juce::uint16) in.readShort();
                const auto bits = (juce::uint16) in.readShort();
                auto format = tag;
                int validBits = bits;

                if (tag == 0xfffe && size >= 40)
                {
                    in.readShort();
                    validBits = (juce::uint16) in.readShort();
                    in.readInt();
                    format = (juce::uint16) in.readShort();

                    if (validBits == 0)
                        validBits = bits;
                }

                if (channels == 0)
                    header.error = "it has no channels";
                else if (channels > 2)
                    header.error = "it has " + juce::String (channels) + " channels; olva-render takes mono or stereo";
                else if (! InputCheck::isUsableSampleRate (rate))
                    header.error = "its sample rate is " + juce::String (rate) + " Hz; olva-render takes " + InputCheck::sampleRateRange();
                else if (format != 1 && format != 3)
                    header.error = "it holds compressed WAV audio (format " + juce::String (format) + "), which olva-render does not read";
                else if (format == 3 && bits != 32)
                    header.error = "it holds " + bitDepthName (bits) + " float samples; olva-render reads 32-bit float";
                else if (format == 1 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
                    header.error = "it holds " + bitDepthName (bits) + " samples; olva-render reads 8, 16, 24 and 32-bit WAV";
                else if (validBits != bits)
                    header.error = "its " + bitDepthName (validBits) + " samples sit in " + bitDepthName (bits)
                                   + " containers, which olva-render does not read";
                else if (blockAlign != channels * (bits / 8))
                    header.error = "it is damaged: its block size does not match its channels and sample size";

                formatSeen = header.error.isEmpty();
                return formatSeen;
            }

            if (id == "data")
            {
                dataSeen = true;

                if (! formatSeen)
                    header.error = "it is damaged: its audio data comes before its format";
                else
                {
                    header.framesPresent = juce::jmin (size, in.getTotalLength() - start) / blockAlign;
                    header.framesAnnounced = size / blockAlign;
                }

                return false;
            }

            return true;
        });

        if (header.error.isEmpty() && ! dataSeen)
            header.error = formatSeen ? "it holds no audio data" : "it is damaged: it has no format chunk";

        return header;
    }

    /** An AIFF or AIFF-C file's chunks, read after "FORM", its size and the form type: how many
    frames its sound data really holds. JUCE's reader takes the count its header gives and reads
    silence past the end of a file cut short. */
    InputCheck::Header inspectAiff (juce::FileInputStream& in)
    {
        int channels = 0, bits = 0;
        juce::int64 framesAnnounced = 0;
        std::optional<juce::int64> soundBytes;
        bool formatSeen = false;

        forEachChunk (in, true, [&] (std::string_view id, juce::int64 size, juce::int64 start) {
            if (id == "COMM")
            {
                channels = (juce::uint16) in.readShortBigEndian();
                framesAnnounced = (juce::uint32) in.readIntBigEndian();
                bits = (juce::uint16) in.readShortBigEndian();
                formatSeen = true;
            }
            else if (id == "SSND")
            {
                const auto offset = (juce::int64) (juce::uint32) in.readIntBigEndian();
                soundBytes = juce::jmax ((juce::int64) 0, juce::jmin (size, in.getTotalLength() - start) - 8 - offset);
            }

            return true;
        });

        const auto bytesPerFrame = channels * ((bits + 7) / 8);

        if (! formatSeen || bytesPerFrame <= 0)
            return {};   // its reader refuses it

        return { {}, soundBytes.value_or (0) / bytesPerFrame, framesAnnounced };
    }

    /** True when the stream holds a FLAC stream, after any ID3v2 tags in front of it (which FLAC's
    decoder steps over, and some taggers write). Reads from the start. */
    bool startsFlacStream (juce::FileInputStream& in)
    {
        juce::int64 position = 0;

        for (;;)
        {
            unsigned char bytes[10] {};

            if (! in.setPosition (position) || in.read (bytes, 10) < 4)
                return false;

            if (std::memcmp (bytes, "fLaC", 4) == 0)
                return true;

            if (std::memcmp (bytes, "ID3", 3) != 0)
                return false;

            // The tag's size: four bytes of seven bits each, after the header, with a footer if flagged.
            const auto tagSize = ((juce::int64) (bytes[6] & 0x7f) << 21) | ((bytes[7] & 0x7f) << 14) | ((bytes[8] & 0x7f) << 7) | (bytes[9] & 0x7f);
            position += 10 + tagSize + ((bytes[5] & 0x10) != 0 ? 10 : 0);
        }
    }
}

namespace InputCheck
{
    bool isUsableSampleRate (double sampleRate)
    {
        return sampleRate >= lowestRate && sampleRate <= highestRate;
    }

    juce::String sampleRateRange()
    {
        return juce::String ((int) lowestRate) + " to " + juce::String ((int) highestRate) + " Hz";
    }

    Header inspect (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return {};

        char magic[4] {}, form[4] {};
        in.read (magic, 4);
        in.readInt();
        in.read (form, 4);

        if (std::memcmp (magic, "RIFF", 4) == 0 && std::memcmp (form, "WAVE", 4) == 0)
            return inspectWav (in);

        if (std::memcmp (magic, "FORM", 4) == 0 && (std::memcmp (form, "AIFF", 4) == 0 || std::memcmp (form, "AIFC", 4) == 0))
            return inspectAiff (in);

        if (startsFlacStream (in))
            return { {}, decodableFlacFrames (file) };

        return {};   // none of these: its own reader judges it
    }
}
}
