# Olva's identity, its formats, and the one shared-code target that every format, the tests
# and the benchmarks link, so JUCE's modules compile once; then what each platform adds
# (Linux.cmake, Windows.cmake). Olva's own sources are listed folder by folder in
# source/CMakeLists.txt, which the top-level CMakeLists.txt adds next.

set (OLVA_LV2_URI "https://olva-audio.org/plugins/olva")

# Where JUCE puts the built formats (and olva-render goes beside them).
set (OLVA_ARTEFACTS "${CMAKE_BINARY_DIR}/Olva_artefacts/$<CONFIG>")

if (WIN32)
    set (OLVA_FORMATS Standalone VST3)
else()
    set (OLVA_FORMATS Standalone VST3 LV2)
endif()

juce_add_plugin (Olva
    PRODUCT_NAME "olva"
    VERSION ${PROJECT_VERSION}
    COMPANY_NAME "Olva Audio"
    COMPANY_WEBSITE "https://olva-audio.org"
    BUNDLE_ID "org.olva-audio.olva"
    PLUGIN_MANUFACTURER_CODE Olva
    PLUGIN_CODE Olv1
    FORMATS ${OLVA_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Delay
    LV2URI "${OLVA_LV2_URI}")

# Code that links the shared target (olva-render, the tests, the benchmarks) borrows its JUCE
# settings, so JUCE's modules compile once: JUCE keeps them private to the target.
#     olva_use_shared_code (TARGET [PUBLIC])      PUBLIC: for a library whose users need them too
function (olva_use_shared_code target)
    set (scope PRIVATE)
    if (ARGC GREATER 1)
        set (scope ${ARGV1})
    endif()
    target_compile_definitions (${target} ${scope} $<TARGET_PROPERTY:Olva,COMPILE_DEFINITIONS>)
    target_include_directories (${target} ${scope} $<TARGET_PROPERTY:Olva,INCLUDE_DIRECTORIES>)
    target_link_libraries (${target} ${scope} Olva)
endfunction()

target_include_directories (Olva PUBLIC
    ${CMAKE_SOURCE_DIR}/source)

target_compile_definitions (Olva PUBLIC
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JucePlugin_LV2URI="${OLVA_LV2_URI}")

target_link_libraries (Olva
    PRIVATE
        juce::juce_audio_utils
    PUBLIC
        OlvaJuceSwitches
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Before the standalone wrapper reads its settings file, a damaged one is put aside.
target_sources (Olva_Standalone PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SettingsGuard.cpp)

# The app's tempo: an Ableton Link session, JACK transport, or the tempo set on the read-out.
# Link is Debian's ableton-link-dev (header-only, with standalone asio).
add_library (OlvaLink INTERFACE)
if (WIN32)
    # Only Link's and asio's headers from the build machine: its other headers are not Windows'.
    set (OLVA_LINK_INCLUDE ${CMAKE_BINARY_DIR}/link-include)
    file (MAKE_DIRECTORY ${OLVA_LINK_INCLUDE})
    foreach (entry ableton asio asio.hpp)
        file (CREATE_LINK /usr/include/${entry} ${OLVA_LINK_INCLUDE}/${entry} SYMBOLIC)
    endforeach()
    # Link names three Windows headers as Windows' own file system spells them; mingw-w64's are
    # in lower case.
    foreach (header WS2tcpip WinSock2 Windows)
        string (TOLOWER ${header} lower)
        file (WRITE ${OLVA_LINK_INCLUDE}/${header}.h "#include <${lower}.h>\n")
    endforeach()
    target_include_directories (OlvaLink SYSTEM INTERFACE ${OLVA_LINK_INCLUDE})
    target_compile_definitions (OlvaLink INTERFACE LINK_PLATFORM_WINDOWS=1)
    target_link_libraries (OlvaLink INTERFACE ws2_32 iphlpapi winmm)
else()
    find_package (AbletonLink CONFIG REQUIRED)
    target_link_libraries (OlvaLink INTERFACE Ableton::Link)
endif()
target_sources (Olva_Standalone PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tempo/StandaloneTempo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tempo/JackTransport.cpp)
target_link_libraries (Olva_Standalone PRIVATE OlvaLink)

# A wrapper of JUCE 7.0.5's (the LV2 and the VST3 one) with its entry points renamed, so that ours
# can wrap them and mend what hosts meet in it, without copying it.
#     olva_rename_juce_entry_points (FORMAT "NAME=NEW_NAME;...")
function (olva_rename_juce_entry_points format renames)
    get_target_property (sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list (FILTER sources INCLUDE REGEX "juce_audio_plugin_client_${format}\\.cpp$")
    set_source_files_properties (${sources} TARGET_DIRECTORY Olva_${format} PROPERTIES COMPILE_DEFINITIONS "${renames}")
endfunction()

# The VST3 wrapper: ours (vst3/) hands out its audio component inside one that checks what the
# wrapper takes on trust from hosts.
olva_rename_juce_entry_points (VST3 "GetPluginFactory=juceGetPluginFactory")
target_sources (Olva_VST3 PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/vst3/Factory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/vst3/GuardedComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/vst3/StateTrailer.cpp)

if (WIN32)
    include (${CMAKE_CURRENT_LIST_DIR}/Windows.cmake)
else()
    include (${CMAKE_CURRENT_LIST_DIR}/Linux.cmake)
endif()
