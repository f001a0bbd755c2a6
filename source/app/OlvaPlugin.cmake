# Olva's identity, its formats, and the one shared-code target that every format, the tests
# and the benchmarks link, so JUCE's modules compile once.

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

# Olva's own sources are listed folder by folder in source/CMakeLists.txt.
add_subdirectory (${CMAKE_SOURCE_DIR}/source ${CMAKE_BINARY_DIR}/source)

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
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JucePlugin_LV2URI="${OLVA_LV2_URI}")

target_link_libraries (Olva
    PRIVATE
        juce::juce_audio_utils
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Before the standalone wrapper reads its settings file, a damaged one is put aside.
target_sources (Olva_Standalone PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SettingsGuard.cpp)

if (WIN32)
    include (${CMAKE_CURRENT_LIST_DIR}/Windows.cmake)
    return()
endif()

target_link_libraries (Olva PRIVATE PkgConfig::OLVA_SYSTEM_LIBS)

# The app's window icon on Linux: the icon its desktop entry shows.
juce_add_binary_data (OlvaIcon HEADER_NAME OlvaIcon.h NAMESPACE olva_icon
                      SOURCES ${PROJECT_SOURCE_DIR}/packaging/icons/olva-64.png)
set_target_properties (OlvaIcon PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Only the editor includes its header: the rest of the shared code (JUCE's modules among it) keeps
# its flags, and so its compiled objects.
#     olva_use_icon (TARGET)      for a target that compiles the editor
function (olva_use_icon target)
    target_link_libraries (${target} PRIVATE $<LINK_ONLY:OlvaIcon>)
    set_property (SOURCE ${PROJECT_SOURCE_DIR}/source/editor/OlvaAudioProcessorEditor.cpp
                  DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND
                  PROPERTY INCLUDE_DIRECTORIES $<TARGET_PROPERTY:OlvaIcon,INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()
olva_use_icon (Olva)

# Installed: the app in bin, the plug-ins where hosts look for them, lib/vst3 and lib/lv2 of the
# prefix (never a multiarch folder).
include (GNUInstallDirs)
install (TARGETS Olva_Standalone RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install (DIRECTORY "${OLVA_ARTEFACTS}/VST3/olva.vst3" DESTINATION lib/vst3
         USE_SOURCE_PERMISSIONS)
install (DIRECTORY "${OLVA_ARTEFACTS}/LV2/olva.lv2" DESTINATION lib/lv2
         USE_SOURCE_PERMISSIONS)

# The app answers --help and --version, and without a display says so instead of crashing.
target_sources (Olva_Standalone PRIVATE ${CMAKE_CURRENT_LIST_DIR}/StandaloneCommandLine.cpp)
target_link_libraries (Olva_Standalone PRIVATE ${CMAKE_DL_LIBS})

# JUCE 7.0.5's LV2 wrapper: its entry points are renamed so that ours (lv2/, each file saying
# which host behaviour it answers) can wrap them.
get_target_property (OLVA_LV2_CLIENT_SOURCES juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
list (FILTER OLVA_LV2_CLIENT_SOURCES INCLUDE REGEX "juce_audio_plugin_client_LV2\\.cpp$")
set_source_files_properties (${OLVA_LV2_CLIENT_SOURCES} TARGET_DIRECTORY Olva_LV2
                             PROPERTIES COMPILE_DEFINITIONS "lv2_descriptor=juceLv2Descriptor;lv2ui_descriptor=juceLv2UiDescriptor")
target_sources (Olva_LV2 PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/lv2/Instance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lv2/Plugin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lv2/BlockLength.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lv2/ParameterPorts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lv2/EditorLink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lv2/Turtle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lv2/TurtleText.cpp)
