# The Linux app and plug-ins: the system's image and audio codecs, the window's icon, the install
# layout, the app's command line, and the LV2 plug-in around JUCE's wrapper.
target_link_libraries (Olva PRIVATE PkgConfig::OLVA_SYSTEM_LIBS)

# The app's window icon on Linux: the icon its desktop entry shows.
juce_add_binary_data (OlvaIcon HEADER_NAME OlvaIcon.h NAMESPACE olva::icon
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
olva_rename_juce_entry_points (LV2 "lv2_descriptor=juceLv2Descriptor;lv2ui_descriptor=juceLv2UiDescriptor")
target_sources (Olva_LV2 PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/lv2/Instance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lv2/Plugin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lv2/BlockLength.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lv2/ParameterPorts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lv2/QuietRun.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lv2/EditorLink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lv2/Turtle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lv2/TurtleText.cpp)

# The factory presets in the bundle (packaging/presets/WritePresets.cpp), after JUCE's build step
# has written its turtle files.
add_dependencies (Olva_LV2 olva-write-presets)
add_custom_command (TARGET Olva_LV2 POST_BUILD
                    COMMAND olva-write-presets --lv2 "${OLVA_ARTEFACTS}/LV2/olva.lv2"
                    VERBATIM)
