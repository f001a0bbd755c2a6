#include "OlvaRender.h"

#include "processor/OlvaAudioProcessor.h"
#include "processor/Utf8.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace
{
constexpr int exitFailed = 1, exitUsage = 2, exitCancelled = 130;

/** A play head that reports one fixed tempo. */
struct FixedTempo : juce::AudioPlayHead
{
    double bpm = 120.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};

juce::String formatValue (float value)
{
    return juce::String (value, value == std::round (value) ? 0 : 3);
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};

    if (::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;

    return a == b;
}

juce::String parameterList (OlvaAudioProcessor& processor)
{
    juce::String list;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());
        juce::String range, shownDefault;

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            range = "one of " + choice->choices.joinIntoString (", ");
            shownDefault = choice->choices[(int) defaultValue];
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            range = "on or off";
            shownDefault = defaultValue > 0.5f ? "on" : "off";
        }
        else
        {
            range = formatValue (ranged->getNormalisableRange().start) + " to " + formatValue (ranged->getNormalisableRange().end);
            shownDefault = formatValue (defaultValue);
        }

        list << ranged->getParameterID().paddedRight (' ', 9) << parameter->getName (100).quoted().paddedRight (' ', 19)
             << range.paddedRight (' ', 52) << "default " << shownDefault << "\n";
    }

    return list;
}

std::unique_ptr<juce::AudioFormat> outputFormatFor (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return std::make_unique<juce::WavAudioFormat>();

    if (file.hasFileExtension ("flac"))
        return std::make_unique<juce::FlacAudioFormat>();

    return {};
}

/** Writes a bar on the terminal and keeps it up to date. */
class Progress
{
public:
    Progress (juce::OutputStream& stream, bool shown) : err (stream), visible (shown) {}

    void update (juce::int64 done, juce::int64 total)
    {
        const auto percent = total > 0 ? (int) (done * 100 / total) : 100;

        if (! visible || percent == lastPercent)
            return;

        lastPercent = percent;
        const auto filled = percent * width / 100;
        err << "\rolva-render [" << juce::String::repeatedString ("#", filled)
            << juce::String::repeatedString (" ", width - filled) << "] " << percent << "%";
        err.flush();
    }

    void finish()
    {
        if (visible && lastPercent >= 0)
            err << "\n";
    }

private:
    static constexpr int width = 40;
    juce::OutputStream& err;
    bool visible;
    int lastPercent = -1;
};
}

juce::String applyParameterSetting (OlvaAudioProcessor& processor, const juce::String& id, const juce::String& value,
                                    juce::String& warning)
{
    warning.clear();
    auto* parameter = processor.apvts.getParameter (id);

    if (parameter == nullptr)
    {
        juce::StringArray ids;
        for (auto* p : processor.getParameters())
            ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());

        return "unknown parameter " + id.quoted() + "; the parameters are " + ids.joinIntoString (", ");
    }

    std::optional<float> requested;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        const auto index = choice->choices.indexOf (value, true);

        if (index >= 0)
            requested = (float) index;
        else if (value.containsOnly ("-0123456789") && value.isNotEmpty())
            requested = (float) value.getIntValue();
        else
            return id + "=" + value + ": not one of " + choice->choices.joinIntoString (", ") + " (or their index)";
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        if (value == "on" || value == "1")
            requested = 1.0f;
        else if (value == "off" || value == "0")
            requested = 0.0f;
        else
            return id + "=" + value + ": use on, off, 1 or 0";
    }
    else
    {
        char* end = nullptr;
        const auto number = std::strtod (value.toRawUTF8(), &end);

        if (value.isEmpty() || *end != '\0' || ! std::isfinite (number))
            return id + "=" + value + ": not a number";

        requested = (float) number;
    }

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (*requested));
    const auto used = processor.apvts.getRawParameterValue (id)->load();

    if (used != *requested)
        warning = id + "=" + value + " is outside what the parameter holds; using " + parameter->getCurrentValueAsText();

    return {};
}

std::optional<juce::StringArray> argumentsAsText (int argc, const char* const* argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
    {
        if (! isWellFormedUtf8 (argv[i], std::numeric_limits<int>::max()))
            return std::nullopt;

        args.add (juce::String::fromUTF8 (argv[i]));
    }

    return args;
}

int runOlvaRender (const juce::StringArray& args, RenderEnvironment& env)
{
    auto& err = env.err;
    const auto fail = [&err] (int status, const juce::String& message)
    {
        err << "olva-render: " << message << "\n";
        return status;
    };

    juce::String error;
    const auto options = RenderOptions::parse (args, error);

    if (error.isNotEmpty())
        return fail (exitUsage, error);

    switch (options.action)
    {
        case RenderOptions::Action::help:       env.out << RenderOptions::usage(); return 0;
        case RenderOptions::Action::version:    env.out << "olva-render " << JucePlugin_VersionString << "\n"; return 0;
        case RenderOptions::Action::listParams: { OlvaAudioProcessor p; env.out << parameterList (p); return 0; }
        case RenderOptions::Action::render:     break;
    }

    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto input = here.getChildFile (options.input);
    const auto output = here.getChildFile (options.output);

    if (! input.existsAsFile())
        return fail (exitFailed, "cannot read " + input.getFullPathName().quoted() + ": no such file");

    auto outputFormat = outputFormatFor (output);

    if (outputFormat == nullptr)
        return fail (exitUsage, "cannot write " + output.getFileName().quoted() + ": OUTPUT must end in .wav or .flac");

    if (sameFile (input, output))
        return fail (exitUsage, "OUTPUT is the same file as INPUT; choose another name");

    if (output.isDirectory())
        return fail (exitFailed, output.getFullPathName().quoted() + " is a folder");

    if (output.exists() && ! options.force)
        return fail (exitFailed, output.getFullPathName().quoted() + " exists; use --force to replace it");

    if (! output.getParentDirectory().isDirectory())
        return fail (exitFailed, "cannot write " + output.getFullPathName().quoted() + ": no such folder");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));

    if (reader == nullptr)
        return fail (exitFailed, "cannot read " + input.getFullPathName().quoted() + ": not a WAV, AIFF, FLAC or Ogg Vorbis file");

    if (reader->numChannels < 1 || reader->numChannels > 2)
        return fail (exitFailed, input.getFileName().quoted() + " has " + juce::String (reader->numChannels)
                                     + " channels; olva-render takes mono or stereo");

    if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        return fail (exitFailed, input.getFileName().quoted() + " has no usable sample rate or length");

    OlvaAudioProcessor processor;

    if (options.presetFile.isNotEmpty())
    {
        const auto presetFile = here.getChildFile (options.presetFile);
        juce::MemoryBlock block;

        if (! presetFile.existsAsFile() || ! presetFile.loadFileAsData (block))
            return fail (exitFailed, "cannot read preset " + presetFile.getFullPathName().quoted());

        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

        if (xml == nullptr || ! xml->hasTagName (processor.apvts.state.getType()))
            return fail (exitFailed, presetFile.getFileName().quoted() + " is not an Olva preset");

        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    for (const auto& [id, value] : options.settings)
    {
        juce::String warning;
        const auto settingError = applyParameterSetting (processor, id, value, warning);

        if (settingError.isNotEmpty())
            return fail (exitUsage, settingError);

        if (warning.isNotEmpty() && ! options.quiet)
            err << "olva-render: warning: " << warning << "\n";
    }

    const auto compressedInput = reader->getFormatName().containsIgnoreCase ("ogg");
    auto bits = options.bits.value_or (compressedInput ? 24 : (int) reader->bitsPerSample);

    if (dynamic_cast<juce::FlacAudioFormat*> (outputFormat.get()) != nullptr)
    {
        if (options.bits == 32)
            return fail (exitUsage, "FLAC holds 16 or 24 bits; use --bits 16 or 24, or write WAV for 32-bit float");

        bits = bits <= 16 ? 16 : 24;
    }
    else if (bits != 16 && bits != 24 && bits != 32)
        bits = bits < 16 ? 16 : 24;

    FixedTempo tempo;

    if (options.bpm)
    {
        tempo.bpm = *options.bpm;
        processor.setPlayHead (&tempo);

        if ((*options.bpm < 30.0 || *options.bpm > 300.0) && ! options.quiet)
            err << "olva-render: warning: the tempo is limited to 30 to 300 BPM; using "
                << juce::jlimit (30, 300, juce::roundToInt (*options.bpm)) << "\n";
    }

    const auto sampleRate = reader->sampleRate;
    const auto inputFrames = reader->lengthInSamples;
    const auto tailFrames = options.tail ? (juce::int64) std::ceil (processor.getTailLengthSeconds() * sampleRate) : 0;
    const auto totalFrames = inputFrames + tailFrames;

    // Written beside OUTPUT under another name and moved over it only when complete, so a
    // failed or interrupted render leaves no half-written file and no damaged old one.
    juce::TemporaryFile temporary (output, juce::TemporaryFile::useHiddenFile);
    auto stream = env.openOutput ? env.openOutput (temporary.getFile())
                                 : std::unique_ptr<juce::OutputStream> (std::make_unique<juce::FileOutputStream> (temporary.getFile()));

    if (auto* fileStream = dynamic_cast<juce::FileOutputStream*> (stream.get()); fileStream != nullptr && fileStream->failedToOpen())
        return fail (exitFailed, "cannot write " + output.getFullPathName().quoted() + ": " + fileStream->getStatus().getErrorMessage());

    std::unique_ptr<juce::AudioFormatWriter> writer (outputFormat->createWriterFor (stream.get(), sampleRate, 2, bits, {}, 0));

    if (writer == nullptr)
        return fail (exitFailed, "cannot write " + outputFormat->getFormatName() + " at " + juce::String (sampleRate) + " Hz, "
                                     + juce::String (bits) + " bits");

    stream.release();   // the writer owns it now

    processor.prepareToPlay (sampleRate, options.blockSize);
    juce::AudioBuffer<float> buffer (2, options.blockSize);
    juce::MidiBuffer midi;
    Progress progress (err, env.errIsTerminal && ! options.quiet);

    for (juce::int64 done = 0; done < totalFrames;)
    {
        if (env.cancelled != nullptr && env.cancelled->load())
        {
            progress.finish();
            return fail (exitCancelled, "interrupted; " + output.getFileName().quoted() + " was not written");
        }

        const auto frames = (int) juce::jmin ((juce::int64) options.blockSize, totalFrames - done);
        buffer.setSize (2, frames, false, false, true);
        buffer.clear();

        if (done < inputFrames)
        {
            const auto fromInput = (int) juce::jmin ((juce::int64) frames, inputFrames - done);
            reader->read (&buffer, 0, fromInput, done, true, reader->numChannels > 1);

            if (reader->numChannels == 1)
                buffer.copyFrom (1, 0, buffer, 0, 0, fromInput);
        }

        processor.processBlock (buffer, midi);

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, frames))
        {
            progress.finish();
            return fail (exitFailed, "writing " + output.getFullPathName().quoted() + " failed; nothing was written");
        }

        done += frames;
        progress.update (done, totalFrames);
    }

    progress.finish();
    writer.reset();
    processor.setPlayHead (nullptr);

    if (! temporary.overwriteTargetFileWithTemporary())
        return fail (exitFailed, "writing " + output.getFullPathName().quoted() + " failed; nothing was written");

    if (! options.quiet)
        env.out << "olva-render: wrote " << output.getFullPathName().quoted() << " (" << juce::String ((double) totalFrames / sampleRate, 2)
                << " s, " << bits << (bits == 32 ? "-bit float" : "-bit") << ")\n";

    return 0;
}
