/*
 * Runs the olva-render command in-process and checks what a user would see: exit status, messages
 * on the two output streams, and the files left in the folder. The fixture gives a test its own
 * temporary folder, writes input files there, hands the arguments to runOlvaRender and reads the
 * results back through JUCE's own readers. Inputs that no normal writer would produce, such as
 * headers that promise more audio than follows, are put together byte by byte. Two shared members
 * steer a run from outside: openOutput swaps the stream the render writes to, and cancelled asks
 * it to stop. Both keep their value from one run to the next, so a test that needs a normal run
 * afterwards has to reset them.
 */
#include "TestHelpers.h"
#include "files/FileReplacement.h"
#include "presets/PresetFile.h"
#include "render/OlvaRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace olva;

using namespace olva::test;

namespace
{
/** A folder of its own for each test, with helpers to make and read audio files. */
struct RenderFixture : ::testing::Test
{
    // Must stay declared before folder: members are initialised in order of declaration, and
    // folder's initialiser asks this object for its path.
    juce::TemporaryFile folderFile { "olva-render" };
    // TemporaryFile only picks an unused name, so the lambda also creates a directory under that
    // name before returning it.
    juce::File folder = [this] { folderFile.getFile().createDirectory(); return folderFile.getFile(); }();
    juce::MemoryOutputStream out, err;
    // Empty by default. A test sets it to hand the render a stream of its own, or to do something
    // at the moment the output is opened; assigning nullptr restores normal writing.
    std::function<std::unique_ptr<juce::OutputStream> (FileReplacement&)> openOutput;
    std::atomic<bool> cancelled { false };

    // The body runs before the members are destroyed, so the folder and its contents are already
    // gone when folderFile's destructor tries to delete the same path.
    ~RenderFixture() override { folder.deleteRecursively(); }

    // Takes the arguments by value because it rewrites them: a leading @ stands for the test
    // folder, so "@out.wav" becomes the full path of out.wav in it and "@." the folder itself.
    // This lets a test write its arguments before it knows any path.
    int run (juce::StringArray args)
    {
        // Both streams are emptied first, so errors() and out describe the latest run alone. Check
        // the messages of one run before starting the next.
        out.reset();
        err.reset();
        RenderEnvironment environment { out, err, false, &cancelled, openOutput };

        for (auto& arg : args)
            if (arg.startsWith ("@"))
                arg = folder.getChildFile (arg.substring (1)).getFullPathName();

        return runOlvaRender (args, environment);
    }

    juce::String errors() const { return err.toString(); }

    // With the default of 32 bits JUCE writes floating-point WAV, which keeps samples exactly,
    // including values above full scale, NaN and infinity. Pass 16 or 24 for an integer file.
    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate = 48000.0, int bits = 32)
    {
        const auto file = folder.getChildFile (name);
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
        // The writer takes ownership of the released stream. Its destructor, at the end of this
        // function, completes the header and closes the file, so the caller gets a finished file.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), sampleRate, (unsigned) audio.getNumChannels(), bits, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    juce::AudioBuffer<float> read (const juce::String& name, double* sampleRate = nullptr, int* bits = nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder.getChildFile (name)));

        if (reader == nullptr)
        {
            // ADD_FAILURE marks the test as failed without leaving it; the ASSERT macros cannot be
            // used in a function that returns a value. The caller goes on with an empty buffer of
            // no channels and no samples.
            ADD_FAILURE() << "cannot read " << name;
            return {};
        }

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        if (sampleRate != nullptr) *sampleRate = reader->sampleRate;
        if (bits != nullptr) *bits = (int) reader->bitsPerSample;
        return audio;
    }

    // Silence except for a sample of 1.0 at each {channel, position} pair. A single impulse makes
    // a repeat easy to check: its position gives the delay time and its height the gain. An empty
    // list gives plain silence.
    static juce::AudioBuffer<float> impulses (int channels, int numSamples, std::initializer_list<std::pair<int, int>> at)
    {
        juce::AudioBuffer<float> audio (channels, numSamples);
        audio.clear();
        for (auto [channel, position] : at)
            audio.setSample (channel, position, 1.0f);
        return audio;
    }

    // Hidden files are included, as the search does not ask to ignore them, so a temporary file
    // with a dotted name counts too. Tests compare the count before and after a run.
    juce::Array<juce::File> leftovers() const { return folder.findChildFiles (juce::File::findFiles, false, "*"); }

    /** A WAV file's bytes written by hand, for headers no writer would make. */
    struct WavHeader
    {
        // The defaults describe an ordinary 16-bit stereo file, so a test names just the fields it
        // wants to be odd. bits is the width of the container; a validBits above 0 states how many
        // of those bits are used.
        int format = 1, channels = 2, bits = 16, validBits = 0;   // validBits: an extensible header
        juce::uint32 rate = 48000;
        // The first number goes into the data chunk's header, the second is how many zero bytes
        // really follow. Declaring 4000 with 400 present gives a file cut after a tenth of its
        // audio. They are 64-bit so that 0xffffffff fits without turning negative.
        juce::int64 dataBytesDeclared = 400, dataBytesPresent = 400;
        bool dataFirst = false;
    };

    // Writes the fields as given, without checking that they make sense together, since nonsense
    // values are what the tests are after.
    juce::File writeWavHeader (const juce::String& name, const WavHeader& h)
    {
        juce::MemoryOutputStream fmt, data, file;
        const auto containerBytes = h.bits / 8;
        fmt.writeShort ((short) (h.validBits > 0 ? 0xfffe : h.format));
        fmt.writeShort ((short) h.channels);
        fmt.writeInt ((int) h.rate);
        // Unsigned arithmetic lets an absurd rate wrap instead of overflowing a signed int:
        // 4000000000 * 4 is stored as 3115098112. The default header gives 48000 * (2 * 2) =
        // 192000 bytes a second.
        fmt.writeInt ((int) (h.rate * (juce::uint32) (h.channels * containerBytes)));
        fmt.writeShort ((short) (h.channels * containerBytes));
        fmt.writeShort ((short) h.bits);

        if (h.validBits > 0)
        {
            // The size of the extension that follows: 2 bytes of valid bits, 4 of channel mask, 2
            // of format and 14 of GUID tail make 22.
            fmt.writeShort (22);
            fmt.writeShort ((short) h.validBits);
            fmt.writeInt (3);
            fmt.writeShort ((short) h.format);
            const char guidTail[] = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71";
            // The length is given explicitly because the bytes include zeros and the array has one
            // more element, the literal's terminator, that must stay out of the file.
            fmt.write (guidTail, 14);
        }

        // The size written in the chunk header comes from declared and not from body, which is how
        // a header can announce more than the file holds. Going through uint32 keeps the low 32
        // bits, so 0xfffff000 is stored unchanged.
        const auto chunk = [] (juce::MemoryOutputStream& stream, const char* id, const juce::MemoryBlock& body, juce::int64 declared) {
            stream.write (id, 4);
            stream.writeInt ((int) (juce::uint32) declared);
            stream.write (body.getData(), body.getSize());
        };

        juce::MemoryBlock samples ((size_t) h.dataBytesPresent, true);
        juce::MemoryOutputStream chunks;

        if (h.dataFirst)
            chunk (chunks, "data", samples, h.dataBytesDeclared);

        chunk (chunks, "fmt ", fmt.getMemoryBlock(), (juce::int64) fmt.getDataSize());

        if (! h.dataFirst)
            chunk (chunks, "data", samples, h.dataBytesDeclared);

        file.write ("RIFF", 4);
        // The outer size counts the bytes really present plus 4 for "WAVE". For the default header
        // that is 8 + 16 + 8 + 400 + 4 = 436. It therefore disagrees with the data chunk when that
        // chunk declares more than is there.
        file.writeInt ((int) chunks.getDataSize() + 4);
        file.write ("WAVE", 4);
        file << chunks.getMemoryBlock();
        const auto target = folder.getChildFile (name);
        target.replaceWithData (file.getData(), file.getDataSize());
        return target;
    }
};

/** An AIFF or AIFF-C file's bytes written by hand: 48 kHz, 16-bit stereo, framesPresent frames of
    a quiet ramp after a header that announces framesDeclared. */
juce::MemoryBlock aiffBytes (bool aifc, juce::uint32 framesDeclared, int framesPresent)
{
    // AIFF is big-endian throughout, hence the BigEndian calls, which must not be mixed with the
    // plain ones. comm is filled first because its size, 18 bytes for AIFF and 38 for AIFF-C, is
    // written ahead of its contents.
    juce::MemoryOutputStream comm, chunks, file;
    comm.writeShortBigEndian (2);
    comm.writeIntBigEndian ((int) framesDeclared);
    comm.writeShortBigEndian (16);
    const unsigned char rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };   // 80-bit extended
    comm.write (rate48k, 10);

    if (aifc)
    {
        comm.write ("NONE", 4);
        // A length byte of 14, the 14 characters of the text and one padding byte, 16 in all,
        // which keeps the chunk's size even.
        comm.write ("\x0enot compressed\x00", 16);
        chunks.write ("FVER", 4);
        chunks.writeIntBigEndian (4);
        chunks.writeIntBigEndian ((int) 0xa2805140);
    }

    chunks.write ("COMM", 4);
    chunks.writeIntBigEndian ((int) comm.getDataSize());
    chunks << comm.getMemoryBlock();
    chunks.write ("SSND", 4);
    // The 8 covers the two zero fields written next; a frame is two 16-bit samples, 4 bytes. The
    // size follows framesDeclared while the loop below writes framesPresent, so 28800000 declared
    // frames announce 115200008 bytes over 4800 frames of real data.
    chunks.writeIntBigEndian (8 + (int) framesDeclared * 4);
    chunks.writeIntBigEndian (0);
    chunks.writeIntBigEndian (0);

    for (int i = 0; i < framesPresent * 2; ++i)
        chunks.writeShortBigEndian ((short) (i % 200));

    file.write ("FORM", 4);
    file.writeIntBigEndian ((int) chunks.getDataSize() + 4);
    file.write (aifc ? "AIFC" : "AIFF", 4);
    file << chunks.getMemoryBlock();
    return file.getMemoryBlock();
}

/** Fails on every write once limit bytes have gone through, like a full disk. */
struct FailingStream : juce::MemoryOutputStream
{
    // Compared with the size reached so far plus the whole new write, so a write that would cross
    // the limit stores nothing at all. With a limit of 100000 and 99000 bytes stored, 2000 more
    // are refused, but 500 would still be accepted.
    size_t limit;
    explicit FailingStream (size_t bytes) : limit (bytes) {}
    bool write (const void* data, size_t n) override { return getDataSize() + n <= limit && juce::MemoryOutputStream::write (data, n); }
};
}

// All cases share one folder that is filled before the loop starts. None may succeed: a file left
// at out.wav would make the cases after it fail with "exists".
TEST_F (RenderFixture, BadArgumentsGetOneLineAndAnExitStatus)
{
    writeWav ("in.wav", impulses (2, 100, { { 0, 0 } }));
    writeWav ("in44.wav", impulses (2, 100, { { 0, 0 } }), 44100.0);
    writeWav ("exists.wav", impulses (2, 10, {}));
    folder.getChildFile ("text.wav").replaceWithText ("no audio here");
    folder.getChildFile ("text.olva").replaceWithText ("no preset here");
    writeWav ("three.wav", impulses (3, 10, {}));

    // args may name files that are created further down, since the paths are filled in when run is
    // called. message is matched as a substring. Status 2 goes with arguments that are wrong in
    // themselves, status 1 with files that are missing, unreadable or unsuitable. The case "usage
    // error before any file" has both a bad choice and a missing input and expects 2, which fixes
    // the order: arguments are judged before the input is looked at.
    const struct
    {
        const char* name;
        juce::StringArray args;
        int status;
        const char* message;
    } cases[] = {
        { "no files", {}, 2, "expected INPUT and OUTPUT, got 0 file names" },
        { "one file", { "@in.wav" }, 2, "got 1 file name" },
        { "three files", { "@in.wav", "@a.wav", "@b.wav" }, 2, "got 3 file names" },
        { "unknown option", { "--loud", "@in.wav", "@out.wav" }, 2, "unknown option \"--loud\"" },
        { "bits", { "--bits", "20", "@in.wav", "@out.wav" }, 2, "--bits takes 16, 24 or 32" },
        { "block zero", { "--block", "0", "@in.wav", "@out.wav" }, 2, "--block takes a whole number" },
        { "block missing", { "@in.wav", "@out.wav", "--block" }, 2, "--block takes a whole number" },
        { "bpm text", { "--bpm", "fast", "@in.wav", "@out.wav" }, 2, "--bpm needs a tempo above 0" },
        { "bpm zero", { "--bpm", "0", "@in.wav", "@out.wav" }, 2, "--bpm needs a tempo above 0" },
        { "set without value", { "--set", "time1", "@in.wav", "@out.wav" }, 2, "--set needs ID=VALUE" },
        { "unknown parameter", { "--set", "delay=3", "@in.wav", "@out.wav" }, 2, "unknown parameter \"delay\"; the parameters are mode, sync, time1, time2, drywet, note1, subdiv1, pan1, fb1, note2, subdiv2, pan2, fb2" },
        { "not a number", { "--set", "time1=long", "@in.wav", "@out.wav" }, 2, "time1=long: not a number" },
        { "unknown choice", { "--set", "mode=Triple", "@in.wav", "@out.wav" }, 2, "mode=Triple: not one of Ping-Pong, Dual" },
        { "bad switch", { "--set", "sync=maybe", "@in.wav", "@out.wav" }, 2, "sync=maybe: use on, off, 1 or 0" },
        { "missing input", { "@nothing.wav", "@out.wav" }, 1, "nothing.wav\": no such file" },
        { "input not audio", { "@text.wav", "@out.wav" }, 1, "not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file" },
        { "three channels", { "@three.wav", "@out.wav" }, 1, "has 3 channels; olva-render takes mono or stereo" },
        { "unknown output format", { "@in.wav", "@out.xyz" }, 2, "OUTPUT must end in .wav, .aiff, .flac, .ogg, .opus or .mp3" },
        { "output is input", { "@in.wav", "@in.wav" }, 2, "OUTPUT is the same file as INPUT" },
        { "output exists", { "@in.wav", "@exists.wav" }, 1, "exists; use --force to replace it" },
        { "output folder missing", { "@in.wav", "@no/such/out.wav" }, 1, "no such folder" },
        { "output is a folder", { "@in.wav", "@." }, 2, "OUTPUT must end in .wav, .aiff, .flac" },
        { "preset not a preset", { "--preset", "@text.olva", "@in.wav", "@out.wav" }, 1, "\"text.olva\" is not an Olva preset" },
        { "preset missing", { "--preset", "@none.olva", "@in.wav", "@out.wav" }, 1, "cannot read preset" },
        { "preset one byte too large", { "--preset", "@large.olva", "@in.wav", "@out.wav" }, 1, "large.olva\": it is 1048577 bytes, larger than a preset file can be (1048576 bytes)" },
        { "preset a device", { "--preset", "/dev/zero", "@in.wav", "@out.wav" }, 1, "cannot read preset \"/dev/zero\": it is not a regular file" },
        { "preset a loop of links", { "--preset", "@loop1.olva", "@in.wav", "@out.wav" }, 1, "loop1.olva\": its path is a loop of symbolic links" },
        { "output over 4 GiB as WAV", { "--bits", "32", "@huge.wav", "@out.wav" }, 1, "GiB of audio, more than a WAV file holds (4 GiB); write FLAC" },
        { "flac float", { "--bits", "32", "@in.wav", "@out.flac" }, 2, "FLAC holds 16 or 24 bits" },
        { "depth of a lossy format", { "--bits", "16", "@in.wav", "@out.mp3" }, 2, "MP3 has no sample depth; leave out --bits" },
        { "quality of a lossless format", { "--quality", "5", "@in.wav", "@out.flac" }, 2, "--quality is for ogg, opus and mp3" },
        { "quality out of range", { "--quality", "11", "@in.wav", "@out.ogg" }, 2, "--quality takes a number from 0 (smallest) to 10 (best)" },
        { "unknown type", { "--type", "au", "@in.wav", "@out.wav" }, 2, "--type takes wav, aiff, flac, ogg, opus or mp3" },
        { "tail out of range", { "--tail", "-1", "@in.wav", "@out.wav" }, 2, "--tail takes a number of seconds from 0 to 3600" },
        { "opus at 44.1 kHz", { "@in44.wav", "@out.opus" }, 1, "cannot write Opus at 44100 Hz" },
        { "choice of dashes", { "--set", "mode=-", "@in.wav", "@out.wav" }, 2, "mode=-: not one of Ping-Pong, Dual" },
        { "choice of two dashes", { "--set", "mode=--", "@in.wav", "@out.wav" }, 2, "mode=--: not one of" },
        { "index with a leading zero", { "--set", "note1=01", "@in.wav", "@out.wav" }, 2, "note1=01: not one of" },
        { "hex number", { "--set", "time1=0x10", "@in.wav", "@out.wav" }, 2, "time1=0x10: not a number" },
        { "infinite number", { "--set", "fb1=inf", "@in.wav", "@out.wav" }, 2, "fb1=inf: not a number" },
        { "30000 digits", { "--set", "time1=" + juce::String::repeatedString ("9", 30000), "@in.wav", "@out.wav" }, 2, "time1=99999999999999999999...: a number of 30000 digits is too long to mean anything" },
        { "an index of 30000 digits", { "--set", "note1=" + juce::String::repeatedString ("1", 30000), "@in.wav", "@out.wav" }, 2, "a number of 30000 digits is too long" },
        { "exponent of 30000 digits", { "--set", "time1=1e" + juce::String::repeatedString ("9", 30000), "@in.wav", "@out.wav" }, 2, "not a number" },
        { "usage error before any file", { "--set", "mode=-", "@nothing.wav", "@out.wav" }, 2, "mode=-: not one of" },
        { "input is a folder", { "@.", "@out.wav" }, 1, "it is a folder" },
        { "input is a pipe", { "@pipe.wav", "@out.wav" }, 1, "it is not a regular file" },
        { "input path through a file", { "@in.wav/x.wav", "@out.wav" }, 1, "no such file" },
        { "12-bit samples", { "@bits12.wav", "@out.wav" }, 1, "it holds 12-bit samples; olva-render reads 8, 16, 24 and 32-bit WAV" },
        { "20-bit samples", { "@bits20.wav", "@out.wav" }, 1, "it holds 20-bit samples" },
        { "24 bits in 32", { "@bits24in32.wav", "@out.wav" }, 1, "its 24-bit samples sit in 32-bit containers" },
        { "64-bit float", { "@float64.wav", "@out.wav" }, 1, "it holds 64-bit float samples; olva-render reads 32-bit float" },
        { "0 Hz", { "@rate0.wav", "@out.wav" }, 1, "its sample rate is 0 Hz; olva-render takes 8000 to 768000 Hz" },
        { "150 MHz", { "@rate150M.wav", "@out.wav" }, 1, "its sample rate is 150000000 Hz" },
        { "4 GHz", { "@rate4G.wav", "@out.wav" }, 1, "its sample rate is 4000000000 Hz" },
        { "no channels", { "@channels0.wav", "@out.wav" }, 1, "it has no channels" },
        { "65535 channels", { "@channels65535.wav", "@out.wav" }, 1, "it has 65535 channels; olva-render takes mono or stereo" },
        { "data before format", { "@datafirst.wav", "@out.wav" }, 1, "its audio data comes before its format" },
        { "cut after the header", { "@headeronly.wav", "@out.wav" }, 1, "is cut short: it holds no audio after its header" },
        { "output a dangling link", { "@in.wav", "@dangling.wav" }, 1, "exists; use --force to replace it" },
        { "preset that loops the XML reader", { "--preset", "@loop.olva", "@in.wav", "@out.wav" }, 1, "\"loop.olva\" is not an Olva preset" },
        { "preset not UTF-8", { "--preset", "@latin1.olva", "@in.wav", "@out.wav" }, 1, "\"latin1.olva\" is not an Olva preset" },
        { "preset a pipe", { "--preset", "@pipe.olva", "@in.wav", "@out.wav" }, 1, "cannot read preset \"" },
        { "preset a pipe, why", { "--preset", "@pipe.olva", "@in.wav", "@out.wav" }, 1, "pipe.olva\": it is not a regular file" },
    };

    ::mkfifo (folder.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0600);
    ::mkfifo (folder.getChildFile ("pipe.olva").getFullPathName().toRawUTF8(), 0600);
    // The link's target is never created, so a check that follows links would find nothing there;
    // the case still expects "exists". Link targets are relative to the folder that holds the
    // link. The two pipes made just above have no writer, so a render that simply opened one for
    // reading would hang the test instead of failing it.
    ASSERT_EQ (::symlink ("nowhere.wav", folder.getChildFile ("dangling.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("loop2.olva", folder.getChildFile ("loop1.olva").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("loop1.olva", folder.getChildFile ("loop2.olva").getFullPathName().toRawUTF8()), 0);
    // One byte over the limit, to test the boundary itself: 1048576 + 1 = 1048577, the two numbers
    // the expected message quotes.
    folder.getChildFile ("large.olva").replaceWithData (juce::MemoryBlock ((size_t) PresetFile::maxSize + 1, true).getData(), (size_t) PresetFile::maxSize + 1);

    // Nearly 4 GiB of 16-bit audio, without taking the space: a sparse file. As 32-bit it would be twice that.
    writeWavHeader ("huge.wav", { .dataBytesDeclared = 0xfffff000, .dataBytesPresent = 0 });
    // 44 is the length of the header just written: 12 bytes of RIFF and WAVE, 24 of the fmt chunk
    // and 8 of the data chunk's header. The 4294963200 declared bytes are 1073740800 stereo
    // frames, which need 8589926400 bytes at 32 bits, beyond a WAV file's 4 GiB.
    ASSERT_EQ (::truncate (folder.getChildFile ("huge.wav").getFullPathName().toRawUTF8(), 44 + 0xfffff000LL), 0);

    // An entry changes what its case is about and leaves the rest at the valid defaults, so that
    // the render cannot refuse the file for another reason first.
    const std::pair<const char*, WavHeader> headers[] = {
        { "bits12.wav", { .bits = 12 } },
        { "bits20.wav", { .bits = 20 } },
        { "bits24in32.wav", { .bits = 32, .validBits = 24 } },
        { "float64.wav", { .format = 3, .bits = 64 } },
        { "rate0.wav", { .rate = 0 } },
        { "rate150M.wav", { .rate = 150000000 } },
        { "rate4G.wav", { .rate = 4000000000u } },
        { "channels0.wav", { .channels = 0 } },
        { "channels65535.wav", { .channels = 65535 } },
        { "datafirst.wav", { .dataFirst = true } },
        { "headeronly.wav", { .dataBytesDeclared = 1536000, .dataBytesPresent = 0 } },
    };

    for (const auto& [name, header] : headers)
        writeWavHeader (name, header);

    for (const auto& [name, text] : { std::pair { "loop.olva", "<?"
                                                               "?><R e=\"\"><?"
                                                               "?>M" },
                                      std::pair { "latin1.olva", "<PARAMETERS a=\"caf\xe9\"/>" } })
    {
        const auto block = blockWithText (text);
        folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
    }

    for (const auto& c : cases)
    {
        EXPECT_EQ (run (c.args), c.status) << c.name;
        EXPECT_TRUE (errors().startsWith ("olva-render: ")) << c.name << ": " << errors();
        EXPECT_TRUE (errors().contains (c.message)) << c.name << ": " << errors();
        // The first newline must also be the last character, so the message is exactly one line.
        // Empty output would pass this line too, as -1 equals 0 - 1; the startsWith check above
        // rules that out.
        EXPECT_EQ (errors().indexOfChar ('\n'), errors().length() - 1) << c.name << ": one line";
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists()) << c.name;
    }

    EXPECT_EQ (read ("exists.wav").getNumSamples(), 10);   // untouched

    EXPECT_EQ (run ({ "--help" }), 0);
    EXPECT_TRUE (out.toString().contains ("Mono input feeds both"));
    EXPECT_EQ (run ({ "--version" }), 0);
    EXPECT_EQ (out.toString(), "olva-render " JucePlugin_VersionString "\n");
    EXPECT_EQ (run ({ "--list-params" }), 0);
    EXPECT_TRUE (out.toString().contains ("subdiv2  \"Betonung 2\"       one of Straight, Dot, Triplet, None"));
    // One line for each parameter: the same 13 names that the "unknown parameter" case lists.
    EXPECT_EQ (juce::StringArray::fromLines (out.toString().trimEnd()).size(), 13);
}

// Arguments arrive as bytes; only valid UTF-8 becomes text.
TEST (Render, ArgumentsMustBeUtf8)
{
    const char* good[] = { "olva-render", "--set", "mode=Dual", "caf\xc3\xa9.wav", "\xf0\x9f\x8e\xb8.wav" };
    // The program's name is dropped, so five arguments give four strings. The accepted names
    // include characters of two and of four bytes.
    const auto args = argumentsAsText (5, good);
    ASSERT_TRUE (args.has_value());
    const juce::StringArray expected { "--set", "mode=Dual", juce::String::fromUTF8 ("caf\xc3\xa9.wav"),
                                       juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8.wav") };
    EXPECT_EQ (*args, expected);

    // Some of these sequences stop before their continuation bytes; others have the right length
    // but encode something UTF-8 forbids. A check of lengths alone would let the second kind
    // through. One bad argument voids the whole list, although "in.wav" before it is fine.
    for (const char* bad : { "caf\xe9.wav", "cut\xf2", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80" })
    {
        const char* argv[] = { "olva-render", "in.wav", bad };
        EXPECT_FALSE (argumentsAsText (3, argv).has_value()) << bad;
    }
}

// The command renders in blocks of 100 and the processor here in blocks of 512, and the samples
// must still match exactly. The test therefore also fails if the result starts to depend on the
// block size.
TEST_F (RenderFixture, OutputEqualsTheProcessorInProcess)
{
    auto input = noise (20000, 9, 0.5f);

    // The buffer built from these pointers refers to the noise without copying it, so input has to
    // live until writeWav returns.
    float* channels[] = { input.left.data(), input.right.data() };
    writeWav ("noise.wav", juce::AudioBuffer<float> (channels, 2, input.size()));

    ASSERT_EQ (run ({ "--no-tail", "--block", "100", "--set", "mode=Ping-Pong", "--set", "fb1=80", "@noise.wav", "@out.wav" }), 0) << errors();

    auto processor = makePreparedProcessor (48000.0);
    setParam (*processor, "mode", 0.0f);
    setParam (*processor, "fb1", 80.0f);
    const auto expected = render (*processor, input, 512);

    int bits = 0;
    const auto written = read ("out.wav", nullptr, &bits);
    // Without --bits the output takes the input's depth. Here that is 32-bit float, which the
    // exact comparison below depends on: rounding to integers would break it.
    EXPECT_EQ (bits, 32);
    ASSERT_EQ (written.getNumChannels(), 2);
    ASSERT_EQ (written.getNumSamples(), input.size());

    // ASSERT stops at the first sample that differs; EXPECT could report up to 40000 failures for
    // one cause.
    for (int i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ (written.getSample (0, i), expected.left[(size_t) i]) << i;
        ASSERT_EQ (written.getSample (1, i), expected.right[(size_t) i]) << i;
    }
}

TEST_F (RenderFixture, PresetSettingsAndTempoShapeTheRepeats)
{
    // An impulse at sample 0 makes the sample index of a repeat equal to its delay at 48 kHz.
    writeWav ("click.wav", impulses (2, 100, { { 0, 0 } }));

    // 60 BPM: tap 1's "1/8" "Triplet" is a third of a second.
    ASSERT_EQ (run ({ "--bpm", "60", "--set", "subdiv2=None", "--set", "fb1=0", "@click.wav", "@slow.wav" }), 0) << errors();
    auto audio = read ("slow.wav");
    // At 60 BPM a quarter note lasts 1 s, an eighth 0.5 s, and a triplet takes two thirds of that:
    // 48000 / 3 = 16000 samples. Sample 8000, checked next, is where the repeat falls at 120 BPM,
    // so silence there shows that --bpm was used.
    EXPECT_FLOAT_EQ (audio.getSample (0, 16000), 0.5f);
    EXPECT_EQ (audio.getSample (0, 8000), 0.0f);

    // A preset, then --set on top of it.
    OlvaAudioProcessor presetSource;
    // With sync off the delay comes from time1 in milliseconds: 250 * 48 = 12000 samples. The
    // state the processor saves is used as the preset file byte for byte.
    setParam (presetSource, "sync", 0.0f);
    setParam (presetSource, "time1", 250.0f);
    setParam (presetSource, "drywet", 100.0f);
    setParam (presetSource, "subdiv1", 0.0f);
    juce::MemoryBlock block;
    presetSource.getStateInformation (block);
    folder.getChildFile ("quarter.olva").replaceWithData (block.getData(), block.getSize());

    // fb1 is given on the command line and must win over the preset, which the silence at 24000,
    // the place of a second repeat, confirms. subdiv2 is given by number here and by name above,
    // so both spellings are covered.
    ASSERT_EQ (run ({ "--preset", "@quarter.olva", "--set", "fb1=0", "--set", "subdiv2=3", "--quiet", "@click.wav", "@preset.wav" }), 0) << errors();
    EXPECT_EQ (out.toString(), "");
    audio = read ("preset.wav");
    EXPECT_EQ (audio.getSample (0, 0), 0.0f);             // fully wet
    EXPECT_FLOAT_EQ (audio.getSample (0, 12000), 1.0f);   // 250 ms
    EXPECT_EQ (audio.getSample (0, 24000), 0.0f);         // no feedback

    // Out of range: clamped, with a warning naming the value used.
    ASSERT_EQ (run ({ "--set", "time1=5000", "--set", "note1=9", "@click.wav", "@clamped.wav" }), 0);
    EXPECT_TRUE (errors().contains ("warning: time1=5000 is outside what the parameter holds; using 2000")) << errors();
    EXPECT_TRUE (errors().contains ("warning: note1=9 is outside what the parameter holds; using 1/32")) << errors();

    // A number's zeros after its point mean nothing, however many; "1/8" "Triplet" at 300 BPM
    // is a fifteenth of a second, for any tempo from 300 on.
    for (const auto* bpm : { "300", "2147483648", "3000000000", "1e308" })
    {
        SCOPED_TRACE (bpm);
        // --force is needed because the passes after the first find fast.wav already there. The
        // tempos go past the range of a 32-bit int, and 1e308 past that of a float, so limiting
        // has to happen before any narrowing. The 60000 zeros must be accepted even though 30000
        // digits before the point are refused.
        ASSERT_EQ (run ({ "--force", "--bpm", bpm, "--set", "drywet=50." + juce::String::repeatedString ("0", 60000), "--set", "subdiv2=None",
                          "--set", "fb1=0", "@click.wav", "@fast.wav" }),
                   0)
            << errors();
        audio = read ("fast.wav");
        // At 300 BPM an eighth lasts 0.1 s and its triplet two thirds of that: 48000 / 15 = 3200
        // samples.
        EXPECT_FLOAT_EQ (audio.getSample (0, 3200), 0.5f);
        // Compares two conditions: the warning must be missing for "300", which is within the
        // limits, and present for the other tempos.
        EXPECT_EQ (juce::String (bpm) == "300", ! errors().contains ("warning: the tempo is limited to 30 to 300 BPM; using 300")) << errors();
    }
}

// A loud render: a 2 s sine at full scale, the repeats fed back at 90 % on top of it.
TEST_F (RenderFixture, FloatKeepsWhatTheDelayMadeAndIntegerSaysItClipped)
{
    juce::AudioBuffer<float> sine (2, 96000);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            sine.setSample (c, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 48000.0));
    writeWav ("loud.wav", sine);

    // Puts the shared options in front of what a run adds, so the runs differ in depth and file
    // names but process the same loud signal.
    const auto loud = [] (const juce::StringArray& more) {
        juce::StringArray args { "--set", "fb1=90", "--set", "fb2=90", "--set", "drywet=70", "--tail", "1" };
        args.addArray (more);
        return args;
    };

    ASSERT_EQ (run (loud ({ "--bits", "32", "@loud.wav", "@float.wav" })), 0) << errors();
    const auto floating = read ("float.wav");
    EXPECT_GT (floating.getMagnitude (0, floating.getNumSamples()), 1.5f);   // nothing held at full scale
    EXPECT_FALSE (errors().contains ("clipped")) << errors();

    ASSERT_EQ (run (loud ({ "--bits", "16", "@loud.wav", "@integer.wav" })), 0) << errors();
    // Cuts out the number between "warning: " and the next space. If there is no warning the text
    // is empty and reads as 0, so the check that follows fails instead of passing by accident.
    const auto clippedCount = errors().fromFirstOccurrenceOf ("warning: ", false, false).upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
    EXPECT_GT (clippedCount, 1000) << errors();
    EXPECT_TRUE (errors().contains (" samples clipped, peak +")) << errors();
    EXPECT_TRUE (errors().contains (" dBFS\n")) << errors();
    EXPECT_LE (read ("integer.wav").getMagnitude (0, 2 * 48000), 1.0f);

    // The same clipped render again: --quiet has to silence the warning, and --force is there
    // because integer.wav exists from the run before.
    ASSERT_EQ (run (loud ({ "--quiet", "--force", "--bits", "16", "@loud.wav", "@integer.wav" })), 0);
    EXPECT_EQ (errors(), "");
}

TEST_F (RenderFixture, TailIsAsLongAsAskedAndACutOneSaysSo)
{
    writeWav ("click.wav", impulses (2, 4800, { { 0, 0 } }));

    ASSERT_EQ (run ({ "--tail", "0.5", "@click.wav", "@half.wav" }), 0) << errors();
    // Half a second at 48 kHz adds 24000 frames to the 4800 of the input.
    EXPECT_EQ (read ("half.wav").getNumSamples(), 4800 + 24000);

    // At full feedback the repeats outlast the tail the delay reports.
    ASSERT_EQ (run ({ "--set", "fb1=100", "@click.wav", "@cut.wav" }), 0) << errors();
    EXPECT_TRUE (errors().contains ("warning: the tail was cut while the repeats still sounded (")) << errors();
    EXPECT_TRUE (errors().contains ("--tail SECONDS lets them ring longer")) << errors();

    ASSERT_EQ (run ({ "@click.wav", "@quiet.wav" }), 0) << errors();   // 50 %: rung out
    EXPECT_FALSE (errors().contains ("tail was cut")) << errors();
}

TEST_F (RenderFixture, TailRingsOutUnlessCutAndMonoBecomesStereo)
{
    writeWav ("mono.wav", impulses (1, 1000, { { 0, 0 } }), 48000.0, 24);

    ASSERT_EQ (run ({ "@mono.wav", "@tail.wav" }), 0) << errors();
    double sampleRate = 0;
    int bits = 0;
    const auto audio = read ("tail.wav", &sampleRate, &bits);
    EXPECT_EQ (sampleRate, 48000.0);
    EXPECT_EQ (bits, 24);
    EXPECT_EQ (audio.getNumChannels(), 2);
    // 1000 + 384000 = 385000 frames.
    EXPECT_EQ (audio.getNumSamples(), 1000 + 8 * 48000);   // 50 % feedback: 8 s of tail

    // The mono impulse reached both taps: tap 1 on the left, tap 2 on the right.
    EXPECT_NEAR (audio.getSample (0, 8000), 0.5f, 1.0e-6f);
    EXPECT_NEAR (audio.getSample (1, 24000), 0.5f, 1.0e-6f);

    // The format follows the name's ending, and --bits overrides the depth of 24 that the input
    // would otherwise pass on.
    ASSERT_EQ (run ({ "--no-tail", "--bits", "16", "@mono.wav", "@cut.flac" }), 0) << errors();
    EXPECT_EQ (read ("cut.flac", nullptr, &bits).getNumSamples(), 1000);
    EXPECT_EQ (bits, 16);
}

TEST_F (RenderFixture, NeverLeavesAHalfFileOrDamagesAnOldOne)
{
    writeWav ("in.wav", impulses (2, 48000, { { 0, 0 } }));
    writeWav ("old.wav", impulses (2, 7, {}));
    // The old file's bytes are kept in memory, so the comparison later catches any change, not
    // just a different length.
    const auto oldBytes = [this] { juce::MemoryBlock b; folder.getChildFile ("old.wav").loadFileAsData (b); return b; }();
    const auto filesBefore = leftovers().size();

    // The audio alone takes 48000 * 8 = 384000 bytes as 32-bit stereo, so the stream starts to
    // refuse writes partway through, after the header has been accepted.
    openOutput = [] (FileReplacement&) { return std::make_unique<FailingStream> (100000); };
    EXPECT_EQ (run ({ "--force", "@in.wav", "@old.wav" }), 1);
    EXPECT_TRUE (errors().contains ("failed; nothing was written")) << errors();

    openOutput = nullptr;
    // Set before the run starts, so the render finds the request as soon as it looks. 130 is the
    // status shells report for a program stopped by Ctrl-C: 128 plus signal number 2.
    cancelled = true;
    EXPECT_EQ (run ({ "--force", "@in.wav", "@old.wav" }), 130);
    EXPECT_EQ (run ({ "@in.wav", "@new.wav" }), 130);
    // run does not reset this flag; left at true, it would stop the last render of this test as
    // well.
    cancelled = false;

    juce::MemoryBlock after;
    folder.getChildFile ("old.wav").loadFileAsData (after);
    EXPECT_EQ (after, oldBytes);
    EXPECT_FALSE (folder.getChildFile ("new.wav").exists());
    EXPECT_EQ (leftovers().size(), filesBefore);   // no temporary files left behind

    // A normal render after the failed ones: it must replace the old file, which leaves the number
    // of files as it was.
    EXPECT_EQ (run ({ "--force", "--no-tail", "@in.wav", "@old.wav" }), 0) << errors();
    EXPECT_EQ (read ("old.wav").getNumSamples(), 48000);
    EXPECT_EQ (leftovers().size(), filesBefore);
}

TEST_F (RenderFixture, ACutInputIsRenderedAsFarAsItGoesWithAWarning)
{
    // 100 of the 1000 frames its header announces (16-bit stereo: 4 bytes a frame).
    writeWavHeader ("cut.wav", { .dataBytesDeclared = 4000, .dataBytesPresent = 400 });
    ASSERT_EQ (run ({ "--no-tail", "@cut.wav", "@out.wav" }), 0) << errors();
    EXPECT_TRUE (errors().contains ("warning: \"cut.wav\" is cut short: it holds 100 of the 1000 frames its header announces")) << errors();
    EXPECT_EQ (read ("out.wav").getNumSamples(), 100);

    // A length of 0xFFFFFFFF bytes writes only what is there.
    writeWavHeader ("endless.wav", { .dataBytesDeclared = 0xffffffff, .dataBytesPresent = 400 });
    // The declared length is one that programs write when they stream audio without knowing its
    // length. It must not be taken as a real size: 400 bytes are still 100 frames.
    ASSERT_EQ (run ({ "--no-tail", "@endless.wav", "@endless-out.wav" }), 0) << errors();
    EXPECT_EQ (read ("endless-out.wav").getNumSamples(), 100);

    // A FLAC file cut in half still announces its whole length.
    juce::AudioBuffer<float> noiseBuffer (2, 48000);
    // The fixed seed makes the noise the same on each run. Noise hardly compresses, so half of the
    // file's bytes hold roughly half of the 48000 frames, which is why the bounds below are wide
    // but lie on both sides of 24000.
    std::mt19937 random (3);
    fillWithNoise (noiseBuffer, noiseBuffer.getNumSamples(), random, 0.5f);
    writeWav ("noise.wav", noiseBuffer);
    ASSERT_EQ (run ({ "--no-tail", "--set", "drywet=0", "@noise.wav", "@whole.flac" }), 0) << errors();
    const auto whole = folder.getChildFile ("whole.flac");
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    folder.getChildFile ("half.flac").replaceWithData (bytes.getData(), bytes.getSize() / 2);

    ASSERT_EQ (run ({ "--no-tail", "@half.flac", "@half-out.wav" }), 0) << errors();
    EXPECT_TRUE (errors().contains ("warning: \"half.flac\" is cut short: it holds ")) << errors();
    const auto frames = read ("half-out.wav").getNumSamples();
    EXPECT_GT (frames, 10000);
    EXPECT_LT (frames, 40000);

    // The same FLAC file behind an ID3v2 tag (ten bytes of header, 20 of tag).
    juce::MemoryOutputStream tagged;
    // The last byte, 0x14, is the tag's size and must match the 20 zeros written next. The length
    // of 10 is passed because the header contains zero bytes.
    tagged.write ("ID3\x03\x00\x00\x00\x00\x00\x14", 10);
    tagged.writeRepeatedByte (0, 20);
    tagged.write (bytes.getData(), bytes.getSize() / 2);
    folder.getChildFile ("tagged.flac").replaceWithData (tagged.getData(), tagged.getDataSize());
    ASSERT_EQ (run ({ "--no-tail", "@tagged.flac", "@tagged-out.wav" }), 0) << errors();
    EXPECT_TRUE (errors().contains ("warning: \"tagged.flac\" is cut short: it holds ")) << errors();
    // The same number of frames as without the tag, so the tag is skipped without costing any
    // audio.
    EXPECT_EQ (read ("tagged-out.wav").getNumSamples(), frames);

    // AIFF and AIFF-C whose headers promise ten minutes and hold a tenth of a second.
    for (const auto aifc : { false, true })
    {
        // The two variants share one check, so their names must differ: the warning quotes the
        // input's name.
        const juce::String name = aifc ? "cut.aifc" : "cut.aif";
        const auto aiff = aiffBytes (aifc, 48000 * 600, 4800);
        folder.getChildFile (name).replaceWithData (aiff.getData(), aiff.getSize());
        ASSERT_EQ (run ({ "--no-tail", "@" + name, "@aiff-out.wav" }), 0) << name << errors();
        EXPECT_TRUE (errors().contains ("warning: \"" + name + "\" is cut short: it holds 4800 of the 28800000 frames")) << errors();
        EXPECT_EQ (read ("aiff-out.wav").getNumSamples(), 4800) << name;
        // Makes room for the next pass, which runs without --force and would otherwise be refused.
        folder.getChildFile ("aiff-out.wav").deleteFile();
    }
}

TEST_F (RenderFixture, TheInputIsRecognisedByWhatItHoldsNotByItsName)
{
    const auto audio = impulses (2, 1000, { { 0, 0 } });
    const auto wav = writeWav ("in.wav", audio);
    // Declared and present frames agree here, so this file is complete and should render at its
    // full 1000 frames.
    const auto aifc = aiffBytes (true, 1000, 1000);

    // These are exact copies of one WAV file under names that have no ending, an unusual one, or
    // the ending of another format. Choosing a reader by name would fail on them.
    for (const auto* name : { "take1", "take1.wave", "x.flac", "x.ogg", "x.aif" })
        ASSERT_TRUE (wav.copyFileTo (folder.getChildFile (name)));

    folder.getChildFile ("take2.aifc").replaceWithData (aifc.getData(), aifc.getSize());

    for (const auto* name : { "take1", "take1.wave", "x.flac", "x.ogg", "x.aif", "take2.aifc" })
    {
        ASSERT_EQ (run ({ "--no-tail", juce::String ("@") + name, "@out.wav" }), 0) << name << ": " << errors();
        EXPECT_EQ (read ("out.wav").getNumSamples(), 1000) << name;
        folder.getChildFile ("out.wav").deleteFile();
    }
}

TEST_F (RenderFixture, AFileThatAppearsUnderOutputDuringTheRenderIsKept)
{
    writeWav ("in.wav", impulses (2, 48000, { { 0, 0 } }));
    const auto other = folder.getChildFile ("out.wav");

    // Another program writes OUTPUT while the render is under way.
    openOutput = [other] (FileReplacement& replacement) {
        other.replaceWithText ("another program's file");
        return replacement.createStream();
    };

    const auto filesBefore = leftovers().size();
    EXPECT_EQ (run ({ "--no-tail", "@in.wav", "@out.wav" }), 1);
    EXPECT_TRUE (errors().contains ("out.wav\" exists; use --force to replace it")) << errors();
    EXPECT_EQ (other.loadFileAsString(), "another program's file");
    EXPECT_EQ (leftovers().size(), filesBefore + 1);   // the other file, and no temporary one

    // With --force it is replaced, as asked.
    other.deleteFile();
    // openOutput is still set, so the other program's text reappears during this run too. The
    // 48000 frames read back show that --force replaced it even then.
    EXPECT_EQ (run ({ "--force", "--no-tail", "@in.wav", "@out.wav" }), 0) << errors();
    EXPECT_EQ (read ("out.wav").getNumSamples(), 48000);
}

TEST_F (RenderFixture, SamplesThatAreNotNumbersAreSilencedWithAWarning)
{
    auto audio = impulses (2, 2000, { { 0, 0 } });
    // One NaN on the left and one infinity on the right make up the 2 samples the warning counts.
    // The file keeps them because it is written as 32-bit float.
    audio.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    audio.setSample (1, 11, std::numeric_limits<float>::infinity());
    writeWav ("nan.wav", audio);

    // At full feedback a bad value that got into the delay would come round again and again, so
    // the scan of the whole output below would find it. The capitals in sync=ON also check that
    // case does not matter.
    ASSERT_EQ (run ({ "--set", "fb1=100", "--set", "fb2=100", "--set", "sync=ON", "@nan.wav", "@out.wav" }), 0) << errors();
    EXPECT_TRUE (errors().contains ("warning: \"nan.wav\" holds 2 samples that are not numbers (NaN or infinite); they were rendered as silence")) << errors();

    const auto written = read ("out.wav");
    int nonFinite = 0;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < written.getNumSamples(); ++i)
            nonFinite += std::isfinite (written.getSample (channel, i)) ? 0 : 1;

    EXPECT_EQ (nonFinite, 0);
    EXPECT_FLOAT_EQ (written.getSample (0, 8000), 0.5f);   // the impulse still repeats: "1/8" "Triplet" at 120 BPM
}

TEST_F (RenderFixture, ReplacingKeepsTheOldPermissionsAndLongNamesFit)
{
    writeWav ("in.wav", impulses (2, 100, { { 0, 0 } }));
    const auto old = writeWav ("private.wav", impulses (2, 7, {}));
    ASSERT_EQ (::chmod (old.getFullPathName().toRawUTF8(), 0600), 0);

    ASSERT_EQ (run ({ "--force", "--no-tail", "@in.wav", "@private.wav" }), 0) << errors();
    // The word struct is required, as stat is also the name of the function called below.
    struct stat info
    {};
    ASSERT_EQ (::stat (old.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the bits for the file's type and keeps the permissions. The owner-only mode
    // set above must survive the replacement.
    EXPECT_EQ (info.st_mode & 07777, 0600u);
    EXPECT_EQ (read ("private.wav").getNumSamples(), 100);

    // The longest name the file system takes.
    const auto longName = juce::String::repeatedString ("n", 251) + ".wav";
    ASSERT_EQ (run ({ "--no-tail", "@in.wav", "@" + longName }), 0) << errors();
    EXPECT_TRUE (folder.getChildFile (longName).existsAsFile());
}

TEST_F (RenderFixture, AFullDiskFailsTheRenderAndKeepsTheOldFile)
{
    writeWav ("in.wav", impulses (2, 48000, { { 0, 0 } }));

    for (const auto* name : { "old.wav", "old.flac" })
    {
        SCOPED_TRACE (name);
        const juce::String scratch = juce::String ("scratch.") + juce::File (name).getFileExtension().substring (1);
        // A complete render first, just to learn the size of the finished file. The second render
        // has the same input and options, so it would reach the same size.
        ASSERT_EQ (run ({ "--no-tail", "@in.wav", "@" + scratch }), 0) << errors();
        const auto fullSize = folder.getChildFile (scratch).getSize();
        folder.getChildFile (scratch).deleteFile();

        writeWav ("old.wav", impulses (2, 7, {}));
        // old.flac holds WAV bytes, which does not matter: the file is compared as bytes and never
        // decoded.
        folder.getChildFile ("old.wav").copyFileTo (folder.getChildFile ("old.flac"));
        const auto oldBytes = PresetFile::read (folder.getChildFile (name));
        // Counted after both old files are in place and the scratch file is gone, so a later
        // difference can only come from the failing render.
        const auto filesBefore = leftovers().size();

        // The disk fills up just before the end: during the writer's last writes as it finishes.
        {
            // 16 bytes short of the full size, so nearly all of the render succeeds and the
            // failure comes at the very end. An error ignored while the writer closes would show
            // up here as a status of 0. The braces end the limit before the checks and before the
            // next pass writes its files.
            const ScopedFileSizeLimit fullDisk ((rlim_t) fullSize - 16);
            EXPECT_EQ (run ({ "--force", "--no-tail", "@in.wav", juce::String ("@") + name }), 1);
        }

        EXPECT_TRUE (errors().contains ("failed; nothing was written")) << errors();
        EXPECT_EQ (PresetFile::read (folder.getChildFile (name)), oldBytes);
        EXPECT_EQ (leftovers().size(), filesBefore);
    }
}
