// A control port for each parameter. JUCE 7.0.5's wrapper offers the parameters as LV2 parameters
// only (patch:Set messages on the control sequence), which hosts that know only control ports
// cannot reach: lv2file's -p, jalv's console, and Audacity 3.2, which keeps only port values
// between its effect dialog and the instance that applies the effect. Here each parameter also
// gets an input control port, after JUCE's ports, in the parameters' order and with their plain
// values (Turtle.cpp describes them); the editor writes them as it writes the parameters
// (EditorLink.cpp). A port moves its parameter only when the port's value changes, and the state
// remembers the values the ports had, so a host that stores the parameters (Ardour's sessions
// and automation) and leaves the ports alone keeps what it stored.

#pragma once

#include "Instance.h"

#include <lv2/state/state.h>

namespace olva::lv2
{
/** A parameter port's value, as run() reads it or the host tells the editor: it moves the
    parameter only when it differs from what that port last said, so that the values a host
    repeats (jalv tells an editor every port's value when it opens) never undo what a state,
    a property or automation set since.

    The parameter's value is set, which the processor reads; its listeners (the parameter tree,
    the editor, JUCE's wrapper, which tells the host) hear of the move from the message thread, so
    a port automated every block sets off no chain of listeners on the audio thread. */
void hearParameterPort (Instance& instance, size_t index, float plain) noexcept;

/** Tells the listeners of each parameter a port moved since the last time. */
void announceHeardPorts (Instance& instance);

/** What announces the ports' moves on the message thread, 30 times a second, until destroyed. */
std::unique_ptr<juce::Timer> makePortAnnouncer (Instance& instance);

/** The instance's parameters and a port for each, unconnected, standing at its parameter's value. */
void makeParameterPorts (Instance& instance);

/** Hears each parameter port. */
void followParameterPorts (Instance& instance) noexcept;

/** What a parameter port connected to data reads: the data, or for none a value that moves nothing. */
const float* portOrNothing (void* data) noexcept;

/** JUCE's state, with the values the parameter ports had; every move is announced first, so the
    state holds it. */
LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features);

/** JUCE's state, and the ports as they were when it was saved, as no change. A state whose
    state string JUCE's restore would trust into a crash is refused, and the plug-in keeps its
    values; port values that are not one finite number for each parameter are left out. */
LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
                               const LV2_Feature* const* features);
}
