#pragma once

#include "processor/FixedTempoPlayHead.h"
#include "processor/OlvaAudioProcessor.h"
#include "MessageLoop.h"
#include "bench/lib/AutomationLanes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace olva::test
{
using namespace olva::automation;

/** Points HOME (and the XDG folders) at a fresh temporary folder while it lives,
    so nothing a test does reaches the real user's documents or settings. */
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
    {
        folder.getFile().createDirectory();

        for (const auto& [name, sub] : variables)
        {
            previous.add (juce::SystemStats::getEnvironmentVariable (name, {}));
            setenv (name, folder.getFile().getChildFile (sub).getFullPathName().toRawUTF8(), 1);
        }

        unsetenv ("XDG_DOCUMENTS_DIR");
    }

    ~ScopedTemporaryHome()
    {
        for (size_t i = 0; i < std::size (variables); ++i)
            setenv (variables[i].first, previous[(int) i].toRawUTF8(), 1);

        folder.getFile().deleteRecursively();
    }

    juce::File getFile() const { return folder.getFile(); }
    juce::File documents() const { return folder.getFile().getChildFile ("Documents"); }

private:
    static constexpr std::pair<const char*, const char*> variables[] = {
        { "HOME", "" },
        { "XDG_CONFIG_HOME", ".config" },
        { "XDG_DATA_HOME", ".local/share" },
        { "XDG_CACHE_HOME", ".cache" },
    };

    juce::TemporaryFile folder { "olva-home" };
    juce::StringArray previous;
};

/** While it lives, no file this process writes may grow beyond maxBytes: a write past that fails
    (EFBIG), as one fails on a full disk. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t maxBytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = maxBytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

/** A processor with its delay lines prepared, as a host leaves it before the first block. */
inline std::unique_ptr<OlvaAudioProcessor> makePreparedProcessor (double sampleRate = 48000.0, int blockSize = 512)
{
    auto processor = std::make_unique<OlvaAudioProcessor>();
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** Sets a parameter in plain units (a choice by its index), as host automation does. */
inline void setParam (juce::AudioProcessor& processor, const char* id, float plainValue)
{
    auto& olvaProcessor = dynamic_cast<OlvaAudioProcessor&> (processor);
    auto* parameter = olvaProcessor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    setPlainValue (*parameter, plainValue);
}

inline float getParam (OlvaAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

/** A stereo signal kept as two channels of samples. */
struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (int numSamples = 0) : left ((size_t) numSamples), right ((size_t) numSamples) {}
    int size() const { return (int) left.size(); }
};

/** The steady tone of the click tests at frame i: a 233 Hz sine of amplitude 0.5. */
inline float clickTestTone (int i, int sampleRate)
{
    return 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 233.0f * (float) i / (float) sampleRate);
}

/** The largest second difference of either channel over frames from .. to: a click detector, since
    a smooth signal keeps it small and a step makes a spike. */
inline float largestSecondDifference (const Stereo& s, int from, int to)
{
    auto largest = 0.0f;

    for (const auto* channel : { &s.left, &s.right })
        for (int i = std::max (2, from); i < to; ++i)
            largest = std::max (largest, std::abs ((*channel)[(size_t) i] - 2.0f * (*channel)[(size_t) i - 1] + (*channel)[(size_t) i - 2]));

    return largest;
}

/** The largest second difference in the second after a change at frame changeAt, over the steady
    signal's (the second before the change, and the last second of the output, when it has settled). */
inline float spikeOverSteady (const Stereo& output, int changeAt, int sampleRate)
{
    const auto steady = std::max (largestSecondDifference (output, changeAt - sampleRate, changeAt),
                                  largestSecondDifference (output, output.size() - sampleRate, output.size()));
    return largestSecondDifference (output, changeAt, changeAt + sampleRate) / steady;
}

/** Runs input through the processor in blocks of blockSize and returns the output. */
inline Stereo render (OlvaAudioProcessor& processor, const Stereo& input, int blockSize = 512)
{
    Stereo output = input;
    juce::MidiBuffer midi;

    for (int start = 0; start < input.size(); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, input.size() - start);
        float* channels[] = { output.left.data() + start, output.right.data() + start };
        juce::AudioBuffer<float> block (channels, 2, n);
        processor.processBlock (block, midi);
    }

    return output;
}

/** Wraps text (any bytes) as a state block: the magic, a length field (by default the text's
    length), the bytes and a zero byte. */
inline juce::MemoryBlock blockWithText (std::string_view text, std::optional<juce::int32> lengthField = {},
                                        juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (lengthField.value_or ((juce::int32) text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** Fills the first numSamples of each channel with uniform noise from -amplitude to amplitude. */
inline void fillWithNoise (juce::AudioBuffer<float>& buffer, int numSamples, std::mt19937& random, float amplitude = 1.0f)
{
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, uniform (random));
}

/** Stereo uniform noise from -amplitude to amplitude, the same for the same seed. */
inline Stereo noise (int numSamples, unsigned seed, float amplitude = 1.0f)
{
    Stereo signal (numSamples);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);

    for (int i = 0; i < numSamples; ++i)
        signal.left[(size_t) i] = uniform (random), signal.right[(size_t) i] = uniform (random);

    return signal;
}

/** The app's tempo with a Link session and JACK transport of the test's own: each speaks the
    tempo it is given while it is on. */
struct TempoSources : AppTempo
{
    std::optional<double> session, transport;
    bool linked = false, following = true;
    int peers = 2;

    bool offersLink() const override { return true; }
    bool isLinkEnabled() const override { return linked; }
    void enableLink (bool on) override { linked = on; }
    int linkPeers() const override { return peers; }
    bool runsOnJack() const override { return true; }
    bool followsJackTransport() const override { return following; }
    void followJackTransport (bool on) override { following = on; }

private:
    std::optional<double> linkTempo (Caller) const noexcept override { return linked ? session : std::nullopt; }
    std::optional<double> jackTempo() const noexcept override { return following ? transport : std::nullopt; }
};

/** One impulse of height 1 at sample 0 on the given channel (0 left, 1 right). */
inline Stereo impulse (int channel, int numSamples)
{
    Stereo signal (numSamples);
    (channel == 0 ? signal.left : signal.right)[0] = 1.0f;
    return signal;
}

inline Stereo renderImpulse (OlvaAudioProcessor& processor, int channel, int numSamples, int blockSize = 512)
{
    return render (processor, impulse (channel, numSamples), blockSize);
}

/** Every sample whose magnitude exceeds the threshold, as (index, value) pairs. */
inline std::vector<std::pair<int, float>> peaks (const std::vector<float>& signal, float threshold = 1.0e-4f)
{
    std::vector<std::pair<int, float>> found;

    for (size_t i = 0; i < signal.size(); ++i)
        if (std::abs (signal[i]) > threshold)
            found.emplace_back ((int) i, signal[i]);

    return found;
}
}
