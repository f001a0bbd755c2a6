#include "OlvaRender.h"

#include "InputCheck.h"
#include "SoundFile.h"
#include "files/FileProblem.h"
#include "files/FileReplacement.h"
#include "processor/FixedTempoPlayHead.h"
#include "processor/OlvaAudioProcessor.h"
#include "files/Utf8.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <sys/stat.h>

namespace olva
{
namespace
{
    constexpr int exitFailed = 1, exitUsage = 2, exitCancelled = 130;

    /** A parameter's number as --list-params shows it: a whole number without a point, any other with three decimals. */
    juce::String formatValue (float value)
    {
        return juce::String (value, value == std::round (value) ? 0 : 3);
    }

    /** True when something (a file, a folder, a link, even a dangling one) has that name. */
    bool entryExists (const juce::File& file)
    {
        struct stat info = {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    bool sameFile (const juce::File& a, const juce::File& b)
    {
        struct stat sa = {}, sb = {};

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

    /** The output's format: --type's, else its extension's. */
    const SoundFile::Type* outputTypeFor (const RenderOptions& options, const juce::File& file, bool toStandardOutput)
    {
        if (options.type.isNotEmpty())
            return SoundFile::typeNamed (options.type);

        return toStandardOutput ? SoundFile::typeNamed ("wav") : SoundFile::typeNamed (file.getFileExtension().trimCharactersAtStart ("."));
    }

    /** A level in dBFS with its sign, as sox says it: "+6.0", "-0.3". */
    juce::String signedDecibels (float gain)
    {
        const auto decibels = juce::Decibels::gainToDecibels (gain, -200.0f);
        return (decibels >= 0.0f ? "+" : "") + juce::String (decibels, 1);
    }

    /** Standard input, copied whole into a file of its own: read once, it is then a file like any
        other to every check and reader. At most what a WAV file holds. */
    bool copyStandardInput (const juce::File& destination, juce::String& error)
    {
        constexpr juce::int64 largest = 0xffffffffLL;
        juce::FileInputStream in (juce::File ("/dev/stdin"));
        juce::FileOutputStream out (destination);

        if (in.failedToOpen() || out.failedToOpen())
        {
            error = "cannot read standard input";
            return false;
        }

        juce::HeapBlock<char> chunk (65536);
        juce::int64 copied = 0;

        for (;;)
        {
            const auto read = in.read (chunk, 65536);

            if (read <= 0)
                break;

            copied += read;

            if (copied > largest)
            {
                error = "standard input holds more than 4 GiB";
                return false;
            }

            if (! out.write (chunk, (size_t) read))
            {
                error = "cannot keep standard input: " + out.getStatus().getErrorMessage();
                return false;
            }
        }

        out.flush();

        if (out.getStatus().failed())
        {
            error = "cannot keep standard input: " + out.getStatus().getErrorMessage();
            return false;
        }

        return true;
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

    /** A --set as the parameter it names and the plain value it asks for (a choice by its index). */
    struct ParameterSetting
    {
        juce::String id, text;
        juce::RangedAudioParameter* parameter = nullptr;
        float value = 0.0f;
    };

    /** How a value was typed, scanned once from its start. A pattern matcher recursed once a
    character here, and a value of some thirty thousand digits ran it out of stack. */
    struct NumberText
    {
        bool isDecimal = false;         // [-+]?(digits(.digits?)?|.digits)([eE][-+]?digits)?
        bool isWhole = false;           // -?(0|[1-9]digits*): no other sign, no leading zero
        size_t significantDigits = 0;   // before the exponent, without the zeros at either end
    };

    /** More digits than any value of a parameter can tell apart, many times over. */
    constexpr size_t mostSignificantDigits = 100;

    NumberText scanNumber (std::string_view text)
    {
        const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
        const auto digitsFrom = [&] (size_t i) {
            while (i < text.size() && isDigit (text[i]))
                ++i;
            return i;
        };

        NumberText number;
        size_t i = 0;
        const auto sign = ! text.empty() && (text[0] == '-' || text[0] == '+') ? text[i++] : 0;
        const auto wholeStart = i, wholeEnd = digitsFrom (i);
        const auto hasPoint = wholeEnd < text.size() && text[wholeEnd] == '.';
        const auto fractionStart = wholeEnd + (hasPoint ? 1 : 0), fractionEnd = digitsFrom (fractionStart);

        if (wholeEnd == wholeStart && fractionEnd == fractionStart)
            return number;

        i = fractionEnd;
        const auto hasExponent = i < text.size() && (text[i] == 'e' || text[i] == 'E');

        if (hasExponent)
        {
            i += i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == '+') ? 2 : 1;
            const auto exponentStart = i;
            i = digitsFrom (i);

            if (i == exponentStart)
                return number;
        }

        if (i != text.size())
            return number;

        number.isDecimal = true;
        number.isWhole = sign != '+' && ! hasPoint && ! hasExponent && (wholeEnd - wholeStart == 1 || text[wholeStart] != '0');

        // The digits of the whole part and the fraction as one run, without its outer zeros.
        const auto digitAt = [&] (size_t k) { return k < wholeEnd - wholeStart ? text[wholeStart + k] : text[fractionStart + k - (wholeEnd - wholeStart)]; };
        size_t first = 0, end = (wholeEnd - wholeStart) + (fractionEnd - fractionStart);

        while (first < end && digitAt (first) == '0')
            ++first;

        while (end > first && digitAt (end - 1) == '0')
            --end;

        number.significantDigits = end - first;
        return number;
    }

    /** Reads one ID=VALUE as typed on the command line: a whole number, a decimal number, a choice
    text or on/off (any case), nothing else. Returns an error, or an empty string. */
    juce::String parseSetting (OlvaAudioProcessor& processor, const juce::String& id, const juce::String& value, ParameterSetting& setting)
    {
        auto* parameter = processor.apvts.getParameter (id);

        if (parameter == nullptr)
        {
            juce::StringArray ids;
            for (auto* p : processor.getParameters())
                ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());

            return "unknown parameter " + id.quoted() + "; the parameters are " + ids.joinIntoString (", ");
        }

        // Whole numbers without a sign other than a leading minus and without leading zeros, and
        // decimal numbers: nothing a reader could take for something else.
        const auto text = value.toStdString();
        const auto number = scanNumber (text);
        setting = { id, value, parameter, 0.0f };

        if (number.significantDigits > mostSignificantDigits)
            return id + "=" + value.substring (0, 20) + "...: a number of " + juce::String ((juce::int64) number.significantDigits)
                   + " digits is too long to mean anything";

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            const auto index = choice->choices.indexOf (value, true);

            if (index >= 0)
                setting.value = (float) index;
            else if (number.isWhole)
                setting.value = (float) juce::jlimit (-1.0e9, 1.0e9, std::strtod (text.c_str(), nullptr));
            else
                return id + "=" + value + ": not one of " + choice->choices.joinIntoString (", ") + " (or their index)";
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            if (value.equalsIgnoreCase ("on") || value == "1")
                setting.value = 1.0f;
            else if (value.equalsIgnoreCase ("off") || value == "0")
                setting.value = 0.0f;
            else
                return id + "=" + value + ": use on, off, 1 or 0";
        }
        else
        {
            const auto plain = number.isDecimal ? std::strtod (text.c_str(), nullptr) : NAN;

            if (! std::isfinite (plain))
                return id + "=" + value + ": not a number";

            // Beyond what a float holds is beyond every range: the parameter limits it, with a warning.
            constexpr auto largest = (double) std::numeric_limits<float>::max();
            setting.value = (float) juce::jlimit (-largest, largest, plain);
        }

        return {};
    }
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

namespace
{
    /** One render, step by step. Each step returns false after reporting what went wrong. */
    class Render
    {
    public:
        Render (const RenderOptions& o, RenderEnvironment& e) : options (o), env (e) {}

        int run()
        {
            if (checkSettings() && checkPaths() && openInput() && setUpProcessor() && chooseOutput() && render())
                return 0;

            return status;
        }

    private:
        bool fail (int newStatus, const juce::String& message)
        {
            env.err << "olva-render: " << message << "\n";
            status = newStatus;
            return false;
        }

        void warn (const juce::String& message)
        {
            if (! options.quiet)
                env.err << "olva-render: warning: " << message << "\n";
        }

        /** Every --set is read before any file is touched, so a usage error comes first. */
        bool checkSettings()
        {
            for (const auto& [id, value] : options.settings)
            {
                ParameterSetting setting;
                const auto error = parseSetting (processor, id, value, setting);

                if (error.isNotEmpty())
                    return fail (exitUsage, error);

                settings.push_back (setting);
            }

            return true;
        }

        bool checkPaths()
        {
            const auto here = juce::File::getCurrentWorkingDirectory();
            fromStandardInput = options.input == RenderOptions::standardStream;
            toStandardOutput = options.output == RenderOptions::standardStream;

            if (fromStandardInput)
            {
                juce::String error;

                if (! copyStandardInput (standardInput.getFile(), error))
                    return fail (exitFailed, error);
            }

            input = fromStandardInput ? standardInput.getFile() : here.getChildFile (options.input);
            output = toStandardOutput ? standardOutput.getFile() : here.getChildFile (options.output);
            outputType = outputTypeFor (options, output, toStandardOutput);

            if (outputType == nullptr)
                return fail (exitUsage, "cannot write " + output.getFileName().quoted()
                                            + ": OUTPUT must end in .wav, .aiff, .flac, .ogg, .opus or .mp3, or --type name its format");

            if (const auto problem = fileProblem (input); problem.isNotEmpty())
                return fail (exitFailed, "cannot read " + inputName() + ": " + problem);

            if (toStandardOutput)
                return true;

            if (sameFile (input, output))
                return fail (exitUsage, "OUTPUT is the same file as INPUT; choose another name");

            if (output.isDirectory())
                return fail (exitFailed, output.getFullPathName().quoted() + " is a folder");

            if (entryExists (output) && ! options.force)
                return fail (exitFailed, output.getFullPathName().quoted() + " exists; use --force to replace it");

            if (! output.getParentDirectory().isDirectory())
                return fail (exitFailed, "cannot write " + output.getFullPathName().quoted() + ": no such folder");

            return true;
        }

        juce::String inputName() const { return fromStandardInput ? juce::String ("standard input") : input.getFullPathName().quoted(); }
        juce::String inputFileName() const { return fromStandardInput ? juce::String ("standard input") : input.getFileName().quoted(); }

        bool openInput()
        {
            const auto header = InputCheck::inspect (input);

            if (header.error.isNotEmpty())
                return fail (exitFailed, "cannot read " + inputName() + ": " + header.error);

            // Recognised by what it holds, not by its name: the name only chooses the output's format.
            juce::String error;
            reader = SoundFile::Reader::open (std::make_unique<juce::FileInputStream> (input), error);

            if (reader == nullptr)
                return fail (exitFailed, "cannot read " + inputName() + ": " + error);

            if (reader->channels() < 1 || reader->channels() > 2)
                return fail (exitFailed, inputFileName() + " has " + juce::String (reader->channels()) + " channels; olva-render takes mono or stereo");

            if (! InputCheck::isUsableSampleRate (reader->sampleRate()))
                return fail (exitFailed, inputFileName() + " has a sample rate of " + juce::String (reader->sampleRate()) + " Hz; olva-render takes "
                                             + InputCheck::sampleRateRange());

            if (reader->frames() < 0)
                return fail (exitFailed, inputFileName() + " has no usable length");

            inputFrames = reader->frames();
            const auto announced = header.framesAnnounced.value_or (inputFrames);

            if (header.framesPresent && *header.framesPresent < announced)
            {
                if (*header.framesPresent == 0)
                    return fail (exitFailed, inputFileName() + " is cut short: it holds no audio after its header");

                warn (inputFileName() + " is cut short: it holds " + juce::String (*header.framesPresent) + " of the " + juce::String (announced)
                      + " frames its header announces; rendering those");
                inputFrames = juce::jmin (inputFrames, *header.framesPresent);
            }

            return true;
        }

        bool setUpProcessor()
        {
            if (options.presetFile.isNotEmpty())
            {
                const auto presetFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.presetFile);
                const auto loaded = processor.presets.load (presetFile);

                if (loaded.loaded == PresetService::Loaded::nothing)
                    return fail (exitFailed, "cannot read preset " + presetFile.getFullPathName().quoted() + ": " + loaded.problem);

                if (loaded.loaded == PresetService::Loaded::noParameters)
                    return fail (exitFailed, presetFile.getFileName().quoted() + " is not an Olva preset");
            }

            // After the preset, so that --set changes what it holds.
            for (const auto& setting : settings)
            {
                setting.parameter->setValueNotifyingHost (setting.parameter->convertTo0to1 (setting.value));

                if (processor.apvts.getRawParameterValue (setting.id)->load() != setting.value)
                    warn (setting.id + "=" + setting.text + " is outside what the parameter holds; using "
                          + setting.parameter->getCurrentValueAsText());
            }

            if (options.bpm)
            {
                tempo.bpm = *options.bpm;
                processor.setPlayHead (&tempo);

                if (*options.bpm < slowestBpm || *options.bpm > fastestBpm)
                    warn ("the tempo is limited to " + juce::String (slowestBpm) + " to " + juce::String (fastestBpm) + " BPM; using "
                          + juce::String (OlvaAudioProcessor::wholeBpm (*options.bpm).value_or (fastestBpm)));
            }

            return true;
        }

        bool chooseOutput()
        {
            if (outputType->lossy)
            {
                if (options.bits)
                    return fail (exitUsage, juce::String (outputType->shownName) + " has no sample depth; leave out --bits (--quality sets its size)");

                bits = 0;
                return true;
            }

            if (options.quality)
                return fail (exitUsage, "--quality is for ogg, opus and mp3; " + juce::String (outputType->shownName) + " keeps every sample");

            bits = options.bits.value_or (reader->bitsToKeep());

            if (! outputType->holdsFloat)
            {
                if (options.bits == 32)
                    return fail (exitUsage, "FLAC holds 16 or 24 bits; use --bits 16 or 24, or write WAV or AIFF for 32-bit float");

                bits = bits <= 16 ? 16 : 24;
            }

            return true;
        }

        /** What a render measures of what it read and wrote, for what it says afterwards. */
        struct Levels
        {
            juce::int64 nonFiniteInput = 0, clipped = 0;
            float peak = 0.0f, lastTenthPeak = 0.0f;
        };

        /** Written beside OUTPUT under another name and moved over it only when complete, so a
        failed or interrupted render leaves no half-written file and no damaged old one. Standard
        output gets the file once it is complete. */
        bool render()
        {
            const auto sampleRate = reader->sampleRate();
            const auto tailSeconds = options.tail ? options.tailSeconds.value_or (processor.getTailLengthSeconds()) : 0.0;
            const auto tailFrames = (juce::int64) std::ceil (tailSeconds * sampleRate);
            const auto totalFrames = inputFrames + tailFrames;

            if (outputType->container == SoundFile::typeNamed ("wav")->container && ! fitsInAWavFile (totalFrames))
                return fail (exitFailed, "the output would hold " + juce::String ((double) totalFrames * 2 * (bits / 8) / (1 << 30), 1)
                                             + " GiB of audio, more than a WAV file holds (4 GiB); write FLAC, fewer --bits, or a shorter --tail");

            FileReplacement replacement (output);

            if (! replacement.isOpen())
                return fail (exitFailed, "cannot write " + outputName() + ": " + replacement.getError());

            auto stream = env.openOutput ? env.openOutput (replacement) : replacement.createStream();
            juce::String error;
            auto writer = SoundFile::Writer::open (*stream, *outputType, sampleRate, 2, bits, options.quality, error);

            if (writer == nullptr)
                return fail (exitFailed, error);

            Levels levels;

            if (! processAll (*writer, replacement, totalFrames, levels))
                return false;

            // Finishes the file (a WAV header rewritten, a FLAC stream closed) before it is committed.
            const auto closed = writer->close();
            writer.reset();
            stream.reset();

            if (! closed)
                return notWritten (replacement, "the file could not be finished");

            report (levels, tailFrames);
            return toStandardOutput ? copyToStandardOutput (replacement) : commit (replacement, (double) totalFrames / sampleRate);
        }

        juce::String outputName() const { return toStandardOutput ? juce::String ("standard output") : output.getFullPathName().quoted(); }

        bool notWritten (const FileReplacement& replacement, const juce::String& otherwise)
        {
            const auto why = replacement.getError().isNotEmpty() ? replacement.getError() : otherwise;
            return fail (exitFailed, "writing " + outputName() + " failed; nothing was written (" + why + ")");
        }

        /** The input, then the tail, through the processor in blocks, into the writer. */
        bool processAll (SoundFile::Writer& writer, const FileReplacement& replacement, juce::int64 totalFrames, Levels& levels)
        {
            processor.prepareToPlay (reader->sampleRate(), options.blockSize);
            juce::AudioBuffer<float> buffer (2, options.blockSize);
            std::vector<float> interleaved ((size_t) options.blockSize * 2);
            juce::MidiBuffer midi;
            Progress progress (env.err, env.errIsTerminal && ! options.quiet);
            const auto lastTenthFrom = totalFrames - (juce::int64) std::ceil (0.1 * reader->sampleRate());

            for (juce::int64 done = 0; done < totalFrames;)
            {
                if (env.cancelled != nullptr && env.cancelled->load())
                {
                    progress.finish();
                    return fail (exitCancelled, "interrupted; " + (toStandardOutput ? juce::String ("nothing") : output.getFileName().quoted()) + " was not written");
                }

                const auto frames = (int) juce::jmin ((juce::int64) options.blockSize, totalFrames - done);
                buffer.setSize (2, frames, false, false, true);
                buffer.clear();

                if (done < inputFrames)
                    levels.nonFiniteInput += readInput (buffer, interleaved, (int) juce::jmin ((juce::int64) frames, inputFrames - done));

                processor.processBlock (buffer, midi);
                interleaveAndMeasure (buffer, interleaved, done, lastTenthFrom, levels);

                if (! writer.write (interleaved.data(), frames))
                {
                    progress.finish();
                    return notWritten (replacement, "the writer stopped");
                }

                done += frames;
                progress.update (done, totalFrames);
            }

            progress.finish();
            processor.setPlayHead (nullptr);
            return true;
        }

        /** The next frames of the input, on both sides (a mono input on each); returns how many of
        its samples were no numbers. */
        juce::int64 readInput (juce::AudioBuffer<float>& buffer, std::vector<float>& interleaved, int frames)
        {
            const auto channels = reader->channels();
            const auto read = (int) reader->read (interleaved.data(), frames);

            for (int i = 0; i < read; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, interleaved[(size_t) (i * channels + juce::jmin (c, channels - 1))]);

            return countNonFinite (buffer, frames);
        }

        /** The block, interleaved for the writer, and how loud it is: every format but a float one
        holds full scale at most. */
        void interleaveAndMeasure (const juce::AudioBuffer<float>& buffer, std::vector<float>& interleaved, juce::int64 done,
                                   juce::int64 lastTenthFrom, Levels& levels) const
        {
            const auto clips = bits != 32;

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                for (int c = 0; c < 2; ++c)
                {
                    const auto sample = buffer.getSample (c, i);
                    const auto size = std::abs (sample);
                    interleaved[(size_t) (2 * i + c)] = sample;
                    levels.peak = juce::jmax (levels.peak, size);
                    levels.clipped += clips && size > 1.0f ? 1 : 0;

                    if (done + i >= lastTenthFrom)
                        levels.lastTenthPeak = juce::jmax (levels.lastTenthPeak, size);
                }
            }
        }

        /** What the render says of the input's samples that were no numbers, of clipping and of a
        tail cut while it sounded. */
        void report (const Levels& levels, juce::int64 tailFrames)
        {
            if (levels.nonFiniteInput > 0)
                warn (inputFileName() + " holds " + juce::String (levels.nonFiniteInput)
                      + " samples that are not numbers (NaN or infinite); they were rendered as silence");

            if (levels.clipped > 0)
                warn (juce::String (levels.clipped) + " samples clipped, peak " + signedDecibels (levels.peak) + " dBFS");

            if (tailFrames > 0 && levels.lastTenthPeak > juce::Decibels::decibelsToGain (-60.0f))
                warn ("the tail was cut while the repeats still sounded (" + signedDecibels (levels.lastTenthPeak)
                      + " dBFS in the last tenth of a second); --tail SECONDS lets them ring longer");
        }

        /** The finished file under OUTPUT's name. Without --force, a file that appeared under that
        name during the render is kept. */
        bool commit (FileReplacement& replacement, double seconds)
        {
            if (! replacement.commit (options.force ? FileReplacement::Existing::replace : FileReplacement::Existing::keep))
                return replacement.targetExisted() ? fail (exitFailed, output.getFullPathName().quoted() + " exists; use --force to replace it")
                                                   : notWritten (replacement, "it could not be moved into place");

            if (! options.quiet)
                env.out << "olva-render: wrote " << output.getFullPathName().quoted() << " (" << juce::String (seconds, 2) << " s, "
                        << formatDescription() << ")\n";

            return true;
        }

        juce::String formatDescription() const
        {
            if (outputType->lossy)
                return outputType->shownName;

            return juce::String (bits) + (bits == 32 ? "-bit float" : "-bit") + (outputType->holdsFloat && juce::String (outputType->name) != "wav" ? " " + juce::String (outputType->shownName) : juce::String());
        }

        /** The finished file, to standard output. */
        bool copyToStandardOutput (FileReplacement& replacement)
        {
            if (! replacement.commit())
                return fail (exitFailed, "writing standard output failed (" + replacement.getError() + ")");

            juce::FileInputStream finished (output);

            if (finished.failedToOpen() || env.out.writeFromInputStream (finished, -1) != finished.getTotalLength())
                return fail (exitFailed, "writing standard output failed");

            env.out.flush();
            return true;
        }

        /** True when a WAV file of that many stereo frames stays below 4 GiB, the most its header can
        describe: JUCE's writer turns to the form for larger files only once the audio alone
        reaches 4 GiB, and writes a wrong header just below that. */
        bool fitsInAWavFile (juce::int64 frames) const
        {
            constexpr juce::int64 largestFile = 0xffffffffLL, roomForTheHeader = 1024;
            return frames * 2 * (bits / 8) <= largestFile - roomForTheHeader;
        }

        static juce::int64 countNonFinite (const juce::AudioBuffer<float>& buffer, int numFrames)
        {
            juce::int64 count = 0;

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < numFrames; ++i)
                    count += std::isfinite (buffer.getSample (channel, i)) ? 0 : 1;

            return count;
        }

        const RenderOptions& options;
        RenderEnvironment& env;
        int status = exitFailed;

        juce::File input, output;
        bool fromStandardInput = false, toStandardOutput = false;
        juce::TemporaryFile standardInput { "olva-render-input" }, standardOutput { "olva-render-output" };
        const SoundFile::Type* outputType = nullptr;
        std::unique_ptr<SoundFile::Reader> reader;
        juce::int64 inputFrames = 0;
        OlvaAudioProcessor processor;
        std::vector<ParameterSetting> settings;
        FixedTempoPlayHead tempo;
        int bits = 24;
    };
}

int runOlvaRender (const juce::StringArray& args, RenderEnvironment& env)
{
    juce::String error;
    const auto options = RenderOptions::parse (args, error);

    if (error.isNotEmpty())
    {
        env.err << "olva-render: " << error << "\n";
        return exitUsage;
    }

    switch (options.action)
    {
        case RenderOptions::Action::help: env.out << RenderOptions::usage(); return 0;
        case RenderOptions::Action::version: env.out << "olva-render " << JucePlugin_VersionString << "\n"; return 0;
        case RenderOptions::Action::listParams:
        {
            OlvaAudioProcessor p;
            env.out << parameterList (p);
            return 0;
        }
        case RenderOptions::Action::render: break;
    }

    return Render (options, env).run();
}
}
