#include "TestHelpers.h"
#include "render/OlvaRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace olva::test;

namespace
{
/** A folder of its own for each test, with helpers to make and read audio files. */
struct RenderFixture : ::testing::Test
{
    juce::TemporaryFile folderFile { "olva-render" };
    juce::File folder = [this] { folderFile.getFile().createDirectory(); return folderFile.getFile(); }();
    juce::MemoryOutputStream out, err;
    std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)> openOutput;
    std::atomic<bool> cancelled { false };

    ~RenderFixture() override { folder.deleteRecursively(); }

    int run (juce::StringArray args)
    {
        out.reset();
        err.reset();
        RenderEnvironment environment { out, err, false, &cancelled, openOutput };

        for (auto& arg : args)
            if (arg.startsWith ("@"))
                arg = folder.getChildFile (arg.substring (1)).getFullPathName();

        return runOlvaRender (args, environment);
    }

    juce::String errors() const   { return err.toString(); }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate = 48000.0, int bits = 32)
    {
        const auto file = folder.getChildFile (name);
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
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
            ADD_FAILURE() << "cannot read " << name;
            return {};
        }

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        if (sampleRate != nullptr) *sampleRate = reader->sampleRate;
        if (bits != nullptr) *bits = (int) reader->bitsPerSample;
        return audio;
    }

    static juce::AudioBuffer<float> impulses (int channels, int numSamples, std::initializer_list<std::pair<int, int>> at)
    {
        juce::AudioBuffer<float> audio (channels, numSamples);
        audio.clear();
        for (auto [channel, position] : at)
            audio.setSample (channel, position, 1.0f);
        return audio;
    }

    juce::Array<juce::File> leftovers() const   { return folder.findChildFiles (juce::File::findFiles, false, "*"); }
};

/** Fails on every write once limit bytes have gone through, like a full disk. */
struct FailingStream : juce::MemoryOutputStream
{
    size_t limit;
    explicit FailingStream (size_t bytes) : limit (bytes) {}
    bool write (const void* data, size_t n) override { return getDataSize() + n <= limit && juce::MemoryOutputStream::write (data, n); }
};
}

TEST_F (RenderFixture, BadArgumentsGetOneLineAndAnExitStatus)
{
    writeWav ("in.wav", impulses (2, 100, { { 0, 0 } }));
    writeWav ("exists.wav", impulses (2, 10, {}));
    folder.getChildFile ("text.wav").replaceWithText ("no audio here");
    folder.getChildFile ("text.olva").replaceWithText ("no preset here");
    writeWav ("three.wav", impulses (3, 10, {}));

    const struct { const char* name; juce::StringArray args; int status; const char* message; } cases[] = {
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
        { "input not audio", { "@text.wav", "@out.wav" }, 1, "not a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { "three channels", { "@three.wav", "@out.wav" }, 1, "has 3 channels; olva-render takes mono or stereo" },
        { "unknown output format", { "@in.wav", "@out.mp3" }, 2, "OUTPUT must end in .wav or .flac" },
        { "output is input", { "@in.wav", "@in.wav" }, 2, "OUTPUT is the same file as INPUT" },
        { "output exists", { "@in.wav", "@exists.wav" }, 1, "exists; use --force to replace it" },
        { "output folder missing", { "@in.wav", "@no/such/out.wav" }, 1, "no such folder" },
        { "output is a folder", { "@in.wav", "@." }, 2, "OUTPUT must end in .wav or .flac" },
        { "preset not a preset", { "--preset", "@text.olva", "@in.wav", "@out.wav" }, 1, "\"text.olva\" is not an Olva preset" },
        { "preset missing", { "--preset", "@none.olva", "@in.wav", "@out.wav" }, 1, "cannot read preset" },
        { "flac float", { "--bits", "32", "@in.wav", "@out.flac" }, 2, "FLAC holds 16 or 24 bits" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (run (c.args), c.status) << c.name;
        EXPECT_TRUE (errors().startsWith ("olva-render: ")) << c.name << ": " << errors();
        EXPECT_TRUE (errors().contains (c.message)) << c.name << ": " << errors();
        EXPECT_EQ (errors().indexOfChar ('\n'), errors().length() - 1) << c.name << ": one line";
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists()) << c.name;
    }

    EXPECT_EQ (read ("exists.wav").getNumSamples(), 10);   // untouched

    EXPECT_EQ (run ({ "--help" }), 0);
    EXPECT_TRUE (out.toString().contains ("Mono input feeds both"));
    EXPECT_EQ (run ({ "--version" }), 0);
    EXPECT_EQ (out.toString(), "olva-render 1.0.0\n");
    EXPECT_EQ (run ({ "--list-params" }), 0);
    EXPECT_TRUE (out.toString().contains ("subdiv2  \"Betonung 2\"       one of Straight, Dot, Triplet, None"));
    EXPECT_EQ (juce::StringArray::fromLines (out.toString().trimEnd()).size(), 13);
}

// Arguments arrive as bytes; only valid UTF-8 becomes text.
TEST (Render, ArgumentsMustBeUtf8)
{
    const char* good[] = { "olva-render", "--set", "mode=Dual", "caf\xc3\xa9.wav", "\xf0\x9f\x8e\xb8.wav" };
    const auto args = argumentsAsText (5, good);
    ASSERT_TRUE (args.has_value());
    const juce::StringArray expected { "--set", "mode=Dual", juce::String::fromUTF8 ("caf\xc3\xa9.wav"),
                                       juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8.wav") };
    EXPECT_EQ (*args, expected);

    for (const char* bad : { "caf\xe9.wav", "cut\xf2", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80" })
    {
        const char* argv[] = { "olva-render", "in.wav", bad };
        EXPECT_FALSE (argumentsAsText (3, argv).has_value()) << bad;
    }
}

TEST_F (RenderFixture, OutputEqualsTheProcessorInProcess)
{
    Stereo input (20000);
    juce::Random random (9);
    for (int i = 0; i < input.size(); ++i)
        input.left[(size_t) i] = random.nextFloat() - 0.5f, input.right[(size_t) i] = random.nextFloat() - 0.5f;

    float* channels[] = { input.left.data(), input.right.data() };
    writeWav ("noise.wav", juce::AudioBuffer<float> (channels, 2, input.size()));

    ASSERT_EQ (run ({ "--no-tail", "--block", "100", "--set", "mode=Ping-Pong", "--set", "fb1=80", "@noise.wav", "@out.wav" }), 0) << errors();

    auto processor = makePreparedProcessor (48000.0);
    setParam (*processor, "mode", 0.0f);
    setParam (*processor, "fb1", 80.0f);
    const auto expected = render (*processor, input, 512);

    int bits = 0;
    const auto written = read ("out.wav", nullptr, &bits);
    EXPECT_EQ (bits, 32);
    ASSERT_EQ (written.getNumChannels(), 2);
    ASSERT_EQ (written.getNumSamples(), input.size());

    for (int i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ (written.getSample (0, i), expected.left[(size_t) i]) << i;
        ASSERT_EQ (written.getSample (1, i), expected.right[(size_t) i]) << i;
    }
}

TEST_F (RenderFixture, PresetSettingsAndTempoShapeTheRepeats)
{
    writeWav ("click.wav", impulses (2, 100, { { 0, 0 } }));

    // 60 BPM: tap 1's "1/8" "Triplet" is a third of a second.
    ASSERT_EQ (run ({ "--bpm", "60", "--set", "subdiv2=None", "--set", "fb1=0", "@click.wav", "@slow.wav" }), 0) << errors();
    auto audio = read ("slow.wav");
    EXPECT_FLOAT_EQ (audio.getSample (0, 16000), 0.5f);
    EXPECT_EQ (audio.getSample (0, 8000), 0.0f);

    // A preset, then --set on top of it.
    OlvaAudioProcessor presetSource;
    setParam (presetSource, "sync", 0.0f);
    setParam (presetSource, "time1", 250.0f);
    setParam (presetSource, "drywet", 100.0f);
    setParam (presetSource, "subdiv1", 0.0f);
    juce::MemoryBlock block;
    presetSource.getStateInformation (block);
    folder.getChildFile ("quarter.olva").replaceWithData (block.getData(), block.getSize());

    ASSERT_EQ (run ({ "--preset", "@quarter.olva", "--set", "fb1=0", "--set", "subdiv2=3", "--quiet", "@click.wav", "@preset.wav" }), 0) << errors();
    EXPECT_EQ (out.toString(), "");
    audio = read ("preset.wav");
    EXPECT_EQ (audio.getSample (0, 0), 0.0f);                    // fully wet
    EXPECT_FLOAT_EQ (audio.getSample (0, 12000), 1.0f);          // 250 ms
    EXPECT_EQ (audio.getSample (0, 24000), 0.0f);                // no feedback

    // Out of range: clamped, with a warning naming the value used.
    ASSERT_EQ (run ({ "--set", "time1=5000", "--set", "note1=9", "@click.wav", "@clamped.wav" }), 0);
    EXPECT_TRUE (errors().contains ("warning: time1=5000 is outside what the parameter holds; using 2000")) << errors();
    EXPECT_TRUE (errors().contains ("warning: note1=9 is outside what the parameter holds; using 1/32")) << errors();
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
    EXPECT_EQ (audio.getNumSamples(), 1000 + 8 * 48000);         // 50 % feedback: 8 s of tail

    // The mono impulse reached both taps: tap 1 on the left, tap 2 on the right.
    EXPECT_NEAR (audio.getSample (0, 8000), 0.5f, 1.0e-6f);
    EXPECT_NEAR (audio.getSample (1, 24000), 0.5f, 1.0e-6f);

    ASSERT_EQ (run ({ "--no-tail", "--bits", "16", "@mono.wav", "@cut.flac" }), 0) << errors();
    EXPECT_EQ (read ("cut.flac", nullptr, &bits).getNumSamples(), 1000);
    EXPECT_EQ (bits, 16);
}

TEST_F (RenderFixture, NeverLeavesAHalfFileOrDamagesAnOldOne)
{
    writeWav ("in.wav", impulses (2, 48000, { { 0, 0 } }));
    writeWav ("old.wav", impulses (2, 7, {}));
    const auto oldBytes = [this] { juce::MemoryBlock b; folder.getChildFile ("old.wav").loadFileAsData (b); return b; }();
    const auto filesBefore = leftovers().size();

    openOutput = [] (const juce::File&) { return std::make_unique<FailingStream> (100000); };
    EXPECT_EQ (run ({ "--force", "@in.wav", "@old.wav" }), 1);
    EXPECT_TRUE (errors().contains ("failed; nothing was written")) << errors();

    openOutput = nullptr;
    cancelled = true;
    EXPECT_EQ (run ({ "--force", "@in.wav", "@old.wav" }), 130);
    EXPECT_EQ (run ({ "@in.wav", "@new.wav" }), 130);
    cancelled = false;

    juce::MemoryBlock after;
    folder.getChildFile ("old.wav").loadFileAsData (after);
    EXPECT_EQ (after, oldBytes);
    EXPECT_FALSE (folder.getChildFile ("new.wav").exists());
    EXPECT_EQ (leftovers().size(), filesBefore);                 // no temporary files left behind

    EXPECT_EQ (run ({ "--force", "--no-tail", "@in.wav", "@old.wav" }), 0) << errors();
    EXPECT_EQ (read ("old.wav").getNumSamples(), 48000);
    EXPECT_EQ (leftovers().size(), filesBefore);
}
