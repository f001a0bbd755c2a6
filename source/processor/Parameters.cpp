#include "Parameters.h"

namespace olva
{
namespace
{
    template <typename Table, typename NameOf>
    juce::StringArray namesOf (const Table& table, NameOf nameOf)
    {
        juce::StringArray names;

        for (const auto& entry : table)
            names.add (nameOf (entry));

        return names;
    }
}

juce::StringArray modeChoices()
{
    return namesOf (modeNames, [] (const char* name) { return name; });
}

juce::StringArray noteChoices()
{
    return namesOf (noteLengthBeats, [] (const NoteLength& note) { return note.name; });
}

juce::StringArray subdivisionChoices()
{
    return namesOf (subdivisionFactors, [] (const Subdivision& subdivision) { return subdivision.name; });
}
}
