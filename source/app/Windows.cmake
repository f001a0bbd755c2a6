# The Windows x64 app and VST3 plug-in: fully static, with the image libraries that scripts/build-windows
# cross-builds into OLVA_WINDOWS_DEPS, and Olva's own version resource and manifest.

set (OLVA_WINDOWS_DEPS "" CACHE PATH "Prefix holding the cross-built libpng and libjpeg")

# What every Windows program built with JUCE here links (the app, the plug-in, the test host in
# tests/windows): the image libraries, no audio codecs, and a program that stands alone: no MinGW
# runtime DLL beside it, no symbols.
add_library (OlvaWindowsPrograms INTERFACE)
target_compile_definitions (OlvaWindowsPrograms INTERFACE JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
target_include_directories (OlvaWindowsPrograms INTERFACE ${OLVA_WINDOWS_DEPS}/include)
target_link_libraries (OlvaWindowsPrograms INTERFACE
    ${OLVA_WINDOWS_DEPS}/lib/libpng16.a
    ${OLVA_WINDOWS_DEPS}/lib/libjpeg.a
    z)
target_link_options (OlvaWindowsPrograms INTERFACE -static -s)

target_link_libraries (Olva PUBLIC OlvaWindowsPrograms)

# Our version resource in place of JUCE's resources.rc: the app's with its manifest, the plug-in's
# without (a DLL's manifest would be another resource, and the host's own applies).
#     olva_windows_resource (TARGET FILENAME FILETYPE [MANIFEST])
function (olva_windows_resource target filename filetype)
    set (OLVA_RC_FILENAME ${filename})
    set (OLVA_RC_FILETYPE ${filetype})
    set (OLVA_RC_MANIFEST "")
    if (ARGC GREATER 3)
        set (OLVA_RC_MANIFEST "1 24 \"${ARGV3}\"")
    endif()
    configure_file (${CMAKE_SOURCE_DIR}/source/app/olva.rc.in ${CMAKE_BINARY_DIR}/${target}.rc @ONLY)

    get_target_property (sources ${target} SOURCES)
    if (sources)
        list (FILTER sources EXCLUDE REGEX "resources\\.rc$")
        set_target_properties (${target} PROPERTIES SOURCES "${sources}")
    endif()
    target_sources (${target} PRIVATE ${CMAKE_BINARY_DIR}/${target}.rc)
endfunction()

olva_windows_resource (Olva_Standalone olva.exe VFT_APP ${CMAKE_CURRENT_LIST_DIR}/olva.manifest)
olva_windows_resource (Olva_VST3 olva.vst3 VFT_DLL)
