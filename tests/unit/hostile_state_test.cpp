// State blocks from outside, through the doors without a window: the host and olva-render's
// --preset. None may hang, crash or let a value that is not a number reach the processor. The
// window's doors are tried in tests/editor/hostile_preset_test.cpp.

#include "HostileStates.h"
#include "render/OlvaRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace olva;

using namespace olva::test;

TEST_F (HostileStateFixture, FromTheHost)
{
    for (const auto& block : blocks)
    {
        SCOPED_TRACE (block.name);
        SetUp();
        const auto bytes = blockWithText (block.text);
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
        expectKeptAndFinite (block);
    }
}

TEST_F (HostileStateFixture, FromOlvaRender)
{
    juce::AudioBuffer<float> click (2, 4800);
    click.clear();
    click.setSample (0, 0, 1.0f);
    const auto input = home.getFile().getChildFile ("click.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (input), 48000.0, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (click, 0, click.getNumSamples());
    }

    for (const auto& block : blocks)
    {
        SCOPED_TRACE (block.name);
        const auto preset = writePresetFile (block);
        const auto output = home.getFile().getChildFile ("out.wav");
        juce::MemoryOutputStream out, err;
        RenderEnvironment environment { out, err, false, nullptr, {} };

        const auto status = runOlvaRender ({ "--force", "--preset", preset.getFullPathName(), input.getFullPathName(), output.getFullPathName() }, environment);
        EXPECT_EQ (status, block.isPreset ? 0 : 1) << err.toString();

        if (! block.isPreset)
        {
            EXPECT_TRUE (err.toString().contains ("is not an Olva preset")) << err.toString();
            continue;
        }

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
        ASSERT_NE (reader, nullptr);
        EXPECT_GT (reader->lengthInSamples, 4800);   // the tail rings out: its length is a number
        juce::AudioBuffer<float> written (2, (int) reader->lengthInSamples);
        reader->read (&written, 0, written.getNumSamples(), 0, true, true);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < written.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (written.getSample (channel, i))) << i;
    }
}
