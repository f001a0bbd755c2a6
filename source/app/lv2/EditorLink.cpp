#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1   // JUCE's message thread for plug-ins names its X11 types
#include "EditorLink.h"
#include "Instance.h"
#include "ParameterPorts.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <lv2/instance-access/instance-access.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <poll.h>
#include <vector>

namespace olva::lv2
{
namespace
{
    /** The editors open in this process; touched only by instantiation and the hosts' UI threads. */
    std::atomic<int> openEditors { 0 };

    const LV2UI_Descriptor& juceUiDescriptor()
    {
        static const auto* descriptor = juceLv2UiDescriptor (0);
        return *descriptor;
    }

    /** What an editor needs to write the parameter ports as its parameters move. */
    struct EditorLink
    {
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        Instance* instance = nullptr;
        LV2UI_Handle editor = nullptr;
        std::vector<float> portValuesWritten;   // the value the host last heard for each parameter port
    };

    std::mutex editorLinksLock;   // editors are made, used and closed on hosts' UI threads
    std::vector<std::unique_ptr<EditorLink>> editorLinks;

    EditorLink* linkOf (LV2UI_Handle editor)
    {
        const std::lock_guard<std::mutex> hold (editorLinksLock);

        for (auto& link : editorLinks)
            if (link->editor == editor)
                return link.get();

        return nullptr;
    }

    /** JUCE's editor sets the processor's parameters directly and writes nothing to the host: the
        ports of the parameters it moved are written here, when the host gives the editor its time. */
    void writeMovedParameterPorts (EditorLink& link)
    {
        if (link.instance == nullptr || link.write == nullptr)
            return;

        const auto& parameters = link.instance->parameters;

        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto plain = plainValueOf (*parameters[i]);

            if (plain != link.portValuesWritten[i])
            {
                link.portValuesWritten[i] = plain;
                link.write (link.controller, firstParameterPort + (uint32_t) i, sizeof (float), 0, &plain);
            }
        }
    }

    const LV2UI_Idle_Interface* juceIdle()
    {
        static const auto* idle = static_cast<const LV2UI_Idle_Interface*> (juceUiDescriptor().extension_data (LV2_UI__idleInterface));
        return idle;
    }

    int editorIdles (LV2UI_Handle editor)
    {
        const auto result = juceIdle()->idle (editor);

        if (auto* link = linkOf (editor))
            writeMovedParameterPorts (*link);

        return result;
    }

    const void* editorExtensionData (const char* uri)
    {
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0 && juceIdle() != nullptr)
        {
            static const LV2UI_Idle_Interface idle { editorIdles };
            return &idle;
        }

        return juceUiDescriptor().extension_data (uri);
    }

    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
                                LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* hostFeatures)
    {
        auto link = std::make_unique<EditorLink>();
        link->write = write;
        link->controller = controller;
        std::vector<LV2_Feature> features;

        for (auto* const* feature = hostFeatures; feature != nullptr && *feature != nullptr; ++feature)
        {
            features.push_back (**feature);

            if (std::strcmp ((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*feature)->data != nullptr)
            {
                link->instance = &instanceOf ((*feature)->data);
                features.back().data = link->instance->juce;
            }
        }

        if (link->instance != nullptr)
            for (auto* parameter : link->instance->parameters)
                link->portValuesWritten.push_back (plainValueOf (*parameter));

        std::vector<const LV2_Feature*> pointers;

        for (auto& feature : features)
            pointers.push_back (&feature);

        pointers.push_back (nullptr);
        link->editor = juceUiDescriptor().instantiate (&juceUiDescriptor(), pluginUri, bundlePath, write, controller, widget, pointers.data());

        if (link->editor == nullptr)
            return nullptr;

        ++openEditors;
        auto* editor = link->editor;
        const std::lock_guard<std::mutex> hold (editorLinksLock);
        editorLinks.push_back (std::move (link));
        return editor;
    }

    /** The host tells the editor a port's value: a parameter port is heard as run() hears it. */
    void editorHearsPort (LV2UI_Handle editor, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        if (port >= firstParameterPort && protocol == 0 && size == sizeof (float))
        {
            auto* link = linkOf (editor);
            const auto index = port - firstParameterPort;
            const auto plain = *static_cast<const float*> (buffer);

            if (link == nullptr || link->instance == nullptr || index >= link->instance->parameters.size() || ! std::isfinite (plain))
                return;

            link->portValuesWritten[index] = plain;
            hearParameterPort (*link->instance, index, plain);
            return;
        }

        juceUiDescriptor().port_event (editor, port, size, protocol, buffer);
    }

    /** Whether the X server sent JUCE's connection anything its callback has not read yet. JUCE's
        message thread polls every descriptor once a round and then calls the callback of each one
        that was ready, in the order of their numbers; the X connection's captures the window
        system. Deleted from a message while the connection had input, it would be read by that
        callback later in the same round, after it was gone. Nothing but that callback reads the
        connection while no editor is open, so input it has not read is still there to be seen. */
    bool hasUnreadInput (juce::XWindowSystem& windowSystem)
    {
        auto* display = windowSystem.getDisplay();

        if (display == nullptr)
            return false;

        pollfd connection { juce::X11Symbols::getInstance()->xConnectionNumber (display), POLLIN, 0 };
        return ::poll (&connection, 1, 0) > 0;
    }

    void cleanupUi (LV2UI_Handle editor)
    {
        // JUCE's message thread starts again when its last editor goes, and connects again.
        juceUiDescriptor().cleanup (editor);

        {
            const std::lock_guard<std::mutex> hold (editorLinksLock);
            editorLinks.erase (std::remove_if (editorLinks.begin(), editorLinks.end(), [editor] (const auto& link) { return link->editor == editor; }),
                               editorLinks.end());
        }

        --openEditors;
        closeDisplayUnlessAnEditorIsOpen();
    }
}

void mendEmptySuilModuleDir()
{
    const auto* current = std::getenv ("SUIL_MODULE_DIR");

    if (current == nullptr || *current != '\0')
        return;

    Dl_info library {};
    auto* suil = dlsym (RTLD_DEFAULT, "suil_instance_new");

    if (suil == nullptr || dladdr (suil, &library) == 0 || library.dli_fname == nullptr)
        return;

    const auto modules = juce::File (library.dli_fname).getSiblingFile ("suil-0");

    if (modules.getChildFile ("libsuil_x11_in_gtk3.so").existsAsFile() || modules.getChildFile ("libsuil_x11_in_gtk2.so").existsAsFile())
        setenv ("SUIL_MODULE_DIR", modules.getFullPathName().toRawUTF8(), 1);
}

void closeDisplayUnlessAnEditorIsOpen()
{
    if (openEditors > 0 || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    // While the X connection has input that its callback has not read, the callback may be due
    // later in the message thread's current round, after the message this lock is; the message
    // thread reads it soon, and the next try finds the connection idle. A server that never stops
    // sending leaves the connection open, as it was before the audio part closed it.
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        {
            const juce::MessageManagerLock heldMessageThread;
            auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

            if (openEditors > 0 || windowSystem == nullptr)
                return;

            if (! hasUnreadInput (*windowSystem))
            {
                juce::XWindowSystem::deleteInstance();
                return;
            }
        }

        juce::Thread::sleep (1);
    }
}
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    using namespace olva::lv2;
    static const LV2UI_Descriptor descriptor { juceUiDescriptor().URI, instantiateUi, cleanupUi, editorHearsPort, editorExtensionData };
    return &descriptor;
}
