#include "RenderOptions.h"
#include "SoundFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace olva
{
namespace
{
    /** A whole number, with nothing else in the text. */
    std::optional<long> wholeNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        char* end = nullptr;
        errno = 0;
        const auto value = std::strtol (trimmed.toRawUTF8(), &end, 10);

        if (trimmed.isEmpty() || errno != 0 || *end != '\0')
            return {};

        return value;
    }

    /** A finite number, with nothing else in the text. */
    std::optional<double> finiteNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        char* end = nullptr;
        const auto value = std::strtod (trimmed.toRawUTF8(), &end);

        if (trimmed.isEmpty() || *end != '\0' || ! std::isfinite (value))
            return {};

        return value;
    }
}

juce::String RenderOptions::usage()
{
    return "Usage: olva-render [options] INPUT OUTPUT\n"
           "\n"
           "Runs an audio file through the Olva delay and writes the result.\n"
           "INPUT may be WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3, recognised by what it holds;\n"
           "OUTPUT is written as its extension says (.wav, .aiff, .flac, .ogg, .opus, .mp3) or\n"
           "as --type says. \"-\" as INPUT reads standard input, as OUTPUT writes standard\n"
           "output (WAV unless --type). Mono input feeds both of the delay's inputs and comes\n"
           "out as stereo, as a DAW does with a stereo effect on a mono track. The output keeps\n"
           "the input's sample rate.\n"
           "\n"
           "Options:\n"
           "  --preset FILE      start from a preset file (.olva)\n"
           "  --set ID=VALUE     set a parameter, after the preset; repeatable. Numbers in the\n"
           "                     parameter's units, choices by index or name (mode=Ping-Pong,\n"
           "                     note1=1/16, subdiv2=None), sync by on, off, 1 or 0\n"
           "  --bpm N            the tempo that synced taps follow (default: 120)\n"
           "  --type TYPE        the output's format: wav, aiff, flac, ogg, opus or mp3\n"
           "  --bits 16|24|32    output sample depth; 32 means float (WAV and AIFF only)\n"
           "                     (default: the input's depth, 24 for compressed input)\n"
           "  --quality Q        for ogg, opus and mp3: 0 (smallest) to 10 (best)\n"
           "  --block N          frames per processing block (default: 512)\n"
           "  --tail SECONDS     how long to go on after the input ends, for the repeats to\n"
           "                     ring out (default: the tail the delay reports for its feedback,\n"
           "                     1.5 to 12 s)\n"
           "  --no-tail          stop with the input (the same as --tail 0)\n"
           "  --force            replace OUTPUT if it exists\n"
           "  --quiet            print nothing but errors\n"
           "  --list-params      list the parameters with their ranges and defaults\n"
           "  --help, --version\n";
}

namespace
{
    /** An option that stands alone: true when arg is one, which it then sets. */
    bool readFlag (RenderOptions& options, const juce::String& arg)
    {
        using Action = RenderOptions::Action;

        // clang-format off
        if (arg == "--help" || arg == "-h")        options.action = Action::help;
        else if (arg == "--version")               options.action = Action::version;
        else if (arg == "--list-params")           options.action = Action::listParams;
        else if (arg == "--no-tail")               options.tail = false;
        else if (arg == "--force")                 options.force = true;
        else if (arg == "--quiet" || arg == "-q")  options.quiet = true;
        else                                       return false;
        // clang-format on

        return true;
    }

    /** An option that takes a value: its name, and how the value is read into the options, which
        gives what the option takes when the value will not do (nothing when the arguments ended
        before it). */
    struct ValuedOption
    {
        const char* name;
        juce::String (*read) (RenderOptions& options, const std::optional<juce::String>& value);
    };

    std::optional<double> numberIn (const std::optional<juce::String>& value) { return value ? finiteNumber (*value) : std::nullopt; }
    std::optional<long> wholeNumberIn (const std::optional<juce::String>& value) { return value ? wholeNumber (*value) : std::nullopt; }

    const ValuedOption valuedOptions[] {
        { "--preset",
          [] (RenderOptions& options, const std::optional<juce::String>& value) -> juce::String {
              options.presetFile = value.value_or (juce::String());
              return options.presetFile.isEmpty() ? "--preset needs a file" : "";
          } },
        { "--set",
          [] (RenderOptions& options, const std::optional<juce::String>& value) -> juce::String {
              const auto text = value.value_or (juce::String());
              const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();

              if (! text.containsChar ('=') || id.isEmpty())
                  return "--set needs ID=VALUE, for example --set time1=250";

              options.settings.emplace_back (id, text.fromFirstOccurrenceOf ("=", false, false).trim());
              return {};
          } },
        { "--bpm",
          [] (RenderOptions& options, const std::optional<juce::String>& value) -> juce::String {
              options.bpm = numberIn (value);
              return ! options.bpm || *options.bpm <= 0.0 ? "--bpm needs a tempo above 0, for example --bpm 128" : "";
          } },
        { "--bits",
          [] (RenderOptions& options, const std::optional<juce::String>& value) -> juce::String {
              const auto bits = wholeNumberIn (value);
              options.bits = (int) bits.value_or (0);
              return ! bits || (*bits != 16 && *bits != 24 && *bits != 32) ? "--bits takes 16, 24 or 32" : "";
          } },
        { "--type",
          [] (RenderOptions& options, const std::optional<juce::String>& value) -> juce::String {
              options.type = value.value_or (juce::String());
              return SoundFile::typeNamed (options.type) == nullptr ? "--type takes " + SoundFile::typeNames() : "";
          } },
        { "--quality",
          [] (RenderOptions& options, const std::optional<juce::String>& value) -> juce::String {
              options.quality = numberIn (value);
              return ! options.quality || *options.quality < 0.0 || *options.quality > 10.0
                         ? "--quality takes a number from 0 (smallest) to 10 (best)"
                         : "";
          } },
        { "--tail",
          [] (RenderOptions& options, const std::optional<juce::String>& value) -> juce::String {
              options.tailSeconds = numberIn (value);
              return ! options.tailSeconds || *options.tailSeconds < 0.0 || *options.tailSeconds > RenderOptions::longestTail
                         ? "--tail takes a number of seconds from 0 to " + juce::String ((int) RenderOptions::longestTail)
                         : "";
          } },
        { "--block",
          [] (RenderOptions& options, const std::optional<juce::String>& value) -> juce::String {
              const auto block = wholeNumberIn (value);
              options.blockSize = (int) block.value_or (0);
              return ! block || *block < 1 || *block > 65536 ? "--block takes a whole number of frames from 1 to 65536" : "";
          } },
    };

    const ValuedOption* valuedOptionNamed (const juce::String& arg)
    {
        const auto found = std::find_if (std::begin (valuedOptions), std::end (valuedOptions), [&arg] (const ValuedOption& o) { return arg == o.name; });
        return found != std::end (valuedOptions) ? found : nullptr;
    }

    /** Takes INPUT and OUTPUT from the arguments that are no option; what is wrong with them, if anything. */
    juce::String takeFiles (RenderOptions& options, const juce::StringArray& positional)
    {
        if (positional.size() != 2)
            return "expected INPUT and OUTPUT, got " + juce::String (positional.size()) + " file name" + (positional.size() == 1 ? "" : "s")
                   + " (see --help)";

        if (positional[0].isEmpty() || positional[1].isEmpty())
            return "INPUT and OUTPUT may not be empty";

        options.input = positional[0];
        options.output = positional[1];
        return {};
    }
}

RenderOptions RenderOptions::parse (const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;
    error.clear();

    for (int i = 0; i < args.size() && error.isEmpty(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--")
        {
            positional.addArray (args, i + 1);
            break;
        }

        if (readFlag (options, arg))
            continue;

        if (const auto* option = valuedOptionNamed (arg))
            error = option->read (options, i + 1 < args.size() ? std::optional<juce::String> (args[++i]) : std::nullopt);
        else if (arg.startsWith ("-") && arg.length() > 1)
            error = "unknown option " + arg.quoted() + " (see --help)";
        else
            positional.add (arg);
    }

    if (error.isEmpty() && options.action == Action::render)
        error = takeFiles (options, positional);

    return error.isEmpty() ? options : RenderOptions {};
}
}
