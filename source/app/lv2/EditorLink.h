// Olva's window in LV2 hosts: JUCE 7.0.5's editor, linked to the instance's parameter ports, with
// the display and module path that hosts leave it.
//
// - JUCE's editor sets the processor's parameters directly and writes nothing to the host: the
//   ports of the parameters it moved are written when the host gives the editor its time, and a
//   port value the host tells the editor sets its parameter.
// - JUCE's message thread opens a connection to the X server as it starts, though the audio part
//   shows nothing, so a host without a window (jalv on a console) died with that X server. Here
//   the connection is closed again whenever no editor is open; an editor opens its own. It is
//   closed only while no input waits on it: JUCE's message thread would otherwise hand that input
//   to the closed connection's callback later in the same round (a hang or a crash as jalv
//   started or closed Olva's window on a busy machine).
// - Audacity 3.2 as Debian builds it sets SUIL_MODULE_DIR to an empty string, so the library that
//   embeds a plug-in's X11 editor in its GTK dialog finds none of its modules, and the dialog
//   shows bare port controls instead of the editor. An empty value points nowhere, for any host:
//   it is taken to mean the modules of the suil library the host has loaded.

#pragma once

#include <lv2/ui/ui.h>

extern "C" const LV2UI_Descriptor* juceLv2UiDescriptor (uint32_t index);

namespace olva::lv2
{
/** Closes the X connection of JUCE's message thread, unless an editor uses it. */
void closeDisplayUnlessAnEditorIsOpen();

/** Points an empty SUIL_MODULE_DIR at the modules of the suil library the host has loaded. */
void mendEmptySuilModuleDir();
}
