# JUCE's modules with its hosting classes switched on (VST3 and LV2), and Olva's own sources beside
# them, compiled once for every program that loads the built plug-ins through JUCE's hosting and
# holds them against the processor in-process: the host tests and the hosted benchmark. Hosting
# changes how JUCE's processor module compiles, so this is a second build of JUCE's modules and of
# Olva's sources; the plug-ins and the app never contain it.
add_library (OlvaHosting STATIC ${OLVA_SOURCES})
target_link_libraries (OlvaHosting
    PRIVATE
        juce::juce_audio_utils
    PUBLIC
        OlvaJuceSwitches
        OlvaEngine
        PkgConfig::OLVA_SYSTEM_LIBS
        juce::juce_recommended_config_flags)
target_compile_definitions (OlvaHosting
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_STANDALONE_APPLICATION=1
        OLVA_LV2_URI="${OLVA_LV2_URI}"
    INTERFACE
        $<TARGET_PROPERTY:OlvaHosting,COMPILE_DEFINITIONS>)
target_include_directories (OlvaHosting
    PUBLIC
        ${CMAKE_SOURCE_DIR}/source
    INTERFACE
        $<TARGET_PROPERTY:OlvaHosting,INCLUDE_DIRECTORIES>)
olva_use_icon (OlvaHosting)
