#include "SoundFile.h"

#include <sndfile.h>

#include <array>

namespace olva::SoundFile
{
namespace
{
    // clang-format off
    const std::array<Type, 7> types { {
        { "wav",  "WAV",        SF_FORMAT_WAV,  false, true },
        { "aiff", "AIFF",       SF_FORMAT_AIFF, false, true },
        { "aif",  "AIFF",       SF_FORMAT_AIFF, false, true },
        { "flac", "FLAC",       SF_FORMAT_FLAC, false, false },
        { "ogg",  "Ogg Vorbis", SF_FORMAT_OGG,  true,  false },
        { "opus", "Opus",       SF_FORMAT_OGG,  true,  false },
        { "mp3",  "MP3",        SF_FORMAT_MPEG, true,  false },
    } };
    // clang-format on

    int subtypeFor (const Type& type, int bits)
    {
        if (juce::String (type.name) == "ogg")
            return SF_FORMAT_VORBIS;

        if (juce::String (type.name) == "opus")
            return SF_FORMAT_OPUS;

        if (type.container == SF_FORMAT_MPEG)
            return SF_FORMAT_MPEG_LAYER_III;

        return bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24
                                                          : SF_FORMAT_FLOAT;
    }

    // libsndfile's virtual I/O over a JUCE input stream.
    sf_count_t inputLength (void* user) { return static_cast<juce::InputStream*> (user)->getTotalLength(); }

    sf_count_t inputSeek (sf_count_t offset, int whence, void* user)
    {
        auto& stream = *static_cast<juce::InputStream*> (user);
        const auto base = whence == SEEK_CUR ? stream.getPosition() : whence == SEEK_END ? stream.getTotalLength()
                                                                                         : 0;
        stream.setPosition (base + offset);
        return stream.getPosition();
    }

    sf_count_t inputRead (void* buffer, sf_count_t count, void* user)
    {
        return static_cast<juce::InputStream*> (user)->read (buffer, (size_t) count);
    }

    sf_count_t inputTell (void* user) { return static_cast<juce::InputStream*> (user)->getPosition(); }

    sf_count_t nothingWritten (const void*, sf_count_t, void*) { return 0; }
}

const Type* typeNamed (const juce::String& name)
{
    for (const auto& type : types)
        if (name.equalsIgnoreCase (type.name))
            return &type;

    return nullptr;
}

juce::String typeNames()
{
    return "wav, aiff, flac, ogg, opus or mp3";
}

//==============================================================================
struct Reader::State
{
    std::unique_ptr<juce::InputStream> stream;
    SF_VIRTUAL_IO io { inputLength, inputSeek, inputRead, nothingWritten, inputTell };
    SF_INFO info {};
    SNDFILE* file = nullptr;
};

Reader::Reader() : state (std::make_unique<State>()) {}

Reader::~Reader()
{
    if (state->file != nullptr)
        sf_close (state->file);
}

std::unique_ptr<Reader> Reader::open (std::unique_ptr<juce::InputStream> stream, juce::String& error)
{
    std::unique_ptr<Reader> reader (new Reader());
    auto& s = *reader->state;
    s.stream = std::move (stream);
    s.file = sf_open_virtual (&s.io, SFM_READ, &s.info, s.stream.get());

    if (s.file == nullptr)
    {
        error = "not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file";
        return {};
    }

    // Decoded as they are: a float file's values beyond full scale stay as they are.
    sf_command (s.file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    return reader;
}

int Reader::channels() const noexcept { return state->info.channels; }
double Reader::sampleRate() const noexcept { return state->info.samplerate; }
juce::int64 Reader::frames() const noexcept { return state->info.frames; }

int Reader::bitsToKeep() const noexcept
{
    switch (state->info.format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE: return 32;
        default: return 24;   // 24 and 32-bit integers, and every lossy or compressed input
    }
}

juce::int64 Reader::read (float* interleaved, juce::int64 numFrames)
{
    return sf_readf_float (state->file, interleaved, numFrames);
}

//==============================================================================
namespace
{
    /** An output stream's bytes as libsndfile's virtual I/O sees them. */
    struct Output
    {
        juce::OutputStream& stream;
        juce::int64 length = 0;
        bool failed = false;
    };

    sf_count_t outputLength (void* user) { return static_cast<Output*> (user)->length; }

    sf_count_t outputSeek (sf_count_t offset, int whence, void* user)
    {
        auto& output = *static_cast<Output*> (user);
        const auto base = whence == SEEK_CUR ? output.stream.getPosition() : whence == SEEK_END ? output.length
                                                                                                : 0;

        if (! output.stream.setPosition (base + offset))
        {
            output.failed = true;
            return -1;
        }

        return output.stream.getPosition();
    }

    sf_count_t outputRead (void*, sf_count_t, void*) { return 0; }   // nothing written is read back

    sf_count_t outputWrite (const void* data, sf_count_t count, void* user)
    {
        auto& output = *static_cast<Output*> (user);

        if (output.failed || ! output.stream.write (data, (size_t) count))
        {
            output.failed = true;
            return 0;
        }

        output.length = juce::jmax (output.length, output.stream.getPosition());
        return count;
    }

    sf_count_t outputTell (void* user) { return static_cast<Output*> (user)->stream.getPosition(); }
}

struct Writer::State
{
    explicit State (juce::OutputStream& s) : output { s } {}

    Output output;
    SF_VIRTUAL_IO io { outputLength, outputSeek, outputRead, outputWrite, outputTell };
    SF_INFO info {};
    SNDFILE* file = nullptr;
};

Writer::Writer() = default;

Writer::~Writer()
{
    if (state != nullptr && state->file != nullptr)
        sf_close (state->file);
}

std::unique_ptr<Writer> Writer::open (juce::OutputStream& stream, const Type& type, double sampleRate, int channels, int bits,
                                      std::optional<double> quality, juce::String& error)
{
    std::unique_ptr<Writer> writer (new Writer());
    writer->state = std::make_unique<State> (stream);
    auto& s = *writer->state;
    s.info.samplerate = juce::roundToInt (sampleRate);
    s.info.channels = channels;
    s.info.format = type.container | subtypeFor (type, bits);

    if (! sf_format_check (&s.info))
    {
        error = "cannot write " + juce::String (type.shownName) + " at " + juce::String (s.info.samplerate) + " Hz"
                + (type.lossy ? juce::String() : ", " + juce::String (bits) + " bits");
        return {};
    }

    s.file = sf_open_virtual (&s.io, SFM_WRITE, &s.info, &s.output);

    if (s.file == nullptr)
    {
        error = "cannot write " + juce::String (type.shownName) + " at " + juce::String (s.info.samplerate) + " Hz ("
                + juce::String (sf_strerror (nullptr)) + ")";
        return {};
    }

    // Integer samples beyond full scale are held there rather than wrapped around.
    sf_command (s.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    // A float WAV or AIFF would get a PEAK chunk, which holds the time of writing: without it, the
    // same render is the same file whenever it is made.
    sf_command (s.file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    if (type.lossy && quality)
    {
        auto level = juce::jlimit (0.0, 1.0, *quality / 10.0);
        sf_command (s.file, SFC_SET_VBR_ENCODING_QUALITY, &level, sizeof (level));
    }

    return writer;
}

bool Writer::write (const float* interleaved, juce::int64 numFrames)
{
    return sf_writef_float (state->file, interleaved, numFrames) == numFrames && ! state->output.failed;
}

bool Writer::close()
{
    auto* file = std::exchange (state->file, nullptr);
    return file != nullptr && sf_close (file) == 0 && ! state->output.failed;
}
}
